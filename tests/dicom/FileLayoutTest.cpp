// Recognising the file layout, the four loads, and the transfer syntax recovery.
#include <gtest/gtest.h>

#include <filesystem>

#include "imaging/DicomFile.h"
#include "dicom/DicomHeader.h"
#include "support/LoadBytes.h"

namespace {

TEST(FileLayout, Part10FileStartsAfterTheMetaInformation)
{
    // Part10 writes the preamble, the DICM magic and the meta group for the given syntax. After
    // loading, the VR form and byte order match that syntax.
    DicomBytes bytes;
    bytes.Part10("1.2.840.10008.1.2.1");
    SixElements(bytes);
    CDicomHeader header;
    ASSERT_TRUE(LoadBytes(header, bytes));
    EXPECT_TRUE(header.hasPart10Header);
    EXPECT_TRUE(header.explicitVR);
    EXPECT_TRUE(header.littleEndian);
    EXPECT_EQ(std::string(header.Magic().begin(), header.Magic().end()), "DICM");
    EXPECT_EQ(header.TagCount(), 9u); // three meta elements and the six
    EXPECT_EQ(header.GetPatientName(), u"DOE^JANE");
}

TEST(FileLayout, WithoutPreambleTheVRFormIsReadFromTheFirstElement)
{
    // Without a preamble the form is read from the first element, and an explicit (0008,0000) UL
    // makes explicitVR true. The same header, reloaded below from implicit bytes, switches to
    // implicit, so each load starts afresh.
    DicomBytes explicitBytes(VrForm::Explicit);
    explicitBytes.UL(0x0008, 0x0000, {0});
    SixElements(explicitBytes);
    CDicomHeader header;
    ASSERT_TRUE(LoadBytes(header, explicitBytes));
    EXPECT_FALSE(header.hasPart10Header);
    EXPECT_TRUE(header.explicitVR);

    DicomBytes implicitBytes(VrForm::Implicit);
    SixElements(implicitBytes);
    ASSERT_TRUE(LoadBytes(header, implicitBytes));
    EXPECT_FALSE(header.explicitVR);
    EXPECT_EQ(header.GetPatientID(), u"ID1");
}

TEST(FileLayout, ShortImplicitFileLoads)
{
    DicomBytes bytes(VrForm::Implicit);
    bytes.Text(0x0008, 0x0005, "CS", "ISO_IR 100")
        .Text(0x0008, 0x0060, "CS", "MR")
        .Text(0x0010, 0x0010, "PN", "A^B")
        .Text(0x0010, 0x0020, "LO", "1")
        .Text(0x0020, 0x0010, "SH", "2")
        .Text(0x0020, 0x0011, "IS", "3");
    // The input is under 132 bytes, the size of preamble plus magic, yet a header load does not
    // reject it for its size.
    ASSERT_LT(bytes.Size(), 132u);
    CDicomHeader header;
    ASSERT_TRUE(LoadBytes(header, bytes, Load::Header));
    EXPECT_FALSE(header.explicitVR);
    EXPECT_EQ(header.TagCount(), 6u);
}

TEST(FileLayout, RejectedFilesLeaveTheHeaderReset)
{
    struct Case {
        const char* name;
        std::string bytes;
    };
    DicomBytes groupTooHigh(VrForm::Implicit);
    groupTooHigh.Text(0x0008, 0x0060, "CS", "MR");
    SixElements(groupTooHigh); // begins with (0008,0060): both byte order probes fail
    DicomBytes papyrus;
    papyrus.Raw("papyrus 3.0").Raw(std::string(200, '\0'));
    DicomBytes tooFew(VrForm::Implicit);
    tooFew.Text(0x0008, 0x0016, "UI", "1.2").Text(0x0008, 0x0018, "UI", "1.3");
    DicomBytes trailingBytes;
    SixElements(trailingBytes).Raw("\x01\x02");
    DicomBytes groupEightThousand;
    SixElements(groupEightThousand).Element(0x8000, 0x0001, "OB", "AB");
    DicomBytes strangeGroup;
    SixElements(strangeGroup).Element(0xB001, 0x0001, "LO", "AB");
    DicomBytes lengthPastEnd;
    SixElements(lengthPastEnd).ElementWithLength(0x0020, 0x0010, "SH", 100, "AB");

    // Each input is refused, and the header, seeded with one element, is left empty with
    // explicitVR back at true. The inputs are a first element whose group the byte order probes do
    // not accept, a text that is not DICOM, fewer than six elements, two stray bytes after the
    // last element, groups 8000 and B001, a length running past the end, and nothing at all.
    for (const Case& c : {Case{"group too high", groupTooHigh.Bytes()}, Case{"papyrus", papyrus.Bytes()},
             Case{"fewer than six", tooFew.Bytes()}, Case{"two stray bytes", trailingBytes.Bytes()},
             Case{"group 8000", groupEightThousand.Bytes()}, Case{"group B001", strangeGroup.Bytes()},
             Case{"length past the end", lengthPastEnd.Bytes()}, Case{"empty", ""}}) {
        CDicomHeader header;
        // Seeded so that a reset on failure can be seen.
        header.Append(std::make_unique<CDicomTag>(0x0010, 0x0010));
        DicomBytes raw;
        raw.Raw(c.bytes);
        EXPECT_FALSE(LoadBytes(header, raw)) << c.name;
        EXPECT_EQ(header.TagCount(), 0u) << c.name;
        EXPECT_TRUE(header.explicitVR) << c.name;
    }
}

TEST(FileLayout, GroupZeroIsRefusedOnlyAfterFiftyElements)
{
    DicomBytes early(VrForm::Implicit);
    // A group 0000 element at the very start is accepted.
    early.UL(0x0000, 0x0000, {4});
    SixElements(early);
    CDicomHeader header;
    EXPECT_TRUE(LoadBytes(header, early));

    DicomBytes late(VrForm::Implicit);
    SixElements(late);
    // Fifty more elements put group 0000 after 56 elements, where it makes the load fail.
    for (uint16_t e = 1; e <= 50; ++e)
        late.Text(0x0021, e, "LO", "X");
    late.UL(0x0000, 0x0000, {4});
    EXPECT_FALSE(LoadBytes(header, late));
}

TEST(FileLayout, HeaderLoadStopsAtThePixelDataEvenWhenTruncated)
{
    DicomBytes bytes;
    bytes.Part10("1.2.840.10008.1.2.1");
    SixElements(bytes).US(0x0028, 0x0010, {64}).US(0x0028, 0x0011, {64}).US(0x0028, 0x0100, {16});
    // The pixel data claims 8192 bytes but only 100 follow.
    bytes.ElementWithLength(0x7FE0, 0x0010, "OW", 8192, std::string(100, '\x01')); // cut short
    CDicomHeader header;
    // A header load stops before the pixel data, so the truncation goes unnoticed and no
    // (7FE0,0010) is stored. rows comes from (0028,0010), numberOfFrames defaults to 1 and the
    // kind is Image. A full load reads the pixel data and fails.
    ASSERT_TRUE(LoadBytes(header, bytes, Load::Header));
    EXPECT_EQ(header.FindTag(0x7FE0, 0x0010), nullptr);
    EXPECT_EQ(header.rows, 64);
    EXPECT_EQ(header.numberOfFrames, 1);
    EXPECT_EQ(header.fileKind, FileKind::Image);
    EXPECT_FALSE(LoadBytes(header, bytes, Load::Full));
}

TEST(FileLayout, DicomDirLoadMarksTheKindOnlyWithTheRootOffset)
{
    DicomBytes image;
    image.Part10("1.2.840.10008.1.2.1");
    SixElements(image);
    CDicomHeader header;
    // A DICOMDIR load of a plain image leaves the kind Undetermined. It becomes DicomDir only for
    // input carrying the root offset written by BeginDicomDir, whose record sequence here is
    // empty.
    ASSERT_TRUE(LoadBytes(header, image, Load::DicomDir));
    EXPECT_EQ(header.fileKind, FileKind::Undetermined);

    DicomBytes directory;
    BeginDicomDir(directory, "SET").EndSequence();
    ASSERT_TRUE(LoadBytes(header, directory, Load::DicomDir));
    EXPECT_EQ(header.fileKind, FileKind::DicomDir);
    EXPECT_TRUE(header.FindTag(0x0004, 0x1220)->children.empty());
}

TEST(FileLayout, FileKindFromNameAndContent)
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "velka-kind-test";
    std::filesystem::create_directories(folder);
    DicomBytes image;
    image.Part10("1.2.840.10008.1.2.1");
    SixElements(image);
    // The file name alone, dicomdir, gives the DicomDir kind through LoadHeader, though the
    // content is an ordinary image.
    const std::string named = (folder / "dicomdir").string();
    image.WriteTo(named);
    CDicomHeader header;
    ASSERT_TRUE(header.LoadHeader(std::u16string(named.begin(), named.end())));
    EXPECT_EQ(header.fileKind, FileKind::DicomDir);
    std::filesystem::remove_all(folder);

