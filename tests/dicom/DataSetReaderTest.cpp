// Elements, sequences and items as the parser reads them.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "dicom/ByteSource.h"
#include "dicom/DicomHeader.h"
#include "support/LoadBytes.h"

namespace {

DicomBytes Part10Explicit()
{
    DicomBytes bytes;
    bytes.Part10("1.2.840.10008.1.2.1");
    SixElements(bytes);
    return bytes;
}

TEST(DataSetReader, ShortLengthAfterALongFormVRIsTakenAsIs)
{
    DicomBytes bytes = Part10Explicit();
    bytes.Raw(std::string("\x09\x00\x10\x10OB\x06\x00"
                          "ABCDEF",
        14));
    CDicomHeader header;
    ASSERT_TRUE(LoadBytes(header, bytes));
    const CDicomTag* tag = header.FindTag(0x0009, 0x1010);
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(TagValue(header, 0x0009, 0x1010), "ABCDEF");
    EXPECT_EQ(tag->data.longLength, 6u); // OB lengths are kept in the long field
}

TEST(DataSetReader, EmptySequences)
{
    DicomBytes bytes = Part10Explicit();
    bytes.BeginSequence(0x0008, 0x1115).EndSequence(); // undefined, just E0DD
    bytes.Raw(std::string("\x08\x00\x40\x11SQ\0\0\x08\0\0\0\xFE\xFF\xDD\xE0\0\0\0\0", 20)); // defined 8, a lone E0DD
    CDicomHeader header;
    ASSERT_TRUE(LoadBytes(header, bytes));
    const CDicomTag* undefinedEmpty = header.FindTag(0x0008, 0x1115);
    const CDicomTag* definedEmpty = header.FindTag(0x0008, 0x1140);
    ASSERT_NE(undefinedEmpty, nullptr);
    ASSERT_NE(definedEmpty, nullptr);
    EXPECT_TRUE(undefinedEmpty->children.empty());
    EXPECT_EQ(undefinedEmpty->GetLength(), UndefinedLength);
    EXPECT_TRUE(definedEmpty->children.empty());
    EXPECT_EQ(definedEmpty->GetLength(), 0u);
}

TEST(DataSetReader, MixedItemAndSequenceLengths)
{
    DicomBytes bytes = Part10Explicit();
    bytes.BeginSequence(0x0008, 0x1115, false)
        .BeginItem(true)
        .Text(0x0008, 0x1150, "UI", "1.2")
        .EndItem()
        .EndSequence()
        .BeginSequence(0x0008, 0x1140, true)
        .BeginItem(false)
        .Text(0x0008, 0x1150, "UI", "1.3")
        .BeginSequence(0x0008, 0x1199, true)
        .BeginItem(true)
        .US(0x0028, 0x0010, {5})
        .EndItem()
        .EndSequence()
        .EndItem()
        .EndSequence();
    CDicomHeader header;
    ASSERT_TRUE(LoadBytes(header, bytes));
    const CDicomTag* first = header.FindTag(0x0008, 0x1115);
    ASSERT_EQ(first->children.size(), 1u);
    EXPECT_EQ(first->children[0]->children[0]->GetValueText(u""), u"1.2");
    const CDicomTag* second = header.FindTag(0x0008, 0x1140);
    ASSERT_EQ(second->children.size(), 1u);
    const CDicomTag* item = second->children[0];
    ASSERT_EQ(item->children.size(), 2u);
    EXPECT_EQ(item->parent, second);
    const CDicomTag* nested = item->children[1];
    EXPECT_EQ(nested->children[0]->children[0]->GetValueText(u""), u"5 ");
    EXPECT_EQ(nested->children[0]->children[0]->parent, nested->children[0]);
}

TEST(DataSetReader, DefinedSequenceEndsWhenPaddedItemSizesReachItsLength)
{
    // Two items whose text values have odd lengths: the padded sizes reach the stated
    // sequence length one byte per item early.
    DicomBytes bytes = Part10Explicit();
    bytes.BeginSequence(0x0008, 0x1115, false);
    bytes.BeginItem(false).Element(0x0008, 0x0100, "SH", "ABC").EndItem();
    bytes.BeginItem(false).Element(0x0008, 0x0100, "SH", "DEF").EndItem();
    bytes.EndSequence();
    bytes.Text(0x0020, 0x0010, "SH", "S1");
    CDicomHeader header;
    ASSERT_TRUE(LoadBytes(header, bytes));
    const CDicomTag* sequence = header.FindTag(0x0008, 0x1115);
    ASSERT_EQ(sequence->children.size(), 2u);
    EXPECT_EQ(sequence->children[0]->GetLength(), 12u); // re-measured: 8 + "ABC "
    EXPECT_EQ(header.GetStudyID(), u"S1");
}

TEST(DataSetReader, ImplicitPrivateElementOfUndefinedLengthIsASequence)
{
    DicomBytes bytes(VrForm::Implicit);
    bytes.Part10("1.2.840.10008.1.2");
    SixElements(bytes)
        .BeginSequence(0x0029, 0x1010)
        .BeginItem()
        .Text(0x0029, 0x1011, "LO", "INNER")
        .EndItem()
        .EndSequence();
    CDicomHeader header;
    ASSERT_TRUE(LoadBytes(header, bytes));
    CDicomTag* tag = header.FindTag(0x0029, 0x1010);
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(tag->GetVRText(), u"SQ");
    ASSERT_EQ(tag->children.size(), 1u);
    EXPECT_EQ(tag->children[0]->children[0]->GetValueText(u""), u"INNER ");
}

TEST(DataSetReader, DeepNestingFailsInsteadOfExhaustingTheStack)
{
    for (int depth : {10, 1000}) {
        DicomBytes bytes = Part10Explicit();
        for (int i = 0; i < depth; ++i)
            bytes.BeginSequence(0x0008, 0x1115).BeginItem();
        bytes.US(0x0028, 0x0010, {1});
        for (int i = 0; i < depth; ++i)
            bytes.EndItem().EndSequence();
        CDicomHeader header;
        EXPECT_EQ(LoadBytes(header, bytes), depth < CDicomHeader::MaxNestingDepth) << depth;
        EXPECT_EQ(header.LastFailure().kind,
            depth < CDicomHeader::MaxNestingDepth ? platform::FailureKind::None : platform::FailureKind::TooDeep);
    }
}

TEST(DataSetReader, TruncatedInsideNestedDataFails)
{
    DicomBytes whole = Part10Explicit();
    whole.BeginSequence(0x0008, 0x1115).BeginItem().Text(0x0008, 0x1150, "UI", "1.2.3.4").EndItem().EndSequence();
    const std::string bytes = whole.Bytes();
    for (size_t cut = bytes.size() - 20; cut < bytes.size(); ++cut) {
        DicomBytes truncated;
        truncated.Raw(std::string_view(bytes).substr(0, cut));
        CDicomHeader header;
        EXPECT_FALSE(LoadBytes(header, truncated)) << cut;
        EXPECT_EQ(header.LastFailure().kind, platform::FailureKind::Truncated) << cut << ": " << header.LastFailure().text;
    }
}

} // namespace

