// Files written by other DICOM toolkits load with the values they were made with.
#include <gtest/gtest.h>

#include "dicom/DicomHeader.h"
#include "support/Fixtures.h"

namespace {

// Reads the sample at the given index as a little-endian 16-bit value built from its two bytes.
uint16_t Sample(const std::vector<uint8_t>& frame, size_t index)
{
    return uint16_t(frame[2 * index] | (frame[2 * index + 1] << 8));
}

// Runs once for each fixture file name given at instantiation.
class GradientFile : public testing::TestWithParam<const char*> { };

TEST_P(GradientFile, LoadsInEveryEncoding)
{
    CDicomHeader header;
    // Every fixture stores the same image, so every encoding must give identical values.
    ASSERT_TRUE(header.LoadFull(FixturePath16(GetParam())));
    EXPECT_EQ(header.GetPatientName(), u"DOE^JANE");
    EXPECT_EQ(header.GetStudyID(), u"STUDY1");
    EXPECT_EQ(header.rows, 12);
    EXPECT_EQ(header.columns, 16);
    EXPECT_EQ(header.bitsAllocated, 16);
    EXPECT_EQ(header.windowCentre, 756);
    EXPECT_TRUE(header.IsMonochrome2());
    // The accented name must be decoded to UTF-16 through the file's character set.
    EXPECT_EQ(header.TrimmedValueText(0x0008, 0x0090), u"M\u00fcller^Hans");

    const CDicomTag* sequence = header.FindTag(0x0008, 0x1140);
    ASSERT_NE(sequence, nullptr);
    ASSERT_EQ(sequence->children.size(), 1u);
    // The referenced sequence holds one item, and that item holds two elements.
    EXPECT_EQ(sequence->children[0]->children.size(), 2u);

    const auto* pixels = dynamic_cast<const CDicomTag7FE0*>(header.FindTag(0x7FE0, 0x0010));
    ASSERT_NE(pixels, nullptr);
    ASSERT_EQ(pixels->frames.size(), 1u);
    const auto& frame = pixels->frames[0];
    // 12 rows × 16 columns × 2 bytes gives 384 bytes.
    ASSERT_EQ(frame.size(), 384u);
    for (size_t y = 0; y < 12; ++y) {
        for (size_t x = 0; x < 16; ++x)
            ASSERT_EQ(Sample(frame, y * 16 + x), x * 100 + y) << x << "," << y;
    }
}

// Covers explicit and implicit little endian, explicit big endian, and an implicit stream without
// the Part 10 preamble.
INSTANTIATE_TEST_SUITE_P(Encodings, GradientFile,
    testing::Values("explicit_le.dcm", "implicit_le.dcm", "big_endian.dcm", "no_preamble_implicit.dcm"));

TEST(RealFiles, LayoutFlagsMatchTheEncoding)
{
    struct Case {
        const char* file;
        bool part10, explicitVR, littleEndian;
    };
    for (const Case& c : {Case{"explicit_le.dcm", true, true, true}, Case{"implicit_le.dcm", true, false, true},
             Case{"big_endian.dcm", true, true, false}, Case{"no_preamble_implicit.dcm", false, false, true}}) {
        CDicomHeader header;
        // Only the header is loaded; these flags are known before Pixel Data is read.
        ASSERT_TRUE(header.LoadHeader(FixturePath16(c.file))) << c.file;
        // The file without a preamble has no Part 10 header, yet it is still recognised as an
        // image.
        EXPECT_EQ(header.hasPart10Header, c.part10) << c.file;
        EXPECT_EQ(header.explicitVR, c.explicitVR) << c.file;
        EXPECT_EQ(header.littleEndian, c.littleEndian) << c.file;
        EXPECT_EQ(header.fileKind, FileKind::Image) << c.file;
    }
}

TEST(RealFiles, MultiFrameNativeFramesFollowTheirFormula)
{
    CDicomHeader header;
    ASSERT_TRUE(header.LoadFull(FixturePath16("multiframe_native.dcm")));
    const auto* pixels = dynamic_cast<const CDicomTag7FE0*>(header.FindTag(0x7FE0, 0x0010));
    ASSERT_NE(pixels, nullptr);
    // 3 frames of 10 rows × 20 columns, one byte per sample.
    ASSERT_EQ(pixels->frames.size(), 3u);
    for (size_t k = 0; k < 3; ++k) {
        for (size_t y = 0; y < 10; ++y) {
            for (size_t x = 0; x < 20; ++x)
                ASSERT_EQ(pixels->frames[k][y * 20 + x], (x + y + 40 * k) & 255);
        }
    }
    EXPECT_DOUBLE_EQ(header.frameTime, 100.0);
}

TEST(RealFiles, EncapsulatedFilesKeepOffsetTableAndFragments)
{
    struct Case {
        const char* file;
        const char* kind;
        size_t fragments;
        uint32_t offsetTableLength;
    };
    for (const Case& c :
        {Case{"encapsulated_rle.dcm", "RLE", 1, 4}, Case{"encapsulated_jpeg_lossless.dcm", "JPEG Lossless", 1, 4},
            Case{"encapsulated_jpegls.dcm", "JPEG-LS Lossless", 1, 4}, Case{"multiframe_rle.dcm", "RLE", 3, 12}}) {
        CDicomHeader header;
        ASSERT_TRUE(header.LoadFull(FixturePath16(c.file))) << c.file;
        EXPECT_STREQ(header.CompressionKindText(), c.kind) << c.file;
        const CDicomTag* pixels = header.FindTag(0x7FE0, 0x0010);
        ASSERT_NE(pixels, nullptr) << c.file;
        // The children are the offset table item plus one item per fragment.
        ASSERT_EQ(pixels->children.size(), c.fragments + 1) << c.file;
        // The offset table holds 4 bytes per frame: 4 for one frame and 12 for three.
        EXPECT_EQ(pixels->children[0]->GetLength(), c.offsetTableLength) << c.file;
    }
}

TEST(RealFiles, DicomDirOfAMedium)
{
    CDicomHeader header;
    ASSERT_TRUE(header.LoadDicomDir(FixturePath16("medium/DICOMDIR")));
    EXPECT_EQ(header.fileKind, FileKind::DicomDir);
    // FileName gives only the last path component, not the directory the file was loaded from.
    EXPECT_EQ(header.FileName(), u"DICOMDIR");
    const CDicomTag* records = header.FindTag(0x0004, 0x1220);
    ASSERT_NE(records, nullptr);
    ASSERT_EQ(records->children.size(), 11u);
    // The first record's value starts after its 8-byte item header, which sits at offset 376.
    EXPECT_EQ(records->children[0]->valueOffset, 376u + 8);
    // (0004,1130) is compared after its padding is trimmed.
    EXPECT_EQ(header.TrimmedValueText(0x0004, 0x1130), u"FIXTURE_MEDIUM");
}

} // namespace
