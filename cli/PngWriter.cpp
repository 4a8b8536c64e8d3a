/*
 * Converts a buffer of 4-byte blue, green, red, unused pixels to packed RGB, encodes it as PNG in
 * memory with libpng's simplified API, then hands the bytes to platform::OutputFile, which opens,
 * writes and commits the file. The first step that fails stops the write and sets `reason`.
 */
#include "cli/PngWriter.h"

#include <png.h>

#include "platform/OutputFile.h"

namespace {

// The PNG bytes of an 8-bit RGB picture whose rows are `rgb`, made by libpng in memory.
bool EncodePng(const std::vector<uint8_t>& rgb, int width, int height, std::vector<uint8_t>& png)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = PNG_FORMAT_RGB;
    // With a null buffer the call only stores the needed size here; the second call writes into a
    // buffer of that size and may set it lower.
    png_alloc_size_t size = 0;
    // The first call measures, the second writes.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr) || size == 0)
        return false;
    png.resize(size);
    const bool written = png_image_write_to_memory(&image, png.data(), &size, 0, rgb.data(), 0, nullptr);
    png_image_free(&image);
    png.resize(size);
    return written;
}

} // namespace

bool WritePngRgb(const std::string& path, const std::vector<uint8_t>& bgrx, int width, int height,
    const std::vector<std::string>& inputs, std::string& reason)
{
    // The buffer must hold exactly four bytes per pixel: a 2 by 3 picture needs 24 bytes, and any
    // other count is refused.
    if (width <= 0 || height <= 0 || bgrx.size() != size_t(width) * size_t(height) * 4) {
        reason = "the picture has no pixels";
        return false;
    }
    std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3);
    // Pixel bytes B G R X at `in` become R G B at `out`, so red is taken from in + 2 and blue from
    // in.
    for (size_t in = 0, out = 0; out < rgb.size(); in += 4, out += 3) {
        rgb[out] = bgrx[in + 2];
        rgb[out + 1] = bgrx[in + 1];
        rgb[out + 2] = bgrx[in];
    }
    std::vector<uint8_t> png;
    if (!EncodePng(rgb, width, height, png)) {
        reason = "the picture cannot be encoded";
        return false;
    }
    platform::OutputFile file;
    if (!file.Open(path, inputs) || !file.Write(png.data(), png.size()) || !file.Commit()) {
        // Open, Write and Commit share one object, so its reason names whichever step failed.
        reason = file.Reason();
        return false;
    }
    return true;
}
