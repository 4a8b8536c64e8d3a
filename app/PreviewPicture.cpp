/*
 * Turns a preview result into the picture the preview button shows. A placeholder outcome gives
 * the placeholder picture. Otherwise the pixels fill a black PreviewSize square, which stays black
 * unless exactly one square of pixels came.
 */
#include "app/PreviewPicture.h"

#include "app/ViewerResources.h"
#include "imaging/Preview.h"

namespace {

constexpr size_t BytesPerPixel = 4; // blue, green, red, unused
constexpr size_t PictureBytes = size_t(PreviewSize) * PreviewSize * BytesPerPixel;

} // namespace

QImage PictureOf(const PreviewResult& result)
{
    if (result.outcome == PreviewOutcome::Placeholder)
        return PlaceholderPicture();
    QImage picture(PreviewSize, PreviewSize, QImage::Format_RGB32);
    picture.fill(Qt::black);
    // At 128 × 128 × 4 that is 65536 bytes; any other size, short or long, leaves the picture
    // black.
    if (result.pixels.size() != PictureBytes)
        return picture;
    const uint8_t* pixel = result.pixels.data();
    for (int y = 0; y < PreviewSize; ++y) {
        auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < PreviewSize; ++x, pixel += BytesPerPixel)
            row[x] = qRgb(pixel[2], pixel[1], pixel[0]);
    }
    return picture;
}
