#pragma once

#include <cstdint>

#include "imaging/ImageBuffer.h"

// Image operations: each takes a source buffer, leaves it untouched and returns a new
// buffer, empty on failure.

// Corner-aligned resampling; source and result must both be at least 2 x 2.
ImageBuffer ResampleNearest(const ImageBuffer& source, uint32_t width, uint32_t height);
// Nearest neighbour with the pixel centres aligned, of any size: growing by a whole factor
// repeats each pixel as a block of that many.
ImageBuffer ResampleBlocks(const ImageBuffer& source, uint32_t width, uint32_t height);
// Bilinear; indexed-colour sources are resampled by nearest neighbour instead.
ImageBuffer ResampleBilinear(const ImageBuffer& source, uint32_t width, uint32_t height);
// The source centred on a 128 x 128 canvas, cropped where it is larger.
ImageBuffer CentreOnCanvas128(const ImageBuffer& source);
// An 8-bit buffer with every index replaced by its palette colour.
ImageBuffer IndexedToRGB24(const ImageBuffer& source);
// Grey values in an 8-bit buffer (8-bit and grey sources are copied).
ImageBuffer ToGrey8(const ImageBuffer& source);
