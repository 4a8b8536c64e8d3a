#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "imaging/codecs/FrameLayout.h"

enum class Jpeg2000Format : int32_t { Codestream = 0, Jpt = 1, Jp2 = 2 };

struct Jpeg2000Frame {
    std::vector<uint8_t> bytes; // S bytes
    Jpeg2000Format format;      // the format that decoded
    // The frame's size as decoded: the layout's, or smaller by 2^reduction (rounded up).
    int32_t rows = 0;
    int32_t columns = 0;
    int reduction = 0; // the resolution levels left out
};

// Tries J2K codestream, JPT stream and JP2 file in that order. The frame holds S bytes:
// several samples per pixel as interleaved low bytes of components 0, 1, 2; one sample of
// 8 bits as low bytes; one sample otherwise as the low 16 bits of each sample.
// `why`, when given, receives the reason of a failure ("JPEG 2000: ...").
// `reduction` above 0 leaves out that many of the highest resolution levels (fewer when the
// stream has not so many): the frame comes smaller, with as many bytes per pixel.
std::optional<Jpeg2000Frame> DecodeJpeg2000Fragment(
    std::span<const uint8_t> fragment, const FrameLayout& layout, std::string* why = nullptr, int reduction = 0);
