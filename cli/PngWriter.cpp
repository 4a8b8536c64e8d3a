#include "cli/PngWriter.h"

#include <QImage>
#include <QString>

bool WritePngRgb(const std::string& path, const std::vector<uint8_t>& bgrx, int width, int height)
{
    if (width <= 0 || height <= 0 || bgrx.size() != size_t(width) * size_t(height) * 4)
        return false;
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        const uint8_t* in = bgrx.data() + size_t(y) * width * 4;
        uchar* out = image.scanLine(y);
        for (int x = 0; x < width; ++x, in += 4, out += 3) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
        }
    }
    return image.save(QString::fromStdString(path), "PNG");
}