    DicomBytes waveform;
    waveform.Part10("1.2.840.10008.1.2.1");
    SixElements(waveform).Element(0x0028, 0x0004, "CS", "");
    // The (5400,0100) sequence with one item makes the content a Waveform.
    waveform.BeginSequence(0x5400, 0x0100).BeginItem().US(0x003A, 0x0005, {1}).EndItem().EndSequence();
    ASSERT_TRUE(LoadBytes(header, waveform, Load::Header));
    EXPECT_EQ(header.fileKind, FileKind::Waveform);
}

TEST(FileLayout, SetPathSplitsFolderAndName)
{
    CDicomHeader header;
    // SetPath keeps the folder, with its trailing slash, apart from the name, and FilePath joins
    // them again.
    header.SetPath(u"/data/IMG1");
    EXPECT_EQ(header.Folder(), u"/data/");
    EXPECT_EQ(header.FileName(), u"IMG1");
    EXPECT_EQ(header.FilePath(), u"/data/IMG1");

    // A bare name gets some folder ending in a slash in front of it. An empty path leaves FilePath
    // empty.
    header.SetPath(u"IMG1");
    ASSERT_FALSE(header.Folder().empty());
    EXPECT_EQ(header.Folder().back(), u'/');
    EXPECT_EQ(header.FilePath(), header.Folder() + u"IMG1");

    header.SetPath(u"");
    EXPECT_TRUE(header.FilePath().empty());
}

