#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Failure.h"

class CDicomFile;
class MCImage;

// A display window in the file's own units: after the rescale slope and intercept, as
// stored windows are written (Hounsfield units for CT).
struct DisplayWindow {
    double centre = 0;
    double width = 0;
};

// One frame as the image window shows it.
struct RenderRequest {
    int32_t frame = 0;
    std::optional<DisplayWindow> window; // none: the file's first stored window or the full range
    bool invert = false; // on top of the inversion MONOCHROME1 has of itself
    uint32_t width = 0; // 0 and 0: the frame's own size
    uint32_t height = 0;
};

struct RenderedFrame {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> bgr; // 3 bytes a pixel (blue, green, red), rows top first
    // The window the grey frame went through, in the file's units; none for a colour
    // frame or one shown through the file's VOI LUT.
    std::optional<DisplayWindow> window;
    // The window that spans the frame's values from lowest to highest.
    DisplayWindow fullRange;
    // The frame's pixels across one pixel of the picture at its own size: above 1 for a
    // reduced rendition.
    double scale = 1;
    platform::Failure failure; // why there is no picture
    bool fileRead = true; // false: the failure is the file's, not the frame's
};

// The frame through the same pixel route as the preview (rescale, VOI LUT, window, pixel
// padding, MONOCHROME1, palettes, colour), scaled to the size asked: smoothly when it
// shrinks or grows less than twofold, with square pixels when it grows more, so that
// pixels can be inspected. The caller holds the file: no other thread changes its frames
// meanwhile.
RenderedFrame RenderFrame(CDicomFile& file, const RenderRequest& request);

// A quick first rendition of a large JPEG 2000 or 8-bit DCT JPEG frame not decoded yet:
// the frame without the resolution levels a picture of about `longestSide` pixels across
// does not need (JPEG: DCT-scaled, at most to 1/8), rendered at that reduced size. None for other frames,
// palette colour, pixels that are not square, or when it would not save much.
std::optional<RenderedFrame> RenderReducedFrame(CDicomFile& file, const RenderRequest& request, uint32_t longestSide);
inline constexpr uint32_t ReducedRenditionSide = 512;

// Pictures of more pixels than this are not made (8192 x 8192).
inline constexpr uint64_t MaxRenderedPixels = uint64_t(1) << 26;

// Opens the file and renders the frame asked for.
RenderedFrame RenderImageFile(const std::u16string& path, const RenderRequest& request);

// The value of one pixel of a decoded frame, at (x, y) of the frame as decoded.
struct PixelValue {
    bool colour = false;
    int64_t stored = 0; // grey frames: the stored value
    uint8_t red = 0, green = 0, blue = 0; // colour frames
};
std::optional<PixelValue> PixelValueAt(CDicomFile& file, int32_t frame, uint32_t x, uint32_t y);
// The same of a frame already decoded, without decoding (nor waiting for a decode).
std::optional<PixelValue> PixelValueOf(const MCImage& frame, uint32_t x, uint32_t y);
// A stored value in the file's units (Rescale Slope and Intercept).
double RescaledValue(const CDicomFile& file, int64_t stored);
