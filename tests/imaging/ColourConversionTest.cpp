// Colour models to display bytes, and the range of grey frames.
#include <gtest/gtest.h>

#include "imaging/ColourConversion.h"
#include "support/ImageFile.h"

namespace {

using Bytes = std::vector<uint8_t>;

// When the file has no pixels, zero bytes are supplied sized rows × columns × samples ×
// bitsAllocated / 8. For example, one row of two RGB 8-bit pixels gives 6 bytes. EXPECT rather
// than ASSERT lets a failed load still return the header.
CDicomHeader Header(ImageFile file)
{
    CDicomHeader header;
    if (file.pixels.empty())
        file.pixels = std::string(size_t(file.rows) * file.columns * file.samplesPerPixel * file.bitsAllocated / 8, '\0');
    EXPECT_TRUE(LoadBytes(header, file.Bytes(), Load::Header));
    return header;
}

// Describes one row of 8-bit pixels, two columns by default, with columns × samples zero bytes of
// pixel data.
ImageFile Colour(std::string photometric, uint16_t samples, uint16_t planar, uint16_t columns = 2)
{
    ImageFile file;
    file.photometric = std::move(photometric);
    file.samplesPerPixel = samples;
    file.planarConfiguration = planar;
    file.rows = 1;
    file.columns = columns;
    file.pixels = std::string(size_t(columns) * samples, '\0');
    return file;
}

struct ConversionCase {
    const char* name;
    ImageFile file;
    Bytes frame;
    Bytes expected;
};

class ConvertFrame8Test : public testing::TestWithParam<ConversionCase> { };

TEST_P(ConvertFrame8Test, GivesDisplayBytes)
{
    const ConversionCase& c = GetParam();
    const CDicomHeader header = Header(c.file);
    const auto converted = ConvertFrame8(header, c.frame);
    ASSERT_TRUE(converted.has_value());
    EXPECT_EQ(*converted, c.expected);
}

// Two rows of two planar RGB pixels: 2 × 2 × 3 = 12 bytes.
ImageFile Planar2x2Rgb()
{
    ImageFile file = Colour("RGB", 3, 1);
    file.rows = 2;
    file.pixels = std::string(12, '\0');
    return file;
}

// Marks the image as compressed, with one 4-byte fragment. The frame handed to ConvertFrame8 is
// still given directly by each case.
ImageFile Jpeg(ImageFile file)
{
    file.transferSyntax = "1.2.840.10008.1.2.4.50";
    file.fragments = {std::string(4, '\0')};
    return file;
}

// Worked cases. YBR_FULL 255,128,255 gives 255,164,255 with red clamped, and the planar case holds
// the same pixels arranged by plane. Partial-range luma 16 and 235 become 0 and 219, an offset of
// 16. With three 4:2:2 columns, only the first luma of the second pair is used. CMYK 200,0,0,100
// gives red 255−200−100 = −45, which wraps to 211, while green and blue are 255−100 = 155. ARGB
// moves alpha last. In the signed YBR_ICT case, chroma 246 drives red below luma. Frames shorter
// than the image are read as zeros.
INSTANTIATE_TEST_SUITE_P(Cases, ConvertFrame8Test,
    testing::Values(
        ConversionCase {"YbrFullGreyAndClamped", Colour("YBR_FULL", 3, 0), {128, 128, 128, 255, 128, 255},
            {128, 128, 128, 255, 164, 255}},
        ConversionCase {"YbrFullPlanar", Colour("YBR_FULL", 3, 1), {128, 255, 128, 128, 128, 255},
            {128, 128, 128, 255, 164, 255}},
        ConversionCase {"YbrPartial422Pair", Colour("YBR_PARTIAL_422", 3, 0), {16, 235, 128, 128},
            {0, 0, 0, 219, 219, 219}},
        ConversionCase {"YbrFull422OddColumns", Colour("YBR_FULL_422", 3, 0, 3), {10, 20, 128, 128, 30, 0, 128, 128},
            {10, 10, 10, 20, 20, 20, 30, 30, 30}},
        ConversionCase {"CmykWhiteAndBlack", Colour("CMYK", 4, 0), {0, 0, 0, 0, 0, 0, 0, 255},
            {255, 255, 255, 0, 0, 0, 0, 0}},
        ConversionCase {"CmykWrapsInEightBits", Colour("CMYK", 4, 0, 1), {200, 0, 0, 100}, {211, 155, 155, 0}},
        ConversionCase {"ArgbInterleaved", Colour("ARGB", 4, 0, 1), {9, 1, 2, 3}, {1, 2, 3, 9}},
        ConversionCase {"ArgbPlanar", Colour("ARGB", 4, 1), {9, 8, 1, 2, 3, 4, 5, 6}, {1, 3, 5, 9, 2, 4, 6, 8}},
        ConversionCase {"RgbPlanarInterleaved", Planar2x2Rgb(), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
            {1, 5, 9, 2, 6, 10, 3, 7, 11, 4, 8, 12}},
        ConversionCase {"YbrIctInterleavedUnsigned", Colour("YBR_ICT", 3, 0, 1), {100, 0, 10}, {114, 92, 100}},
        ConversionCase {"YbrIctPlanarSigned", Colour("YBR_ICT", 3, 1, 1), {100, 0, 246}, {85, 107, 100}},
        ConversionCase {"JpegYbr422IsAlreadyRgb", Jpeg(Colour("YBR_FULL_422", 3, 0, 1)), {7, 8, 9}, {7, 8, 9}},
        ConversionCase {"JpegYbrFullIsConverted", Jpeg(Colour("YBR_FULL", 3, 0, 1)), {128, 128, 128}, {128, 128, 128}},
        ConversionCase {"ShortFrameReadsZeros", Colour("RGB", 3, 0), {1, 2, 3}, {1, 2, 3, 0, 0, 0}}),
    [](const testing::TestParamInfo<ConversionCase>& info) { return std::string(info.param.name); });

// Each call must return an empty result: ICT under the compressed syntax, RGBA, HSV, 16-bit grey,
// and an empty frame.
TEST(ConvertFrame8, RefusesWhatItCannotShow)
{
    const Bytes frame(12, 0);
    EXPECT_FALSE(ConvertFrame8(Header(Jpeg(Colour("YBR_ICT", 3, 0))), frame));
    EXPECT_FALSE(ConvertFrame8(Header(Colour("RGBA", 4, 0)), frame));
    EXPECT_FALSE(ConvertFrame8(Header(Colour("HSV", 3, 0)), frame));
    ImageFile sixteen;
    sixteen.bitsAllocated = 16;
    EXPECT_FALSE(ConvertFrame8(Header(sixteen), frame));
    EXPECT_FALSE(ConvertFrame8(Header(ImageFile {}), std::span<const uint8_t>()));
}

// The output is as long as the header's frame, so the longer input is trimmed for 8-bit grey and
// copied whole for 32-bit.
TEST(ConvertFrame8, CopiesGreyAndThirtyTwoBitFrames)
{
    const Bytes frame = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    EXPECT_EQ(*ConvertFrame8(Header(ImageFile {}), frame), Bytes(frame.begin(), frame.begin() + 4));
    ImageFile wide;
    wide.bitsAllocated = 32;
    EXPECT_EQ(*ConvertFrame8(Header(wide), frame), frame);
}

// extra adds elements to the header, such as padding or declared smallest and largest values.
ImageFile Grey16(bool isSigned, std::function<void(DicomBytes&)> extra)
{
    ImageFile file;
    file.bitsAllocated = 16;
    file.pixelRepresentation = isSigned ? 1 : 0;
    file.extra = std::move(extra);
    return file;
}

// Padding 0 is left out of the scan, so {0,300,4000} gives 300 to 4000. The narrow {0,100,200} is
// reported as 0 to 255.
TEST(AnalyseRange16, SkipsThePaddingValue)
{
    const CDicomHeader header = Header(Grey16(false, [](DicomBytes& b) { b.US(0x0028, 0x0120, {0}); }));
    std::vector<uint16_t> small = {0, 100, 200};
    const PixelRange range = AnalyseRange16(header, small);
    EXPECT_EQ(range.minimum, 0);
    EXPECT_EQ(range.maximum, 255);
    std::vector<uint16_t> wide = {0, 300, 4000};
    const PixelRange wideRange = AnalyseRange16(header, wide);
    EXPECT_EQ(wideRange.minimum, 300);
    EXPECT_EQ(wideRange.maximum, 4000);
    EXPECT_FALSE(wideRange.isSigned);
}

// Samples outside the declared 10 to 1000 are clamped in the vector itself, not just in the
// reported range.
TEST(AnalyseRange16, ClampsIntoTheDeclaredValues)
{
    const CDicomHeader header = Header(Grey16(false, [](DicomBytes& b) {
        b.US(0x0028, 0x0106, {10}).US(0x0028, 0x0107, {1000});
    }));
    std::vector<uint16_t> samples = {5, 500, 2000};
    const PixelRange range = AnalyseRange16(header, samples);
    EXPECT_EQ(samples, (std::vector<uint16_t> {10, 500, 1000}));
    EXPECT_EQ(range.minimum, 10);
    EXPECT_EQ(range.maximum, 1000);
}

TEST(AnalyseRange16, ReadsSignedSamples)
{
    const CDicomHeader header = Header(Grey16(true, nullptr));
    std::vector<uint16_t> samples = {uint16_t(-1024), 0, 3071};
    const PixelRange range = AnalyseRange16(header, samples);
    EXPECT_TRUE(range.isSigned);
    EXPECT_EQ(range.minimum, -1024);
    EXPECT_EQ(range.maximum, 3071);
}

// The US padding −2000 reads back as 65536 − 2000 = 63536. It still matches the sample with the
// same 16-bit pattern, so that sample is skipped and the minimum is 5.
TEST(AnalyseRange16, PaddingStoredAsUsMatchesSignedSamples)
{
    ImageFile file = Grey16(true, [](DicomBytes& b) { b.US(0x0028, 0x0120, {uint16_t(-2000)}); });
    CDicomHeader header = Header(file);
    int32_t padding = 0;
    ASSERT_TRUE(header.GetPixelPaddingValue(padding));
    EXPECT_EQ(padding, 63536); // the modality is not CT
    std::vector<uint16_t> samples = {uint16_t(-2000), 5, 9};
    EXPECT_EQ(AnalyseRange16(header, samples).minimum, 5);
}

// 32-bit unsigned samples are scanned the same way, giving 300 to 4000000 here.
TEST(AnalyseRange32, UnsignedScanFromTheTypeEnds)
{
    ImageFile file;
    file.bitsAllocated = 32;
    const CDicomHeader header = Header(file);
    std::vector<uint32_t> samples = {70000, 300, 4000000};
    const PixelRange range = AnalyseRange32(header, samples);
    EXPECT_EQ(range.minimum, 300);
    EXPECT_EQ(range.maximum, 4000000);
}

} // namespace
