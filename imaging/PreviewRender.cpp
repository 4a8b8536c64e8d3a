// Maps the pixel values of a display image to screen colours: one table per picture,
// then one lookup per pixel, rows converted in parallel.
#include "imaging/PreviewRender.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <type_traits>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "dicom/DicomHeader.h"
#include "imaging/MCImage.h"

namespace {

// NaN and values at or below 0 give 0, because `!(value > 0)` holds for both. Values at or above
// 255 give 255, and everything between truncates toward zero, so 254.9 gives 254.
uint8_t ClampedTruncation(double value)
{
    if (!(value > 0))
        return 0;
    return value >= 255 ? 255 : uint8_t(value);
}

uint8_t Inverted(uint8_t entry, bool invert) { return invert ? uint8_t(255 - entry) : entry; }

using Table256 = std::array<uint8_t, 256>;

// One entry per byte value, so an 8-bit pixel or colour component maps with a single index.
// Entries are computed with the single-precision MapByte256.
Table256 MakeTable256(WindowBounds bounds, bool invert)
{
    Table256 table;
    for (int v = 0; v < 256; ++v)
        table[v] = MapByte256(v, bounds, invert);
    return table;
}

// One entry per value from `lowest` to `highest`.
struct RangeTable {
    // With `highest` below `lowest` the table is empty. Make sets both bounds only when it
    // succeeds.
    int64_t lowest = 0;
    int64_t highest = -1;
    std::vector<uint8_t> entries;

    bool Make(int64_t low, int64_t high, WindowBounds bounds, bool invert)
    {
        // Make refuses reversed ranges and ranges wider than MaxRangeTableEntries. Entry k maps
        // value low + k, so low -1024 and high 3071 give 4096 entries, and -1024 sits at entry 0.
        if (high < low || high - low + 1 > MaxRangeTableEntries)
            return false;
        lowest = low;
        highest = high;
        entries.resize(size_t(high - low + 1));
        for (size_t k = 0; k < entries.size(); ++k)
            entries[k] = MapByteRange(low + int64_t(k), bounds, invert);
        return true;
    }
    // The padding value shows black, neither scaled nor inverted.
    void SetPadding(const CDicomHeader& file)
    {
        int32_t padding = 0;
        // SetPadding must follow a successful Make. The padding entry is zeroed after mapping, so
        // neither the window nor inversion touches it. A padding value outside the table is
        // ignored.
        if (file.GetPixelPaddingValue(padding) && padding >= lowest && padding <= highest)
            entries[size_t(padding - lowest)] = 0;
    }
    // Values outside `lowest`..`highest` clamp to the edge entries. A sample beyond the header's
    // minimum or maximum therefore shows like that extreme.
    uint8_t operator()(int64_t value) const { return entries[size_t(std::clamp(value, lowest, highest) - lowest)]; }
};

// The VOI LUT: stored values index the LUT from its first mapped value on, and the LUT
// values go through a range table over their own span.
struct VoiLut {
    std::vector<int32_t> values;
    int32_t firstMapped = 0;
    RangeTable table;

