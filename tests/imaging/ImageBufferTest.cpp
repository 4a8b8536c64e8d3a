/*
 * Tests for an image buffer made of a 50-byte little-endian header, an optional palette of 4-byte
 * entries, and then the pixels. The creating functions write a consistent header, and
 * ReadImageHeader accepts only buffers whose fields agree with one another and with the buffer's
 * length. Every other reader (ImageBits, IsColourImage, CopyImageBuffer, UpdateMinMax) refuses the
 * same inconsistent buffers. The helpers At32 and Put32 read and write raw header words around
 * WriteImageHeader, so the tests can check the byte layout and build headers the creators never
 * would. The last tests pin the rounding of the shared RGB-to-grey lookup table and check that it
 * is built once for all threads.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "imaging/ImageBuffer.h"

namespace {

// Assembles a little-endian word one byte at a time, so the check does not depend on the host's
// byte order; offset + 4 must lie within the buffer.
uint32_t At32(const ImageBuffer& buffer, size_t offset)
{
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i)
        value |= uint32_t(buffer[offset + i]) << (8 * i);
    return value;
}

// Writes a raw little-endian word straight into the header with no consistency check, which is how
// the tests make buffers that ReadImageHeader must reject.
void Put32(ImageBuffer& buffer, size_t offset, uint32_t value)
{
    for (size_t i = 0; i < 4; ++i)
        buffer[offset + i] = uint8_t(value >> (8 * i));
}

// Adds a non-fatal failure if the header is rejected, and returns whatever header holds after the
// call either way.
ImageHeader HeaderOf(const ImageBuffer& buffer)
{
    ImageHeader header;
    EXPECT_TRUE(ReadImageHeader(buffer, header));
    return header;
}

// A grey 16-bit or 32-bit image holding the given samples.
ImageBuffer GreyImage(int bits, uint32_t width, uint32_t height, const std::vector<int64_t>& samples, bool isSigned)
{
    // Any depth other than 16 gives a Grey32 buffer; both creators leave the palette empty, so the
    // pixels start right after the 50-byte header.
    ImageBuffer buffer = bits == 16 ? CreateImageBuffer16(width, height) : CreateImageBufferGrey32(width, height);
    ImageHeader header = HeaderOf(buffer);
    // isSigned only changes how UpdateMinMax reads the bits; the stored samples are the same
    // either way.
    header.isSigned = isSigned;
    WriteImageHeader(buffer, header);
    uint8_t* pixels = buffer.data() + header.PixelOffset();
    for (size_t i = 0; i < samples.size(); ++i) {
        if (bits == 16) {
            // Truncates to the sample width, so -5 is stored as 0xFFFB, which an unsigned 16-bit
            // scan later reads as 65531.
            const uint16_t value = uint16_t(samples[i]);
            std::memcpy(pixels + 2 * i, &value, 2);
        } else {
            const uint32_t value = uint32_t(samples[i]);
            std::memcpy(pixels + 4 * i, &value, 4);
        }
    }
    return buffer;
}

// The buffer is prefilled with 0xEE, so the zeros expected at bytes 11, 16 and 17 show that
// WriteImageHeader writes those gap bytes as well.
TEST(ImageBuffer, HeaderFieldsSitAtTheirByteOffsets)
{
    ImageHeader header;
    header.width = 0x01020304;
    header.height = 0x05060708;
    header.bitsPerPixel = 16;
    header.inverted = 1;
    header.isSigned = 1;
    header.kind = PixelKind::Indexed16;
    header.pixelDataSize = 0x0A0B0C0D;
    header.windowCentre = -2;
    header.windowWidth = 0x11121314;
    header.minimum = -1000;
    header.maximum = 0x21222324;
    header.paletteSize = 0x31323334;
    header.stretch = 1.5;
    ImageBuffer buffer(ImageHeaderSize, 0xEE);
    WriteImageHeader(buffer, header);

    EXPECT_EQ(At32(buffer, 0), 0x01020304u);
    EXPECT_EQ(buffer[0], 0x04); // little endian
    EXPECT_EQ(At32(buffer, 4), 0x05060708u);
    EXPECT_EQ(buffer[8], 16);
    EXPECT_EQ(buffer[9], 1);
    EXPECT_EQ(buffer[10], 1);
    EXPECT_EQ(buffer[11], 0);
    // The kind is stored as a full 32-bit word, and Indexed16 is written as 3.
    EXPECT_EQ(At32(buffer, 12), 3u);
    EXPECT_EQ(buffer[16], 0);
    EXPECT_EQ(buffer[17], 0);
    EXPECT_EQ(At32(buffer, 18), 0x0A0B0C0Du);
    // Signed fields are stored in two's complement, so -2 reads back as 0xFFFFFFFE.
    EXPECT_EQ(int32_t(At32(buffer, 22)), -2);
    EXPECT_EQ(At32(buffer, 26), 0x11121314u);
    EXPECT_EQ(int32_t(At32(buffer, 30)), -1000);
    EXPECT_EQ(At32(buffer, 34), 0x21222324u);
    EXPECT_EQ(At32(buffer, 38), 0x31323334u);
    // 1.5 as a little-endian double fills the last 8 bytes of the header.
    const uint8_t stretch[] = {0, 0, 0, 0, 0, 0, 0xF8, 0x3F};
    EXPECT_EQ(std::memcmp(buffer.data() + 42, stretch, 8), 0);
}

TEST(ImageBuffer, HeaderReadsBackWhatWasWritten)
{
    // Five palette entries of 4 bytes put the pixels at 50 + 20 = 70, and 3 x 2 samples of 2 bytes
    // make pixelDataSize 12, for 82 bytes in all.
    ImageBuffer buffer = CreateImageBuffer16(3, 2, 5);
    ImageHeader header = HeaderOf(buffer);
    header.inverted = 1;
    header.isSigned = 1;
    header.kind = PixelKind::Indexed16;
    header.windowCentre = -7;
    header.windowWidth = 99;
    header.minimum = -32768;
    header.maximum = 32767;
    header.stretch = 0.25;
    WriteImageHeader(buffer, header);

    const ImageHeader read = HeaderOf(buffer);
    EXPECT_EQ(read.width, 3u);
    EXPECT_EQ(read.height, 2u);
    EXPECT_EQ(read.bitsPerPixel, 16);
    EXPECT_EQ(read.inverted, 1);
    EXPECT_EQ(read.isSigned, 1);
    EXPECT_EQ(read.kind, PixelKind::Indexed16);
    EXPECT_EQ(read.pixelDataSize, 12u);
    EXPECT_EQ(read.windowCentre, -7);
    EXPECT_EQ(read.windowWidth, 99);
    EXPECT_EQ(read.minimum, -32768);
    EXPECT_EQ(read.maximum, 32767);
    EXPECT_EQ(read.paletteSize, 5u);
    EXPECT_EQ(read.stretch, 0.25);
    EXPECT_EQ(read.PixelOffset(), 50u + 20u);
    EXPECT_EQ(read.TotalSize(), buffer.size());
}

// Each case breaks one agreement between the header and the buffer. Every reader must then treat
// the buffer as no image: ImageBits returns null and clears colour, IsColourImage is false, the
// copy is empty and UpdateMinMax writes nothing.
TEST(ImageBuffer, InconsistentBuffersAreNoImage)
{
    struct Case {
        const char* what;
        std::function<ImageBuffer()> make;
    };
    const Case cases[] = {
        {"empty", [] { return ImageBuffer{}; }},
        {"shorter than a header", [] { return ImageBuffer(49, 0); }},
        {"one byte short",
            [] {
                // 4 x 3 pixels of 3 bytes give 50 + 36 = 86 bytes, so dropping one leaves 85 and
                // the total no longer matches.
                ImageBuffer b = CreateImageBuffer24(4, 3);
                b.pop_back();
                return b;
            }},
        {"one byte too many",
            [] {
                ImageBuffer b = CreateImageBuffer24(4, 3);
                b.push_back(0);
                return b;
            }},
        {"12 bits per pixel",
            [] {
                ImageBuffer b = CreateImageBuffer16(4, 3);
                // Byte 8 holds the bits per pixel, and 12 is not one of the depths the creators
                // produce.
                b[8] = 12;
                return b;
            }},
        {"0 bits per pixel",
            [] {
                ImageBuffer b = CreateImageBuffer8(4, 3);
                b[8] = 0;
                return b;
            }},
        {"pixel data size off by one",
            [] {
                ImageBuffer b = CreateImageBuffer32(4, 3);
                // Byte 18 holds pixelDataSize, and 4 x 3 pixels of 4 bytes are 48 bytes, not 49.
                Put32(b, 18, 49);
                return b;
            }},
        {"width disagrees with the size",
            [] {
                ImageBuffer b = CreateImageBuffer8(4, 3);
                // A width of 5 implies 5 x 3 = 15 pixel bytes against the 12 that are stored.
                Put32(b, 0, 5);
                return b;
            }},
        {"palette larger than the buffer",
            [] {
                ImageBuffer b = CreateImageBuffer16(4, 3, 2);
                // Two entries occupy 8 bytes, while a palette size of 3 claims 12.
                Put32(b, 38, 3);
                return b;
            }},
        // These three wrap to the sizes the buffer has when computed in 32 bits.
        {"palette bytes beyond 32 bits",
            [] {
                ImageBuffer b = CreateImageBuffer16(4, 3);
                // 0x40000000 entries of 4 bytes are 2^32 bytes, which is 0 in 32-bit arithmetic
                // and would match a buffer with no palette; only a wider sum rejects it.
                Put32(b, 38, 0x40000000);
                return b;
            }},
        {"dimensions whose product wraps",
            [] {
                // The zero-sized 24-bit buffer is just the 50-byte header, and 65536 x 65536 is
                // 2^32, which wraps to that same zero pixel count.
                ImageBuffer b = CreateImageBuffer24(0, 0);
                Put32(b, 0, 65536);
                Put32(b, 4, 65536);
                return b;
            }},
        {"dimensions whose byte count wraps",
            [] {
                ImageBuffer b = CreateImageBuffer24(0, 0);
                // 0x40000000 x 4 pixels x 3 bytes is 3 x 2^32, which is 0 modulo 2^32.
                Put32(b, 0, 0x40000000);
                Put32(b, 4, 4);
                return b;
            }},
    };
    for (const Case& c : cases) {
        const ImageBuffer buffer = c.make();
        ImageHeader header;
        EXPECT_FALSE(ReadImageHeader(buffer, header)) << c.what;
        // Starts true so that the test sees ImageBits clear it on failure.
        bool colour = true;
        EXPECT_EQ(ImageBits(buffer, colour), nullptr) << c.what;
        EXPECT_FALSE(colour) << c.what;
        EXPECT_FALSE(IsColourImage(buffer)) << c.what;
        EXPECT_TRUE(CopyImageBuffer(buffer).empty()) << c.what;
        // The copy is compared afterwards to show that UpdateMinMax left every byte of a rejected
        // buffer as it was.
        ImageBuffer updated = buffer;
        UpdateMinMax(updated);
        EXPECT_EQ(updated, buffer) << c.what;
    }
}

// Only the 8-bit creator adds a palette, of 256 entries (50 + 1024 = 1074). The 16-bit grey buffer
// zeroes its window and range, and the others start at centre 128, width 256 and range 0..255.
TEST(ImageBuffer, CreatingFunctionsWriteTheirDefaults)
{
    struct Case {
        const char* name;
        ImageBuffer (*create)(uint32_t, uint32_t);
        uint8_t bits;
        PixelKind kind;
        int32_t centre, width, minimum, maximum;
        uint32_t paletteSize;
        size_t pixelOffset;
    };
    const Case cases[] = {
        {"8", CreateImageBuffer8, 8, PixelKind::Indexed8, 128, 256, 0, 255, 256, 1074},
        {"16", [](uint32_t w, uint32_t h) { return CreateImageBuffer16(w, h); }, 16, PixelKind::Grey16, 0, 0, 0, 0, 0,
            50},
        {"24", CreateImageBuffer24, 24, PixelKind::Rgb24, 128, 256, 0, 255, 0, 50},
        {"32", CreateImageBuffer32, 32, PixelKind::Colour32, 128, 256, 0, 255, 0, 50},
        {"grey 32", CreateImageBufferGrey32, 32, PixelKind::Grey32, 128, 256, 0, 255, 0, 50},
    };
    for (const Case& c : cases) {
        const ImageBuffer buffer = c.create(5, 3);
        const ImageHeader header = HeaderOf(buffer);
        EXPECT_EQ(header.width, 5u) << c.name;
        EXPECT_EQ(header.height, 3u) << c.name;
        EXPECT_EQ(header.bitsPerPixel, c.bits) << c.name;
        EXPECT_EQ(header.kind, c.kind) << c.name;
        // 5 x 3 = 15 pixels, so the expected sizes are 15, 30, 45 and 60 bytes for depths 8, 16,
        // 24 and 32.
        EXPECT_EQ(header.pixelDataSize, 15u * c.bits / 8) << c.name;
        EXPECT_EQ(header.windowCentre, c.centre) << c.name;
        EXPECT_EQ(header.windowWidth, c.width) << c.name;
        EXPECT_EQ(header.minimum, c.minimum) << c.name;
        EXPECT_EQ(header.maximum, c.maximum) << c.name;
        EXPECT_EQ(header.paletteSize, c.paletteSize) << c.name;
        EXPECT_EQ(header.inverted, 0) << c.name;
        EXPECT_EQ(header.isSigned, 0) << c.name;
        EXPECT_EQ(header.stretch, 0.0) << c.name;
        EXPECT_EQ(buffer.size(), c.pixelOffset + 15u * c.bits / 8) << c.name;
        bool colour = false;
        EXPECT_EQ(ImageBits(buffer, colour), buffer.data() + c.pixelOffset) << c.name;
        // New pixel memory is zero-filled, whatever the depth.
        for (size_t i = c.pixelOffset; i < buffer.size(); ++i)
            ASSERT_EQ(buffer[i], 0) << c.name << " byte " << i;
    }
}

TEST(ImageBuffer, EightBitBuffersCarryTheRampPalette)
{
    const ImageBuffer buffer = CreateImageBuffer8(2, 2);
    for (size_t i = 0; i < 256; ++i) {
        // Entry i sits at 50 + 4i and holds i in its first three bytes and 0 in the fourth.
        const uint8_t* entry = buffer.data() + 50 + 4 * i;
        ASSERT_EQ(entry[0], i);
        ASSERT_EQ(entry[1], i);
        ASSERT_EQ(entry[2], i);
        ASSERT_EQ(entry[3], 0);
    }
}

TEST(ImageBuffer, SixteenBitBufferMakesRoomForItsPalette)
{
    // 4096 entries x 4 bytes are 16384 bytes of palette before 4 x 2 x 2 = 16 pixel bytes.
    const ImageBuffer buffer = CreateImageBuffer16(4, 2, 4096);
    const ImageHeader header = HeaderOf(buffer);
    EXPECT_EQ(header.paletteSize, 4096u);
    EXPECT_EQ(header.PixelOffset(), 50u + 16384u);
    EXPECT_EQ(buffer.size(), 50u + 16384u + 16u);
}

TEST(ImageBuffer, SizesThatCannotBeHadGiveEmptyBuffers)
{
    // Sizes that overflow or pass the cap give an empty buffer rather than a failure the caller
    // must catch.
    EXPECT_TRUE(CreateImageBuffer8(0xFFFFFFFF, 0xFFFFFFFF).empty());
    EXPECT_TRUE(CreateImageBuffer16(65536, 65536).empty());
    EXPECT_TRUE(CreateImageBuffer24(0x80000000, 2).empty());
    EXPECT_TRUE(CreateImageBuffer32(0x40000000, 4).empty());
    EXPECT_TRUE(CreateImageBufferGrey32(1, 0x40000000).empty());
    // The palette counts toward the cap too.
    EXPECT_TRUE(CreateImageBuffer16(2, 2, 0x40000000).empty());
    EXPECT_TRUE(CreateImageBuffer16(2, 2, 0xFFFFFFFF).empty());
    // Pixels of exactly the cap leave no room for the header (and the 8-bit palette).
    EXPECT_TRUE(CreateImageBuffer8(32768, 32768).empty());
    // 32768 x 16384 x 2 bytes is 2^30, the same pixel count as 32768 x 32768 at 8 bits.
    EXPECT_TRUE(CreateImageBuffer16(32768, 16384).empty());
    // Zero pixels are a valid, if blank, image.
    EXPECT_EQ(CreateImageBuffer24(0, 7).size(), 50u);
}

// The product is taken without wrapping and compared with MaxImageBytes, 2^30 going by the second
// case: 32768 x 32769 bytes is 32768 bytes over it, and 16384 x 16385 x 4 is 65536 bytes over. A
// zero side gives 0 whatever the other side is.
TEST(ImageBuffer, PixelDataBytesIsCheckedAndCapped)
{
    EXPECT_EQ(PixelDataBytes(3, 5, 24), 45u);
    EXPECT_EQ(PixelDataBytes(32768, 32768, 8), MaxImageBytes);
    EXPECT_EQ(PixelDataBytes(32768, 32769, 8), std::nullopt);
    EXPECT_EQ(PixelDataBytes(16384, 16385, 32), std::nullopt);
    EXPECT_EQ(PixelDataBytes(0xFFFFFFFF, 0xFFFFFFFF, 32), std::nullopt);
    EXPECT_EQ(PixelDataBytes(0, 0xFFFFFFFF, 32), 0u);
}

// 8-bit buffers count as colour when any palette entry has unequal first three bytes; a reversed
// grey ramp or a changed fourth byte still counts as grey. 16-bit buffers count as colour when the
// kind word is 1 or 3, and a 24-bit buffer whose kind reads 6 counts as grey, so the kind, not the
// depth alone, decides.
TEST(ImageBuffer, ColourTestFollowsKindDepthAndPalette)
{
    struct Case {
        const char* what;
        std::function<ImageBuffer()> make;
        bool colour;
    };
    // Overwrites the kind word at byte 12 directly; the lambdas below capture it by reference only
    // to call it.
    auto withKind = [](ImageBuffer b, uint32_t kind) {
        Put32(b, 12, kind);
        return b;
    };
    const Case cases[] = {
        {"8-bit ramp", [] { return CreateImageBuffer8(2, 2); }, false},
        {"8-bit, one green byte changed",
            [] {
                ImageBuffer b = CreateImageBuffer8(2, 2);
                // Changes the second (green) byte of entry 77 so that it no longer equals the
                // other two.
                b[50 + 4 * 77 + 1] = 0;
                return b;
            },
            true},
        {"8-bit, one blue byte changed",
            [] {
                ImageBuffer b = CreateImageBuffer8(2, 2);
                b[50 + 4 * 255 + 2] = 3;
                return b;
            },
            true},
        {"8-bit inverted grey ramp",
            [] {
                ImageBuffer b = CreateImageBuffer8(2, 2);
                for (size_t i = 0; i < 256; ++i)
                    std::memset(b.data() + 50 + 4 * i, 255 - int(i), 3);
                return b;
            },
            false},
        {"8-bit, fourth byte changed",
            [] {
                ImageBuffer b = CreateImageBuffer8(2, 2);
                b[50 + 3] = 9;
                return b;
            },
            false},
        {"16-bit grey", [] { return CreateImageBuffer16(2, 2); }, false},
        {"16-bit kind 3", [&] { return withKind(CreateImageBuffer16(2, 2, 4), 3); }, true},
        {"16-bit kind 1", [&] { return withKind(CreateImageBuffer16(2, 2, 4), 1); }, true},
        {"24-bit", [] { return CreateImageBuffer24(2, 2); }, true},
        {"32-bit colour", [] { return CreateImageBuffer32(2, 2); }, true},
        {"32-bit grey", [] { return CreateImageBufferGrey32(2, 2); }, false},
        {"24-bit marked kind 6", [&] { return withKind(CreateImageBuffer24(2, 2), 6); }, false},
    };
    for (const Case& c : cases) {
        const ImageBuffer buffer = c.make();
        // Starts as the opposite of the expected answer, so the test fails if ImageBits leaves the
        // flag unwritten.
        bool colour = !c.colour;
        EXPECT_NE(ImageBits(buffer, colour), nullptr) << c.what;
        EXPECT_EQ(colour, c.colour) << c.what;
        EXPECT_EQ(IsColourImage(buffer), c.colour) << c.what;
    }
}

TEST(ImageBuffer, MutableBitsPointIntoTheBuffer)
{
    // A palette of 3 entries is 12 bytes, which puts the pixels at 62.
    ImageBuffer buffer = CreateImageBuffer16(2, 2, 3);
    bool colour = true;
    uint8_t* bits = ImageBits(buffer, colour);
    ASSERT_EQ(bits, buffer.data() + 62);
    EXPECT_FALSE(colour);
    // The write through the returned pointer appears in the buffer, so the non-const ImageBits
    // points into the buffer's own storage.
    bits[0] = 0x7F;
    EXPECT_EQ(buffer[62], 0x7F);
}

TEST(ImageBuffer, CopyIsTheWholeBuffer)
{
    ImageBuffer buffer = CreateImageBuffer16(3, 3, 2);
    // Fills the palette and the pixels with a pattern so that a copy of the header alone would
    // fail the comparison.
    for (size_t i = 50; i < buffer.size(); ++i)
        buffer[i] = uint8_t(i * 7);
    const ImageBuffer copy = CopyImageBuffer(buffer);
    EXPECT_EQ(copy, buffer);
    EXPECT_NE(copy.data(), buffer.data());
}

TEST(ImageBuffer, UpdateMinMaxScansGreySamples)
{
    struct Case {
        const char* what;
        int bits;
        bool isSigned;
        std::vector<int64_t> samples;
        int32_t minimum, maximum;
    };
    // Signed samples keep their scanned range. Unsigned ones whose maximum is at most 255 become
    // 0..255, as NormaliseUnsignedRange does. Unsigned 0xFFFFFFFF is stored as the signed word -1
    // and stays as the maximum.
    const Case cases[] = {
        {"signed 16", 16, true, {-5, 300, 7, -4}, -5, 300},
        {"signed 16 below 255 is kept", 16, true, {3, 10, 7, 4}, 3, 10},
        {"unsigned 16 reads the same bits unsigned", 16, false, {-5, 300, 7, 1000}, 7, 65531},
        {"unsigned 16 above 254", 16, false, {300, 400, 1000, 350}, 300, 1000},
        {"unsigned 16 with maximum 255", 16, false, {20, 255, 30, 40}, 0, 255},
        {"unsigned 16 with maximum 254", 16, false, {20, 254, 30, 40}, 0, 255},
        {"signed 32", 32, true, {-70000, 5, 70000, 0}, -70000, 70000},
        // The 32-bit scan starts from 268435455 and -268435455, or 0 when unsigned.
        {"signed 32 above the starting minimum", 32, true, {300000000, 300000001, 300000002, 300000003}, 268435455,
            300000003},
        {"signed 32 below the starting maximum", 32, true, {-300000000, -300000001, -300000002, -300000003}, -300000003,
            -268435455},
        {"unsigned 32 above the starting minimum", 32, false, {500000000, 500000001, 500000002, 500000000}, 268435455,
            500000002},
        {"unsigned 32 past the signed range", 32, false, {0xFFFFFFFF, 1000, 2000, 3000}, 1000, -1},
        {"unsigned 32 small", 32, false, {1, 2, 3, 4}, 0, 255},
    };
    for (const Case& c : cases) {
        ImageBuffer buffer = GreyImage(c.bits, 2, 2, c.samples, c.isSigned);
        UpdateMinMax(buffer);
        const ImageHeader header = HeaderOf(buffer);
        EXPECT_EQ(header.minimum, c.minimum) << c.what;
        EXPECT_EQ(header.maximum, c.maximum) << c.what;
    }
}

TEST(ImageBuffer, UpdateMinMaxFindsExtremesAnywhereInLongRows)
{
    // 37 samples: whole blocks of 16 and a tail of 5; each extreme is tried at every position.
    for (int bits : {16, 32}) {
        // (at + 20) % 37 is never equal to at, so the minimum and the maximum never land on the
        // same sample.
        for (size_t at = 0; at < 37; ++at) {
            std::vector<int64_t> samples(37, 1000);
            samples[at] = -2000;
            samples[(at + 20) % 37] = 3000;
            ImageBuffer buffer = GreyImage(bits, 37, 1, samples, true);
            UpdateMinMax(buffer);
            EXPECT_EQ(HeaderOf(buffer).minimum, -2000) << bits << " at " << at;
            EXPECT_EQ(HeaderOf(buffer).maximum, 3000) << bits << " at " << at;

            std::vector<int64_t> unsignedSamples(37, 1000);
            unsignedSamples[at] = 300;
            unsignedSamples[(at + 20) % 37] = 60000;
            buffer = GreyImage(bits, 37, 1, unsignedSamples, false);
            UpdateMinMax(buffer);
            EXPECT_EQ(HeaderOf(buffer).minimum, 300) << bits << " at " << at;
            EXPECT_EQ(HeaderOf(buffer).maximum, 60000) << bits << " at " << at;
        }
    }
}

TEST(ImageBuffer, UpdateMinMaxGivesByteRangeToOtherImages)
{
    auto withRange = [](ImageBuffer b) {
        // The deliberately wrong range -9..9 is written first, so the test shows UpdateMinMax
        // replacing it.
        Put32(b, 30, uint32_t(-9));
        Put32(b, 34, 9);
        return b;
    };
    ImageBuffer indexed = withRange(CreateImageBuffer16(2, 2, 2));
    // The 2-entry palette puts the pixels at 58; these 8 bytes are the four samples, all 0xFFFF,
    // and the range stays 0..255 regardless.
    std::memset(indexed.data() + 58, 0xFF, 8); // samples 65535 do not count
    for (ImageBuffer buffer : {withRange(CreateImageBuffer8(2, 2)), indexed, withRange(CreateImageBuffer24(2, 2)),
             withRange(CreateImageBuffer32(2, 2))}) {
        UpdateMinMax(buffer);
        EXPECT_EQ(HeaderOf(buffer).minimum, 0);
        EXPECT_EQ(HeaderOf(buffer).maximum, 255);
    }
}

TEST(ImageBuffer, UpdateMinMaxLeavesTheWindowAlone)
{
    // The samples -40 and 60 are scanned, while the window set below must survive the update.
    ImageBuffer buffer = GreyImage(16, 2, 1, {-40, 60}, true);
    ImageHeader header = HeaderOf(buffer);
    header.windowCentre = 11;
    header.windowWidth = 22;
    WriteImageHeader(buffer, header);
    UpdateMinMax(buffer);
    EXPECT_EQ(HeaderOf(buffer).windowCentre, 11);
    EXPECT_EQ(HeaderOf(buffer).windowWidth, 22);
    EXPECT_EQ(HeaderOf(buffer).minimum, -40);
}

TEST(ImageBuffer, UnsignedRangeRule)
{
    struct Case {
        int32_t minimum, maximum, wantMinimum, wantMaximum;
    };
    // A maximum of at most 255 gives 0..255. A minimum above the maximum drops to 0, as 5000..4095
    // becomes 0..4095. Anything else is kept, as 50..256 is.
    for (const Case& c : {Case{0, 200, 0, 255}, Case{50, 254, 0, 255}, Case{50, 255, 0, 255}, Case{50, 256, 50, 256},
             Case{5000, 4095, 0, 4095}, Case{-3, -10, 0, 255}, Case{10, 4095, 10, 4095}}) {
        int32_t minimum = c.minimum, maximum = c.maximum;
        NormaliseUnsignedRange(minimum, maximum);
        EXPECT_EQ(minimum, c.wantMinimum) << c.minimum << ".." << c.maximum;
        EXPECT_EQ(maximum, c.wantMaximum) << c.minimum << ".." << c.maximum;
    }
}

TEST(GreyTable, HoldsRoundedLuminance)
{
    // The table has 2^24 entries indexed by red x 65536 + green x 256 + blue.
    const uint8_t* table = GreyTable();
    ASSERT_NE(table, nullptr);
    struct Case {
        int red, green, blue, grey;
    };
    // The last three sit exactly on .5 in decimals; in double precision the first stays on it
    // and rounds up, the other two fall just below and round down.
    for (const Case& c : {Case{0, 0, 0, 0}, Case{255, 255, 255, 255}, Case{255, 0, 0, 76}, Case{0, 255, 0, 150},
             Case{0, 0, 255, 29}, Case{100, 150, 200, 141}, Case{200, 100, 50, 124}, Case{0, 0, 250, 29},
             Case{0, 36, 12, 22}, Case{0, 80, 110, 59}}) {
        // The expected values agree with weights 0.299, 0.587 and 0.114 rounded to the nearest
        // whole number, so 255,0,0 gives 76.2, which becomes 76, and 0,255,0 gives 149.7, which
        // becomes 150.
        EXPECT_EQ(table[c.red * 65536 + c.green * 256 + c.blue], c.grey) << c.red << "," << c.green << "," << c.blue;
    }
    // v x 0x010101 is the index of (v, v, v), so every grey maps to itself.
    for (int v = 0; v < 256; ++v)
        ASSERT_EQ(table[v * 0x010101], v) << "grey " << v;
    // One entry computed alone is the table's (every green and blue of every fifth red).
    for (int r = 0; r < 256; r += 5)
        for (int g = 0; g < 256; ++g)
            for (int b = 0; b < 256; ++b)
                ASSERT_EQ(GreyOfRgb(uint8_t(r), uint8_t(g), uint8_t(b)), table[r * 65536 + g * 256 + b]) << r << "," << g << "," << b;
}

TEST(GreyTable, IsBuiltOnceForAllThreads)
{
    // Each of the four threads stores the pointer it got from GreyTable; if the table were built
    // more than once, the pointers could differ from a later call's.
    std::vector<const uint8_t*> seen(4, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = GreyTable(); });
    for (auto& thread : threads)
        thread.join();
    for (const uint8_t* table : seen)
        EXPECT_EQ(table, GreyTable());
}

} // namespace
