#pragma once

// Test-only: damaged copies of a good fragment, for checking that a decoder returns on
// any input and touches nothing outside its fragment and frame. Deterministic, so a
// failure names a variant that stays the same from run to run.

#include <cstdint>
#include <span>
#include <vector>

inline std::vector<std::vector<uint8_t>> HostileVariants(std::span<const uint8_t> good)
{
    std::vector<std::vector<uint8_t>> variants;
    const size_t n = good.size();
    const std::vector<uint8_t> whole(good.begin(), good.end());

    // Cut short at the start, in the headers, halfway, and just before the end.
    for (size_t length : {size_t(1), size_t(2), size_t(3), size_t(16), size_t(40), n / 4, n / 2, n - 2, n - 1}) {
        if (length < n)
            variants.emplace_back(whole.begin(), whole.begin() + long(length));
    }
    // One byte inverted, or made a marker prefix, at sixteen places across the stream.
    for (size_t i = 0; i < 16 && n > 0; ++i) {
        const size_t at = i * n / 16;
        variants.push_back(whole);
        variants.back()[at] ^= 0xFF;
        variants.push_back(whole);
        variants.back()[at] = 0xFF;
    }
    // A few bytes changed at random places, repeatably.
    uint32_t state = 0x2545F491;
    const auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    for (int round = 0; round < 48 && n > 0; ++round) {
        variants.push_back(whole);
        for (int change = 0; change < 1 + round % 4; ++change)
            variants.back()[next() % n] = uint8_t(next());
    }
    return variants;
}