// ---- transfer syntaxes ----

TEST(TransferSyntax, StatedExplicitButImplicitDataIsRecovered)
{
    // The meta group states the explicit syntax but the data is implicit. The load falls back to
    // implicit VR and rewrites (0002,0010) to 1.2.840.10008.1.2, 17 characters padded with a NUL
    // to 18, with shortLength updated to match.
    DicomBytes bytes;
    bytes.Part10("1.2.840.10008.1.2.1").SetForm(VrForm::Implicit);
    SixElements(bytes);
    CDicomHeader header;
    ASSERT_TRUE(LoadBytes(header, bytes));
    EXPECT_FALSE(header.explicitVR);
    EXPECT_EQ(TagValue(header, 0x0002, 0x0010), std::string("1.2.840.10008.1.2\0", 18));
    EXPECT_EQ(header.FindTag(0x0002, 0x0010)->data.shortLength, 18);
    EXPECT_EQ(header.GetPatientName(), u"DOE^JANE");
}

TEST(TransferSyntax, MissingSyntaxWithExplicitDataGainsOne)
{
    DicomBytes bytes;
    // With explicit data and no (0002,0010) at all, the load adds the 19-character UID padded to
    // 20, whose compression kind is NONE.
    bytes.Preamble().Text(0x0002, 0x0001, "OB", std::string("\0\1", 2));
    SixElements(bytes);
    CDicomHeader header;
    ASSERT_TRUE(LoadBytes(header, bytes));
    EXPECT_TRUE(header.explicitVR);
    EXPECT_EQ(TagValue(header, 0x0002, 0x0010), std::string("1.2.840.10008.1.2.1\0", 20));
    EXPECT_STREQ(header.CompressionKindText(), "NONE");
}

TEST(TransferSyntax, BigEndianValuesArriveInHostOrder)
{
    // In big-endian explicit data, multi-byte numbers are stored swapped. US 01 02 is held as 02
    // 01 and read as rows 0x0102, and the FD bytes are reversed whole. The AT value swaps each
    // 16-bit half on its own, and GetValueText shows it as 0018, 1063.
    DicomBytes bytes(VrForm::Explicit, ByteOrder::Big);
    bytes.Part10("1.2.840.10008.1.2.2");
    SixElements(bytes)
        .Element(0x0018, 0x9999, "FD", std::string("\x3F\xE0\0\0\0\0\0\0", 8))
        .Element(0x0020, 0x9165, "AT", std::string("\x00\x18\x10\x63", 4))
        .Element(0x0028, 0x0010, "US", std::string("\x01\x02", 2));
    CDicomHeader header;
    ASSERT_TRUE(LoadBytes(header, bytes));
    EXPECT_FALSE(header.littleEndian);
    EXPECT_TRUE(header.explicitVR);
    EXPECT_TRUE(header.IsNativePixelData());
    EXPECT_EQ(TagValue(header, 0x0028, 0x0010), std::string("\x02\x01", 2));
    EXPECT_EQ(header.rows, 0x0102);
    EXPECT_EQ(TagValue(header, 0x0018, 0x9999), std::string("\0\0\0\0\0\0\xE0\x3F", 8));
    // An attribute tag is two 16-bit numbers, each swapped: (0018,1063) as it is held.
    EXPECT_EQ(TagValue(header, 0x0020, 0x9165), std::string("\x18\x00\x63\x10", 4));
    EXPECT_EQ(header.FindTag(0x0020, 0x9165)->GetValueText(u""), u"0018, 1063");
}

