#pragma once

#include <cstdint>
#include <span>

#include "imaging/ImageBuffer.h"

enum class ResampleMethod { Nearest = 0, Bilinear = 1 };

// One decoded frame, ready for display, held in one image buffer.
class MCImage {
public:
    ImageBuffer buffer; // empty when the image is empty
    int32_t paletteMarker = 0; // -1 once a palette colour table was applied

    MCImage() = default;
    // Kind 0, 2, 4 or 5 by bits per pixel 8, 16, 24 or 32; `pixels` holds width x height x
    // bits / 8 bytes, or is null for a zero-filled image. Other depths give an empty image:
    // no operation could read one.
    MCImage(const uint8_t* pixels, uint32_t width, uint32_t height, int bitsPerPixel, bool isSigned, int32_t minimum,
        int32_t maximum, int32_t windowCentre, int32_t windowWidth);
    MCImage(const MCImage&) = default;
    MCImage& operator=(const MCImage&) = default;
    // A frame's pixels move without a copy.
    MCImage(MCImage&&) noexcept = default;
    MCImage& operator=(MCImage&&) noexcept = default;
    virtual ~MCImage() = default;

    // As the general constructor, for pixels already in place in `created` (a buffer of
    // AdoptImageBuffer or CreateImageBuffer8/16/24/32 of that size and depth): nothing is
    // copied. Any other buffer gives an empty image.
    static MCImage InPlace(ImageBuffer created, uint32_t width, uint32_t height, int bitsPerPixel, bool isSigned,
        int32_t minimum, int32_t maximum, int32_t windowCentre, int32_t windowWidth);
    // Kind 6: one 32-bit grey sample per pixel.
    static MCImage Grey32(const uint8_t* pixels, uint32_t width, uint32_t height, bool isSigned, int32_t minimum,
        int32_t maximum, int32_t windowCentre, int32_t windowWidth);
    // Kind 3 with a palette of `entryCount` entries from the three tables (entries a table
    // lacks are 0), or kind 2 when the count is 0; empty for a negative count. Null samples
    // give a zero-filled image.
    static MCImage Indexed16(const uint16_t* samples, uint32_t width, uint32_t height, int32_t entryCount,
        std::span<const uint8_t> red, std::span<const uint8_t> green, std::span<const uint8_t> blue);

    bool Empty() const { return buffer.empty(); }
    // 8-bit images: the 256 palette entries become these (4 bytes each); true when the
    // image is not empty afterwards. Other images are left as they are and give false.
    bool ApplyPalette(std::span<const uint8_t, 1024> entries);
    // Replaces the buffer by a resampled one; an empty result leaves the image empty.
    bool Resample(uint32_t width, uint32_t height, ResampleMethod method);

private:
    // The header of the general constructor written into `created`, and the pixels
    // copied into it unless null.
    static ImageBuffer Built(ImageBuffer created, const uint8_t* pixels, int bitsPerPixel, bool isSigned,
        int32_t minimum, int32_t maximum, int32_t windowCentre, int32_t windowWidth);
};
