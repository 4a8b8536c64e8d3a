/*
 * Widens the stored samples of one frame to 16-bit values. Unpack16 checks the width and allocates
 * the output, then Unpack16Into writes every output sample, reading any input bytes it lacks as
 * zero.
 */
#include "imaging/Unpack16.h"

#include <algorithm>
#include <cstring>

std::optional<std::vector<uint16_t>> Unpack16(std::span<const uint8_t> frame, int bitsAllocated, size_t samples)
{
    // The width is checked here first, so Unpack16 returns nothing for any width Unpack16Into
    // would refuse.
    if (frame.data() == nullptr || (bitsAllocated != 8 && bitsAllocated != 12 && bitsAllocated != 16))
        return std::nullopt;
    std::vector<uint16_t> out(samples);
    Unpack16Into(frame, bitsAllocated, out);
    return out;
}

bool Unpack16Into(std::span<const uint8_t> frame, int bitsAllocated, std::span<uint16_t> out)
{
    if (frame.data() == nullptr)
        return false;
    const size_t samples = out.size();
    switch (bitsAllocated) {
    case 8: {
        const size_t n = std::min(samples, frame.size());
        std::copy_n(frame.data(), n, out.data());
        std::fill(out.begin() + ptrdiff_t(n), out.end(), uint16_t(0));
        return true;
    }
    case 12: {
        // Three bytes per pair; an odd last sample takes the first half of a pair.
        const auto byteAt = [&](size_t i) -> unsigned { return i < frame.size() ? frame[i] : 0; };
        // Bytes 0x34 0x12 0xAB give 0x34 + 256 × 2 = 0x234 and 16 × 0xAB + 1 = 0xAB1. A pair reads
        // its three bytes even when only its first sample is wanted.
        for (size_t j = 0, b = 0; j < samples; j += 2, b += 3) {
            const unsigned b0 = byteAt(b), b1 = byteAt(b + 1), b2 = byteAt(b + 2);
            out[j] = uint16_t(b0 + 256 * (b1 & 15));
            if (j + 1 < samples)
                out[j + 1] = uint16_t(16 * b2 + (b1 >> 4));
        }
        return true;
    }
    case 16: {
        // Masking drops an odd trailing byte. From 5 bytes into 4 samples, bytes = 4, so samples 2
        // and 3 are zero.
        const size_t bytes = std::min(samples * 2, frame.size() & ~size_t(1));
        // Samples are held little endian, as this platform is. No samples: no buffer to copy into.
        if (bytes > 0)
            std::memcpy(out.data(), frame.data(), bytes);
        std::fill(out.begin() + ptrdiff_t(bytes / 2), out.end(), uint16_t(0));
        return true;
    }
    default: return false;
    }
}
