#pragma once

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

// An image larger than its frame fills the frame with its first samples; what the
// libraries may hold for it is bounded by DecodeBudget.h.
