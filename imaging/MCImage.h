#pragma once

#include <cstdint>
#include <vector>

// One decoded frame, ready for display: a single block holding a 50-byte header, an
// optional palette and the pixels.
class MCImage {
public:
    std::vector<uint8_t> buffer; // empty when the image is empty
    int32_t paletteMarker = 0; // -1 once a palette colour table was applied

    MCImage() = default;
    virtual ~MCImage() = default;

    bool Empty() const { return buffer.empty(); }
};
