#include "imaging/Unpack16.h"

#include <algorithm>
#include <cstring>

std::optional<std::vector<uint16_t>> Unpack16(std::span<const uint8_t> frame, int bitsAllocated, size_t samples)
{
    if (frame.data() == nullptr)
        return std::nullopt;
    std::vector<uint16_t> out;
    switch (bitsAllocated) {
    case 8: {
        out.assign(samples, 0);
        const size_t n = std::min(samples, frame.size());
        std::copy_n(frame.data(), n, out.data());
        return out;
    }
    case 12: {
        out.assign(samples, 0);
        // Three bytes per pair; an odd last sample takes the first half of a pair.
        const auto byteAt = [&](size_t i) -> unsigned { return i < frame.size() ? frame[i] : 0; };
        for (size_t j = 0, b = 0; j < samples; j += 2, b += 3) {
            const unsigned b0 = byteAt(b), b1 = byteAt(b + 1), b2 = byteAt(b + 2);
            out[j] = uint16_t(b0 + 256 * (b1 & 15));
            if (j + 1 < samples)
                out[j + 1] = uint16_t(16 * b2 + (b1 >> 4));
        }
        return out;
    }
    case 16: {
        out.assign(samples, 0);
        const size_t bytes = std::min(samples * 2, frame.size() & ~size_t(1));
        // Samples are held little endian, as this platform is. No samples: no buffer to copy into.
        if (bytes > 0)
            std::memcpy(out.data(), frame.data(), bytes);
        return out;
    }
    default: return std::nullopt;
    }
}