TEST(TransferSyntax, KindAndVRFormByUid)
{
    struct Case {
        const char* uid;
        bool explicitVR;
        const char* kind;
        bool native;
    };
    // Each UID fixes the VR form the file is written in and the expected kind and nativeness. An
    // unknown UID with implicit data is UNKNOWN yet native.
    for (const Case& c : {Case{"1.2.840.10008.1.2.4.50", true, "JPEG", false},
             Case{"1.2.840.10008.1.2.4.70", true, "JPEG Lossless", false},
             Case{"1.2.840.10008.1.2.5", true, "RLE", false},
             Case{"1.3.6.1.4.1.9999.1", false, "UNKNOWN", true}}) {
        DicomBytes bytes(c.explicitVR ? VrForm::Explicit : VrForm::Implicit);
        bytes.Part10(c.uid);
        SixElements(bytes);
        CDicomHeader header;
        ASSERT_TRUE(LoadBytes(header, bytes, Load::Header)) << c.uid;
        EXPECT_EQ(header.explicitVR, c.explicitVR) << c.uid;
        EXPECT_STREQ(header.CompressionKindText(), c.kind) << c.uid;
        EXPECT_EQ(header.IsNativePixelData(), c.native) << c.uid;
    }
}

TEST(TransferSyntax, WithoutPart10HeaderTheSyntaxSwitchesMidway)
{
    DicomBytes bytes(VrForm::Explicit, ByteOrder::Little);
    // Without a Part 10 header the meta elements are read little-endian. Once (0002,0010) names
    // the big-endian syntax the rest is read big-endian, and rows comes out as 300 only through
    // that switch.
    bytes.Text(0x0002, 0x0002, "UI", "1.2.840.10008.5.1.4.1.1.7")
        .Text(0x0002, 0x0010, "UI", "1.2.840.10008.1.2.2")
        .SetOrder(ByteOrder::Big);
    SixElements(bytes).US(0x0028, 0x0010, {300});
    CDicomHeader header;
    ASSERT_TRUE(LoadBytes(header, bytes));
    EXPECT_FALSE(header.littleEndian);
    EXPECT_EQ(header.rows, 300);
}

// ---- the copy ----

TEST(HeaderCopy, CopiesElementsPlainlyAndDerivesAgain)
{
    // The copy constructor copies elements as plain CDicomTag, so pixel data loses its
    // CDicomTag7FE0 class. It derives rows again from the elements, keeps windowCentre and the
    // path, and leaves fileKind Undetermined.
    DicomBytes bytes;
    bytes.Part10("1.2.840.10008.1.2.1");
    SixElements(bytes).US(0x0028, 0x0010, {4}).US(0x0028, 0x0011, {2}).US(0x0028, 0x0100, {8});
    bytes.Element(0x7FE0, 0x0010, "OB", std::string(8, '\x07'));
    CDicomHeader original;
    ASSERT_TRUE(LoadBytes(original, bytes));
    original.windowCentre = 77;
    ASSERT_NE(dynamic_cast<CDicomTag7FE0*>(original.FindTag(0x7FE0, 0x0010)), nullptr);

    CDicomHeader copy(original);
    EXPECT_EQ(copy.TagCount(), original.TagCount());
    EXPECT_EQ(dynamic_cast<CDicomTag7FE0*>(copy.FindTag(0x7FE0, 0x0010)), nullptr);
    EXPECT_EQ(copy.rows, 4);
    EXPECT_EQ(copy.windowCentre, 77);
    EXPECT_EQ(copy.fileKind, FileKind::Undetermined);
    EXPECT_EQ(copy.FilePath(), original.FilePath());
}

} // namespace

namespace {

TEST(DicomFile, ResetDropsFramesAndElements)
{
    DicomBytes bytes;
    bytes.Part10("1.2.840.10008.1.2.1");
    SixElements(bytes).US(0x0028, 0x0010, {1});
    CDicomFile file;
    ASSERT_TRUE(LoadBytes(file, bytes, Load::Header));
    // Reset drops the added frame image, zeroes numberOfFrames and empties the elements.
    file.frameImages.push_back(std::make_unique<MCImage>());
    file.Reset();
    EXPECT_TRUE(file.frameImages.empty());
    EXPECT_EQ(file.numberOfFrames, 0);
    EXPECT_EQ(file.TagCount(), 0u);
}

} // namespace
