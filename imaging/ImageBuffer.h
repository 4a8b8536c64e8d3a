#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// The display image buffer: one block holding a 50-byte header, an optional palette and
// the pixels, rows top first without padding. All header integers are little endian.
//
//   offset  size  field
//   0       4     width
//   4       4     height
//   8       1     bits per pixel: 8, 16, 24 or 32
//   9       1     inverted: 1 for MONOCHROME1 (the display inverts it)
//   10      1     signed: 1 when 16-bit or 32-bit grey samples are signed
//   11      1     0
//   12      4     pixel kind (PixelKind)
//   16      2     0
//   18      4     pixel data size = width x height x bits per pixel / 8
//   22      4     window centre (signed)
//   26      4     window width (signed)
//   30      4     minimum pixel value (signed)
//   34      4     maximum pixel value (signed)
//   38      4     palette size: entries of a 16-bit indexed image; 8-bit images always
//                 carry 256 entries whatever this holds
//   42      8     double; 0 when created; the aspect-ratio stretch runs only while it is 0
//                 (it reaches the end of the header: no bytes follow it)
//   50      P     palette of 4-byte entries (R, G, B, 0): 1024 bytes for 8 bits per pixel,
//                 4 x palette size for 16, none otherwise
//   50 + P  N     pixels
//
// An empty vector stands for no image. Functions taking a buffer check its header against
// its size first and treat an inconsistent buffer as no image.
using ImageBuffer = std::vector<uint8_t>;

enum class PixelKind : uint32_t {
    Indexed8 = 0, // one palette index per pixel; grey images carry the ramp palette
    Grey16 = 2, // one grey sample per pixel, signed or unsigned
    Indexed16 = 3, // one palette index per pixel into palette-size entries
    Rgb24 = 4, // red, green, blue bytes
    Colour32 = 5, // red, green, blue and a fourth byte
    Grey32 = 6, // one 32-bit grey sample per pixel
};

// Kinds 1 and 3 both mean 16-bit palette indices: nothing here makes kind 1, but a buffer
// may carry it.
inline bool IsIndexed16Kind(PixelKind kind)
{
    return kind == PixelKind::Indexed16 || static_cast<uint32_t>(kind) == 1;
}

inline constexpr size_t ImageHeaderSize = 50;
inline constexpr size_t PaletteEntryBytes = 4;
inline constexpr size_t Palette8Bytes = 256 * PaletteEntryBytes;

// Frames larger than this are not made: a header may claim any size.
inline constexpr size_t MaxImageBytes = size_t(1) << 30;

struct ImageHeader {
    uint32_t width = 0;
    uint32_t height = 0;
    uint8_t bitsPerPixel = 0;
    uint8_t inverted = 0;
    uint8_t isSigned = 0;
    PixelKind kind = PixelKind::Indexed8;
    uint32_t pixelDataSize = 0;
    int32_t windowCentre = 0;
    int32_t windowWidth = 0;
    int32_t minimum = 0;
    int32_t maximum = 0;
    uint32_t paletteSize = 0;
    double stretch = 0;

    // Bytes of palette that follow the header for this bits per pixel and palette size.
    size_t PaletteBytes() const;
    size_t PixelOffset() const { return ImageHeaderSize + PaletteBytes(); }
    size_t TotalSize() const { return PixelOffset() + pixelDataSize; }
};

// The header of a consistent buffer (size, bits per pixel and pixel data size agree);
// false for an empty or inconsistent one.
bool ReadImageHeader(const ImageBuffer& buffer, ImageHeader& header);
// Writes the header fields into the first 50 bytes (the buffer must be at least that big).
void WriteImageHeader(ImageBuffer& buffer, const ImageHeader& header);

// The pixels, and whether the image is in colour; null for no image.
const uint8_t* ImageBits(const ImageBuffer& buffer, bool& colour);
uint8_t* ImageBits(ImageBuffer& buffer, bool& colour);
bool IsColourImage(const ImageBuffer& buffer);
ImageBuffer CopyImageBuffer(const ImageBuffer& buffer);
// Recomputes the minimum and maximum header fields from the pixels (grey images) or sets
// them to 0..255 (the others).
void UpdateMinMax(ImageBuffer& buffer);

// The unsigned range rule of grey images: a maximum below 255 gives 0..255; a maximum of
// exactly 255, or a minimum above the maximum, sets the minimum to 0.
void NormaliseUnsignedRange(int32_t& minimum, int32_t& maximum);

// width x height x bitsPerPixel / 8; nothing when the product overflows or the pixels
// alone would pass MaxImageBytes.
std::optional<size_t> PixelDataBytes(uint32_t width, uint32_t height, unsigned bitsPerPixel);

// New zero-filled buffers of each kind with their default header values; empty when the
// whole buffer would pass MaxImageBytes or cannot be allocated. A 16-bit buffer may be
// made with room for a palette of `paletteSize` zero entries.
ImageBuffer CreateImageBuffer8(uint32_t width, uint32_t height);
ImageBuffer CreateImageBuffer16(uint32_t width, uint32_t height, uint32_t paletteSize = 0);
ImageBuffer CreateImageBuffer24(uint32_t width, uint32_t height);
ImageBuffer CreateImageBuffer32(uint32_t width, uint32_t height);
ImageBuffer CreateImageBufferGrey32(uint32_t width, uint32_t height);
// The buffer CreateImageBuffer8/16/24/32 (by bits per pixel) would make, out of `bytes`
// whose pixels are already in place after the room for the header and, at 8 bits, the
// palette: the header and the ramp palette are written into that room, so that a frame
// converted there becomes its image without a copy. Empty when the size of `bytes` is not
// the size of such a buffer.
ImageBuffer AdoptImageBuffer(std::vector<uint8_t> bytes, uint32_t width, uint32_t height, int bitsPerPixel);
// Where the pixels of such a buffer start: after the header, and the palette at 8 bits.
constexpr size_t CreatedPixelOffset(int bitsPerPixel)
{
    return ImageHeaderSize + (bitsPerPixel == 8 ? Palette8Bytes : 0);
}

// The 256 entries (i, i, i, 0) of a grey 8-bit image.
void WriteRampPalette(uint8_t* palette);

// round(0.299 R + 0.587 G + 0.114 B), indexed by R x 65536 + G x 256 + B; built once, on
// first use, by whichever thread comes first. Null only when its 16 MiB cannot be had.
const uint8_t* GreyTable();
// One entry of that table, computed alone: what needs a few entries need not build it.
uint8_t GreyOfRgb(uint8_t r, uint8_t g, uint8_t b);