namespace {

// Zero bytes where an element is due: padding when they run to the end of the file, the
// element (0000,0000) of length 0 otherwise, as many times as they hold whole ones.
TEST(DataSetReader, ZeroPaddingEndsTheDataSet)
{
    struct Case {
        const char* name;
        std::string tail;
        bool loads;
        size_t extraElements; // beyond those of the file without the tail
    };
    const std::string birthDateTag("\x10\x00\x30\x00", 4);
    for (VrForm form : {VrForm::Explicit, VrForm::Implicit}) {
        // (0010,0030) of length 2, after 24 zero bytes: three whole (0000,0000) elements.
        const std::string birthDate = birthDateTag +
            (form == VrForm::Explicit ? std::string("DA\x02\x00" "19", 6) : std::string("\x02\0\0\0" "19", 6));
        for (const Case& c : {Case{"a sector of zeros", std::string(2048 - 7, '\0'), true, 0},
                 Case{"three zeros", std::string(3, '\0'), true, 0},
                 Case{"zeros, then an element", std::string(24, '\0') + birthDate, true, 2},
                 Case{"a stray byte after zeros", std::string(24, '\0') + "\x01", false, 0}}) {
            DicomBytes plain(form);
            // Past 132 bytes, where a file without preamble is probed the same way whatever follows.
            SixElements(plain).Text(0x0040, 0x0254, "LO", std::string(64, 'x'));
            CDicomHeader without;
            ASSERT_TRUE(LoadBytes(without, plain));
            DicomBytes bytes = plain;
            bytes.Raw(c.tail);
            CDicomHeader header;
            EXPECT_EQ(LoadBytes(header, bytes), c.loads) << c.name;
            if (c.loads) {
                EXPECT_EQ(header.TagCount(), without.TagCount() + c.extraElements) << c.name;
                EXPECT_EQ(header.FindTag(0x0000, 0x0000) != nullptr, c.extraElements != 0) << c.name;
            }
        }
    }
}

// A value beyond the limit keeps its first bytes and its length; the elements after it
// are read from where it ends.
TEST(DataSetReader, LongValuesHoldTheirFirstBytes)
{
    const std::string value = std::string(CDicomHeader::MaxHeldValueBytes, 'a') + std::string(4096, 'b');
    DicomBytes bytes = Part10Explicit();
    bytes.Element(0x0009, 0x1001, "OB", value).Text(0x0009, 0x1002, "LO", "AFTER");
    for (Load how : {Load::DicomDir, Load::Full, Load::FirstFrame}) {
        CDicomHeader header;
        ASSERT_TRUE(LoadBytes(header, bytes, how));
        const CDicomTag* tag = header.FindTag(0x0009, 0x1001);
        ASSERT_NE(tag, nullptr);
        EXPECT_EQ(tag->GetLength(), value.size());
        EXPECT_EQ(tag->data.Bytes().size(), CDicomHeader::MaxHeldValueBytes);
        EXPECT_EQ(TagValue(header, 0x0009, 0x1002), "AFTER ");
    }
}

// Values of every size around the window's growing steps, and elements that straddle
// its refills, read as they were written.
TEST(DataSetReader, ValuesAcrossWindowRefillsReadWhole)
{
    constexpr size_t first = ByteSource::FirstWindowSize;
    const size_t sizes[] = {first - 2, first, first + 2, 2 * first + 6, ByteSource::WindowSize / 2 - 2,
        ByteSource::WindowSize / 2 + 2, 100, 6};
    DicomBytes bytes = Part10Explicit();
    std::vector<std::string> values;
    for (size_t k = 0; k < std::size(sizes); ++k) {
        std::string value(sizes[k], '\0');
        for (size_t i = 0; i < value.size(); ++i)
            value[i] = char('a' + (i * 7 + k) % 26);
        bytes.Element(0x0009, uint16_t(0x1001 + k), "OB", value);
        values.push_back(value);
    }
    for (uint16_t k = 0; k < 3000; ++k) // 16 bytes each: the refills fall inside them
        bytes.Element(0x0011, uint16_t(0x1000 + k), "LO", "ELEMENT" + std::to_string(k % 10));
    CDicomHeader plain;
    ASSERT_TRUE(LoadBytes(plain, Part10Explicit()));
    for (Load how : {Load::Header, Load::DicomDir, Load::Full}) {
        CDicomHeader header;
        ASSERT_TRUE(LoadBytes(header, bytes, how));
        for (size_t k = 0; k < values.size(); ++k)
            EXPECT_EQ(TagValue(header, 0x0009, uint16_t(0x1001 + k)), values[k]) << sizes[k];
        EXPECT_EQ(TagValue(header, 0x0011, 0x1000 + 2999), "ELEMENT9");
        EXPECT_EQ(header.TagCount(), plain.TagCount() + values.size() + 3000u);
    }
}

// Bytes this process has read from files so far (Linux: rchar of /proc/self/io).
uint64_t BytesRead()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    uint64_t value = 0;
    while (io >> key >> value) {
        if (key == "rchar:")
            return value;
    }
    return 0;
}

// A scan reads the header of every file on a medium: of a 512 x 512 slice, the elements
// before its pixel data, not a window's worth of the pixels behind them.
TEST(DataSetReader, HeaderLoadReadsLittleMoreThanTheHeader)
{
    DicomBytes bytes = Part10Explicit();
    bytes.US(0x0028, 0x0010, {512}).US(0x0028, 0x0011, {512}).Element(0x7FE0, 0x0010, "OW", std::string(512 * 512 * 2, '\x11'));
    TempFile file(".dcm");
    bytes.WriteTo(file.Path());
    CDicomHeader header;
    const uint64_t before = BytesRead();
    ASSERT_TRUE(header.LoadHeader(file.Path16()));
    const uint64_t read = BytesRead() - before;
    ASSERT_GT(read, 0u) << "no rchar in /proc/self/io";
    EXPECT_LE(read, ByteSource::FirstWindowSize + 1024) << "of " << bytes.Size();
}

} // namespace
