#include "cli/PngWriter.h"

#include "platform/OutputFile.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QString>

bool WritePngRgb(const std::string& path, const std::vector<uint8_t>& bgrx, int width, int height,
    const std::vector<std::string>& inputs, std::string& reason)
{
    if (width <= 0 || height <= 0 || bgrx.size() != size_t(width) * size_t(height) * 4) {
        reason = "the picture has no pixels";
        return false;
    }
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
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) {
        reason = "the picture cannot be encoded";
        return false;
    }
    platform::OutputFile file;
    if (!file.Open(path, inputs) || !file.Write(png.constData(), size_t(png.size())) || !file.Commit()) {
        reason = file.Reason();
        return false;
    }
    return true;
}
