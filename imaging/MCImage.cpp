/*
 * Builds MCImage buffers from raw pixels and header values. The general constructor and InPlace
 * both go through Built, while Grey32 and Indexed16 fill their own headers. Each path creates or
 * checks a buffer of the wanted depth, adjusts the header read back from it (range, window,
 * palette size, kind), and ends in Finish, which writes the header and copies any pixels. Resample
 * replaces the whole buffer with the result of a resampling operation.
 */
#include "imaging/MCImage.h"

#include <cstring>
#include <utility>

#include "imaging/ImageOperations.h"

namespace {

// The byte count the general constructor writes into the palette size field of 8-bit
// images; nothing reads that field for them.
constexpr uint32_t Palette8SizeField = 1024;

// Zero centre with zero width means no window was given, so a caller cannot ask for exactly that
// window.
bool NoWindowGiven(int32_t windowCentre, int32_t windowWidth)
{
    return windowCentre == 0 && windowWidth == 0;
}

// The window that shows the whole range. Wider ranges than 32 bits wrap, as they would
// in the 32-bit fields.
void WindowFromRange(ImageHeader& header)
{
    // The span is taken in 64 bits so that the subtraction itself cannot overflow. For example,
    // minimum 0 and maximum 255 give span 255, width 256 and centre 0 + 127 + 1 = 128.
    const int64_t span = int64_t(header.maximum) - header.minimum;
    header.windowWidth = int32_t(span + 1);
    header.windowCentre = int32_t(header.minimum + span / 2 + 1);
}

void SetGreyRangeAndWindow(
    ImageHeader& header, bool isSigned, int32_t minimum, int32_t maximum, int32_t windowCentre, int32_t windowWidth)
{
    header.isSigned = isSigned ? 1 : 0;
    header.minimum = minimum;
    header.maximum = maximum;
    // Normalising comes before the window is derived, so a derived window uses the normalised
    // range.
    if (!isSigned)
        NormaliseUnsignedRange(header.minimum, header.maximum);
    if (NoWindowGiven(windowCentre, windowWidth)) {
        WindowFromRange(header);
    } else {
        header.windowCentre = windowCentre;
        header.windowWidth = windowWidth;
    }
}

ImageBuffer CreateByDepth(uint32_t width, uint32_t height, int bitsPerPixel)
{
    switch (bitsPerPixel) {
    case 8: return CreateImageBuffer8(width, height);
    case 16: return CreateImageBuffer16(width, height);
    case 24: return CreateImageBuffer24(width, height);
    case 32: return CreateImageBuffer32(width, height);
    default: return {};
    }
}

// Writes the header and copies the pixels (null: they stay zero) into a buffer made for it.
ImageBuffer Finish(ImageBuffer buffer, const ImageHeader& header, const void* pixels)
{
    WriteImageHeader(buffer, header);
    // A zero pixel size skips the copy, so a null or tiny image writes only its header.
    if (pixels && header.pixelDataSize > 0)
        std::memcpy(buffer.data() + header.PixelOffset(), pixels, header.pixelDataSize);
    return buffer;
}

void WritePalette(ImageBuffer& buffer, uint32_t entryCount, std::span<const uint8_t> red,
    std::span<const uint8_t> green, std::span<const uint8_t> blue)
{
    uint8_t* entry = buffer.data() + ImageHeaderSize;
    // The header must already hold a palette of at least `entryCount` entries; here the count
    // equals the one the buffer was created with.
    for (size_t k = 0; k < entryCount; ++k, entry += PaletteEntryBytes) {
        entry[0] = k < red.size() ? red[k] : 0;
        entry[1] = k < green.size() ? green[k] : 0;
        entry[2] = k < blue.size() ? blue[k] : 0;
    }
}

} // namespace

MCImage::MCImage(const uint8_t* pixels, uint32_t width, uint32_t height, int bitsPerPixel, bool isSigned,
    int32_t minimum, int32_t maximum, int32_t windowCentre, int32_t windowWidth)
{
    buffer = Built(CreateByDepth(width, height, bitsPerPixel), pixels, bitsPerPixel, isSigned, minimum, maximum,
        windowCentre, windowWidth);
}

