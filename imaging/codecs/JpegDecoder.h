#pragma once

#include <cstdint>
#include <span>

// Decodes one JPEG fragment (baseline, extended or lossless) with the libjpeg build for
// the precision: 8 (also 24, 32), 12, or 16 (also 14); any other precision decodes
// nothing. Scanlines are written into `frame` (bytes for 8 bits, 16-bit samples
// otherwise), never past its end. False when the stream cannot be decoded; what was
// written before the error stays.
bool DecodeJpegFragment(std::span<const uint8_t> fragment, int precision, std::span<uint8_t> frame);
