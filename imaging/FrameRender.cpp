#include "imaging/FrameRender.h"

#include <cmath>
#include <cstring>
#include <new>

#include "imaging/DicomFile.h"
#include "imaging/ImageOperations.h"
#include "imaging/PreviewRender.h"
#include "platform/CheckedNumbers.h"

using platform::FailureKind;

namespace {

// OpenJPEG leaves out at most 32 levels; a frame within 2^26 pixels needs fewer than 14.
constexpr int MaxReduction = 13;
// Nor is a frame reduced to fewer pixels than this on its shorter side.
constexpr int64_t MinReducedSide = 8;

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

double SlopeOf(const CDicomFile& file)
{
    return file.rescalePresent && file.rescaleSlope != 0 && std::isfinite(file.rescaleSlope) ? file.rescaleSlope : 1;
}

double InterceptOf(const CDicomFile& file)
{
    return file.rescalePresent && std::isfinite(file.rescaleIntercept) ? file.rescaleIntercept : 0;
}

// The window in the file's units, brought to the stored values the frame holds.
void SetStoredWindow(const CDicomFile& file, const DisplayWindow& window, ImageBuffer& buffer)
{
    ImageHeader header;
    if (!ReadImageHeader(buffer, header))
        return;
    const double slope = SlopeOf(file);
    const double intercept = InterceptOf(file);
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

DisplayWindow InFileUnits(const CDicomFile& file, double centre, double width)
{
    return {centre * SlopeOf(file) + InterceptOf(file), width * std::fabs(SlopeOf(file))};
}

// The window a grey frame is shown through, and the one spanning its values.
void DescribeWindows(const CDicomFile& file, const ImageBuffer& working, bool voiLut, RenderedFrame& rendered)
{
    ImageHeader header;
    if (!ReadImageHeader(working, header) || IsColourImage(working))
        return;
    const double low = header.minimum;
    const double high = header.maximum;
    rendered.fullRange = InFileUnits(file, (low + high) / 2, high - low + 1);
    if (!(voiLut && file.HasVOILUT()))
        rendered.window = InFileUnits(file, header.windowCentre, header.windowWidth);
}

template <typename Sample>
int64_t SampleOf(const uint8_t* pixels, size_t index)
{
    Sample sample;
    std::memcpy(&sample, pixels + index * sizeof(Sample), sizeof(Sample));
    return int64_t(sample);
}

PixelValue Colour(const uint8_t* rgb)
{
    PixelValue value;
    value.colour = true;
    value.red = rgb[0];
    value.green = rgb[1];
    value.blue = rgb[2];
    return value;
}

// A decoded frame through the window, the inversion and the scaling asked for.
RenderedFrame RenderDecoded(CDicomFile& file, const MCImage& frame, const RenderRequest& request)
{
    ImageHeader header;
    if (!ReadImageHeader(frame.buffer, header))
        return Failed(FailureKind::Decode, "the frame holds no picture");
    const uint32_t width = request.width ? request.width : header.width;
    const uint32_t height = request.height ? request.height : header.height;
    if (uint64_t(width) * height > MaxRenderedPixels)
        return Failed(FailureKind::TooLarge, "a picture of " + std::to_string(width) + " x " + std::to_string(height) +
                " is larger than the program makes");
    try {
        MCImage working;
        working.paletteMarker = frame.paletteMarker;
        working.buffer = ScaleForDisplay(frame.buffer, header, width, height);
        if (request.window)
            SetStoredWindow(file, *request.window, working.buffer);
        // A window the user chose replaces the file's VOI LUT.
        const bool voiLut = !request.window;
        RenderedFrame rendered;
        rendered.bgr = RenderPreviewImage(file, working, file.IsMonochrome1() != request.invert, voiLut);
        if (rendered.bgr.empty())
            return Failed(FailureKind::Decode, "the frame cannot be shown");
        DescribeWindows(file, working.buffer, voiLut, rendered);
        rendered.width = width;
        rendered.height = height;
        return rendered;
    } catch (const std::bad_alloc&) {
        return Failed(FailureKind::OutOfMemory, "out of memory");
    }
}

// JPEG 2000 leaves out resolution levels; 8-bit DCT JPEG scales its IDCT (down to 1/8).
// Neither for palette colour, whose indices do not average (the index between a red and
// a blue one may be any colour), nor for pixels that are not square, whose full frame is
// stretched to square pixels and the reduced one would not be (as PreviewReduction).
bool DecodesReduced(const CDicomFile& file)
{
    const bool squarePixels = file.pixelAspectRatio == 1 || file.pixelAspectRatio == 0;
    if (file.IsPaletteColor() || !squarePixels)
        return false;
    return file.compressionKind == CompressionKind::JPEG2000Lossless ||
        file.compressionKind == CompressionKind::JPEG2000Lossy ||
        (file.compressionKind == CompressionKind::JPEG && file.bitsAllocated == 8);
}

} // namespace

RenderedFrame RenderFrame(CDicomFile& file, const RenderRequest& request)
{
    // A frame already decoded is taken as it is: GetFrame would wait for whatever frame of
    // another file is decoding anywhere in the process (decoding on demand is serialised).
    const bool decoded = request.frame >= 0 && size_t(request.frame) < file.frameImages.size() &&
        file.frameImages[size_t(request.frame)];
    const MCImage* frame = decoded ? file.frameImages[size_t(request.frame)].get() : file.GetFrame(request.frame);
    if (!frame) {
        if (file.FailedFrame() == request.frame)
            return Failed(FailureKind::Decode, file.FailedFrameReason());
        return Failed(FailureKind::Malformed,
            "no frame " + std::to_string(request.frame) + ": the file has " + std::to_string(file.numberOfFrames));
    }
    return RenderDecoded(file, *frame, request);
}

std::optional<RenderedFrame> RenderReducedFrame(CDicomFile& file, const RenderRequest& request, uint32_t longestSide)
{
    const int64_t longest = std::max(file.rows, file.columns);
    if (!DecodesReduced(file) || longestSide == 0 || longest < 2 * int64_t(longestSide) || request.frame < 0 ||
        request.frame >= file.numberOfFrames)
        return std::nullopt;
    if (size_t(request.frame) < file.frameImages.size() && file.frameImages[size_t(request.frame)])
        return std::nullopt; // the full frame is at hand
    const int64_t shortest = std::min(file.rows, file.columns);
    int reduction = 0;
    while (reduction < MaxReduction && (longest >> (reduction + 1)) >= int64_t(longestSide) &&
        (shortest >> (reduction + 1)) >= MinReducedSide)
        ++reduction;
    if (reduction == 0)
        return std::nullopt;
    const std::unique_ptr<MCImage> reduced = file.DecodeReducedFrame(request.frame, reduction);
    if (!reduced)
        return std::nullopt;
    RenderRequest atItsSize = request;
    atItsSize.width = atItsSize.height = 0;
    RenderedFrame rendered = RenderDecoded(file, *reduced, atItsSize);
    // A stream that left nothing out gave the full frame: the full route makes it, once.
    if (rendered.failure || rendered.width == 0 || rendered.width >= uint32_t(file.columns))
        return std::nullopt;
    rendered.scale = double(file.columns) / rendered.width;
    return rendered;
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

std::optional<PixelValue> PixelValueAt(CDicomFile& file, int32_t frame, uint32_t x, uint32_t y)
{
    const MCImage* image = file.GetFrame(frame);
    return image ? PixelValueOf(*image, x, y) : std::nullopt;
}

std::optional<PixelValue> PixelValueOf(const MCImage& frame, uint32_t x, uint32_t y)
{
    ImageHeader header;
    if (!ReadImageHeader(frame.buffer, header) || x >= header.width || y >= header.height)
        return std::nullopt;
    const uint8_t* palette = frame.buffer.data() + ImageHeaderSize;
    const uint8_t* pixels = frame.buffer.data() + header.PixelOffset();
    const size_t index = size_t(y) * header.width + x;
    const bool isSigned = header.isSigned != 0;
    PixelValue value;
    switch (header.bitsPerPixel) {
    case 8:
        if (IsColourImage(frame.buffer))
            return Colour(palette + PaletteEntryBytes * pixels[index]);
        value.stored = pixels[index];
        return value;
    case 16:
        if (IsIndexed16Kind(header.kind)) {
            const size_t entry = size_t(SampleOf<uint16_t>(pixels, index));
            constexpr uint8_t None[3] = {0, 0, 0}; // the colour of an index past the palette
            if (entry >= header.paletteSize)
                return Colour(None);
            return Colour(palette + PaletteEntryBytes * entry);
        }
        value.stored = isSigned ? SampleOf<int16_t>(pixels, index) : SampleOf<uint16_t>(pixels, index);
        return value;
    case 24:
    case 32:
        if (header.kind == PixelKind::Grey32) {
            value.stored = isSigned ? SampleOf<int32_t>(pixels, index) : SampleOf<uint32_t>(pixels, index);
            return value;
        }
        return Colour(pixels + index * (header.bitsPerPixel / 8));
    default: return std::nullopt;
    }
}

double RescaledValue(const CDicomFile& file, int64_t stored)
{
    return double(stored) * SlopeOf(file) + InterceptOf(file);
}
