/*
 * Checks how MCImage builds its buffer (header, optional palette, then pixels) for each depth and
 * for the Grey32, Indexed16 and InPlace factories. It also checks how ApplyPalette and Resample
 * change an existing image. The helpers read the header and the pixel pointer of image.buffer. The
 * expectations pin the defaults the constructors choose: the byte range and ramp for 8-bit images,
 * and a window derived from the range when none is given. They also pin an empty image for
 * unsupported depths, for huge sizes, and for buffers whose size disagrees with the header.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <numeric>
#include <vector>

#include "imaging/MCImage.h"

namespace {

ImageHeader HeaderOf(const MCImage& image)
{
    ImageHeader header;
    EXPECT_TRUE(ReadImageHeader(image.buffer, header));
    return header;
}

// A default image yields a null pointer here, as DefaultIsEmpty checks.
const uint8_t* Bits(const MCImage& image)
{
    bool colour = false;
    return ImageBits(image.buffer, colour);
}

// Bytes 1, 2, 3 onward, so neighbouring bytes differ and a misplaced copy shows; past 255 the
// count wraps to 0.
std::vector<uint8_t> Counting(size_t count)
{
    std::vector<uint8_t> bytes(count);
    std::iota(bytes.begin(), bytes.end(), uint8_t(1));
    return bytes;
}

TEST(MCImage, DefaultIsEmpty)
{
    const MCImage image;
    EXPECT_TRUE(image.Empty());
    EXPECT_EQ(image.paletteMarker, 0);
    EXPECT_EQ(Bits(image), nullptr);
}

TEST(MCImage, EightBitImageGetsRampAndByteRange)
{
    const std::vector<uint8_t> pixels = Counting(6);
    // After the depth come the signed flag, minimum, maximum, window centre and window width. For
    // 8-bit, the given range -50..4000 gives way to 0..255.
    const MCImage image(pixels.data(), 3, 2, 8, false, -50, 4000, 0, 0);
    const ImageHeader header = HeaderOf(image);
    EXPECT_EQ(header.kind, PixelKind::Indexed8);
    EXPECT_EQ(header.bitsPerPixel, 8);
    EXPECT_EQ(header.paletteSize, 1024u); // this constructor writes the palette's byte count
    EXPECT_EQ(header.minimum, 0);
    EXPECT_EQ(header.maximum, 255);
    EXPECT_EQ(header.windowCentre, 128);
    EXPECT_EQ(header.windowWidth, 256);
    EXPECT_EQ(header.inverted, 0);
    // 50 header bytes and a 1024-byte ramp palette put the six pixels at offset 1074.
    EXPECT_EQ(image.buffer.size(), 1074u + 6u);
    EXPECT_EQ(Bits(image), image.buffer.data() + 1074);
    EXPECT_EQ(std::memcmp(Bits(image), pixels.data(), 6), 0);
    // In the ramp, entry 200 holds level 200.
    EXPECT_EQ(image.buffer[50 + 4 * 200 + 1], 200);
    EXPECT_FALSE(IsColourImage(image.buffer));
    EXPECT_EQ(image.paletteMarker, 0);
}

TEST(MCImage, ByteImagesKeepAGivenWindow)
{
    struct Case {
        int bits;
        int32_t centre, width, wantCentre, wantWidth;
    };
    // A window counts as given when its centre or width is non-zero, and is then kept as is, even
    // 40 and 0. Only 0 and 0 falls back to 128 and 256.
    for (const Case& c : {Case{8, 40, 0, 40, 0}, Case{8, 0, 7, 0, 7}, Case{24, -3, 90, -3, 90},
             Case{32, 0, 0, 128, 256}, Case{24, 0, 0, 128, 256}}) {
        const MCImage image(nullptr, 2, 2, c.bits, false, 0, 0, c.centre, c.width);
        EXPECT_EQ(HeaderOf(image).windowCentre, c.wantCentre) << c.bits << " " << c.centre << "/" << c.width;
        EXPECT_EQ(HeaderOf(image).windowWidth, c.wantWidth) << c.bits << " " << c.centre << "/" << c.width;
    }
}

TEST(MCImage, ColourImagesHoldTheirBytesAfterTheHeader)
{
    struct Case {
        int bits;
        PixelKind kind;
    };
    for (const Case& c : {Case{24, PixelKind::Rgb24}, Case{32, PixelKind::Colour32}}) {
        const std::vector<uint8_t> pixels = Counting(size_t(4 * 3 * c.bits / 8));
        // The signed flag is true and the range 7..9 is passed, yet colour images report unsigned
        // and 0..255.
        const MCImage image(pixels.data(), 4, 3, c.bits, true, 7, 9, 0, 0);
        const ImageHeader header = HeaderOf(image);
        EXPECT_EQ(header.kind, c.kind);
        EXPECT_EQ(header.paletteSize, 0u);
        EXPECT_EQ(header.minimum, 0);
        EXPECT_EQ(header.maximum, 255);
        EXPECT_EQ(header.isSigned, 0);
        // With no palette, the pixels follow the 50-byte header directly.
        EXPECT_EQ(image.buffer.size(), 50 + pixels.size());
        EXPECT_EQ(Bits(image), image.buffer.data() + 50);
        EXPECT_EQ(std::memcmp(Bits(image), pixels.data(), pixels.size()), 0);
        EXPECT_TRUE(IsColourImage(image.buffer));
    }
}

TEST(MCImage, SixteenBitRangeAndWindow)
{
    struct Case {
        const char* what;
        bool isSigned;
        int32_t minimum, maximum, centre, width;
        int32_t wantMinimum, wantMaximum, wantCentre, wantWidth;
    };
    // Every case fits width = maximum - minimum + 1 and centre = minimum + (width + 1) / 2,
    // truncated. For example, 10..1000 gives 991 and 10 + 496 = 506, and -7..0 gives 8 and -3. An
    // unsigned range whose maximum is at most 255 widens to 0..255, and an unsigned minimum above
    // the maximum drops to 0.
    const Case cases[] = {
        {"unsigned below 255 widens to bytes", false, 3, 200, 0, 0, 0, 255, 128, 256},
        {"unsigned 0..4095", false, 0, 4095, 0, 0, 0, 4095, 2048, 4096},
        {"unsigned maximum 255", false, 100, 255, 0, 0, 0, 255, 128, 256},
        {"unsigned minimum above maximum", false, 500, 300, 0, 0, 0, 300, 151, 301},
        {"unsigned 10..1000", false, 10, 1000, 0, 0, 10, 1000, 506, 991},
        {"signed -1000..3000", true, -1000, 3000, 0, 0, -1000, 3000, 1001, 4001},
        {"signed small range kept", true, 3, 10, 0, 0, 3, 10, 7, 8},
        {"signed odd span rounds toward zero", true, -7, 0, 0, 0, -7, 0, -3, 8},
        {"window given", false, 0, 4095, 40, 400, 0, 4095, 40, 400},
        {"only a width given", true, -5, 5, 0, 1, -5, 5, 0, 1},
    };
    for (const Case& c : cases) {
        const MCImage image(nullptr, 2, 2, 16, c.isSigned, c.minimum, c.maximum, c.centre, c.width);
        const ImageHeader header = HeaderOf(image);
        EXPECT_EQ(header.kind, PixelKind::Grey16) << c.what;
        EXPECT_EQ(header.isSigned, c.isSigned ? 1 : 0) << c.what;
        EXPECT_EQ(header.minimum, c.wantMinimum) << c.what;
        EXPECT_EQ(header.maximum, c.wantMaximum) << c.what;
        EXPECT_EQ(header.windowCentre, c.wantCentre) << c.what;
        EXPECT_EQ(header.windowWidth, c.wantWidth) << c.what;
        EXPECT_EQ(header.paletteSize, 0u) << c.what;
        // Two bytes per sample for 2x2 after the 50-byte header; 16-bit grey has no palette.
        EXPECT_EQ(image.buffer.size(), 50u + 8u) << c.what;
    }
}

TEST(MCImage, SixteenBitSamplesAreCopied)
{
    const uint16_t samples[] = {0x1234, 0xFFFF, 0, 7};
    // Samples, including 0xFFFF, are copied byte for byte into the buffer.
    const MCImage image(reinterpret_cast<const uint8_t*>(samples), 2, 2, 16, false, 0, 65535, 0, 0);
    EXPECT_EQ(std::memcmp(Bits(image), samples, sizeof samples), 0);
}

TEST(MCImage, NullPixelsGiveZeroFilledImages)
{
    for (int bits : {8, 16, 24, 32}) {
        const MCImage image(nullptr, 3, 3, bits, false, 0, 0, 0, 0);
        ASSERT_FALSE(image.Empty()) << bits;
        const uint8_t* pixels = Bits(image);
        ASSERT_NE(pixels, nullptr) << bits;
        // 9 pixels times bits / 8 bytes: 9 bytes for 8-bit up to 36 for 32-bit.
        for (size_t i = 0; i < size_t(9 * bits / 8); ++i)
            ASSERT_EQ(pixels[i], 0) << bits;
    }
}

TEST(MCImage, UnknownDepthsAndHugeSizesGiveEmptyImages)
{
    const uint8_t pixels[64] = {};
    // Each of these depths gives an empty image, whatever pixels are passed.
    for (int bits : {0, 1, 12, 48, -8})
        EXPECT_TRUE(MCImage(pixels, 2, 2, bits, false, 0, 255, 0, 0).Empty()) << bits;
    // Sizes whose byte count is too large give an empty image as well, for the general constructor
    // and both factories.
    EXPECT_TRUE(MCImage(nullptr, 65536, 65536, 16, false, 0, 255, 0, 0).Empty());
    EXPECT_TRUE(MCImage::Grey32(nullptr, 0xFFFFFFFF, 3, false, 0, 255, 0, 0).Empty());
    EXPECT_TRUE(MCImage::Indexed16(nullptr, 40000, 40000, 0, {}, {}, {}).Empty());
}

// Pixels converted after room for the header (and palette) become the very buffer the
// general constructor makes from a copy of them; a buffer of another size, depth or shape
// gives no image rather than one whose header disagrees with its bytes.
TEST(MCImage, InPlaceIsTheGeneralConstructorWithoutTheCopy)
{
    for (const int bits : {8, 16, 24, 32}) {
        const size_t pixelBytes = 3 * 2 * size_t(bits) / 8;
        const std::vector<uint8_t> pixels = Counting(pixelBytes);
        // CreatedPixelOffset(bits) filler bytes of 0xEE reserve room where the header and palette
        // will go; the pixels follow.
        std::vector<uint8_t> converted(CreatedPixelOffset(bits), 0xEE);
        converted.insert(converted.end(), pixels.begin(), pixels.end());
        const MCImage copied(pixels.data(), 3, 2, bits, bits == 16, -5, 900, 40, 80);
        const MCImage inPlace = MCImage::InPlace(AdoptImageBuffer(converted, 3, 2, bits), 3, 2, bits, bits == 16, -5,
            900, 40, 80);
        // InPlace must overwrite all the filler, header and palette included, to match the copying
        // constructor exactly.
        EXPECT_EQ(inPlace.buffer, copied.buffer) << bits;

        // One byte short of the expected size gives no buffer.
        EXPECT_TRUE(AdoptImageBuffer(std::vector<uint8_t>(converted.begin(), converted.end() - 1), 3, 2, bits).empty())
            << bits;
        // 2x3 at the other depth needs a different pixel byte count from the one the 3x2 buffer
        // holds, so adoption fails.
        EXPECT_TRUE(AdoptImageBuffer(converted, 2, 3, bits == 8 ? 16 : 8).empty()) << bits;
        // InPlace given a shape other than the one adopted gives an empty image.
        EXPECT_TRUE(MCImage::InPlace(AdoptImageBuffer(converted, 3, 2, bits), 2, 3, bits, false, 0, 0, 0, 0).Empty())
            << bits;
    }
    // Depth 12 gives no buffer.
    EXPECT_TRUE(AdoptImageBuffer(std::vector<uint8_t>(ImageHeaderSize + 4), 1, 1, 12).empty());
}

TEST(MCImage, Grey32RangeAndWindow)
{
    struct Case {
        bool isSigned;
        int32_t minimum, maximum, centre, width;
        int32_t wantMinimum, wantMaximum, wantCentre, wantWidth;
    };
    // Signed ranges are kept, and the unsigned 2..100 widens to 0..255. A derived window follows
    // the same rule as 16-bit: -70000..70000 gives width 140001 and centre 1. A given window, as
    // in 5 and 6, is kept.
    for (const Case& c :
        {Case{true, -70000, 70000, 0, 0, -70000, 70000, 1, 140001}, Case{false, 2, 100, 0, 0, 0, 255, 128, 256},
            Case{false, 1000, 100000, 0, 0, 1000, 100000, 50501, 99001}, Case{true, 0, 10, 5, 6, 0, 10, 5, 6}}) {
        const uint32_t samples[] = {1, 2, 3, 0xFFFFFFFF};
        const MCImage image = MCImage::Grey32(
            reinterpret_cast<const uint8_t*>(samples), 2, 2, c.isSigned, c.minimum, c.maximum, c.centre, c.width);
        const ImageHeader header = HeaderOf(image);
        EXPECT_EQ(header.kind, PixelKind::Grey32);
        EXPECT_EQ(header.bitsPerPixel, 32);
        EXPECT_EQ(header.isSigned, c.isSigned ? 1 : 0);
        EXPECT_EQ(header.minimum, c.wantMinimum) << c.minimum << ".." << c.maximum;
        EXPECT_EQ(header.maximum, c.wantMaximum) << c.minimum << ".." << c.maximum;
        EXPECT_EQ(header.windowCentre, c.wantCentre) << c.minimum << ".." << c.maximum;
        EXPECT_EQ(header.windowWidth, c.wantWidth) << c.minimum << ".." << c.maximum;
        EXPECT_EQ(image.buffer.size(), 50u + 16u);
        // 0xFFFFFFFF is copied unchanged, whatever range the header states.
        EXPECT_EQ(std::memcmp(Bits(image), samples, sizeof samples), 0);
        EXPECT_FALSE(IsColourImage(image.buffer));
    }
}

TEST(MCImage, Indexed16CarriesItsPaletteBeforeThePixels)
{
    std::vector<uint16_t> samples = {0, 4095, 17, 3};
    std::vector<uint8_t> red(4096), green(4096), blue(100);
    for (size_t k = 0; k < 4096; ++k) {
        red[k] = uint8_t(k);
        green[k] = uint8_t(k >> 4);
    }
    std::fill(blue.begin(), blue.end(), 0xAB);
    // 4096 entries take red and green from their 4096-byte tables, but the blue table has only 100
    // entries.
    const MCImage image = MCImage::Indexed16(samples.data(), 2, 2, 4096, red, green, blue);
    const ImageHeader header = HeaderOf(image);
    EXPECT_EQ(header.kind, PixelKind::Indexed16);
    EXPECT_EQ(header.paletteSize, 4096u);
    EXPECT_EQ(header.windowCentre, 128);
    EXPECT_EQ(header.windowWidth, 256);
    EXPECT_EQ(header.minimum, 0);
    EXPECT_EQ(header.maximum, 0);
    // At four bytes per entry, 50 + 4 × 4096 puts the pixels at offset 16434.
    EXPECT_EQ(Bits(image), image.buffer.data() + 50 + 16384);
    EXPECT_EQ(std::memcmp(Bits(image), samples.data(), 8), 0);
    EXPECT_TRUE(IsColourImage(image.buffer));

    // Entry 0x123 gets red from the low byte, 0x23, and green from 0x123 >> 4 = 0x12. Its blue
    // lies past the end of the blue table.
    const uint8_t* entry = image.buffer.data() + 50 + 4 * 0x123;
    EXPECT_EQ(entry[0], 0x23);
    EXPECT_EQ(entry[1], 0x12);
    EXPECT_EQ(entry[2], 0); // the blue table ends at entry 100
    EXPECT_EQ(entry[3], 0);
    EXPECT_EQ(image.buffer[50 + 4 * 99 + 2], 0xAB);
}

TEST(MCImage, Indexed16WithoutEntriesIsGrey)
{
    struct Case {
        std::vector<uint16_t> samples;
        int32_t minimum, maximum, centre, width;
    };
    // With no entries the result is unsigned 16-bit grey measured from its samples. 10..4095 gives
    // width 4086 and centre 10 + 2043 = 2053. A maximum of at most 255, as in 3..200 or with no
    // samples, widens to 0..255, while 255..500 keeps its minimum of 255.
    for (const Case& c : {Case{{10, 4095, 300, 20}, 10, 4095, 2053, 4086}, Case{{3, 200, 4, 5}, 0, 255, 128, 256},
             Case{{300, 255, 400, 500}, 255, 500, 378, 246}, Case{{}, 0, 255, 128, 256}}) {
        // No samples means a 0x0 image, which still gets a header.
        const uint32_t side = c.samples.empty() ? 0 : 2;
        const MCImage image = MCImage::Indexed16(c.samples.data(), side, side, 0, {}, {}, {});
        const ImageHeader header = HeaderOf(image);
        EXPECT_EQ(header.kind, PixelKind::Grey16);
        EXPECT_EQ(header.isSigned, 0);
        EXPECT_EQ(header.paletteSize, 0u);
        EXPECT_EQ(header.minimum, c.minimum) << c.maximum;
        EXPECT_EQ(header.maximum, c.maximum) << c.maximum;
        EXPECT_EQ(header.windowCentre, c.centre) << c.maximum;
        EXPECT_EQ(header.windowWidth, c.width) << c.maximum;
        EXPECT_EQ(image.buffer.size(), 50 + 2 * c.samples.size());
    }
}

TEST(MCImage, Indexed16WithNegativeCountIsEmpty)
{
    const uint16_t samples[4] = {};
    // A negative entry count gives an empty image.
    EXPECT_TRUE(MCImage::Indexed16(samples, 2, 2, -1, {}, {}, {}).Empty());
}

TEST(MCImage, ApplyPaletteReplacesTheEightBitPalette)
{
    std::array<uint8_t, 1024> entries{};
    // Entry bytes are i × 13 truncated to a byte; consecutive bytes differ by 13, so no entry is
    // grey.
    for (size_t i = 0; i < 1024; ++i)
        entries[i] = uint8_t(i * 13);
    const std::vector<uint8_t> pixels = Counting(4);
    MCImage image(pixels.data(), 2, 2, 8, false, 0, 255, 0, 0);
    ASSERT_TRUE(image.ApplyPalette(entries));
    // The 1024 palette bytes from offset 50 are replaced, while the pixels and header dimensions
    // stay.
    EXPECT_EQ(std::memcmp(image.buffer.data() + 50, entries.data(), 1024), 0);
    EXPECT_EQ(std::memcmp(Bits(image), pixels.data(), 4), 0);
    EXPECT_EQ(HeaderOf(image).width, 2u);
    EXPECT_TRUE(IsColourImage(image.buffer));
}

TEST(MCImage, ApplyPaletteLeavesOtherImagesAlone)
{
    const std::array<uint8_t, 1024> entries{};
    MCImage empty;
    // An empty image and a 16-bit grey image both refuse the palette and are left exactly as they
    // were.
    EXPECT_FALSE(empty.ApplyPalette(entries));
    EXPECT_TRUE(empty.Empty());
    MCImage grey(nullptr, 2, 2, 16, false, 0, 4095, 0, 0);
    const ImageBuffer before = grey.buffer;
    EXPECT_FALSE(grey.ApplyPalette(entries));
    EXPECT_EQ(grey.buffer, before);
}

TEST(MCImage, ResampleReplacesTheBuffer)
{
    const uint8_t pixels[] = {10, 20, 30, 40, 50, 60, 70, 80};
    MCImage image(pixels, 4, 2, 8, false, 0, 255, 0, 0);
    // 4 to 7 columns maps to 0, 1, 1, 2, 2, 3, 3, as in the ResampleNearest tests, and the image
    // now holds the new buffer.
    ASSERT_TRUE(image.Resample(7, 2, ResampleMethod::Nearest));
    const ImageHeader header = HeaderOf(image);
    EXPECT_EQ(header.width, 7u);
    EXPECT_EQ(header.height, 2u);
    const uint8_t want[] = {10, 20, 20, 30, 30, 40, 40};
    EXPECT_EQ(std::memcmp(Bits(image), want, 7), 0);

    // Resample works from the current buffer, so this second call starts from the 7x2 image.
    ASSERT_TRUE(image.Resample(4, 2, ResampleMethod::Bilinear));
    EXPECT_EQ(HeaderOf(image).width, 4u);
}

TEST(MCImage, ResampleOfLinesOrToLinesLeavesTheImageEmpty)
{
    struct Case {
        uint32_t width, height, newWidth, newHeight;
    };
    // Each case fails in both resamplers: a source or target side of 1, or a 0x0 target.
    for (const Case& c : {Case{1, 5, 4, 4}, Case{5, 1, 4, 4}, Case{5, 5, 1, 4}, Case{5, 5, 4, 1}, Case{5, 5, 0, 0}}) {
        for (ResampleMethod method : {ResampleMethod::Nearest, ResampleMethod::Bilinear}) {
            MCImage image(nullptr, c.width, c.height, 16, false, 0, 4095, 0, 0);
            ASSERT_FALSE(image.Empty());
            EXPECT_FALSE(image.Resample(c.newWidth, c.newHeight, method));
            // A failed Resample does not keep the old buffer; the image is left empty.
            EXPECT_TRUE(image.Empty());
        }
    }
}

} // namespace