    bool Load(const CDicomHeader& file, bool invert)
    {
        // The LUT's smallest and largest values become the window bounds. With values 0..4095, an
        // entry of 2048 maps to 2048/4095 × 255 + 0.5 = 128.03, which truncates to 128.
        if (!file.HasVOILUT() || !file.GetVOILUT(values, firstMapped) || values.empty())
            return false;
        const auto [low, high] = std::ranges::minmax(values);
        return table.Make(low, high, {low, high}, invert);
    }
    uint8_t operator()(int64_t value) const
    {
        // Stored values below `firstMapped` take the first LUT entry, and values past the end take
        // the last. With firstMapped -100 and 500 entries, -200 uses index 0 and 450 uses index
        // 499.
        const int64_t index = std::clamp<int64_t>(value - firstMapped, 0, int64_t(values.size()) - 1);
        return table(values[size_t(index)]);
    }
};

// memcpy reads the sample whatever its alignment, in the platform's byte order. Widening a signed
// Sample to int64_t keeps its sign.
template <typename Sample> int64_t SampleAt(const uint8_t* pixels, size_t index)
{
    Sample sample;
    std::memcpy(&sample, pixels + index * sizeof(Sample), sizeof(Sample));
    return sample;
}

// Pictures smaller than this are converted on the calling thread: a 128 x 128 preview
// takes microseconds, less than waking the worker threads would.
constexpr size_t ParallelPixels = size_t(1) << 18;

// Runs convert(pixelIndex, out) for every pixel, the rows of large pictures spread over
// the cores.
template <typename Convert> void ConvertRows(size_t width, size_t height, uint8_t* out, Convert convert)
{
    // Each row writes only its own `width * 3` bytes of `out`, so rows can run on different
    // threads without sharing anything.
    const auto rows = [&](size_t first, size_t last) {
        for (size_t r = first; r < last; ++r) {
            uint8_t* o = out + r * width * 3;
            const size_t rowStart = r * width;
            for (size_t c = 0; c < width; ++c, o += 3)
                convert(rowStart + c, o);
        }
    };
    // A 512 x 512 picture (262144 pixels) reaches ParallelPixels and goes parallel. 511 x 512
    // stays on the calling thread.
    if (height <= 1 || width * height < ParallelPixels)
        rows(0, height);
    else
        tbb::parallel_for(tbb::blocked_range<size_t>(0, height),
            [&](const tbb::blocked_range<size_t>& range) { rows(range.begin(), range.end()); });
}

void Grey(uint8_t* o, uint8_t value) { o[0] = o[1] = o[2] = value; }

// Grey samples of one width and signedness, through the VOI LUT or the window.
template <typename Sample>
bool RenderGrey(
    const CDicomHeader& file, const ImageHeader& header, const uint8_t* pixels, bool invert, bool voiLut, uint8_t* out)
{
    const size_t width = header.width;
    // 32-bit samples meet the LUT as signed values.
    using VoiSample = std::conditional_t<sizeof(Sample) == 4, int32_t, Sample>;
    VoiLut voi;
    // A loadable VOI LUT takes precedence over the window when `voiLut` is set. Padding is applied
    // only on the window path below.
    if (voiLut && voi.Load(file, invert)) {
        ConvertRows(width, header.height, out, [&](size_t i, uint8_t* o) { Grey(o, voi(SampleAt<VoiSample>(pixels, i))); });
        return true;
    }
    RangeTable table;
    // The table spans the header's minimum to maximum. A reversed or too-wide range makes the
    // whole render return empty.
    if (!table.Make(header.minimum, header.maximum, PreviewWindowBounds(header), invert))
        return false;
    table.SetPadding(file);
    ConvertRows(width, header.height, out, [&](size_t i, uint8_t* o) { Grey(o, table(SampleAt<Sample>(pixels, i))); });
    return true;
}

} // namespace

WindowBounds PreviewWindowBounds(const ImageHeader& header)
{
    const int64_t centre = header.windowCentre;
    const int64_t halfWidth = header.windowWidth / 2;
    const int64_t minimum = header.minimum;
    const int64_t maximum = header.maximum;
    const int64_t low = centre - halfWidth;
    const int64_t high = centre + halfWidth;
    // `l` is one above the window's low end, capped at maximum - 1. `m` is one above the high end
    // and at least minimum + 1. Centre 40, width 400 gives low -160 and high 240, so the bounds
    // are {-159, 241} when the maximum exceeds -158.
    int64_t l = std::min(maximum - 1, std::min(low, high) + 1);
    int64_t h = std::max(low, high);
    // With width 0 or 1, `halfWidth` is 0 and `l` can land one above `h`. Raising `h` keeps `m`
    // above `l`, so bounds {c+1, c+2} result for centre c.
    if (h + 1 == l)
        h = h + 1;
    int64_t m = std::max(h, minimum) + 1;
    // When both bounds come out 0, the image's own minimum and maximum are used instead.
    if (l == 0 && m == 0) {
        l = minimum;
        m = maximum;
    }
    return {l, m};
}

uint8_t MapByte256(int64_t value, WindowBounds bounds, bool invert)
{
    if (bounds.high == bounds.low)
        return Inverted(ClampedTruncation(double(value)), invert);
    // Bounds {-159, 241} and value 40 give t = 199/400 = 0.4975. Then 126.86 + 0.5 truncates to
    // 127.
    const float t = float(value - bounds.low) / float(bounds.high - bounds.low);
    const float scaled = t * 255.0f;
    return Inverted(ClampedTruncation(double(scaled) + 0.5), invert);
}

