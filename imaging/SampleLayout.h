#pragma once

#include <cstdint>
#include <span>
#include <vector>

// Colour frames come out of the RLE and JPEG-LS decoders either as one plane per sample
// or with the samples interleaved, whatever the data set's Planar Configuration says.
// These bring a decoded frame into the layout the data set states.

// `samples` planes of `pixels` bytes each become interleaved samples, or the reverse.
void InterleavePlanes(std::vector<uint8_t>& frame, size_t pixels, int samples);
void SplitIntoPlanes(std::vector<uint8_t>& frame, size_t pixels, int samples);

// True when a JPEG-LS stream codes its components in separate scans (no interleaving).
bool JpegLsStreamIsPlanar(std::span<const uint8_t> stream);
