#include "imaging/FrameRender.h"

#include <cmath>
#include <new>

#include "imaging/DicomFile.h"
#include "imaging/ImageOperations.h"
#include "imaging/PreviewRender.h"
#include "platform/CheckedNumbers.h"

using platform::FailureKind;

namespace {

RenderedFrame Failed(FailureKind kind, std::string text)
{
    RenderedFrame rendered;
    rendered.failure = platform::FailureOf(kind, std::move(text));
    return rendered;
}

int32_t ClampToInt32(double value)
{
    if (std::isnan(value))
        return 0;
    return int32_t(std::fmax(double(INT32_MIN), std::fmin(double(INT32_MAX), std::round(value))));
}

// The window in the file's units, brought to the stored values the frame holds.
void SetStoredWindow(const CDicomFile& file, const DisplayWindow& window, ImageBuffer& buffer)
{
    ImageHeader header;
    if (!ReadImageHeader(buffer, header))
        return;
    const double slope = file.rescalePresent && file.rescaleSlope != 0 ? file.rescaleSlope : 1;
    const double intercept = file.rescalePresent ? file.rescaleIntercept : 0;
    header.windowCentre = ClampToInt32((window.centre - intercept) / slope);
    header.windowWidth = ClampToInt32(window.width / std::fabs(slope));
    WriteImageHeader(buffer, header);
}

// Shrinking and growing up to twofold smooth; growing more keeps each pixel a square.
ImageBuffer ScaleForDisplay(const ImageBuffer& frame, const ImageHeader& header, uint32_t width, uint32_t height)
{
    if ((width == header.width && height == header.height) || width == 0 || height == 0)
        return CopyImageBuffer(frame);
    const bool growsMuch = uint64_t(width) >= 2 * uint64_t(header.width) && uint64_t(height) >= 2 * uint64_t(header.height);
    // Bilinear resampling needs two pixels each way, on both sides.
    const bool tooThin = header.width < 2 || header.height < 2 || width < 2 || height < 2;
    return growsMuch || tooThin ? ResampleBlocks(frame, width, height) : ResampleBilinear(frame, width, height);
}

} // namespace

RenderedFrame RenderFrame(CDicomFile& file, const RenderRequest& request)
{
    const MCImage* frame = file.GetFrame(request.frame);
    if (!frame) {
        if (file.FailedFrame() == request.frame)
            return Failed(FailureKind::Decode, file.FailedFrameReason());
        return Failed(FailureKind::Malformed,
            "no frame " + std::to_string(request.frame) + ": the file has " + std::to_string(file.numberOfFrames));
    }
    ImageHeader header;
    if (!ReadImageHeader(frame->buffer, header))
        return Failed(FailureKind::Decode, "the frame holds no picture");
    const uint32_t width = request.width ? request.width : header.width;
    const uint32_t height = request.height ? request.height : header.height;
    if (uint64_t(width) * height > MaxRenderedPixels)
        return Failed(FailureKind::TooLarge, "a picture of " + std::to_string(width) + " x " + std::to_string(height) +
                " is larger than the program makes");
    try {
        MCImage working;
        working.paletteMarker = frame->paletteMarker;
        working.buffer = ScaleForDisplay(frame->buffer, header, width, height);
        if (request.window)
            SetStoredWindow(file, *request.window, working.buffer);
        RenderedFrame rendered;
        rendered.bgr = RenderPreviewImage(file, working, file.IsMonochrome1() != request.invert);
        if (rendered.bgr.empty())
            return Failed(FailureKind::Decode, "the frame cannot be shown");
        rendered.width = width;
        rendered.height = height;
        return rendered;
    } catch (const std::bad_alloc&) {
        return Failed(FailureKind::OutOfMemory, "out of memory");
    }
}

RenderedFrame RenderImageFile(const std::u16string& path, const RenderRequest& request)
{
    auto unread = [](const platform::Failure& failure) {
        RenderedFrame rendered = Failed(failure.kind, failure.text);
        rendered.fileRead = false;
        return rendered;
    };
    CDicomFile file;
    if (!file.LoadHeader(path))
        return unread(file.LastFailure());
    if (file.fileKind != FileKind::Image)
        return unread(platform::FailureOf(FailureKind::Unsupported, "not an image"));
    // Frame 0 alone is read the way the viewer reads it; a later frame needs the frames
    // before it in the file, and decodes on its own.
    const bool loaded = request.frame == 0 ? file.LoadImage(path) : file.LoadFull(path);
    if (!loaded)
        return unread(file.LastFailure());
    return RenderFrame(file, request);
}