uint8_t MapByteRange(int64_t value, WindowBounds bounds, bool invert)
{
    if (bounds.high == bounds.low)
        return Inverted(ClampedTruncation(double(value)), invert);
    const float t = float(value - bounds.low) / float(bounds.high - bounds.low);
    return Inverted(ClampedTruncation(double(t) * 255.0 + 0.5), invert);
}

std::vector<uint8_t> RenderPreviewImage(const CDicomHeader& file, const MCImage& image, bool invert, bool voiLut)
{
    ImageHeader header;
    if (!ReadImageHeader(image.buffer, header))
        return {};
    // The palette starts right after the fixed header, and the pixels start at the offset the
    // header gives.
    const uint8_t* palette = image.buffer.data() + ImageHeaderSize;
    const uint8_t* pixels = image.buffer.data() + header.PixelOffset();
    const size_t width = header.width;
    const size_t height = header.height;
    const WindowBounds bounds = PreviewWindowBounds(header);
    const bool isSigned = header.isSigned != 0;

    // The output buffer and the range tables can throw bad_alloc for large headers. Any such
    // failure yields an empty result, as other failures do.
    try {
        std::vector<uint8_t> out(width * height * 3);
        bool rendered = true;
        switch (header.bitsPerPixel) {
        case 8:
            // An 8-bit colour pixel indexes 4-byte palette entries. Entry byte 2 is written first,
            // which swaps the first and third bytes. Colour goes through the window but is never
            // inverted.
            if (IsColourImage(image.buffer)) {
                const Table256 table = MakeTable256(bounds, false);
                ConvertRows(width, height, out.data(), [&](size_t i, uint8_t* o) {
                    const uint8_t* entry = palette + 4 * size_t(pixels[i]);
                    o[0] = table[entry[2]];
                    o[1] = table[entry[1]];
                    o[2] = table[entry[0]];
                });
            } else {
                const Table256 table = MakeTable256(bounds, invert);
                ConvertRows(width, height, out.data(), [&](size_t i, uint8_t* o) { Grey(o, table[pixels[i]]); });
            }
            break;
        case 16:
            // A 16-bit indexed image is drawn as grey samples when a VOI LUT will apply; otherwise
            // it goes through its palette.
            if (header.kind == PixelKind::Indexed16 && !(voiLut && file.HasVOILUT())) {
                // Indices past the palette show the colour of nothing: black before mapping.
                const Table256 table = MakeTable256(bounds, false);
                const uint8_t none[4] = {0, 0, 0, 0};
                ConvertRows(width, height, out.data(), [&](size_t i, uint8_t* o) {
                    const size_t index = size_t(SampleAt<uint16_t>(pixels, i));
                    const uint8_t* entry = index < header.paletteSize ? palette + 4 * index : none;
                    o[0] = table[entry[2]];
                    o[1] = table[entry[1]];
                    o[2] = table[entry[0]];
                });
            } else {
                rendered = isSigned ? RenderGrey<int16_t>(file, header, pixels, invert, voiLut, out.data())
                                    : RenderGrey<uint16_t>(file, header, pixels, invert, voiLut, out.data());
            }
            break;
        case 24:
        case 32:
            // 24- and 32-bit images that are not Grey32 are direct colour, 3 or 4 bytes per pixel.
            // Only the first three bytes are used, in swapped order, and these are inverted when
            // asked.
            if (header.kind == PixelKind::Grey32) {
                rendered = isSigned ? RenderGrey<int32_t>(file, header, pixels, invert, voiLut, out.data())
                                    : RenderGrey<uint32_t>(file, header, pixels, invert, voiLut, out.data());
            } else {
                const Table256 table = MakeTable256(bounds, invert);
                const size_t step = header.bitsPerPixel / 8;
                ConvertRows(width, height, out.data(), [&](size_t i, uint8_t* o) {
                    const uint8_t* rgb = pixels + i * step;
                    o[0] = table[rgb[2]];
                    o[1] = table[rgb[1]];
                    o[2] = table[rgb[0]];
                });
            }
            break;
        // Any other bit depth yields an empty result.
        default: rendered = false;
        }
        if (!rendered)
            return {};
        return out;
    } catch (const std::bad_alloc&) {
        return {};
    }
}
