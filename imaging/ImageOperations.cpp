#include "imaging/ImageOperations.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

namespace {

constexpr uint32_t CanvasSize = 128;

// Output pixels per worker task when the resamplers spread rows over threads.
constexpr size_t PixelsPerTask = 1 << 16;

struct SourceImage {
    ImageHeader header;
    const uint8_t* palette = nullptr;
    const uint8_t* pixels = nullptr;
    bool colour = false;

    size_t PixelBytes() const { return header.bitsPerPixel / 8; }
    size_t RowBytes() const { return size_t(header.width) * PixelBytes(); }
};

std::optional<SourceImage> ReadSource(const ImageBuffer& buffer)
{
    SourceImage source;
    if (!ReadImageHeader(buffer, source.header))
        return std::nullopt;
    source.palette = buffer.data() + ImageHeaderSize;
    source.pixels = ImageBits(buffer, source.colour);
    return source;
}

bool HoldsGreySamples(const ImageHeader& header)
{
    return header.bitsPerPixel == 16 || (header.bitsPerPixel == 32 && header.kind == PixelKind::Grey32);
}

template <typename Sample> Sample Load(const uint8_t* p)
{
    Sample value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

template <typename Sample> void Store(uint8_t* p, Sample value)
{
    std::memcpy(p, &value, sizeof value);
}

uint8_t* PixelsOf(ImageBuffer& buffer)
{
    bool colour = false;
    return ImageBits(buffer, colour);
}

// Runs body(y) for every output row. Large images spread their rows over worker threads;
// each row is written by one call only, so the result does not depend on the split.
template <typename RowBody> void ForEachRow(uint32_t width, uint32_t height, RowBody body)
{
    const size_t rowsPerTask = std::max<size_t>(1, PixelsPerTask / std::max<uint32_t>(width, 1));
    if (height <= rowsPerTask) {
        for (uint32_t y = 0; y < height; ++y)
            body(y);
        return;
    }
    tbb::parallel_for(
        tbb::blocked_range<uint32_t>(0, height, rowsPerTask), [&](const tbb::blocked_range<uint32_t>& rows) {
            for (uint32_t y = rows.begin(); y != rows.end(); ++y)
                body(y);
        });
}

// A new buffer of the source's depth carrying the fields that reshaping keeps: kind,
// palette size, window, the palette itself, and for grey samples signed and inverted.
ImageBuffer CreateShapedLike(const SourceImage& source, uint32_t width, uint32_t height)
{
    const ImageHeader& from = source.header;
    ImageBuffer result;
    switch (from.bitsPerPixel) {
    case 8: result = CreateImageBuffer8(width, height); break;
    case 16: result = CreateImageBuffer16(width, height, from.paletteSize); break;
    case 24: result = CreateImageBuffer24(width, height); break;
    case 32:
        result = from.kind == PixelKind::Grey32 ? CreateImageBufferGrey32(width, height)
                                                : CreateImageBuffer32(width, height);
        break;
    default: return {};
    }
    ImageHeader header;
    if (!ReadImageHeader(result, header))
        return {};
    header.kind = from.kind;
    header.paletteSize = from.paletteSize;
    header.windowCentre = from.windowCentre;
    header.windowWidth = from.windowWidth;
    if (HoldsGreySamples(from)) {
        header.isSigned = from.isSigned;
        header.inverted = from.inverted;
    }
    WriteImageHeader(result, header);
    std::memcpy(result.data() + ImageHeaderSize, source.palette, header.PaletteBytes());
    return result;
}

// UpdateMinMax leaves the window alone, so the source's window carried over still stands.
ImageBuffer WithRange(ImageBuffer result)
{
    UpdateMinMax(result);
    return result;
}

bool CanResample(const ImageHeader& source, uint32_t width, uint32_t height)
{
    return source.width > 1 && source.height > 1 && width > 1 && height > 1;
}

// Corner-aligned: the first and last source pixels land on the first and last output pixels.
double ScaleFactor(uint32_t from, uint32_t to)
{
    return double(from - 1) / double(to - 1);
}

// Source index of each output index for nearest neighbour, times `stride`. A stride times
// an index within a source row or column stays within the source's 32-bit byte count.
std::vector<uint32_t> NearestIndices(uint32_t from, uint32_t to, size_t stride)
{
    const double scale = ScaleFactor(from, to);
    std::vector<uint32_t> indices(to);
    for (uint32_t i = 0; i < to; ++i) {
        const uint32_t nearest = std::min(uint32_t(i * scale + 0.5), from - 1);
        indices[i] = uint32_t(nearest * stride);
    }
    return indices;
}

template <size_t N> void CopyNearestRow(const uint8_t* sourceRow, const uint32_t* columns, uint8_t* out, uint32_t width)
{
    for (uint32_t x = 0; x < width; ++x, out += N)
        std::memcpy(out, sourceRow + columns[x], N);
}

// Source index of each output index with the pixel centres aligned: output i takes
// floor((i + 1/2) x from / to), so growing by a whole factor repeats each pixel.
std::vector<uint32_t> BlockIndices(uint32_t from, uint32_t to, size_t stride)
{
    std::vector<uint32_t> indices(to);
    for (uint32_t i = 0; i < to; ++i) {
        const uint64_t nearest = std::min<uint64_t>((2 * uint64_t(i) + 1) * from / (2 * uint64_t(to)), from - 1);
        indices[i] = uint32_t(nearest * stride);
    }
    return indices;
}

using IndexRule = std::vector<uint32_t> (*)(uint32_t from, uint32_t to, size_t stride);

ImageBuffer CopyByIndices(const SourceImage& source, uint32_t width, uint32_t height, IndexRule indexRule)
{
    ImageBuffer result = CreateShapedLike(source, width, height);
    if (result.empty())
        return {};
    const size_t pixelBytes = source.PixelBytes();
    const std::vector<uint32_t> columns = indexRule(source.header.width, width, pixelBytes);
    const std::vector<uint32_t> rows = indexRule(source.header.height, height, 1);
    uint8_t* pixels = PixelsOf(result);
    const size_t outRowBytes = size_t(width) * pixelBytes;
    ForEachRow(width, height, [&](uint32_t y) {
        const uint8_t* sourceRow = source.pixels + rows[y] * source.RowBytes();
        uint8_t* out = pixels + y * outRowBytes;
        switch (pixelBytes) {
        case 1: CopyNearestRow<1>(sourceRow, columns.data(), out, width); break;
        case 2: CopyNearestRow<2>(sourceRow, columns.data(), out, width); break;
        case 3: CopyNearestRow<3>(sourceRow, columns.data(), out, width); break;
        default: CopyNearestRow<4>(sourceRow, columns.data(), out, width); break;
        }
    });
    return WithRange(std::move(result));
}

ImageBuffer ResampleNearestChecked(const SourceImage& source, uint32_t width, uint32_t height)
{
    if (!CanResample(source.header, width, height))
        return {};
    return CopyByIndices(source, width, height, NearestIndices);
}

// One output index of the bilinear mapping: the two source indices and their weights.
struct Tap {
    uint32_t near = 0;
    uint32_t far = 0;
    double weight = 0; // of `far`
    double rest = 0; // 1 - weight, of `near`
};

std::vector<Tap> BilinearTaps(uint32_t from, uint32_t to, size_t stride)
{
    const double scale = ScaleFactor(from, to);
    std::vector<Tap> taps(to);
    for (uint32_t i = 0; i < to; ++i) {
        const double position = i * scale;
        const uint32_t near = std::min(uint32_t(position), from - 1);
        const uint32_t far = std::min(near + 1, from - 1);
        const double weight = position - near;
        taps[i] = {uint32_t(near * stride), uint32_t(far * stride), weight, 1 - weight};
    }
    return taps;
}

// One output row. `read` gives a source channel value, `write` stores the interpolated
// value; the sum keeps the order of its terms, so results at exact integers do not drift.
template <size_t Channels, size_t ChannelBytes, typename Read, typename Write>
void InterpolateRow(const uint8_t* row0, const uint8_t* row1, const Tap& row, const Tap* columns, uint32_t width,
    uint8_t* out, Read read, Write write)
{
    // Locals, not tap fields: a byte store may alias anything, and would force reloads.
    const double rowRest = row.rest, rowWeight = row.weight;
    for (uint32_t x = 0; x < width; ++x) {
        const size_t near = columns[x].near, far = columns[x].far;
        const double rest = columns[x].rest, weight = columns[x].weight;
        for (size_t channel = 0; channel < Channels; ++channel, out += ChannelBytes) {
            const size_t at0 = near + channel * ChannelBytes;
            const size_t at1 = far + channel * ChannelBytes;
            const double p00 = read(row0 + at0), p01 = read(row0 + at1);
            const double p10 = read(row1 + at0), p11 = read(row1 + at1);
            write(
                out, p00 * rest * rowRest + p01 * weight * rowRest + p10 * rest * rowWeight + p11 * weight * rowWeight);
        }
    }
}

template <size_t Channels, size_t ChannelBytes, typename Read, typename Write>
void InterpolateBilinear(
    const SourceImage& source, uint8_t* out, uint32_t width, uint32_t height, Read read, Write write)
{
    constexpr size_t pixelBytes = Channels * ChannelBytes;
    const std::vector<Tap> columns = BilinearTaps(source.header.width, width, pixelBytes);
    const std::vector<Tap> rows = BilinearTaps(source.header.height, height, 1);
    const size_t rowBytes = source.RowBytes();
    const size_t outRowBytes = size_t(width) * pixelBytes;
    ForEachRow(width, height, [&](uint32_t y) {
        const Tap& row = rows[y];
        InterpolateRow<Channels, ChannelBytes>(source.pixels + row.near * rowBytes, source.pixels + row.far * rowBytes,
            row, columns.data(), width, out + y * outRowBytes, read, write);
    });
}

// Truncated toward zero, then held within low..high (low first, so high wins if they cross).
int64_t TruncateInto(double value, int64_t low, int64_t high)
{
    return std::min(std::max(int64_t(value), low), high);
}

template <size_t Channels>
void InterpolateBytes(const SourceImage& source, uint8_t* out, uint32_t width, uint32_t height)
{
    InterpolateBilinear<Channels, 1>(
        source, out, width, height, [](const uint8_t* p) { return double(*p); },
        [](uint8_t* p, double value) { *p = uint8_t(TruncateInto(value, 0, 255)); });
}

// Grey samples are held within the source's range, its fields read with the samples'
// signedness.
template <typename Sample>
void InterpolateGrey(const SourceImage& source, uint8_t* out, uint32_t width, uint32_t height)
{
    const bool isSigned = source.header.isSigned != 0;
    const int64_t low = isSigned ? int64_t(source.header.minimum) : int64_t(uint32_t(source.header.minimum));
    const int64_t high = isSigned ? int64_t(source.header.maximum) : int64_t(uint32_t(source.header.maximum));
    InterpolateBilinear<1, sizeof(Sample)>(
        source, out, width, height, [](const uint8_t* p) { return double(Load<Sample>(p)); },
        [low, high](uint8_t* p, double value) { Store(p, Sample(TruncateInto(value, low, high))); });
}

template <typename Signed, typename Unsigned>
void InterpolateGreyBySign(const SourceImage& source, uint8_t* out, uint32_t width, uint32_t height)
{
    if (source.header.isSigned)
        InterpolateGrey<Signed>(source, out, width, height);
    else
        InterpolateGrey<Unsigned>(source, out, width, height);
}

// The 8-bit grey result equals converting to 24-bit colour, interpolating the three equal
// channels and converting back through the grey table; this does it in one pass. Only the
// table's 256 entries of equal channels are read, so only they are computed: the whole
// 16 MiB table is not built for a grey picture.
ImageBuffer ResampleGrey8(const SourceImage& source, uint32_t width, uint32_t height)
{
    ImageBuffer result = CreateImageBuffer8(width, height);
    if (result.empty())
        return {};
    uint8_t level[256];
    uint8_t greyOf[256];
    for (size_t i = 0; i < 256; ++i) {
        level[i] = source.palette[i * PaletteEntryBytes];
        greyOf[i] = GreyOfRgb(uint8_t(i), uint8_t(i), uint8_t(i));
    }
    InterpolateBilinear<1, 1>(
        source, PixelsOf(result), width, height, [&level](const uint8_t* p) { return double(level[*p]); },
        [&greyOf](uint8_t* p, double value) { *p = greyOf[TruncateInto(value, 0, 255)]; });
    return result;
}

ImageBuffer ResampleBilinearChecked(const SourceImage& source, uint32_t width, uint32_t height)
{
    if (!CanResample(source.header, width, height))
        return {};
    if (source.header.bitsPerPixel == 8)
        return ResampleGrey8(source, width, height);
    ImageBuffer result = CreateShapedLike(source, width, height);
    if (result.empty())
        return {};
    uint8_t* out = PixelsOf(result);
    if (source.header.bitsPerPixel == 16)
        InterpolateGreyBySign<int16_t, uint16_t>(source, out, width, height);
    else if (source.header.bitsPerPixel == 24)
        InterpolateBytes<3>(source, out, width, height);
    else if (source.header.kind == PixelKind::Grey32)
        InterpolateGreyBySign<int32_t, uint32_t>(source, out, width, height);
    else
        InterpolateBytes<4>(source, out, width, height);
    return WithRange(std::move(result));
}

bool IsIndexedColour(const SourceImage& source)
{
    return (source.header.bitsPerPixel == 8 && source.colour) ||
        (source.header.bitsPerPixel == 16 && IsIndexed16Kind(source.header.kind));
}

// Where a source of `length` goes along one canvas axis: the offset ((128 - length) / 2,
// toward zero) places it when positive and crops that much from its start when negative.
struct CanvasSpan {
    uint32_t sourceStart = 0;
    uint32_t canvasStart = 0;
    uint32_t count = 0;
};

CanvasSpan CentreSpan(uint32_t length)
{
    const int64_t offset = (int64_t(CanvasSize) - int64_t(length)) / 2;
    CanvasSpan span;
    span.sourceStart = offset < 0 ? uint32_t(-offset) : 0;
    span.canvasStart = offset > 0 ? uint32_t(offset) : 0;
    span.count = uint32_t(std::min<int64_t>(int64_t(length) - span.sourceStart, CanvasSize - span.canvasStart));
    return span;
}

template <typename Sample> void FillSamples(uint8_t* pixels, size_t count, Sample value)
{
    for (size_t i = 0; i < count; ++i)
        Store(pixels + i * sizeof(Sample), value);
}

// Grey canvases start at the source's lowest value, the others at zero.
void FillBackground(ImageBuffer& canvas, const ImageHeader& source)
{
    uint8_t* pixels = PixelsOf(canvas);
    const size_t count = size_t(CanvasSize) * CanvasSize;
    if (source.bitsPerPixel == 16)
        FillSamples(pixels, count, uint16_t(source.minimum));
    else if (source.bitsPerPixel == 32 && source.kind == PixelKind::Grey32)
        FillSamples(pixels, count, uint32_t(source.minimum));
}

ImageBuffer IndexedToRGB24Checked(const SourceImage& source)
{
    if (source.header.bitsPerPixel != 8)
        return {};
    ImageBuffer result = CreateImageBuffer24(source.header.width, source.header.height);
    if (result.empty())
        return {};
    uint8_t* out = PixelsOf(result);
    const size_t count = size_t(source.header.width) * source.header.height;
    const uint8_t* palette = source.palette;
    // Whole 4-byte entries are stored: each fourth byte is overwritten by the next pixel's
    // red, and the last pixel takes only its three bytes.
    for (size_t i = 0; i + 1 < count; ++i)
        std::memcpy(out + 3 * i, palette + size_t(source.pixels[i]) * PaletteEntryBytes, 4);
    if (count > 0)
        std::memcpy(out + 3 * (count - 1), palette + size_t(source.pixels[count - 1]) * PaletteEntryBytes, 3);
    return WithRange(std::move(result));
}

ImageBuffer ColourToGrey8(const SourceImage& source)
{
    const uint8_t* greyTable = GreyTable();
    ImageBuffer result = CreateImageBuffer8(source.header.width, source.header.height);
    if (!greyTable || result.empty())
        return {};
    uint8_t* out = PixelsOf(result);
    const size_t pixelBytes = source.PixelBytes();
    const size_t count = size_t(source.header.width) * source.header.height;
    const uint8_t* in = source.pixels;
    for (size_t i = 0; i < count; ++i, in += pixelBytes)
        out[i] = greyTable[(size_t(in[0]) << 16) | (size_t(in[1]) << 8) | in[2]];
    return WithRange(std::move(result));
}

template <typename Operation> ImageBuffer EmptyWhenOutOfMemory(Operation operation)
{
    try {
        return operation();
    } catch (const std::bad_alloc&) {
        return {};
    }
}

} // namespace

ImageBuffer ResampleNearest(const ImageBuffer& source, uint32_t width, uint32_t height)
{
    const auto image = ReadSource(source);
    if (!image)
        return {};
    return EmptyWhenOutOfMemory([&] { return ResampleNearestChecked(*image, width, height); });
}

ImageBuffer ResampleBlocks(const ImageBuffer& source, uint32_t width, uint32_t height)
{
    const auto image = ReadSource(source);
    if (!image || image->header.width == 0 || image->header.height == 0 || width == 0 || height == 0)
        return {};
    return EmptyWhenOutOfMemory([&] { return CopyByIndices(*image, width, height, BlockIndices); });
}

ImageBuffer ResampleBilinear(const ImageBuffer& source, uint32_t width, uint32_t height)
{
    const auto image = ReadSource(source);
    if (!image)
        return {};
    if (IsIndexedColour(*image))
        return ResampleNearest(source, width, height);
    return EmptyWhenOutOfMemory([&] { return ResampleBilinearChecked(*image, width, height); });
}

ImageBuffer CentreOnCanvas128(const ImageBuffer& source)
{
    const auto image = ReadSource(source);
    if (!image)
        return {};
    ImageBuffer canvas = CreateShapedLike(*image, CanvasSize, CanvasSize);
    if (canvas.empty())
        return {};
    const ImageHeader& from = image->header;
    if (from.bitsPerPixel == 16 && from.paletteSize > 0) {
        // These canvases start as a copy of the source's header: the stretch comes along.
        ImageHeader header;
        ReadImageHeader(canvas, header);
        header.stretch = from.stretch;
        WriteImageHeader(canvas, header);
    }
    FillBackground(canvas, from);

    const CanvasSpan columns = CentreSpan(from.width);
    const CanvasSpan rows = CentreSpan(from.height);
    if (columns.count == 0 || rows.count == 0) // a source without pixels: nothing to point at
        return WithRange(std::move(canvas));
    const size_t pixelBytes = image->PixelBytes();
    const size_t canvasRowBytes = CanvasSize * pixelBytes;
    uint8_t* out = PixelsOf(canvas) + rows.canvasStart * canvasRowBytes + columns.canvasStart * pixelBytes;
    const uint8_t* in = image->pixels + rows.sourceStart * image->RowBytes() + columns.sourceStart * pixelBytes;
    for (uint32_t y = 0; y < rows.count; ++y, out += canvasRowBytes, in += image->RowBytes())
        std::memcpy(out, in, columns.count * pixelBytes);
    return WithRange(std::move(canvas));
}

ImageBuffer IndexedToRGB24(const ImageBuffer& source)
{
    const auto image = ReadSource(source);
    return image ? IndexedToRGB24Checked(*image) : ImageBuffer{};
}

ImageBuffer ToGrey8(const ImageBuffer& source)
{
    const auto image = ReadSource(source);
    if (!image)
        return {};
    if (image->header.bitsPerPixel == 8) {
        ImageBuffer copy = CopyImageBuffer(source);
        if (copy.empty())
            return {};
        // A colour palette gives way to the ramp, so the indices read as grey levels.
        if (image->colour)
            WriteRampPalette(copy.data() + ImageHeaderSize);
        return WithRange(std::move(copy));
    }
    if (HoldsGreySamples(image->header))
        return WithRange(CopyImageBuffer(source));
    return ColourToGrey8(*image);
}
