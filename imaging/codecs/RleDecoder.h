#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "imaging/codecs/FrameLayout.h"

// DICOM RLE: a 64-byte header (segment count, fifteen segment offsets) and PackBits
// segments. Returns S bytes laid out as the frame bodies expect (16-bit samples little
// endian; several samples per pixel as planes), or nothing for a fragment that cannot
// give a frame (empty; 16 bits allocated without exactly two segments).
// `why`, when given, receives the reason of a failure ("RLE: ..."), and also the reason
// when a frame is given that its segments do not fill (the rest of it is zeros).
std::optional<std::vector<uint8_t>> DecodeRleFragment(
    std::span<const uint8_t> fragment, const FrameLayout& layout, std::string* why = nullptr);
