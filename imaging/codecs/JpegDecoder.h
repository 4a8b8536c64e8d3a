#pragma once

#include <cstdint>
#include <span>
#include <string>

// Decodes one JPEG fragment (baseline, extended, progressive or lossless) with the libjpeg
// build for the precision: 8 (also 24, 32), 12, or 16 (also 14); any other precision
// decodes nothing. At precision 8 the DCT streams of 8-bit samples go to libjpeg-turbo,
// the rest to GDCM's IJG build (see JpegLibraryFor). Scanlines are written into `frame` (bytes for 8 bits, 16-bit samples
// otherwise), never past its end. False when the stream cannot be decoded; what was
// written before the error stays.
// A stream of more than MaxJpegScans scans is not decoded at all.
// `why`, when given, receives the reason of a failure ("JPEG: ...").
bool DecodeJpegFragment(
    std::span<const uint8_t> fragment, int precision, std::span<uint8_t> frame, std::string* why = nullptr);

// The libraries that decode JPEG: libjpeg-turbo, and the IJG libjpeg that GDCM builds for
// 8-, 12- and 16-bit samples (lossless process included).
enum class JpegLibrary { None, Turbo, Ijg8, Ijg12, Ijg16 };

// The library DecodeJpegFragment takes for a fragment at a precision: libjpeg-turbo for a
// stream whose frame header is baseline, extended or progressive Huffman DCT (SOF0, SOF1,
// SOF2) of 8-bit samples, read at precision 8, 24 or 32; the IJG build of the precision
// otherwise (lossless, arithmetic coding, 12 bits, no frame header found); None for a
// precision no build has.
JpegLibrary JpegLibraryFor(std::span<const uint8_t> fragment, int precision);

// An 8-bit DCT stream (as JpegLibraryFor sends to libjpeg-turbo) decoded DCT-scaled to
// 1/2^scaleShift (1 to 3) of each side, rounded up: `frame` receives the output scanlines
// one after the other, never past its end. False for any other stream, one whose frame
// header does not state `columns` x `rows`, and one that does not decode whole.
bool DecodeJpegFragmentScaled(std::span<const uint8_t> fragment, uint32_t columns, uint32_t rows, int scaleShift,
    std::span<uint8_t> frame, std::string* why = nullptr);

// The library passes over the whole image once for each scan of a stream of several scans,
// and a stream of a few kilobytes may hold thousands of them. Real streams hold at most one
// scan a component, or a progressive script of a dozen or two.
inline constexpr size_t MaxJpegScans = 100;

// The number of scans (start-of-scan markers) of a JPEG stream, found by walking its
// markers: marker segments are skipped by their length, entropy-coded data byte by byte.
size_t JpegScanCount(std::span<const uint8_t> stream);
