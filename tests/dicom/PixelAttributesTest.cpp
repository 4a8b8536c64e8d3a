// What a load derives about the pixel data: palettes, predicates, spacing, regions.
#include <gtest/gtest.h>

#include "dicom/DicomHeader.h"
#include "support/LoadBytes.h"

namespace {

// A Part 10 explicit VR little endian file with the six base elements and no pixel module, so each
// test appends only the attributes it checks.
DicomBytes WithAttributes()
{
    DicomBytes bytes;
    bytes.Part10("1.2.840.10008.1.2.1");
    SixElements(bytes);
    return bytes;
}

// Packs each 16-bit value little endian as two bytes, so 0x100 becomes "\x00\x01".
std::string Words(std::initializer_list<uint16_t> values)
{
    std::string bytes;
    for (uint16_t v : values) {
        bytes += char(v & 0xFF);
        bytes += char(v >> 8);
    }
    return bytes;
}

TEST(PixelAttributes, FramesDefaultToOneOnlyWithRows)
{
    DicomBytes withRows = WithAttributes();
    withRows.US(0x0028, 0x0010, {8});
    CDicomHeader header;
    ASSERT_TRUE(LoadBytes(header, withRows, Load::Header));
    EXPECT_EQ(header.numberOfFrames, 1);
    // The same header is reloaded from data without Rows. numberOfFrames falls back to 0, so a
    // load does not keep the previous value.
    ASSERT_TRUE(LoadBytes(header, WithAttributes(), Load::Header));
    EXPECT_EQ(header.numberOfFrames, 0);
}

TEST(PixelAttributes, SixteenBitPaletteWithEmptyHighBytesUsesTheLowBytes)
{
    DicomBytes bytes = WithAttributes();
    bytes.US(0x0028, 0x0002, {1}).Text(0x0028, 0x0004, "CS", "PALETTE COLOR");
    // Descriptor {4, 0, 16}: 4 entries, first mapped value 0, 16 bits per entry.
    for (uint16_t e : {0x1101, 0x1102, 0x1103})
        bytes.Element(0x0028, e, "US", Words({4, 0, 16}));
    // Red's high bytes are all zero, so its 8-bit table takes the low bytes. Green's high bytes
    // are 1 to 4 and its low bytes zero, so 0x100 maps to 1.
    bytes.Element(0x0028, 0x1201, "OW", Words({1, 2, 3, 4}))
        .Element(0x0028, 0x1202, "OW", Words({0x100, 0x200, 0x300, 0x400}))
        .Element(0x0028, 0x1203, "OW", Words({9, 9, 9, 9}));
    CDicomHeader header;
    ASSERT_TRUE(LoadBytes(header, bytes, Load::Header));
    EXPECT_TRUE(header.IsPaletteColor());
    EXPECT_EQ(header.GetRedTable8(), (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(header.GetGreenTable8(), (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(header.red.entryCount, 4);
}

TEST(PixelAttributes, TableWithoutCountTakesItFromItsLength)
{
    DicomBytes bytes = WithAttributes();
    bytes.Text(0x0028, 0x0004, "CS", "PALETTE COLOR");
    for (uint16_t e : {0x1101, 0x1102, 0x1103})
        bytes.Element(0x0028, e, "US", Words({0, 0, 8}));
    for (uint16_t e : {0x1201, 0x1202, 0x1203})
        bytes.Element(0x0028, e, "OW", "ABCDEF");
    CDicomHeader header;
    ASSERT_TRUE(LoadBytes(header, bytes, Load::Header));
    EXPECT_EQ(header.blue.entryCount, 6);
    EXPECT_EQ(header.GetBlueTable8(), (std::vector<uint8_t>{'A', 'B', 'C', 'D', 'E', 'F'}));
}

TEST(PixelAttributes, InconsistentPaletteFailsThePaletteImageLoad)
{
    struct Case {
        const char* name;
        std::string redDescriptor;
        std::string redData;
    };
    // Three red palettes that disagree with themselves: a descriptor of two words, a count of 3
    // against 4 bytes, and 2 entries in 6 bytes (three bytes each). Each fails even the
    // header-only load.
    for (const Case& c : {Case{"descriptor of 4 bytes", Words({4, 0}), Words({1, 2, 3, 4})},
             Case{"other count", Words({3, 0, 8}), "ABC "}, Case{"24 bits per entry", Words({2, 0, 8}), "ABCDEF"}}) {
        DicomBytes bytes = WithAttributes();
        bytes.Text(0x0028, 0x0004, "CS", "PALETTE COLOR");
        bytes.Element(0x0028, 0x1101, "US", c.redDescriptor);
        bytes.Element(0x0028, 0x1102, "US", Words({4, 0, 8})).Element(0x0028, 0x1103, "US", Words({4, 0, 8}));
        bytes.Element(0x0028, 0x1201, "OW", c.redData);
        CDicomHeader header;
        EXPECT_FALSE(LoadBytes(header, bytes, Load::Header)) << c.name;
    }
}

// Without a Photometric Interpretation, 3 samples at 8 bits read as RGB and 1 sample at 16 bits as
// MONOCHROME2. A stated YBR_FULL_422 overrides the layout.
TEST(PixelAttributes, PredicatesFallBackToTheSampleLayout)
{
    DicomBytes rgb = WithAttributes();
    rgb.US(0x0028, 0x0002, {3}).US(0x0028, 0x0100, {8});
    CDicomHeader header;
    ASSERT_TRUE(LoadBytes(header, rgb, Load::Header));
    EXPECT_TRUE(header.IsRGB());
    EXPECT_FALSE(header.IsMonochrome2());
    EXPECT_FALSE(header.IsMonochrome1());

    DicomBytes grey = WithAttributes();
    grey.US(0x0028, 0x0002, {1}).US(0x0028, 0x0100, {16});
    ASSERT_TRUE(LoadBytes(header, grey, Load::Header));
    EXPECT_TRUE(header.IsMonochrome2());
    EXPECT_FALSE(header.IsRGB());

    DicomBytes stated = WithAttributes();
    stated.US(0x0028, 0x0002, {3}).Text(0x0028, 0x0004, "CS", "YBR_FULL_422");
    ASSERT_TRUE(LoadBytes(header, stated, Load::Header));
    EXPECT_TRUE(header.IsYBRFull422());
    EXPECT_FALSE(header.IsRGB());
    EXPECT_FALSE(header.IsYBRFull());
}

TEST(PixelAttributes, TransferSyntaxPredicatesIgnoreCaseAndBlanks)
{
    DicomBytes bytes;
    // No Part 10 start, only a preamble and a transfer syntax UID with a trailing blank. The UID
    // must still match JPEG lossless and no other predicate.
    bytes.Preamble().Text(0x0002, 0x0010, "UI", "1.2.840.10008.1.2.4.57 ");
    SixElements(bytes);
    CDicomHeader header;
    ASSERT_TRUE(LoadBytes(header, bytes, Load::Header));
    EXPECT_TRUE(header.IsJPEGLossless());
    EXPECT_FALSE(header.IsJPEG());
    EXPECT_FALSE(header.IsRLE());
}

TEST(PixelAttributes, PixelSpacingBySource)
{
    struct Case {
        const char* modality;
        const char* pixelSpacing;
        const char* imagerSpacing;
        double row, column;
    };
    // MR keeps Pixel Spacing despite Imager Pixel Spacing. A single CT value applies to rows and
    // columns. CR takes Imager Pixel Spacing 0.1 and 0.2. A row spacing of 20000 reads as 0 while
    // its column of 0.3 stays.
    for (const Case& c : {Case{"MR", "0.5\\0.25", "9\\9", 0.5, 0.25}, Case{"CT", "0.5", "", 0.5, 0.5},
             Case{"CR", "0.5\\0.5", "0.1\\0.2", 0.1, 0.2}, Case{"MR", "20000\\0.3", "", 0, 0.3}}) {
        DicomBytes bytes;
        bytes.Part10("1.2.840.10008.1.2.1");
        bytes.Text(0x0008, 0x0016, "UI", "1.2")
            .Text(0x0008, 0x0018, "UI", "1.3")
            .Text(0x0008, 0x0060, "CS", c.modality);
        bytes.Text(0x0010, 0x0010, "PN", "X").Text(0x0018, 0x0050, "DS", "2.5");
        // Imager Pixel Spacing is written only when given, and before (0028,0030), keeping
        // ascending tag order.
        if (*c.imagerSpacing)
            bytes.Text(0x0018, 0x1164, "DS", c.imagerSpacing);
        bytes.Text(0x0028, 0x0030, "DS", c.pixelSpacing);
        CDicomHeader header;
        ASSERT_TRUE(LoadBytes(header, bytes, Load::Header)) << c.modality;
        EXPECT_DOUBLE_EQ(header.rowPixelSpacing, c.row) << c.pixelSpacing;
        EXPECT_DOUBLE_EQ(header.columnPixelSpacing, c.column) << c.pixelSpacing;
        EXPECT_DOUBLE_EQ(header.sliceThickness, 2.5);
    }
}

TEST(PixelAttributes, UltrasoundRegionsAreStretchedWithTheImage)
{
    DicomBytes bytes;
    bytes.Part10("1.2.840.10008.1.2.1");
    bytes.Text(0x0008, 0x0016, "UI", "1.2").Text(0x0008, 0x0018, "UI", "1.3").Text(0x0008, 0x0060, "CS", "US");
    bytes.Text(0x0010, 0x0010, "PN", "X").Text(0x0010, 0x0020, "LO", "Y");
    // One region with X0 10, Y0 21, X1 100, Y1 201 and delta Y 1.0, then an empty item that the
    // load must drop, leaving one region.
    bytes.BeginSequence(0x0018, 0x6011)
        .BeginItem()
        .UL(0x0018, 0x6018, {10})
        .UL(0x0018, 0x601A, {21})
        .UL(0x0018, 0x601C, {100})
        .UL(0x0018, 0x601E, {201})
        .Element(0x0018, 0x602E, "FD", std::string("\0\0\0\0\0\0\xF0\x3F", 8)) // 1.0
        .EndItem()
        .BeginItem()
        .EndItem()
        .EndSequence();
    // Aspect ratio 2 to 1 stretches Y only: 21 becomes 42, 201 becomes 402, delta Y 1.0 becomes
    // 0.5, and X0 stays 10.
    bytes.Text(0x0028, 0x0034, "IS", "2\\1");
    CDicomHeader header;
    ASSERT_TRUE(LoadBytes(header, bytes, Load::Header));
    ASSERT_EQ(header.ultrasoundRegions.size(), 1u);
    const UltrasoundRegion& region = header.ultrasoundRegions[0];
    EXPECT_EQ(region.minX0, 10);
    EXPECT_EQ(region.minY0, 42);
    EXPECT_EQ(region.maxY1, 402);
    EXPECT_DOUBLE_EQ(region.physicalDeltaY, 0.5);
}

TEST(PixelAttributes, ExpectedPixelDataSizeCountsSamplesAndFrames)
{
    DicomBytes bytes = WithAttributes();
    bytes.US(0x0028, 0x0002, {3}).Text(0x0028, 0x0004, "CS", "RGB").Text(0x0028, 0x0008, "IS", "2");
    bytes.US(0x0028, 0x0010, {10}).US(0x0028, 0x0011, {20}).US(0x0028, 0x0100, {8});
    CDicomHeader header;
    TempFile file(".dcm");
    bytes.WriteTo(file.Path());
    // Loaded from a real file, so the expected size can include the file's length.
    ASSERT_TRUE(header.LoadHeader(file.Path16()));
    // 20 columns × 1 byte × 10 rows × 3 samples = 600 per frame. Two frames give 1200, doubled to
    // 2400, plus the bytes of the written file.
    EXPECT_EQ(header.expectedPixelDataSize, (20 * 1 * 10 * 3 + 20 * 10 * 3) * 2 + int64_t(bytes.Size()));
}

} // namespace