MCImage MCImage::InPlace(ImageBuffer created, uint32_t width, uint32_t height, int bitsPerPixel, bool isSigned,
    int32_t minimum, int32_t maximum, int32_t windowCentre, int32_t windowWidth)
{
    MCImage image;
    ImageHeader header;
    // The pixel offset must match what creation gives for this depth, so that pixels the caller
    // placed in the buffer sit where the header will point. Any mismatch returns the default
    // image, whose buffer is empty.
    if (!ReadImageHeader(created, header) || header.width != width || header.height != height
        || header.bitsPerPixel != bitsPerPixel || header.PixelOffset() != CreatedPixelOffset(bitsPerPixel))
        return image;
    // Null pixels: the samples are already in `created`, and only the header is rewritten.
    image.buffer = Built(std::move(created), nullptr, bitsPerPixel, isSigned, minimum, maximum, windowCentre, windowWidth);
    return image;
}

ImageBuffer MCImage::Built(ImageBuffer created, const uint8_t* pixels, int bitsPerPixel, bool isSigned,
    int32_t minimum, int32_t maximum, int32_t windowCentre, int32_t windowWidth)
{
    ImageHeader header;
    if (!ReadImageHeader(created, header))
        return {};
    // Only 16-bit images take signedness, range and a possibly derived window from the arguments.
    if (bitsPerPixel == 16) {
        SetGreyRangeAndWindow(header, isSigned, minimum, maximum, windowCentre, windowWidth);
    } else {
        // 8, 24 and 32 bits hold bytes: the range is 0..255 whatever was passed, as the
        // creating functions set it.
        if (bitsPerPixel == 8)
            header.paletteSize = Palette8SizeField;
        // A given window replaces the one the buffer was created with; 0/0 keeps that one.
        if (!NoWindowGiven(windowCentre, windowWidth)) {
            header.windowCentre = windowCentre;
            header.windowWidth = windowWidth;
        }
    }
    return Finish(std::move(created), header, pixels);
}

MCImage MCImage::Grey32(const uint8_t* pixels, uint32_t width, uint32_t height, bool isSigned, int32_t minimum,
    int32_t maximum, int32_t windowCentre, int32_t windowWidth)
{
    MCImage image;
    ImageBuffer created = CreateImageBufferGrey32(width, height);
    ImageHeader header;
    if (!ReadImageHeader(created, header))
        return image;
    SetGreyRangeAndWindow(header, isSigned, minimum, maximum, windowCentre, windowWidth);
    image.buffer = Finish(std::move(created), header, pixels);
    return image;
}

MCImage MCImage::Indexed16(const uint16_t* samples, uint32_t width, uint32_t height, int32_t entryCount,
    std::span<const uint8_t> red, std::span<const uint8_t> green, std::span<const uint8_t> blue)
{
    MCImage image;
    // Returning before any buffer is made keeps a negative count from becoming a huge unsigned
    // one.
    if (entryCount < 0)
        return image;
    const uint32_t entries = uint32_t(entryCount);
    ImageBuffer created = CreateImageBuffer16(width, height, entries);
    ImageHeader header;
    if (!ReadImageHeader(created, header))
        return image;
    if (entries > 0) {
        header.kind = PixelKind::Indexed16;
        // A fixed 128/256 window: the same values WindowFromRange gives for the range 0..255.
        header.windowCentre = 128;
        header.windowWidth = 256;
        WritePalette(created, entries, red, green, blue);
        image.buffer = Finish(std::move(created), header, samples);
        return image;
    }
    // Without a palette the samples are grey: their own range sets the window.
    image.buffer = Finish(std::move(created), header, samples);
    // The range is found only once the samples are in place. The header is then read again because
    // UpdateMinMax rewrote it inside the buffer. Without the final write, the derived window would
    // be lost.
    UpdateMinMax(image.buffer);
    ReadImageHeader(image.buffer, header);
    WindowFromRange(header);
    WriteImageHeader(image.buffer, header);
    return image;
}

bool MCImage::ApplyPalette(std::span<const uint8_t, 1024> entries)
{
    ImageHeader header;
    if (!ReadImageHeader(buffer, header) || header.bitsPerPixel != 8)
        return false;
    // Exactly 1024 bytes, as fixed by the span's type, overwrite the palette; paletteMarker is not
    // changed here.
    std::memcpy(buffer.data() + ImageHeaderSize, entries.data(), entries.size());
    return true;
}

bool MCImage::Resample(uint32_t width, uint32_t height, ResampleMethod method)
{
    // Any method other than Bilinear resamples by nearest neighbour. On failure the old buffer is
    // replaced by the empty result, so the image's previous pixels are gone.
    buffer = method == ResampleMethod::Bilinear ? ResampleBilinear(buffer, width, height)
                                                : ResampleNearest(buffer, width, height);
    return !Empty();
}
