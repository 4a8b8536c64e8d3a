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

// The segments a frame of this layout needs: one per byte of each sample. A fragment holds
// at most 15, so a frame that needs more is given by no fragment (DecodeRleFragment gives
// nothing for it).
size_t RleSegmentsNeeded(const FrameLayout& layout);
// Why no fragment can give a frame of this layout (too many segments), without "RLE: ";
// empty when one can.
std::string RleLayoutFault(const FrameLayout& layout);

// Whether the fragment has one segment per sample plane (several samples per pixel, and
// three samples with their second and third offsets set).
bool RleFragmentDecodesToPlanes(std::span<const uint8_t> fragment, int samples);

// The frame DecodeRleFragment gives, decoded straight into `frame` (S bytes, every one of
// them written) with several samples per pixel as planes when `planes`, interleaved
// otherwise; the segments decode side by side, each into its own places. Done only for
// 16-bit samples of two segments and for 8-bit samples with a segment per sample that
// each fill their plane; false for everything else (the frame's bytes are then
// unspecified and DecodeRleFragment gives the frame). `why` as for DecodeRleFragment.
bool DecodeRleFragmentInPlace(std::span<const uint8_t> fragment, const FrameLayout& layout, bool planes,
    std::span<uint8_t> frame, std::string* why = nullptr);
