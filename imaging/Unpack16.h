#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// The columns x rows samples of one frame as 16-bit values, taken as stored (no masking,
// no sign extension): bytes widened (8 bits allocated), packed pairs b0 b1 b2 unpacked
// (12), or copied (16). Nothing for other widths. Missing input bytes read as zeros.
std::optional<std::vector<uint16_t>> Unpack16(std::span<const uint8_t> frame, int bitsAllocated, size_t samples);
// The same into `out` (every one of its samples is written); false, and `out` untouched,
// for other widths.
bool Unpack16Into(std::span<const uint8_t> frame, int bitsAllocated, std::span<uint16_t> out);
