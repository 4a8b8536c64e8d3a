#include "imaging/Preview.h"

#include <cmath>

#include "imaging/DicomFile.h"
#include "imaging/ImageOperations.h"
#include "imaging/PreviewRender.h"

namespace {

constexpr size_t PictureBytes = size_t(PreviewSize) * PreviewSize * 4;

// The frame fitted into 128 x 128: resampled to keep its proportions, then centred.
ImageBuffer FitPreview(const ImageBuffer& frame, const ImageHeader& header)
{
    const uint32_t w = header.width;
    const uint32_t h = header.height;
    if (w == PreviewSize && h == PreviewSize)
        return frame;
    if (w == h)
        return ResampleBilinear(frame, PreviewSize, PreviewSize);
    const double ratio = double(w) / double(h);
    const ImageBuffer resampled = ratio > 1.0
        ? ResampleBilinear(frame, PreviewSize, uint32_t(std::trunc(128.0 / ratio + 0.5)))
        : ResampleBilinear(frame, uint32_t(std::trunc(ratio * 128.0 + 0.5)), PreviewSize);
    if (resampled.empty())
        return {};
    return CentreOnCanvas128(resampled);
}

} // namespace

PreviewResult BuildPreviewPicture(const CDicomFile& file, const MCImage* frame)
{
    PreviewResult result{PreviewOutcome::Black, std::vector<uint8_t>(PictureBytes, 0), {}};
    ImageHeader header;
    if (!frame || !ReadImageHeader(frame->buffer, header) || header.height == 0)
        return result;
    MCImage working;
    working.paletteMarker = frame->paletteMarker;
    working.buffer = FitPreview(frame->buffer, header);
    if (working.buffer.empty() || !ReadImageHeader(working.buffer, header) || header.width != PreviewSize
        || header.height != PreviewSize)
        return result;
    const std::vector<uint8_t> rendered = RenderPreviewImage(file, working, file.IsMonochrome1());
    if (rendered.size() != size_t(PreviewSize) * PreviewSize * 3)
        return result;
    for (size_t i = 0, o = 0; i < rendered.size(); i += 3, o += 4) {
        result.pixels[o] = rendered[i];
        result.pixels[o + 1] = rendered[i + 1];
        result.pixels[o + 2] = rendered[i + 2];
    }
    result.outcome = PreviewOutcome::Picture;
    return result;
}

PreviewResult PreviewImageFile(const std::u16string& path)
{
    CDicomFile file;
    if (!file.LoadHeader(path))
        return {PreviewOutcome::Placeholder, {}, file.LastFailure()};
    if (file.fileKind != FileKind::Image)
        return {};
    if (!file.LoadImage(path))
        return {PreviewOutcome::Placeholder, {}, file.LastFailure()};
    PreviewResult result = BuildPreviewPicture(file, file.GetFrame(0));
    if (file.FailedFrame() == 0)
        result.failure = platform::FailureOf(platform::FailureKind::Decode, file.FailedFrameReason());
    return result;
}
