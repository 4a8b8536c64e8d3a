/*
 * Checks the image operations on ImageBuffer values against hand-worked results: nearest and
 * bilinear resampling, centring on a 128 by 128 canvas, palette lookup into RGB, and reduction to
 * 8-bit grey. Small helpers build test images through the Create functions. They edit single
 * header fields by reading, changing and writing back the header. They also flatten a result's
 * pixels into a vector of numbers, so a whole image is compared in one expectation. The tests rely
 * on the layout their expectations show: header fields read through ReadImageHeader, four-byte
 * palette entries from byte 50, and pixels after the palette.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "imaging/ImageOperations.h"

namespace {

// Reads the header through EXPECT_TRUE. A buffer that will not parse is then a non-fatal failure
// of the calling test, not an abort, and the test goes on with whatever header came back.
ImageHeader HeaderOf(const ImageBuffer& buffer)
{
    ImageHeader header;
    EXPECT_TRUE(ReadImageHeader(buffer, header));
    return header;
}

// Lets a test change a few header fields and keep the rest. The header is read, handed to the
// callback, then written back whole. Fields the callback leaves alone keep the values the buffer
// already held.
void Rewrite(ImageBuffer& buffer, const std::function<void(ImageHeader&)>& change)
{
    ImageHeader header = HeaderOf(buffer);
    change(header);
    WriteImageHeader(buffer, header);
}

// Writable pointer to the pixel bytes; the colour flag that ImageBits fills in is ignored.
uint8_t* PixelsOf(ImageBuffer& buffer)
{
    bool colour = false;
    return ImageBits(buffer, colour);
}

// Every sample (or colour byte) of the image as a number, row by row.
std::vector<int64_t> Values(const ImageBuffer& buffer)
{
    const ImageHeader header = HeaderOf(buffer);
    bool colour = false;
    const uint8_t* p = ImageBits(buffer, colour);
    std::vector<int64_t> values;
    // The sample count is computed in size_t, so width times height is never multiplied in 32
    // bits.
    const size_t pixels = size_t(header.width) * header.height;
    // 16-bit and 32-bit grey images give one value per sample, read with memcpy so the pointer
    // needs no alignment. Every other layout falls through to one value per byte, including 32-bit
    // colour, whose kind is not Grey32.
    if (header.bitsPerPixel == 16) {
        for (size_t i = 0; i < pixels; ++i) {
            uint16_t v;
            std::memcpy(&v, p + 2 * i, 2);
            // A signed image reinterprets the bits: a stored 0xFED4 comes back as -300, while an
            // unsigned image reads it as 65236.
            values.push_back(header.isSigned ? int64_t(int16_t(v)) : int64_t(v));
        }
    } else if (header.bitsPerPixel == 32 && header.kind == PixelKind::Grey32) {
        for (size_t i = 0; i < pixels; ++i) {
            uint32_t v;
            std::memcpy(&v, p + 4 * i, 4);
            values.push_back(header.isSigned ? int64_t(int32_t(v)) : int64_t(v));
        }
    } else {
        // Raw bytes up to pixelDataSize: an RGB pixel gives three values, and an 8-bit palette
        // pixel gives its index, not its palette colour.
        values.assign(p, p + header.pixelDataSize);
    }
    return values;
}

// A grey 16-bit or 32-bit image of the samples, its range measured.
ImageBuffer Grey(int bits, uint32_t width, uint32_t height, const std::vector<int64_t>& samples, bool isSigned = false)
{
    // Any bits value other than 16 builds a 32-bit grey image.
    ImageBuffer buffer = bits == 16 ? CreateImageBuffer16(width, height) : CreateImageBufferGrey32(width, height);
    // Signedness goes into the header before the samples are written and measured.
    Rewrite(buffer, [&](ImageHeader& h) { h.isSigned = isSigned; });
    uint8_t* p = PixelsOf(buffer);
    for (size_t i = 0; i < samples.size(); ++i) {
        if (bits == 16) {
            // Samples are narrowed by casting, so negatives land as two's complement: -300 becomes
            // 0xFED4. In a signed 16-bit image, 40000 is stored as 0x9C40 and reads back as
            // -25536.
            const uint16_t v = uint16_t(samples[i]);
            std::memcpy(p + 2 * i, &v, 2);
        } else {
            const uint32_t v = uint32_t(samples[i]);
            std::memcpy(p + 4 * i, &v, 4);
        }
    }
    // The header range is measured from the samples just written. Tests that expect a minimum or
    // maximum, such as a canvas background, therefore start from the real range.
    UpdateMinMax(buffer);
    return buffer;
}

// An image of 8, 24 or 32 bits per pixel holding the bytes.
ImageBuffer Bytes(int bits, uint32_t width, uint32_t height, const std::vector<uint8_t>& bytes)
{
    // Any bits value other than 8 or 24 builds a 32-bit colour image.
    ImageBuffer buffer = bits == 8 ? CreateImageBuffer8(width, height)
        : bits == 24               ? CreateImageBuffer24(width, height)
                                   : CreateImageBuffer32(width, height);
    // Copies exactly bytes.size() bytes. The caller keeps that within width × height × bits / 8; a
    // shorter vector leaves the remaining pixel bytes untouched.
    std::memcpy(PixelsOf(buffer), bytes.data(), bytes.size());
    return buffer;
}

// Entry i = (i, 255 - i, i / 2, 0): no entry is grey.
void WriteColourPalette(ImageBuffer& buffer)
{
    // Entry i has first bytes i and 255 - i. These could only be equal at i = 127.5, so no entry
    // has three equal bytes. The fourth byte of each entry is left as it was.
    for (int i = 0; i < 256; ++i) {
        // Palette entries start at byte 50 and take four bytes each, 1024 bytes for 256 entries.
        uint8_t* entry = buffer.data() + 50 + 4 * i;
        entry[0] = uint8_t(i);
        entry[1] = uint8_t(255 - i);
        entry[2] = uint8_t(i / 2);
    }
}

ImageBuffer Inconsistent()
{
    ImageBuffer buffer = CreateImageBuffer24(4, 4);
    // The 24-bit buffer is now one byte shorter than its header describes. Every operation tested
    // with it must return an empty buffer.
    buffer.pop_back();
    return buffer;
}

TEST(ResampleNearest, MapsCornerToCorner)
{
    struct Case {
        const char* what;
        uint32_t width, height;
        std::vector<uint8_t> source;
        uint32_t newWidth, newHeight;
        std::vector<int64_t> want;
    };
    // Each output coordinate is multiplied by (old - 1) / (new - 1), has 0.5 added and is
    // truncated, so first maps to first and last to last. For 2x2 to 3x3 the scale is 0.5, and x =
    // 1 and 2 give 1.0 and 1.5, both column 1. Columns and rows are therefore 0, 1, 1.
    const Case cases[] = {
        // x * 0.5 + 0.5 truncated: columns 0, 1, 1, 2, 2, 3, 3.
        {"4x2 to 7x2", 4, 2, {1, 2, 3, 4, 5, 6, 7, 8}, 7, 2, {1, 2, 2, 3, 3, 4, 4, 5, 6, 6, 7, 7, 8, 8}},
        {"2x2 to 3x3", 2, 2, {1, 2, 3, 4}, 3, 3, {1, 2, 2, 3, 4, 4, 3, 4, 4}},
        // 3 to 2: scale 2, the two ends only.
        {"3x3 to 2x2", 3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9}, 2, 2, {1, 3, 7, 9}},
        // 5 to 3: scale 2, rows 0, 2, 4.
        {"5x5 to 3x2", 5, 5,
            {0, 1, 2, 3, 4, 10, 11, 12, 13, 14, 20, 21, 22, 23, 24, 30, 31, 32, 33, 34, 40, 41, 42, 43, 44}, 3, 2,
            {0, 2, 4, 40, 42, 44}},
    };
    for (const Case& c : cases) {
        // An 8-bit source, so Values compares one byte per pixel.
        const ImageBuffer result = ResampleNearest(Bytes(8, c.width, c.height, c.source), c.newWidth, c.newHeight);
        ASSERT_FALSE(result.empty()) << c.what;
        EXPECT_EQ(HeaderOf(result).width, c.newWidth) << c.what;
        EXPECT_EQ(HeaderOf(result).height, c.newHeight) << c.what;
        EXPECT_EQ(Values(result), c.want) << c.what;
    }
}

TEST(ResampleNearest, CopiesWholePixelsOfEveryDepth)
{
    // Width 2 to 3 maps columns 0, 1, 1 and the height stays, so the second pixel of each row is
    // doubled whole: all three bytes for RGB, all four for 32-bit.
    const std::vector<uint8_t> rgb = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    EXPECT_EQ(Values(ResampleNearest(Bytes(24, 2, 2, rgb), 3, 2)),
        (std::vector<int64_t>{1, 2, 3, 4, 5, 6, 4, 5, 6, 7, 8, 9, 10, 11, 12, 10, 11, 12}));
    const std::vector<uint8_t> rgba = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    EXPECT_EQ(Values(ResampleNearest(Bytes(32, 2, 2, rgba), 3, 2)),
        (std::vector<int64_t>{1, 2, 3, 4, 5, 6, 7, 8, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 13, 14, 15, 16}));
    // Grey stores 40000 as 0x9C40 in this signed image, so it reads back as -25536. Row 0 is -300,
    // 2, 2; row 1 is 3, then the last sample twice.
    EXPECT_EQ(Values(ResampleNearest(Grey(16, 2, 2, {-300, 2, 3, 40000}, true), 3, 2)),
        (std::vector<int64_t>{-300, 2, 2, 3, -25536, -25536}));
    EXPECT_EQ(Values(ResampleNearest(Grey(32, 2, 2, {-300, 2, 3, 0x7FFFFFFF}, true), 3, 2)),
        (std::vector<int64_t>{-300, 2, 2, 3, 0x7FFFFFFF, 0x7FFFFFFF}));
}

TEST(ResampleNearest, CarriesTheSourceHeader)
{
    // The third argument gives a palette of three entries, as the paletteSize of 3 and the 12
    // palette bytes checked below bear out.
    ImageBuffer source = CreateImageBuffer16(2, 2, 3);
    Rewrite(source, [](ImageHeader& h) {
        h.kind = PixelKind::Indexed16;
        h.isSigned = 1;
        h.inverted = 1;
        h.windowCentre = 40;
        h.windowWidth = 400;
        h.stretch = 2;
    });
    // Twelve palette bytes after the header, three four-byte entries; the result must hold them
    // unchanged.
    std::memcpy(source.data() + 50, "\x01\x02\x03\x00\x04\x05\x06\x00\x07\x08\x09\x00", 12);
    const ImageBuffer result = ResampleNearest(source, 3, 3);
    const ImageHeader header = HeaderOf(result);
    EXPECT_EQ(header.kind, PixelKind::Indexed16);
    EXPECT_EQ(header.paletteSize, 3u);
    EXPECT_EQ(header.isSigned, 1);
    EXPECT_EQ(header.inverted, 1);
    EXPECT_EQ(header.windowCentre, 40);
    EXPECT_EQ(header.windowWidth, 400);
    EXPECT_EQ(header.minimum, 0); // the range of a 16-bit image with a palette
    EXPECT_EQ(header.maximum, 255);
    // The stretch of 2 is not carried: the result's header holds 0.
    EXPECT_EQ(header.stretch, 0.0);
    EXPECT_EQ(std::memcmp(result.data() + 50, source.data() + 50, 12), 0);
    // 50 header bytes, 12 palette bytes, and 3 × 3 samples of two bytes each.
    EXPECT_EQ(result.size(), 50u + 12u + 18u);
}

TEST(ResampleNearest, MeasuresTheResultButKeepsTheWindow)
{
    ImageBuffer source = Grey(16, 3, 2, {500, 1000, 3000, 200, 300, 400}); // 200..3000
    Rewrite(source, [](ImageHeader& h) {
        h.windowCentre = -5;
        h.windowWidth = 77;
    });
    const ImageBuffer result = ResampleNearest(source, 2, 2); // columns 0 and 2
    EXPECT_EQ(Values(result), (std::vector<int64_t>{500, 3000, 200, 400}));
    // The range is measured on the result's own samples, here 200..3000 like the source, while the
    // window is copied as it was.
    EXPECT_EQ(HeaderOf(result).minimum, 200);
    EXPECT_EQ(HeaderOf(result).maximum, 3000);
    EXPECT_EQ(HeaderOf(result).windowCentre, -5);
    EXPECT_EQ(HeaderOf(result).windowWidth, 77);
}

TEST(ResampleNearest, EightBitResultKeepsThePaletteNotTheInversion)
{
    ImageBuffer source = Bytes(8, 2, 2, {0, 1, 2, 3});
    WriteColourPalette(source);
    Rewrite(source, [](ImageHeader& h) {
        h.inverted = 1;
        h.isSigned = 1;
        h.windowCentre = 9;
    });
    // The 1024-byte palette is copied, inverted and isSigned come back cleared, and windowCentre
    // is kept.
    const ImageBuffer result = ResampleNearest(source, 4, 4);
    EXPECT_EQ(std::memcmp(result.data() + 50, source.data() + 50, 1024), 0);
    EXPECT_EQ(HeaderOf(result).inverted, 0);
    EXPECT_EQ(HeaderOf(result).isSigned, 0);
    EXPECT_EQ(HeaderOf(result).windowCentre, 9);
}

TEST(Resample, LinesAndHugeOrInconsistentImagesFail)
{
    struct Case {
        const char* what;
        ImageBuffer source;
        uint32_t width, height;
    };
    // Each case must give an empty buffer from both resamplers. The cases are a source or target
    // with a side of 1, a 0x0 target, targets too large, a buffer shorter than its header, and an
    // empty buffer.
    const Case cases[] = {
        {"4x1 source", Bytes(8, 4, 1, {1, 2, 3, 4}), 4, 4},
        {"1x4 source", Grey(16, 1, 4, {1, 2, 3, 4}), 4, 4},
        {"to width 1", Grey(16, 2, 2, {1, 2, 3, 4}), 1, 4},
        {"to height 1", Bytes(24, 2, 2, std::vector<uint8_t>(12, 1)), 4, 1},
        {"to 0x0", Bytes(24, 2, 2, std::vector<uint8_t>(12, 1)), 0, 0},
        {"past the size cap", Grey(16, 2, 2, {1, 2, 3, 4}), 65536, 65536},
        {"past 32 bits", Bytes(32, 2, 2, std::vector<uint8_t>(16, 1)), 0xFFFFFFFF, 0xFFFFFFFF},
        {"inconsistent source", Inconsistent(), 4, 4},
        {"empty source", ImageBuffer{}, 4, 4},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(ResampleNearest(c.source, c.width, c.height).empty()) << c.what;
        EXPECT_TRUE(ResampleBilinear(c.source, c.width, c.height).empty()) << c.what;
    }
}

TEST(ResampleBilinear, InterpolatesGreySamples)
{
    struct Case {
        const char* what;
        int bits;
        bool isSigned;
        uint32_t width, height;
        std::vector<int64_t> source;
        uint32_t newWidth, newHeight;
        std::vector<int64_t> want;
    };
    // In the signed case the centre is (-1 + 0 + 0 - 2) / 4 = -0.75, truncated to 0, and the right
    // edge is (0 - 2) / 2 = -1. In the signed 32 case each row's midpoint is 0.
    const Case cases[] = {
        {"2x2 to 3x3", 16, false, 2, 2, {0, 100, 100, 200}, 3, 3, {0, 50, 100, 50, 100, 150, 100, 150, 200}},
        {"32-bit 2x2 to 3x3", 32, false, 2, 2, {0, 100, 100, 200}, 3, 3, {0, 50, 100, 50, 100, 150, 100, 150, 200}},
        // Quarters: 0.25 x 1 + 0.75 x 0 truncates to 0, and so on.
        {"fractions truncate", 16, false, 2, 2, {0, 1, 1, 2}, 3, 3, {0, 0, 1, 0, 1, 1, 1, 1, 2}},
        // -0.5 truncates toward zero, not down.
        {"signed truncates toward zero", 16, true, 2, 2, {-1, 0, 0, -2}, 3, 3, {-1, 0, 0, 0, 0, -1, 0, -1, -2}},
        {"signed 32", 32, true, 2, 2, {-1000, 1000, -3000, 3000}, 3, 2, {-1000, 0, 1000, -3000, 0, 3000}},
        {"unsigned 16 reads high samples unsigned", 16, false, 2, 2, {60000, 40000, 60000, 40000}, 3, 2,
            {60000, 50000, 40000, 60000, 50000, 40000}},
        {"unsigned 32 past the signed range", 32, false, 2, 2, {0xFFFFFFF0, 0xFFFFFFFE, 0xFFFFFFF0, 0xFFFFFFFE}, 3, 2,
            {0xFFFFFFF0, 0xFFFFFFF7, 0xFFFFFFFE, 0xFFFFFFF0, 0xFFFFFFF7, 0xFFFFFFFE}},
        // A third of the way, in double precision: 5 x 2/3 + 200 x 1/3 comes to 69.99999999999999
        // and truncates to 69 (and 134.99999999999997 to 134).
        {"thirds fall short", 16, false, 2, 2, {5, 200, 5, 200}, 4, 2, {5, 69, 134, 200, 5, 69, 134, 200}},
    };
    // The unsigned cases pass only if samples are read unsigned. The midpoint of 60000 and 40000
    // is 50000, and that of 0xFFFFFFF0 and 0xFFFFFFFE is 0xFFFFFFF7, which lies above the signed
    // range.
    for (const Case& c : cases) {
        const ImageBuffer result =
            ResampleBilinear(Grey(c.bits, c.width, c.height, c.source, c.isSigned), c.newWidth, c.newHeight);
        ASSERT_FALSE(result.empty()) << c.what;
        EXPECT_EQ(Values(result), c.want) << c.what;
        // The result keeps the source's signedness.
        EXPECT_EQ(HeaderOf(result).isSigned, c.isSigned ? 1 : 0) << c.what;
    }
}

TEST(ResampleBilinear, StaysWithinTheSourceRange)
{
    // The header claims 20..180 although the samples reach 0 and 200.
    ImageBuffer source = Grey(16, 2, 2, {0, 100, 100, 200});
    Rewrite(source, [](ImageHeader& h) {
        h.minimum = 20;
        h.maximum = 180;
    });
    // Results are clamped to the header's 20..180: corners that copy 0 and 200 come out as 20 and
    // 180, while 50, 100 and 150 already lie inside.
    EXPECT_EQ(Values(ResampleBilinear(source, 3, 3)), (std::vector<int64_t>{20, 50, 100, 50, 100, 150, 100, 150, 180}));

    ImageBuffer signedSource = Grey(32, 2, 2, {-500, 500, 500, 1500}, true);
    Rewrite(signedSource, [](ImageHeader& h) {
        h.minimum = -100;
        h.maximum = 600;
    });
    // Row 0 runs -500, 0, 500, and the first is clamped to -100. Row 1 runs 500, 1000, 1500, and
    // the last two are clamped to 600.
    EXPECT_EQ(Values(ResampleBilinear(signedSource, 3, 2)), (std::vector<int64_t>{-100, 0, 500, 500, 600, 600}));
}

TEST(ResampleBilinear, InterpolatesEveryColourChannel)
{
    const std::vector<uint8_t> rgb = {0, 255, 10, 100, 55, 11, 200, 0, 20, 255, 255, 30};
    // Each channel is interpolated on its own. The centre pixel's first byte is (0 + 100 + 200 +
    // 255) / 4 = 138.75, truncated to 138. The top middle pixel averages (0, 255, 10) and (100,
    // 55, 11) into 50, 155, and 10.5 truncated to 10.
    EXPECT_EQ(Values(ResampleBilinear(Bytes(24, 2, 2, rgb), 3, 3)),
        (std::vector<int64_t>{0, 255, 10, 50, 155, 10, 100, 55, 11, 100, 127, 15, 138, 141, 17, 177, 155, 20, 200, 0,
            20, 227, 127, 25, 255, 255, 30}));
    const std::vector<uint8_t> rgba = {0, 0, 0, 0, 9, 9, 9, 255, 0, 0, 0, 0, 9, 9, 9, 255};
    // The fourth byte is interpolated too: halfway from 0 to 255 is 127.5, truncated to 127, and
    // from 0 to 9 it is 4.
    EXPECT_EQ(Values(ResampleBilinear(Bytes(32, 2, 2, rgba), 3, 2)),
        (std::vector<int64_t>{0, 0, 0, 0, 4, 4, 4, 127, 9, 9, 9, 255, 0, 0, 0, 0, 4, 4, 4, 127, 9, 9, 9, 255}));
}

TEST(ResampleBilinear, CarriesTheGreyHeader)
{
    ImageBuffer source = Grey(32, 2, 2, {-5, 5, 15, 25}, true);
    Rewrite(source, [](ImageHeader& h) {
        h.inverted = 1;
        h.windowCentre = 12;
        h.windowWidth = 34;
    });
    // Kind, signedness, inversion and window are copied. The range -5..25 is that of the four
    // source samples, which weighted averages cannot leave.
    const ImageHeader header = HeaderOf(ResampleBilinear(source, 4, 4));
    EXPECT_EQ(header.kind, PixelKind::Grey32);
    EXPECT_EQ(header.isSigned, 1);
    EXPECT_EQ(header.inverted, 1);
    EXPECT_EQ(header.windowCentre, 12);
    EXPECT_EQ(header.windowWidth, 34);
    EXPECT_EQ(header.minimum, -5);
    EXPECT_EQ(header.maximum, 25);
}

TEST(ResampleBilinear, EightBitGreyGoesThroughColourAndBack)
{
    // An inverted grey palette: the interpolation works on the grey levels, not the indices.
    ImageBuffer source = Bytes(8, 3, 2, {0, 10, 255, 100, 3, 77});
    // Entry i is grey at level 255 - i, so index 0 shows 255 and index 255 shows 0.
    for (int i = 0; i < 256; ++i)
        std::memset(source.data() + 50 + 4 * i, 255 - i, 3);
    Rewrite(source, [](ImageHeader& h) {
        h.inverted = 1;
        h.windowCentre = 3;
        h.windowWidth = 4;
    });
    // Width 3 to 5 and height 2 to 3 both give a scale of 0.5.
    const ImageBuffer result = ResampleBilinear(source, 5, 3);
    ASSERT_FALSE(result.empty());

    // The same resample done by hand, through an RGB copy and back to 8-bit grey, must produce
    // byte-identical output, header and palette included.
    const ImageBuffer rgb = IndexedToRGB24(source);
    const ImageBuffer viaColour = ToGrey8(ResampleBilinear(rgb, 5, 3));
    EXPECT_EQ(result, viaColour);
    // Row 0 holds levels 255, 245, 0: halfway points 250 and 122.
    EXPECT_EQ(Values(result)[0], 255);
    EXPECT_EQ(Values(result)[1], 250);
    EXPECT_EQ(Values(result)[3], 122);

    const ImageHeader header = HeaderOf(result);
    // The result is a plain grey image: inversion dropped, the default window of 128 and 256, and
    // a 256-entry ramp palette whose entry i starts with byte i.
    EXPECT_EQ(header.kind, PixelKind::Indexed8);
    EXPECT_EQ(header.inverted, 0);
    EXPECT_EQ(header.windowCentre, 128);
    EXPECT_EQ(header.windowWidth, 256);
    EXPECT_EQ(header.paletteSize, 256u);
    EXPECT_EQ(result[50 + 4 * 9], 9); // the ramp
}

TEST(ResampleBilinear, IndexedColourFallsBackToNearest)
{
    ImageBuffer palette8 = Bytes(8, 2, 2, {0, 100, 100, 200});
    WriteColourPalette(palette8);
    // A palette whose entries are not grey makes bilinear return exactly the nearest result. For
    // 3x3 from 2x2, columns and rows map to 0, 1, 1.
    EXPECT_EQ(ResampleBilinear(palette8, 3, 3), ResampleNearest(palette8, 3, 3));
    EXPECT_EQ(
        Values(ResampleBilinear(palette8, 3, 3)), (std::vector<int64_t>{0, 100, 100, 100, 200, 200, 100, 200, 200}));

    // The same holds for 16-bit images whose kind is rewritten to PixelKind values 1 and 3. Their
    // samples come back by the nearest mapping, not averaged to 50 or 150.
    for (uint32_t kind : {1u, 3u}) {
        ImageBuffer indexed16 = Grey(16, 2, 2, {0, 100, 100, 200});
        Rewrite(indexed16, [kind](ImageHeader& h) { h.kind = PixelKind(kind); });
        EXPECT_EQ(Values(ResampleBilinear(indexed16, 3, 3)),
            (std::vector<int64_t>{0, 100, 100, 100, 200, 200, 100, 200, 200}))
            << kind;
    }
}

// Images large enough for the resamplers to split their rows over threads, checked pixel by
// pixel against the mapping written out plainly.
TEST(Resample, LargeImagesFollowTheMappingOnEveryRow)
{
    // 1001 columns from 300 and 150 rows from 200 give scales of 299 / 1000 and 199 / 149, so
    // fractions of every size occur across the image.
    const uint32_t width = 300, height = 200, newWidth = 1001, newHeight = 150;
    std::vector<int64_t> samples(size_t(width) * height);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int64_t((i * 2654435761u) >> 7) % 60000;
    const ImageBuffer source = Grey(16, width, height, samples);
    // These scales map the first pixel to the first and the last to the last.
    const double sx = double(width - 1) / (newWidth - 1), sy = double(height - 1) / (newHeight - 1);
    auto at = [&](uint32_t x, uint32_t y) { return double(samples[size_t(y) * width + x]); };

    const std::vector<int64_t> nearest = Values(ResampleNearest(source, newWidth, newHeight));
    const std::vector<int64_t> bilinear = Values(ResampleBilinear(source, newWidth, newHeight));
    ASSERT_EQ(nearest.size(), size_t(newWidth) * newHeight);
    ASSERT_EQ(bilinear.size(), size_t(newWidth) * newHeight);
    for (uint32_t y = 0; y < newHeight; ++y) {
        for (uint32_t x = 0; x < newWidth; ++x) {
            // Nearest mapping: add 0.5 and truncate, clamped to the last column or row.
            const uint32_t column = std::min(uint32_t(x * sx + 0.5), width - 1);
            const uint32_t row = std::min(uint32_t(y * sy + 0.5), height - 1);
            ASSERT_EQ(nearest[size_t(y) * newWidth + x], samples[size_t(row) * width + column]) << x << "," << y;

            const double fy0 = y * sy, fx0 = x * sx;
            const uint32_t r0 = uint32_t(fy0), c0 = uint32_t(fx0);
            // The next row and column are clamped. The last output pixel lands exactly on the last
            // source pixel, so this reference reads nothing beyond the image.
            const uint32_t r1 = std::min(r0 + 1, height - 1), c1 = std::min(c0 + 1, width - 1);
            const double fy = fy0 - r0, fx = fx0 - c0;
            const double value = at(c0, r0) * (1 - fx) * (1 - fy) + at(c1, r0) * fx * (1 - fy) +
                at(c0, r1) * (1 - fx) * fy + at(c1, r1) * fx * fy;
            // The cast truncates the weighted sum toward zero, and the resampler must match it
            // exactly, with no tolerance.
            ASSERT_EQ(bilinear[size_t(y) * newWidth + x], int64_t(value)) << x << "," << y;
        }
    }
}

TEST(CentreOnCanvas128, PlacesOrCropsAlongEachAxis)
{
    struct Case {
        uint32_t width, height;
        // Where source pixel (0, 0) lands, or which source pixel lands on (0, 0).
        uint32_t canvasX, canvasY, sourceX, sourceY;
        uint32_t copiedColumns, copiedRows;
    };
    // Each axis is handled alone. A side shorter than 128 is placed at (128 - n) / 2, truncated:
    // 100 lands at 14 and 1 lands at 63. A longer side is cropped from (n - 128) / 2: 200 starts
    // at 36, 300 at 86, 131 at 1 and 129 at 0. Sides 127 and 128 both start at 0.
    const Case cases[] = {
        {200, 100, 0, 14, 36, 0, 128, 100},
        {100, 200, 14, 0, 0, 36, 100, 128},
        {127, 127, 0, 0, 0, 0, 127, 127},
        {129, 129, 0, 0, 0, 0, 128, 128},
        {131, 126, 0, 1, 1, 0, 128, 126},
        {1, 1, 63, 63, 0, 0, 1, 1},
        {128, 128, 0, 0, 0, 0, 128, 128},
        {2, 300, 63, 0, 0, 86, 2, 128},
    };
    for (const Case& c : cases) {
        // Source pixel (x, y) holds 1 + (x + 3y) mod 250, so 0 is background only.
        std::vector<uint8_t> pixels(size_t(c.width) * c.height);
        for (uint32_t y = 0; y < c.height; ++y)
            for (uint32_t x = 0; x < c.width; ++x)
                pixels[size_t(y) * c.width + x] = uint8_t(1 + (x + 3 * y) % 250);
        const ImageBuffer canvas = CentreOnCanvas128(Bytes(8, c.width, c.height, pixels));
        ASSERT_FALSE(canvas.empty()) << c.width << "x" << c.height;
        EXPECT_EQ(HeaderOf(canvas).width, 128u);
        EXPECT_EQ(HeaderOf(canvas).height, 128u);
        const std::vector<int64_t> values = Values(canvas);
        for (uint32_t y = 0; y < 128; ++y) {
            for (uint32_t x = 0; x < 128; ++x) {
                const bool inside =
                    x >= c.canvasX && x < c.canvasX + c.copiedColumns && y >= c.canvasY && y < c.canvasY + c.copiedRows;
                // Outside the copied area these unsigned coordinates may wrap, but want is 0 there
                // and they go unused.
                const uint32_t sx = x - c.canvasX + c.sourceX, sy = y - c.canvasY + c.sourceY;
                const int64_t want = inside ? 1 + (sx + 3 * sy) % 250 : 0;
                ASSERT_EQ(values[size_t(y) * 128 + x], want) << c.width << "x" << c.height << " at " << x << "," << y;
            }
        }
    }
}

TEST(CentreOnCanvas128, GreyCanvasesStartAtTheSourceMinimum)
{
    // Every sample is 2000 in a signed 16-bit image. The first is then patched to -1000 and the
    // range measured again, giving -1000..2000.
    ImageBuffer source16 = Grey(16, 100, 100, std::vector<int64_t>(10000, 2000), true);
    source16[50] = 0x18; // first sample -1000 (0xFC18)
    source16[51] = 0xFC;
    UpdateMinMax(source16);
    Rewrite(source16, [](ImageHeader& h) {
        h.inverted = 1;
        h.windowCentre = 500;
        h.windowWidth = 3001;
    });
    // The 100x100 image lands at (14, 14), so canvas pixel (14, 14) is source pixel (0, 0). The
    // background around it takes the minimum, -1000.
    const ImageBuffer canvas16 = CentreOnCanvas128(source16);
    const std::vector<int64_t> values16 = Values(canvas16);
    EXPECT_EQ(values16[0], -1000);
    EXPECT_EQ(values16[14 * 128 + 13], -1000);
    EXPECT_EQ(values16[14 * 128 + 14], -1000); // the source's first sample
    EXPECT_EQ(values16[14 * 128 + 15], 2000);
    EXPECT_EQ(values16[127 * 128 + 127], -1000);
    const ImageHeader header16 = HeaderOf(canvas16);
    EXPECT_EQ(header16.isSigned, 1);
    EXPECT_EQ(header16.inverted, 1);
    EXPECT_EQ(header16.minimum, -1000);
    EXPECT_EQ(header16.maximum, 2000);
    EXPECT_EQ(header16.windowCentre, 500);
    EXPECT_EQ(header16.windowWidth, 3001);

    // A 2x2 grey image lands at (63, 63). The background is its minimum, 70000, and canvas pixel
    // (64, 64) holds the last sample.
    const ImageBuffer canvas32 = CentreOnCanvas128(Grey(32, 2, 2, {70000, 80000, 90000, 100000}));
    const ImageHeader header32 = HeaderOf(canvas32);
    EXPECT_EQ(header32.kind, PixelKind::Grey32);
    EXPECT_EQ(Values(canvas32)[0], 70000);
    EXPECT_EQ(Values(canvas32)[63 * 128 + 63], 70000);
    EXPECT_EQ(Values(canvas32)[64 * 128 + 64], 100000);
    EXPECT_EQ(header32.minimum, 70000);
    EXPECT_EQ(header32.maximum, 100000);
}

TEST(CentreOnCanvas128, ColourCanvasesStartBlack)
{
    const ImageBuffer canvas24 = CentreOnCanvas128(Bytes(24, 2, 2, std::vector<uint8_t>(12, 9)));
    EXPECT_EQ(HeaderOf(canvas24).kind, PixelKind::Rgb24);
    // Colour canvases fill with zero bytes. The 2x2 image lands at (63, 63), so byte 2 of canvas
    // pixel (63, 63) is a source byte, 9.
    EXPECT_EQ(Values(canvas24)[0], 0);
    EXPECT_EQ(Values(canvas24)[(63 * 128 + 63) * 3 + 2], 9);
    const ImageBuffer canvas32 = CentreOnCanvas128(Bytes(32, 2, 2, std::vector<uint8_t>(16, 9)));
    EXPECT_EQ(HeaderOf(canvas32).kind, PixelKind::Colour32);
    // For 32-bit colour even the fourth byte of the background is 0, while the last source pixel
    // at (64, 64) keeps its 9.
    EXPECT_EQ(Values(canvas32)[3], 0);
    EXPECT_EQ(Values(canvas32)[(64 * 128 + 64) * 4 + 3], 9);
}

TEST(CentreOnCanvas128, CarriesPalettes)
{
    ImageBuffer source8 = Bytes(8, 2, 2, {1, 2, 3, 4});
    WriteColourPalette(source8);
    Rewrite(source8, [](ImageHeader& h) {
        h.isSigned = 1;
        // paletteSize is set to the palette's byte count. The canvas keeps that figure and the
        // palette bytes, and clears isSigned.
        h.paletteSize = 1024;
    });
    const ImageBuffer canvas8 = CentreOnCanvas128(source8);
    EXPECT_EQ(std::memcmp(canvas8.data() + 50, source8.data() + 50, 1024), 0);
    EXPECT_EQ(HeaderOf(canvas8).isSigned, 0);
    EXPECT_EQ(HeaderOf(canvas8).paletteSize, 1024u);

    // The third argument 2 gives two palette entries, eight bytes after the header.
    ImageBuffer source16 = CreateImageBuffer16(2, 2, 2);
    std::memcpy(source16.data() + 50, "\x0A\x0B\x0C\x00\x0D\x0E\x0F\x00", 8);
    Rewrite(source16, [](ImageHeader& h) {
        h.kind = PixelKind::Indexed16;
        h.stretch = 0.5;
    });
    const ImageBuffer canvas16 = CentreOnCanvas128(source16);
    const ImageHeader header16 = HeaderOf(canvas16);
    EXPECT_EQ(header16.kind, PixelKind::Indexed16);
    EXPECT_EQ(header16.paletteSize, 2u);
    // The canvas keeps the stretch, where ResampleNearest resets it to 0.
    EXPECT_EQ(header16.stretch, 0.5);
    EXPECT_EQ(std::memcmp(canvas16.data() + 50, source16.data() + 50, 8), 0);
    // 50 header bytes, 8 palette bytes, then 128 × 128 two-byte samples.
    EXPECT_EQ(canvas16.size(), 50u + 8u + 128u * 128u * 2u);
}

TEST(CentreOnCanvas128, SourcesWithoutPixelsGiveTheBackground)
{
    // Each source is copied into the loop variable, so Rewrite changes that copy. Neither source
    // has any pixels.
    for (ImageBuffer source : {CreateImageBuffer16(200, 0), CreateImageBuffer16(0, 300)}) {
        Rewrite(source, [](ImageHeader& h) { h.minimum = 7; });
        const ImageBuffer canvas = CentreOnCanvas128(source);
        // With nothing to place, every canvas sample is the background, the source minimum of 7.
        EXPECT_EQ(Values(canvas), std::vector<int64_t>(128 * 128, 7));
    }
}

TEST(CentreOnCanvas128, InconsistentSourcesGiveNothing)
{
    EXPECT_TRUE(CentreOnCanvas128(ImageBuffer{}).empty());
    EXPECT_TRUE(CentreOnCanvas128(Inconsistent()).empty());
}

TEST(IndexedToRGB24, LooksUpEveryIndex)
{
    ImageBuffer source = Bytes(8, 3, 1, {0, 200, 255});
    WriteColourPalette(source);
    Rewrite(source, [](ImageHeader& h) {
        h.isSigned = 1;
        h.windowCentre = 5;
    });
    const ImageBuffer rgb = IndexedToRGB24(source);
    // Each index is replaced by the first three bytes of its palette entry, i, 255 - i and i / 2.
    // So 0 gives (0, 255, 0), 200 gives (200, 55, 100), and 255 gives (255, 0, 127).
    EXPECT_EQ(Values(rgb), (std::vector<int64_t>{0, 255, 0, 200, 55, 100, 255, 0, 127}));
    const ImageHeader header = HeaderOf(rgb);
    EXPECT_EQ(header.kind, PixelKind::Rgb24);
    EXPECT_EQ(header.width, 3u);
    EXPECT_EQ(header.height, 1u);
    // The RGB header is fresh: isSigned and the window centre of 5 are not carried, and the range
    // is 0..255.
    EXPECT_EQ(header.isSigned, 0);
    EXPECT_EQ(header.windowCentre, 128);
    EXPECT_EQ(header.minimum, 0);
    EXPECT_EQ(header.maximum, 255);

    // Only 8-bit palette images convert; 16-bit grey, RGB and inconsistent buffers give an empty
    // result.
    EXPECT_TRUE(IndexedToRGB24(Grey(16, 2, 2, {1, 2, 3, 4})).empty());
    EXPECT_TRUE(IndexedToRGB24(Bytes(24, 1, 1, {1, 2, 3})).empty());
    EXPECT_TRUE(IndexedToRGB24(Inconsistent()).empty());
}

TEST(ToGrey8, ColourPixelsGoThroughTheGreyTable)
{
    const ImageBuffer grey24 = ToGrey8(Bytes(24, 2, 2, {255, 0, 0, 0, 255, 0, 0, 36, 12, 100, 150, 200}));
    // Single channels at 255 show that the weights differ by channel: red alone gives 76, green
    // alone 150, and blue alone 29 below.
    EXPECT_EQ(Values(grey24), (std::vector<int64_t>{76, 150, 22, 141}));
    const ImageHeader header = HeaderOf(grey24);
    EXPECT_EQ(header.kind, PixelKind::Indexed8);
    EXPECT_EQ(header.paletteSize, 256u);
    EXPECT_EQ(header.windowCentre, 128);
    // The result's palette is the grey ramp, so entry 201 holds 201.
    EXPECT_EQ(grey24[50 + 4 * 201 + 2], 201);

    // The fourth byte plays no part.
    const ImageBuffer grey32 = ToGrey8(Bytes(32, 2, 1, {255, 0, 0, 99, 0, 0, 255, 255}));
    EXPECT_EQ(Values(grey32), (std::vector<int64_t>{76, 29}));
}

TEST(ToGrey8, EightBitColourPaletteGivesWayToTheRamp)
{
    ImageBuffer source = Bytes(8, 2, 1, {7, 250});
    WriteColourPalette(source);
    const ImageBuffer grey = ToGrey8(source);
    // Indices are kept and the colour palette is replaced by the ramp, so the same bytes now mean
    // grey levels equal to themselves.
    EXPECT_EQ(Values(grey), (std::vector<int64_t>{7, 250}));
    EXPECT_FALSE(IsColourImage(grey));
    EXPECT_EQ(grey[50 + 4 * 250], 250);

    // A grey palette that is not the ramp is kept.
    ImageBuffer inverted = Bytes(8, 2, 1, {7, 250});
    for (int i = 0; i < 256; ++i)
        std::memset(inverted.data() + 50 + 4 * i, 255 - i, 3);
    // A grey palette other than the ramp, such as this inverted one, leaves the whole buffer
    // unchanged.
    EXPECT_EQ(ToGrey8(inverted), inverted);
}

TEST(ToGrey8, GreySamplesAreCopiedAndMeasured)
{
    ImageBuffer source16 = Grey(16, 2, 1, {-3, 9}, true);
    Rewrite(source16, [](ImageHeader& h) {
        h.minimum = 100;
        h.maximum = 200;
    });
    // 16-bit grey keeps its depth and samples. The range is measured anew from -3 and 9, replacing
    // the header's 100..200.
    const ImageBuffer copy16 = ToGrey8(source16);
    EXPECT_EQ(HeaderOf(copy16).bitsPerPixel, 16);
    EXPECT_EQ(Values(copy16), (std::vector<int64_t>{-3, 9}));
    EXPECT_EQ(HeaderOf(copy16).minimum, -3);
    EXPECT_EQ(HeaderOf(copy16).maximum, 9);

    const ImageBuffer source32 = Grey(32, 2, 1, {1000, 70000});
    // Grey already measured the range, so the 32-bit copy matches the source byte for byte.
    EXPECT_EQ(ToGrey8(source32), source32);

    EXPECT_TRUE(ToGrey8(Inconsistent()).empty());
    EXPECT_TRUE(ToGrey8(ImageBuffer{}).empty());
}

TEST(ImageOperations, LeaveTheSourceUntouched)
{
    ImageBuffer source = Bytes(24, 3, 3, std::vector<uint8_t>(27, 40));
    // Byte 60 lies in the pixel bytes, so the source is not uniform and a write to any pixel would
    // show.
    source[60] = 200;
    const ImageBuffer before = source;
    ResampleNearest(source, 5, 5);
    ResampleBilinear(source, 5, 5);
    CentreOnCanvas128(source);
    ToGrey8(source);
    // None of the four calls may change the source, whatever result each returns.
    EXPECT_EQ(source, before);
}

} // namespace
