/*
 * Builds, reads and writes the single-block image buffer: a 50-byte little-endian header, an
 * optional palette and the pixels. ReadImageHeader is the gate: ImageBits, IsColourImage,
 * CopyImageBuffer and UpdateMinMax all read the header first and treat a buffer whose depth, pixel
 * byte count or total size disagree as no image. New buffers come from NewImageBuffer, which
 * checks the size against MaxImageBytes before allocating and then writes the header.
 * AdoptImageBuffer writes a header into bytes that already hold pixels. GreyTable builds a shared
 * RGB-to-grey lookup once, and GreyOfRgb computes single entries with the same rounding.
 */
#include "imaging/ImageBuffer.h"
#include "platform/CheckedNumbers.h"
#include "platform/LargeBuffer.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

// Header fields go through LoadLE32, but pixel samples are memcpy'd straight into host integers
// (LoadSample, ScanRange), which gives the right values only on a little-endian host.
static_assert(std::endian::native == std::endian::little, "pixels are read as little-endian host integers");

namespace {

// Header field offsets.
constexpr size_t WidthAt = 0;
constexpr size_t HeightAt = 4;
constexpr size_t BitsPerPixelAt = 8;
constexpr size_t InvertedAt = 9;
constexpr size_t SignedAt = 10;
constexpr size_t KindAt = 12;
constexpr size_t PixelDataSizeAt = 18;
constexpr size_t WindowCentreAt = 22;
constexpr size_t WindowWidthAt = 26;
constexpr size_t MinimumAt = 30;
constexpr size_t MaximumAt = 34;
constexpr size_t PaletteSizeAt = 38;
// The stretch double takes bytes 42 to 49, so it ends exactly at ImageHeaderSize; bytes 11, 16 and
// 17 lie between fields and stay zero because WriteImageHeader clears the header first.
constexpr size_t StretchAt = 42;

// One byte per 24-bit RGB value: 16,777,216 entries.
constexpr size_t GreyTableSize = size_t(1) << 24;

uint32_t Get32(const uint8_t* header, size_t at)
{
    return checked::LoadLE32(header + at);
}

// Writes the least significant byte first, the order Get32 reads back.
void Put32(uint8_t* header, size_t at, uint32_t value)
{
    for (size_t i = 0; i < 4; ++i)
        header[at + i] = uint8_t(value >> (8 * i));
}

bool IsDisplayDepth(unsigned bitsPerPixel)
{
    return bitsPerPixel == 8 || bitsPerPixel == 16 || bitsPerPixel == 24 || bitsPerPixel == 32;
}

// The product for a header read from anywhere: no cap, but it must fit the 32-bit field.
std::optional<uint32_t> HeaderPixelBytes(uint32_t width, uint32_t height, unsigned bitsPerPixel)
{
    // Width times height is done in 64 bits; 65536 x 65536 = 2^32 is one past the 32-bit maximum
    // and is refused.
    const uint64_t pixels = uint64_t(width) * height;
    if (pixels > std::numeric_limits<uint32_t>::max())
        return std::nullopt;
    const uint64_t bytes = pixels * bitsPerPixel / 8;
    if (bytes > std::numeric_limits<uint32_t>::max())
        return std::nullopt;
    return uint32_t(bytes);
}

// Oversize and a failed allocation both give an empty vector, which callers read as no image; the
// pixel size is written into the header here, so callers leave pixelDataSize unset.
ImageBuffer NewImageBuffer(ImageHeader header)
{
    const auto pixelBytes = PixelDataBytes(header.width, header.height, header.bitsPerPixel);
    if (!pixelBytes)
        return {};
    header.pixelDataSize = uint32_t(*pixelBytes);
    // The pixels alone may reach the limit: the header and palette are added on this side.
    if (ImageHeaderSize + header.PaletteBytes() > MaxImageBytes - *pixelBytes)
        return {};
    ImageBuffer buffer;
    try {
        platform::ResizeLarge(buffer, header.TotalSize());
    } catch (const std::bad_alloc&) {
        return {};
    }
    // The header is written only after the resize, since WriteImageHeader does nothing to a buffer
    // under 50 bytes.
    WriteImageHeader(buffer, header);
    return buffer;
}

// The window 128/256 and range 0..255 are the defaults for 8-bit display values; pixelDataSize is
// filled in later by NewImageBuffer or AdoptImageBuffer.
ImageHeader HeaderFor(uint32_t width, uint32_t height, uint8_t bitsPerPixel, PixelKind kind)
{
    ImageHeader header;
    header.width = width;
    header.height = height;
    header.bitsPerPixel = bitsPerPixel;
    header.kind = kind;
    header.windowCentre = 128;
    header.windowWidth = 256;
    header.minimum = 0;
    header.maximum = 255;
    return header;
}

template <typename Sample> Sample LoadSample(const uint8_t* p)
{
    Sample value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

// The scan starts from the minimum and maximum passed in, so callers pass the opposite extremes
// (low INT16_MAX, high INT16_MIN) to find the true range. With 20 samples, one block of 16 fills
// the lanes and the last 4 fold into lane 0.
template <typename Sample> void ScanRange(const uint8_t* pixels, size_t count, Sample& minimum, Sample& maximum)
{
    // Independent lanes over fixed-size blocks let the compiler use vector min and max.
    constexpr size_t Lanes = 16;
    Sample low[Lanes], high[Lanes];
    std::fill(low, low + Lanes, minimum);
    std::fill(high, high + Lanes, maximum);
    size_t i = 0;
    for (; i + Lanes <= count; i += Lanes) {
        Sample block[Lanes];
        std::memcpy(block, pixels + i * sizeof(Sample), sizeof block);
        for (size_t k = 0; k < Lanes; ++k) {
            low[k] = std::min(low[k], block[k]);
            high[k] = std::max(high[k], block[k]);
        }
    }
    for (; i < count; ++i) {
        const Sample value = LoadSample<Sample>(pixels + i * sizeof(Sample));
        low[0] = std::min(low[0], value);
        high[0] = std::max(high[0], value);
    }
    minimum = *std::min_element(low, low + Lanes);
    maximum = *std::max_element(high, high + Lanes);
}

// Examples: a scanned 10..200 becomes 0..255; 3..255 becomes 0..255; 40..1000 is kept as it is.
template <typename Sample> void NormaliseRange(Sample& minimum, Sample& maximum)
{
    if (maximum < 255) {
        minimum = 0;
        maximum = 255;
    } else if (maximum == 255 || minimum > maximum) {
        minimum = 0;
    }
}

struct Range {
    int32_t minimum;
    int32_t maximum;
};

// The scans start from the given values, so an image without pixels keeps them.
template <typename Sample> Range SignedRange(const uint8_t* pixels, size_t count, Sample low, Sample high)
{
    ScanRange(pixels, count, low, high);
    return {int32_t(low), int32_t(high)};
}

template <typename Sample> Range UnsignedRange(const uint8_t* pixels, size_t count, Sample low, Sample high)
{
    ScanRange(pixels, count, low, high);
    NormaliseRange(low, high);
    return {int32_t(low), int32_t(high)};
}

std::unique_ptr<uint8_t[]> BuildGreyTable()
{
    std::unique_ptr<uint8_t[]> table(new (std::nothrow) uint8_t[GreyTableSize]);
    if (!table)
        return table;
    double blueTerm[256];
    for (int b = 0; b < 256; ++b)
        blueTerm[b] = 0.114 * b;
    // Summed in the order of the formula, red term first, so every entry rounds alike.
    uint8_t* out = table.get();
    for (int r = 0; r < 256; ++r) {
        for (int g = 0; g < 256; ++g) {
            const double redGreen = 0.299 * r + 0.587 * g;
            for (int b = 0; b < 256; ++b)
                *out++ = uint8_t(std::min(255, int(redGreen + blueTerm[b] + 0.5)));
        }
    }
    return table;
}

} // namespace

// At 8 bits the palette is always 1024 bytes, whatever paletteSize holds; at 16 bits, 10 entries
// take 40 bytes; 24 and 32 bits have none.
size_t ImageHeader::PaletteBytes() const
{
    if (bitsPerPixel == 8)
        return Palette8Bytes;
    if (bitsPerPixel == 16)
        return PaletteEntryBytes * size_t(paletteSize);
    return 0;
}

// Reads into a local and copies it out only on success, so the caller's header is untouched on
// failure. The total must equal the buffer size exactly: a 4 x 3 16-bit image needs 24 pixel bytes
// and exactly 74 bytes in all, and trailing bytes are refused.
bool ReadImageHeader(const ImageBuffer& buffer, ImageHeader& header)
{
    if (buffer.size() < ImageHeaderSize)
        return false;
    const uint8_t* p = buffer.data();
    ImageHeader read;
    read.width = Get32(p, WidthAt);
    read.height = Get32(p, HeightAt);
    read.bitsPerPixel = p[BitsPerPixelAt];
    read.inverted = p[InvertedAt];
    read.isSigned = p[SignedAt];
    read.kind = PixelKind(Get32(p, KindAt));
    read.pixelDataSize = Get32(p, PixelDataSizeAt);
    read.windowCentre = int32_t(Get32(p, WindowCentreAt));
    read.windowWidth = int32_t(Get32(p, WindowWidthAt));
    read.minimum = int32_t(Get32(p, MinimumAt));
    read.maximum = int32_t(Get32(p, MaximumAt));
    read.paletteSize = Get32(p, PaletteSizeAt);
    // The double is reassembled from two 32-bit halves, low half first, matching WriteImageHeader.
    const uint64_t stretchBits = uint64_t(Get32(p, StretchAt)) | (uint64_t(Get32(p, StretchAt + 4)) << 32);
    read.stretch = std::bit_cast<double>(stretchBits);

    if (!IsDisplayDepth(read.bitsPerPixel))
        return false;
    const auto pixelBytes = HeaderPixelBytes(read.width, read.height, read.bitsPerPixel);
    if (!pixelBytes || *pixelBytes != read.pixelDataSize)
        return false;
    if (read.TotalSize() != buffer.size())
        return false;
    header = read;
    return true;
}

// Checks nothing against the buffer's size or contents; callers keep pixelDataSize and the palette
// consistent, or ReadImageHeader will later reject the buffer.
void WriteImageHeader(ImageBuffer& buffer, const ImageHeader& header)
{
    if (buffer.size() < ImageHeaderSize)
        return;
    uint8_t* p = buffer.data();
    std::memset(p, 0, ImageHeaderSize);
    Put32(p, WidthAt, header.width);
    Put32(p, HeightAt, header.height);
    p[BitsPerPixelAt] = header.bitsPerPixel;
    p[InvertedAt] = header.inverted;
    p[SignedAt] = header.isSigned;
    Put32(p, KindAt, static_cast<uint32_t>(header.kind));
    Put32(p, PixelDataSizeAt, header.pixelDataSize);
    Put32(p, WindowCentreAt, uint32_t(header.windowCentre));
    Put32(p, WindowWidthAt, uint32_t(header.windowWidth));
    Put32(p, MinimumAt, uint32_t(header.minimum));
    Put32(p, MaximumAt, uint32_t(header.maximum));
    Put32(p, PaletteSizeAt, header.paletteSize);
    const uint64_t stretchBits = std::bit_cast<uint64_t>(header.stretch);
    Put32(p, StretchAt, uint32_t(stretchBits));
    Put32(p, StretchAt + 4, uint32_t(stretchBits >> 32));
}

namespace {

// Looks only at the first three bytes of each of the 256 entries; the fourth is ignored.
bool PaletteIsGrey(const uint8_t* palette)
{
    for (size_t i = 0; i < 256; ++i) {
        const uint8_t* entry = palette + i * PaletteEntryBytes;
        if (entry[0] != entry[1] || entry[1] != entry[2])
            return false;
    }
    return true;
}

// Grey32 is tested first because, at 32 bits, it would otherwise count as colour. An 8-bit image
// is grey or colour by its palette's contents, so an Indexed8 buffer with the ramp palette is
// grey.
bool IsColour(const ImageBuffer& buffer, const ImageHeader& header)
{
    if (header.kind == PixelKind::Grey32)
        return false;
    if (header.bitsPerPixel > 16)
        return true;
    if (header.bitsPerPixel == 16)
        return IsIndexed16Kind(header.kind);
    return !PaletteIsGrey(buffer.data() + ImageHeaderSize);
}

} // namespace

const uint8_t* ImageBits(const ImageBuffer& buffer, bool& colour)
{
    colour = false;
    ImageHeader header;
    if (!ReadImageHeader(buffer, header))
        return nullptr;
    colour = IsColour(buffer, header);
    return buffer.data() + header.PixelOffset();
}

// Turns the const result back into a mutable pointer by its offset in the same buffer, without a
// const_cast.
uint8_t* ImageBits(ImageBuffer& buffer, bool& colour)
{
    const uint8_t* bits = ImageBits(static_cast<const ImageBuffer&>(buffer), colour);
    return bits ? buffer.data() + (bits - buffer.data()) : nullptr;
}

bool IsColourImage(const ImageBuffer& buffer)
{
    bool colour = false;
    ImageBits(buffer, colour);
    return colour;
}

// After a successful ReadImageHeader, TotalSize equals the buffer's size, so this is a full copy;
// running out of memory gives an empty buffer.
ImageBuffer CopyImageBuffer(const ImageBuffer& buffer)
{
    ImageHeader header;
    if (!ReadImageHeader(buffer, header))
        return {};
    try {
        return ImageBuffer(buffer.begin(), buffer.begin() + std::ptrdiff_t(header.TotalSize()));
    } catch (const std::bad_alloc&) {
        return {};
    }
}

void NormaliseUnsignedRange(int32_t& minimum, int32_t& maximum)
{
    NormaliseRange(minimum, maximum);
}

// Only 16-bit buffers with paletteSize 0 and Grey32 buffers are scanned; any other buffer gets
// 0..255. The header is not rewritten as a whole: only the two range fields are put back.
void UpdateMinMax(ImageBuffer& buffer)
{
    ImageHeader header;
    if (!ReadImageHeader(buffer, header))
        return;
    const uint8_t* pixels = buffer.data() + header.PixelOffset();
    const size_t count = size_t(header.width) * header.height;
    Range range{0, 255};
    if (header.bitsPerPixel == 16 && header.paletteSize == 0) {
        range = header.isSigned ? SignedRange<int16_t>(pixels, count, INT16_MAX, INT16_MIN)
                                : UnsignedRange<uint16_t>(pixels, count, UINT16_MAX, 0);
    } else if (header.bitsPerPixel == 32 && header.kind == PixelKind::Grey32) {
        // The 32-bit scan starts from these, so samples beyond them leave them standing.
        constexpr int32_t start = 268435455;
        range = header.isSigned ? SignedRange<int32_t>(pixels, count, start, -start)
                                : UnsignedRange<uint32_t>(pixels, count, start, 0);
    }
    header.minimum = range.minimum;
    header.maximum = range.maximum;
    Put32(buffer.data(), MinimumAt, uint32_t(header.minimum));
    Put32(buffer.data(), MaximumAt, uint32_t(header.maximum));
}

// The pixel count is capped too, so the 64-bit product cannot overflow. 16384 x 16384 at 32 bits
// is exactly 2^30 bytes and is accepted; one more row is refused.
std::optional<size_t> PixelDataBytes(uint32_t width, uint32_t height, unsigned bitsPerPixel)
{
    const uint64_t pixels = uint64_t(width) * height;
    if (pixels > MaxImageBytes)
        return std::nullopt;
    // At most 2^30 pixels times a byte-sized depth: no overflow in 64 bits.
    const uint64_t bytes = pixels * bitsPerPixel / 8;
    if (bytes > MaxImageBytes)
        return std::nullopt;
    return size_t(bytes);
}

// Entry i is (i, i, i, 0), so an 8-bit index renders as that grey level.
void WriteRampPalette(uint8_t* palette)
{
    for (size_t i = 0; i < 256; ++i) {
        uint8_t* entry = palette + i * PaletteEntryBytes;
        entry[0] = entry[1] = entry[2] = uint8_t(i);
        entry[3] = 0;
    }
}

// The ramp is written only when the allocation succeeded.
ImageBuffer CreateImageBuffer8(uint32_t width, uint32_t height)
{
    ImageHeader header = HeaderFor(width, height, 8, PixelKind::Indexed8);
    header.paletteSize = 256;
    ImageBuffer buffer = NewImageBuffer(header);
    if (!buffer.empty())
        WriteRampPalette(buffer.data() + ImageHeaderSize);
    return buffer;
}

// No HeaderFor here: the window and range fields stay 0, and the palette room is 4 bytes per
// requested entry.
ImageBuffer CreateImageBuffer16(uint32_t width, uint32_t height, uint32_t paletteSize)
{
    ImageHeader header;
    header.width = width;
    header.height = height;
    header.bitsPerPixel = 16;
    header.kind = PixelKind::Grey16;
    header.paletteSize = paletteSize;
    return NewImageBuffer(header);
}

ImageBuffer CreateImageBuffer24(uint32_t width, uint32_t height)
{
    return NewImageBuffer(HeaderFor(width, height, 24, PixelKind::Rgb24));
}

ImageBuffer CreateImageBuffer32(uint32_t width, uint32_t height)
{
    return NewImageBuffer(HeaderFor(width, height, 32, PixelKind::Colour32));
}

// Taking the bytes by value lets them be returned as the image without copying the pixels. At 16
// bits paletteSize stays 0, so no palette room is expected. A 2 x 2 8-bit frame must arrive as
// exactly 50 + 1024 + 4 = 1078 bytes.
ImageBuffer AdoptImageBuffer(std::vector<uint8_t> bytes, uint32_t width, uint32_t height, int bitsPerPixel)
{
    ImageHeader header;
    switch (bitsPerPixel) {
    case 8:
        header = HeaderFor(width, height, 8, PixelKind::Indexed8);
        header.paletteSize = 256;
        break;
    case 16:
        header.width = width;
        header.height = height;
        header.bitsPerPixel = 16;
        header.kind = PixelKind::Grey16;
        break;
    case 24: header = HeaderFor(width, height, 24, PixelKind::Rgb24); break;
    case 32: header = HeaderFor(width, height, 32, PixelKind::Colour32); break;
    default: return {};
    }
    const auto pixelBytes = PixelDataBytes(width, height, header.bitsPerPixel);
    if (!pixelBytes || ImageHeaderSize + header.PaletteBytes() > MaxImageBytes - *pixelBytes)
        return {};
    header.pixelDataSize = uint32_t(*pixelBytes);
    if (header.PixelOffset() != CreatedPixelOffset(bitsPerPixel) || bytes.size() != header.TotalSize())
        return {};
    WriteImageHeader(bytes, header);
    if (bitsPerPixel == 8)
        WriteRampPalette(bytes.data() + ImageHeaderSize);
    return bytes;
}

ImageBuffer CreateImageBufferGrey32(uint32_t width, uint32_t height)
{
    return NewImageBuffer(HeaderFor(width, height, 32, PixelKind::Grey32));
}

uint8_t GreyOfRgb(uint8_t r, uint8_t g, uint8_t b)
{
    // The sum and its order are those of BuildGreyTable, so that both round alike.
    const double redGreen = 0.299 * r + 0.587 * g;
    return uint8_t(std::min(255, int(redGreen + 0.114 * b + 0.5)));
}

// If the allocation fails, the static stays null for the life of the process and the table is
// never retried.
const uint8_t* GreyTable()
{
    // A function-local static: built once even when decoding threads ask at the same time.
    static const std::unique_ptr<uint8_t[]> table = BuildGreyTable();
    return table.get();
}
