#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "imaging/ImageBuffer.h"

class CDicomHeader;
class MCImage;

// The display window of an image as a pair of bounds: values at or below `low` show
// black, values at or above `high` white.
struct WindowBounds {
    int64_t low = 0;
    int64_t high = 0;
};
WindowBounds PreviewWindowBounds(const ImageHeader& header);

// Maps a value to 0..255 between the bounds (the value itself when they are equal).
// The 256-entry form scales in single precision, the range form in double precision,
// as the display has always done.
uint8_t MapByte256(int64_t value, WindowBounds bounds, bool invert);
uint8_t MapByteRange(int64_t value, WindowBounds bounds, bool invert);

// The pixels of `image` as 3 bytes each (blue, green, red), rows top first, mapped to
// the screen through the image's window, its palette, the file's VOI LUT and padding
// value, and inverted for MONOCHROME1. Empty when the image is empty or a table cannot
// be had. `voiLut` false: the window applies even where the file has a VOI LUT (a window
// the user chose).
std::vector<uint8_t> RenderPreviewImage(const CDicomHeader& file, const MCImage& image, bool invert, bool voiLut = true);

// Range tables wider than this are not made (32-bit images may claim any range).
inline constexpr int64_t MaxRangeTableEntries = int64_t(1) << 26;
