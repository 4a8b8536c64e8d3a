#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

// What a codec adapter needs to know about the frame it decodes.
struct FrameLayout {
    int32_t rows = 0;
    int32_t columns = 0;
    int32_t samplesPerPixel = 1; // 1 when the data set says 0
    int32_t bitsAllocated = 0;
    size_t expectedSize = 0;     // S: the bytes of one decoded frame
};

// An image larger than its frame fills the frame with its first samples. The libraries
// hold a whole image at once, though (OpenJPEG 4 bytes a sample, libjpeg 2 for a stream
// of several scans), and a header of a few bytes may claim billions of samples: an image
// of more samples than its frame has bytes decodes only up to this many (64 MiB held).
inline constexpr uint64_t MaxSamplesBeyondTheFrame = uint64_t(1) << 24;

inline bool ImageWithinDecodeLimit(uint64_t samples, size_t frameBytes)
{
    return samples <= std::max<uint64_t>(frameBytes, MaxSamplesBeyondTheFrame);
}
