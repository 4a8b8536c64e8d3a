#pragma once

#include <cstdint>
#include <span>
#include <string>

// Decodes one JPEG fragment (baseline, extended or lossless) with the libjpeg build for
// the precision: 8 (also 24, 32), 12, or 16 (also 14); any other precision decodes
// nothing. Scanlines are written into `frame` (bytes for 8 bits, 16-bit samples
// otherwise), never past its end. False when the stream cannot be decoded; what was
// written before the error stays.
// A stream of more than MaxJpegScans scans is not decoded at all.
// `why`, when given, receives the reason of a failure ("JPEG: ...").
bool DecodeJpegFragment(
    std::span<const uint8_t> fragment, int precision, std::span<uint8_t> frame, std::string* why = nullptr);

// The library passes over the whole image once for each scan of a stream of several scans,
// and a stream of a few kilobytes may hold thousands of them. Real streams hold at most one
// scan a component, or a progressive script of a dozen or two.
inline constexpr size_t MaxJpegScans = 100;

// The number of scans (start-of-scan markers) of a JPEG stream, found by walking its
// markers: marker segments are skipped by their length, entropy-coded data byte by byte.
size_t JpegScanCount(std::span<const uint8_t> stream);
