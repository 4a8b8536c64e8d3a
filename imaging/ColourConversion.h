#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

class CDicomHeader;

// One frame of 8 bits allocated (or 32, copied as it is) in the display layout: one byte
// per pixel for monochrome and palette data, R G B for three samples, R G B A for ARGB
// and CMYK. Planar data is interleaved and the YBR models become RGB. Nothing for a
// layout it cannot show. A frame shorter than its layout reads as zeros past its end.
// The pixels start `offset` bytes into the result (the bytes before them are zero): room
// for an image buffer's header and palette, so that the result becomes the image without
// a copy.
std::optional<std::vector<uint8_t>> ConvertFrame8(
    const CDicomHeader& header, std::span<const uint8_t> frame, size_t offset = 0);

struct PixelRange {
    int32_t maximum = 0;
    int32_t minimum = 0;
    bool isSigned = false;
};

// The range of a frame of 16-bit (or 32-bit) grey samples, skipping the padding value;
// without padding, samples are clamped in place into the declared smallest..largest.
PixelRange AnalyseRange16(const CDicomHeader& header, std::span<uint16_t> samples);
PixelRange AnalyseRange32(const CDicomHeader& header, std::span<uint32_t> samples);
