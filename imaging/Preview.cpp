#include "imaging/Preview.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

#include "imaging/DicomFile.h"
#include "imaging/ImageOperations.h"
#include "imaging/PreviewRender.h"

namespace {

constexpr size_t PictureBytes = size_t(PreviewSize) * PreviewSize * 4;

// OpenJPEG leaves out at most 32 levels; a frame within 2^26 pixels needs fewer than 14.
constexpr int MaxJpeg2000Reduction = 13;
// DCT scaling goes down to 1/8.
constexpr int MaxJpegReduction = 3;

struct FittedSize {
    uint32_t width = 0;
    uint32_t height = 0;
};

// The size a frame of w x h is resampled to: 128 on the long side, the other side by the
// aspect ratio.
FittedSize FitSize(uint32_t w, uint32_t h)
{
    if (w == h)
        return {PreviewSize, PreviewSize};
    const double ratio = double(w) / double(h);
    return ratio > 1.0 ? FittedSize{PreviewSize, uint32_t(std::trunc(128.0 / ratio + 0.5))}
                       : FittedSize{uint32_t(std::trunc(ratio * 128.0 + 0.5)), PreviewSize};
}

// The frame fitted into 128 x 128: resampled to keep the proportions of the frame of
// `full` size (its own, or the full frame's for a reduced one), then centred.
ImageBuffer FitPreview(const ImageBuffer& frame, const ImageHeader& header, FittedSize full, bool reduced)
{
    if (!reduced && header.width == PreviewSize && header.height == PreviewSize)
        return frame;
    const FittedSize size = FitSize(full.width, full.height);
    const ImageBuffer resampled = ResampleBilinear(frame, size.width, size.height);
    if (full.width == full.height || resampled.empty())
        return resampled;
    return CentreOnCanvas128(resampled);
}

PreviewResult BuildPicture(const CDicomFile& file, const MCImage* frame, std::optional<FittedSize> fullSize)
{
    PreviewResult result{PreviewOutcome::Black, std::vector<uint8_t>(PictureBytes, 0), {}};
    ImageHeader header;
    if (!frame || !ReadImageHeader(frame->buffer, header) || header.height == 0)
        return result;
    MCImage working;
    working.paletteMarker = frame->paletteMarker;
    working.buffer = FitPreview(frame->buffer, header, fullSize.value_or(FittedSize{header.width, header.height}),
        fullSize.has_value());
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

int64_t Halved(int64_t side, int levels) { return (side + (int64_t(1) << levels) - 1) >> levels; }

} // namespace

int PreviewReduction(const CDicomFile& file)
{
    int most = 0;
    if (file.compressionKind == CompressionKind::JPEG2000Lossless ||
        file.compressionKind == CompressionKind::JPEG2000Lossy)
        most = MaxJpeg2000Reduction;
    else if (file.compressionKind == CompressionKind::JPEG && file.bitsAllocated == 8)
        most = MaxJpegReduction;
    const bool squarePixels = file.pixelAspectRatio == 1 || file.pixelAspectRatio == 0;
    if (most == 0 || file.rows <= 0 || file.columns <= 0 || file.IsPaletteColor() || !squarePixels)
        return 0;
    // Deeper samples leave out one level at most. Their window is the frame's range unless
    // the file states one, and the fewer levels a frame has the less of its noise and edges
    // it keeps: its range narrows and its picture drifts from the full one, whose fitting
    // samples single pixels. On the 2048 x 2048 benchmark image the mean difference was
    // 2.3 levels leaving out one level, 3.8 two, 5.3 three and 6.5 four.
    if (file.bitsAllocated > 8)
        most = std::min(most, 1);
    const FittedSize fitted = FitSize(uint32_t(file.columns), uint32_t(file.rows));
    if (fitted.width < 2 || fitted.height < 2)
        return 0;
    int levels = 0;
    while (levels < most && Halved(file.columns, levels + 1) >= fitted.width &&
        Halved(file.rows, levels + 1) >= fitted.height)
        ++levels;
    return levels;
}

PreviewResult BuildPreviewPicture(const CDicomFile& file, const MCImage* frame)
{
    return BuildPicture(file, frame, std::nullopt);
}

// The file is read and parsed once: the header decoded is the one whose kind is checked.
// Only when that read fails is the header read alone, which stops at the pixel data: a
// file that is no image gives no picture even when what follows its pixel data is broken.
PreviewResult PreviewImageFile(const std::u16string& path, const PreviewOptions& options)
{
    CDicomFile file;
    if (!file.ReadFirstFrame(path)) {
        const platform::Failure failure = file.LastFailure();
        CDicomHeader header;
        if (!header.LoadHeader(path))
            return {PreviewOutcome::Placeholder, {}, header.LastFailure()};
        if (header.fileKind != FileKind::Image)
            return {};
        return {PreviewOutcome::Placeholder, {}, failure};
    }
    if (file.fileKind != FileKind::Image)
        return {};
    const int reduction = options.fullDecode ? 0 : PreviewReduction(file);
    if (reduction > 0) {
        // Frame 0 is decoded reduced; when that gives nothing, in full.
        const FittedSize full{uint32_t(file.columns), uint32_t(file.rows)};
        if (const std::unique_ptr<MCImage> reduced = file.DecodeReducedFrame(0, reduction))
            return BuildPicture(file, reduced.get(), full);
    }
    if (!file.DecodeAllFrames())
        return {PreviewOutcome::Placeholder, {}, file.LastFailure()};
    PreviewResult result = BuildPreviewPicture(file, file.GetFrame(0));
    if (file.FailedFrame() == 0)
        result.failure = platform::FailureOf(platform::FailureKind::Decode, file.FailedFrameReason());
    return result;
}
