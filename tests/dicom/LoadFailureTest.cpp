// Every failed load says why and where: the kind, the text and the byte offset.
#include <gtest/gtest.h>

#include "support/Deflate.h"
#include "support/LoadBytes.h"

namespace {

using platform::FailureKind;

// One malformed input and the failure every applicable load must report. An empty text checks only
// that some text is given. A text ending in "at offset " is matched as a prefix, and its offset is
// not compared.
struct FailureCase {
    const char* name;
    std::string bytes;
    FailureKind kind;
    std::string text; // the whole reason
    // Compared only when the text is given in full, so cases with an empty or prefix text carry 0
    // here.
    uint64_t offset;
    bool inPixelData = false; // only the loads that read the pixel data fail
};

// A Part 10 file start declaring explicit VR little endian, the syntax most cases build on.
DicomBytes Part10Explicit()
{
    DicomBytes bytes;
    bytes.Part10("1.2.840.10008.1.2.1");
    return bytes;
}

// Offsets are taken from the builder's Size() right after the bad bytes are written, so they
// follow whatever layout the builder produces.
std::vector<FailureCase> FailureCases()
{
    std::vector<FailureCase> cases;

    // (0010,0010) says 24 bytes; 7 follow.
    DicomBytes truncated = Part10Explicit();
    SixElements(truncated).ElementWithLength(0x0010, 0x1000, "LO", 24, "ABCDEFG");
    // Size() already counts the 7 value bytes, so subtracting 7 lands on the first value byte. For
    // example, a 300-byte file puts the value at 293.
    const uint64_t valueAt = truncated.Size() - 7;
    cases.push_back({"truncated value", truncated.Bytes(), FailureKind::Truncated,
        "truncated: element (0010,1000) needs 24 bytes at offset " + std::to_string(valueAt) + ", 7 remain", valueAt});

    // Opens and closes 300 nested sequence items, past the 256-level limit that a later test reads
    // from the text.
    DicomBytes deep = Part10Explicit();
    SixElements(deep);
    for (int i = 0; i < 300; ++i)
        deep.BeginSequence(0x0008, 0x1115).BeginItem();
    for (int i = 0; i < 300; ++i)
        deep.EndItem().EndSequence();
    cases.push_back({"nesting", deep.Bytes(), FailureKind::TooDeep, "", 0});

    // 200 'x' bytes with no preamble and no element at offset 0.
    cases.push_back({"text", std::string(200, 'x'), FailureKind::NotDicom,
        "not a DICOM file: no valid first element at offset 0", 0});

    DicomBytes papyrus;
    // The PAPYRUS marker at offset 0, then zeros, must be named as unsupported rather than treated
    // as not DICOM.
    papyrus.Raw("PAPYRUS 3.0").Raw(std::string(200, '\0'));
    cases.push_back({"PAPYRUS", papyrus.Bytes(), FailureKind::Unsupported, "a PAPYRUS file, not a DICOM file at offset 0", 0});

    DicomBytes badGroup = Part10Explicit();
    // Four tag bytes read little endian as (B001,0010), then 8 filler bytes, so the bad tag sits
    // 12 bytes before the end.
    SixElements(badGroup).Raw(std::string("\x01\xB0\x10\x00", 4)).Raw(std::string(8, 'x'));
    const uint64_t badAt = badGroup.Size() - 12;
    cases.push_back({"impossible group", badGroup.Bytes(), FailureKind::Malformed,
        "no DICOM group: tag (B001,0010) at offset " + std::to_string(badAt), badAt});

    DicomBytes notAnItem = Part10Explicit();
    SixElements(notAnItem)
        .ElementWithLength(0x7FE0, 0x0010, "OB", 0xFFFFFFFF, "")
        .Raw(std::string("\x08\x00\x10\x00\x00\x00\x00\x00", 8));
    const uint64_t itemAt = notAnItem.Size() - 8;
    cases.push_back({"encapsulated data without items", notAnItem.Bytes(), FailureKind::Malformed,
        "encapsulated pixel data starts with (0008,0010), not an item at offset " + std::to_string(itemAt), itemAt,
        true});

    // Deflated: a stream that does not inflate, and a bomb (20 MiB of zeros in some 20
    // KB, beyond the 16 MiB that any stream may inflate to).
    DicomBytes deflatedMeta;
    // The deflated explicit VR little endian syntax, so everything after this meta group must
    // inflate.
    deflatedMeta.Part10("1.2.840.10008.1.2.1.99");
    cases.push_back({"deflate, not a stream", deflatedMeta.Bytes() + std::string("\xFF\xFF\xFF\xFF", 4) + "garbage",
        FailureKind::Inflate, "", 0});
    DicomBytes bombData;
    // Only the data set is deflated, without a Part 10 start, so the failure offset is where the
    // compressed stream begins: deflatedMeta.Size().
    SixElements(bombData).Element(0x0009, 0x1010, "OB", std::string(size_t(20) << 20, '\0'));
    cases.push_back({"deflate bomb", deflatedMeta.Bytes() + RawDeflate(bombData.Bytes()), FailureKind::TooLarge,
        "deflated data set inflates to more than 16777216 bytes at offset " + std::to_string(deflatedMeta.Size()),
        deflatedMeta.Size()});

    // A deflated stream cut short, and one whose last element lacks its bytes.
    DicomBytes whole;
    SixElements(whole).Element(0x0009, 0x1010, "OB", std::string(4096, 'x'));
    const std::string wholeStream = RawDeflate(whole.Bytes());
    // Half the compressed bytes, so inflation runs out before the stream ends.
    cases.push_back({"deflate, cut short", deflatedMeta.Bytes() + wholeStream.substr(0, wholeStream.size() / 2),
        FailureKind::Inflate, "", 0});
    DicomBytes lacking;
    SixElements(lacking).ElementWithLength(0x0009, 0x1010, "OB", 100, "xyz");
    // Measured inside the inflated data set. The expected offset adds the meta size, because the
    // text reports offsets in inflated terms.
    const uint64_t lackingAt = lacking.Size() - 3;
    cases.push_back({"deflate, element past the end", deflatedMeta.Bytes() + RawDeflate(lacking.Bytes()),
        FailureKind::Truncated,
        "truncated: element (0009,1010) needs 100 bytes at offset " + std::to_string(deflatedMeta.Size() + lackingAt) +
            " of the inflated data set, 3 remain",
        deflatedMeta.Size() + lackingAt});
    // Some 20 KB that inflate to an item of two million 8-byte elements: far more elements
    // than a data set of that size holds, each costing far more memory than its bytes.
    DicomBytes tiny;
    SixElements(tiny).BeginSequence(0x0009, 0x1010).BeginItem();
    // Each empty LO is 8 bytes in explicit VR, so 2,000,000 × 8 = 16,000,000 bytes, under the
    // 16,777,216 byte cap. Only the 1,048,576-element cap can stop this load.
    for (uint32_t k = 0; k < 2000000; ++k)
        tiny.Element(0x0009, 0x1011, "LO", "");
    tiny.EndItem().EndSequence();
    cases.push_back({"deflate, millions of elements", deflatedMeta.Bytes() + RawDeflate(tiny.Bytes()),
        FailureKind::TooLarge, "deflated data set holds more than 1048576 elements at offset ", 0});

    DicomBytes few = Part10Explicit();
    // One element after the file start, short of the six a file must hold, so the failure has no
    // byte offset.
    few.Text(0x0008, 0x0016, "UI", "1.2");
    cases.push_back({"too few elements", few.Bytes(), FailureKind::NotDicom,
        "not a DICOM file: 4 elements, at least 6 needed", platform::Failure::NoOffset});
    return cases;
}

TEST(LoadFailure, EachFailureCarriesItsReasonAndOffset)
{
    // Each case goes through all four load kinds, and each load uses a fresh header.
    for (const FailureCase& c : FailureCases()) {
        SCOPED_TRACE(c.name);
        DicomBytes bytes;
        bytes.Raw(c.bytes);
        for (Load how : {Load::Header, Load::DicomDir, Load::Full, Load::FirstFrame}) {
            // Header and DicomDir loads are skipped for pixel-data cases, because only the loads
            // that read pixel data fail on them.
            if (c.inPixelData && (how == Load::Header || how == Load::DicomDir))
                continue;
            CDicomHeader header;
            EXPECT_FALSE(LoadBytes(header, bytes, how));
            const platform::Failure& failure = header.LastFailure();
            EXPECT_EQ(failure.kind, c.kind) << failure.text;
            // The case's text form picks the check: a prefix for texts ending in "at offset ", an
            // exact text and offset for other non-empty texts, or otherwise just a non-empty text.
            if (c.text.ends_with("at offset ")) {
                EXPECT_TRUE(failure.text.starts_with(c.text)) << failure.text;
            } else if (!c.text.empty()) {
                EXPECT_EQ(failure.text, c.text);
                EXPECT_EQ(failure.offset, c.offset);
            } else {
                EXPECT_FALSE(failure.text.empty());
            }
            EXPECT_EQ(header.TagCount(), 0u); // a failed load keeps nothing
        }
    }
}

TEST(LoadFailure, NestingDeeperThanTheLimitNamesTheLimit)
{
    DicomBytes bytes = Part10Explicit();
    SixElements(bytes);
    // The sequences are left open; the load must still fail at the depth limit and name 256 in its
    // text.
    for (int i = 0; i < 300; ++i)
        bytes.BeginSequence(0x0008, 0x1115).BeginItem();
    CDicomHeader header;
    EXPECT_FALSE(LoadBytes(header, bytes));
    EXPECT_TRUE(header.LastFailure().text.starts_with("nesting deeper than 256 levels at offset "))
        << header.LastFailure().text;
}

TEST(LoadFailure, FilesThatCannotBeOpenedSaySo)
{
    CDicomHeader header;
    EXPECT_FALSE(header.LoadFull(u"/nonexistent/file.dcm"));
    EXPECT_EQ(header.LastFailure().kind, FailureKind::CannotOpen);
    EXPECT_EQ(header.LastFailure().text, "cannot open: No such file or directory");
    // A directory path fails to open with its own text, distinct from the text for a missing file.
    EXPECT_FALSE(header.LoadFull(u"/tmp"));
    EXPECT_EQ(header.LastFailure().text, "cannot open: a folder, not a file");
}

TEST(LoadFailure, ASuccessfulLoadClearsTheLastFailure)
{
    CDicomHeader header;
    EXPECT_FALSE(header.LoadFull(u"/nonexistent/file.dcm"));
    DicomBytes bytes = Part10Explicit();
    SixElements(bytes);
    ASSERT_TRUE(LoadBytes(header, bytes));
    // LastFailure() tests false once a later load succeeds, even after a failed open on the same
    // header.
    EXPECT_FALSE(header.LastFailure());
}

} // namespace
