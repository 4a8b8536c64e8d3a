#include "imaging/ColourConversion.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <type_traits>
#include <utility>

#include "dicom/DicomHeader.h"
#include "imaging/ImageBuffer.h"
#include "platform/LargeBuffer.h"

namespace {

using Bytes = std::vector<uint8_t>;

uint8_t ClampByte(double value)
{
    // Truncation toward zero first, then the clamp.
    if (!(value > 0))
        return 0;
    if (value >= 255)
        return 255;
    return uint8_t(int(value));
}

struct Rgb {
    uint8_t r, g, b;
};

Rgb YbrToRgb(double y, double cb, double cr)
{
    return {ClampByte(y + 1.402 * cr), ClampByte(y - 0.34414 * cb - 0.71414 * cr), ClampByte(y + 1.772 * cb)};
}

Rgb YbrFull(uint8_t y, uint8_t cb, uint8_t cr) { return YbrToRgb(y, cb - 128.0, cr - 128.0); }
Rgb YbrPartial(uint8_t y, uint8_t cb, uint8_t cr) { return YbrToRgb(y - 16.0, cb - 128.0, cr - 128.0); }

// The frame, or a zero-padded copy of it when it is shorter than its layout needs.
class FrameInput {
public:
    FrameInput(std::span<const uint8_t> frame, size_t needed)
    {
        if (frame.size() >= needed) {
            bytes_ = frame.data();
            return;
        }
        padded_.assign(needed, 0);
        if (!frame.empty())
            std::memcpy(padded_.data(), frame.data(), frame.size());
        bytes_ = padded_.data();
    }
    const uint8_t* data() const { return bytes_; }

private:
    const uint8_t* bytes_ = nullptr;
    Bytes padded_;
};

class Converter {
public:
    Converter(const CDicomHeader& header, std::span<const uint8_t> frame, size_t pixels, size_t offset)
        : header_(header)
        , frame_(frame)
        , n_(pixels)
        , offset_(offset)
        , planar_(header.planarConfiguration == 1)
    {
    }

    std::optional<Bytes> Copy(size_t bytesPerPixel) const
    {
        const size_t size = n_ * bytesPerPixel;
        Bytes out = platform::LargeBuffer(offset_ + size);
        if (frame_.size() >= size) {
            if (size > 0)
                std::memcpy(out.data() + offset_, frame_.data(), size);
        } else if (!frame_.empty()) {
            std::memcpy(out.data() + offset_, frame_.data(), frame_.size()); // zeros past its end
        }
        return out;
    }

    // Three samples, interleaved or in planes, copied as R G B.
    std::optional<Bytes> Rgb() const
    {
        if (!planar_)
            return Copy(3);
        FrameInput in(frame_, n_ * 3);
        Bytes out = platform::LargeBuffer(offset_ + n_ * 3);
        uint8_t* o = out.data() + offset_;
        const uint8_t* p0 = in.data();
        const uint8_t* p1 = p0 + n_;
        const uint8_t* p2 = p1 + n_;
        for (size_t j = 0; j < n_; ++j) {
            o[3 * j] = p0[j];
            o[3 * j + 1] = p1[j];
            o[3 * j + 2] = p2[j];
        }
        return out;
    }

    // Three samples per pixel through a colour rule, from planes or interleaved.
    template <typename Rule> std::optional<Bytes> Convert3(Rule rule) const
    {
        FrameInput in(frame_, n_ * 3);
        Bytes out = platform::LargeBuffer(offset_ + n_ * 3);
        uint8_t* o = out.data() + offset_;
        const uint8_t* s = in.data();
        for (size_t j = 0; j < n_; ++j) {
            const ::Rgb c = planar_ ? rule(s[j], s[n_ + j], s[2 * n_ + j]) : rule(s[3 * j], s[3 * j + 1], s[3 * j + 2]);
            o[3 * j] = c.r;
            o[3 * j + 1] = c.g;
            o[3 * j + 2] = c.b;
        }
        return out;
    }

    // Pairs of pixels stored Y1 Y2 Cb Cr. Planar data (not a valid combination) is read
    // the same way.
    template <typename Rule> std::optional<Bytes> Convert422(Rule rule) const
    {
        const size_t columns = size_t(header_.columns);
        const size_t rows = size_t(header_.rows);
        const size_t rowBytes = ((columns + 1) / 2) * 4;
        FrameInput in(frame_, std::max(rows * rowBytes, n_ * 2));
        Bytes out = platform::LargeBuffer(offset_ + n_ * 3);
        uint8_t* o = out.data() + offset_;
        for (size_t r = 0; r < rows; ++r) {
            // Rows are stored columns x 2 bytes apart.
            const uint8_t* row = in.data() + r * columns * 2;
            for (size_t c = 0; c < columns; ++c, o += 3) {
                const uint8_t* pair = row + (c / 2) * 4;
                const ::Rgb rgb = rule(pair[c & 1], pair[2], pair[3]);
                o[0] = rgb.r;
                o[1] = rgb.g;
                o[2] = rgb.b;
            }
        }
        return out;
    }

    // Four samples per pixel to R G B and a fourth byte.
    template <typename Rule> std::optional<Bytes> Convert4(Rule rule) const
    {
        FrameInput in(frame_, n_ * 4);
        Bytes out = platform::LargeBuffer(offset_ + n_ * 4);
        uint8_t* o = out.data() + offset_;
        const uint8_t* s = in.data();
        for (size_t j = 0; j < n_; ++j) {
            uint8_t q[4];
            for (size_t k = 0; k < 4; ++k)
                q[k] = planar_ ? s[k * n_ + j] : s[4 * j + k];
            rule(q, o + 4 * j);
        }
        return out;
    }

private:
    const CDicomHeader& header_;
    std::span<const uint8_t> frame_;
    size_t n_;
    size_t offset_;
    bool planar_;
};

bool IsGreyOrIndexed(const CDicomHeader& h) { return h.IsMonochrome1() || h.IsMonochrome2() || h.IsPaletteColor(); }

} // namespace

std::optional<std::vector<uint8_t>> ConvertFrame8(const CDicomHeader& header, std::span<const uint8_t> frame, size_t offset)
{
    if (frame.data() == nullptr || header.rows < 0 || header.columns < 0)
        return std::nullopt;
    const size_t n = size_t(header.rows) * size_t(header.columns);
    if (n > MaxImageBytes / 4)
        return std::nullopt;
    const Converter convert(header, frame, n, offset);

    if (header.bitsAllocated == 32)
        return convert.Copy(4);
    if (header.bitsAllocated != 8)
        return std::nullopt;

    if (header.IsJPEG() || header.IsJPEGLossless()) {
        // The decoder has already produced RGB, except for YBR_FULL.
        if (IsGreyOrIndexed(header))
            return convert.Copy(1);
        if (header.IsRGB() || header.IsYBRFull422() || header.IsYBRPartial422())
            return convert.Rgb();
        if (header.IsYBRFull())
            return convert.Convert3(YbrFull);
        return std::nullopt;
    }
    if (header.IsJPEG2000Lossy() || header.IsJPEG2000Lossless())
        return IsGreyOrIndexed(header) ? convert.Copy(1) : convert.Rgb();

    if (header.IsRGB())
        return convert.Rgb();
    if (header.IsARGB())
        return convert.Convert4([](const uint8_t* argb, uint8_t* out) {
            out[0] = argb[1];
            out[1] = argb[2];
            out[2] = argb[3];
            out[3] = argb[0];
        });
    if (header.IsYBRFull())
        return convert.Convert3(YbrFull);
    if (header.IsYBRFull422())
        return convert.Convert422(YbrFull);
    if (header.IsYBRPartial422())
        return convert.Convert422(YbrPartial);
    if (header.IsYBRICT()) {
        // Planes hold signed chroma (and luma); interleaved samples are read unsigned.
        if (header.planarConfiguration == 1)
            return convert.Convert3([](uint8_t y, uint8_t cb, uint8_t cr) {
                return YbrToRgb(int8_t(y), int8_t(cb), int8_t(cr));
            });
        return convert.Convert3([](uint8_t y, uint8_t cb, uint8_t cr) { return YbrToRgb(y, cb, cr); });
    }
    if (header.IsCMYK())
        return convert.Convert4([](const uint8_t* cmyk, uint8_t* out) {
            out[0] = uint8_t(255 - cmyk[0] - cmyk[3]);
            out[1] = uint8_t(255 - cmyk[1] - cmyk[3]);
            out[2] = uint8_t(255 - cmyk[2] - cmyk[3]);
            out[3] = 0;
        });
    if (IsGreyOrIndexed(header))
        return convert.Copy(1);
    return std::nullopt;
}

namespace {

// The smallest and largest sample, leaving out the samples equal to `skip` when it is
// given: a skipped sample counts as the type's largest for the smallest and as its
// smallest for the largest, which changes neither. Scanned in the samples' own type
// without branches, and vectorised even where the build's optimisation level would not
// (the range of a large frame is read on every preview).
template <typename Sample, typename Stored>
#if defined(__GNUC__) && !defined(__clang__)
[[gnu::optimize("tree-vectorize")]]
#endif
std::pair<Sample, Sample> SampleBounds(std::span<const Stored> stored, std::optional<Sample> skip = std::nullopt)
{
    constexpr Sample top = std::numeric_limits<Sample>::max();
    constexpr Sample bottom = std::numeric_limits<Sample>::lowest();
    Sample lowest = top;
    Sample highest = bottom;
    if (!skip) {
        for (const Stored s : stored) {
            lowest = std::min(lowest, Sample(s));
            highest = std::max(highest, Sample(s));
        }
        return {lowest, highest};
    }
    const Sample skipped = *skip;
    for (const Stored s : stored) {
        const Sample v = Sample(s);
        const bool out = v == skipped;
        lowest = std::min(lowest, out ? top : v);
        highest = std::max(highest, out ? bottom : v);
    }
    return {lowest, highest};
}

// Samples of type Stored read as Signed or Unsigned (16 or 32 bits). Vectorised as
// SampleBounds is (the clamp into the declared range runs over the whole frame).
template <typename Sample, typename Stored>
#if defined(__GNUC__) && !defined(__clang__)
[[gnu::optimize("tree-vectorize")]]
#endif
PixelRange AnalyseRange(const CDicomHeader& header, std::span<Stored> stored)
{
    static_assert(sizeof(Sample) == sizeof(Stored));
    // Signed scans start from +-268435455; unsigned 32-bit scans from the type's ends.
    using Wide = int64_t;
    Wide minimum = 268435455;
    Wide maximum = -268435455;
    if constexpr (std::is_unsigned_v<Sample> && sizeof(Sample) == 4) {
        minimum = std::numeric_limits<uint32_t>::max();
        maximum = 0;
    }

    int32_t padding = 0;
    const bool padded = header.GetPixelPaddingValue(padding);
    if (!padded) {
        int32_t smallest = 0;
        int32_t largest = 0;
        if (header.GetSmallestPixelValue(smallest) && header.GetLargestPixelValue(largest)
            && (smallest != 0 || largest != 0)) {
            // An unsigned frame takes a negative bound as its unsigned value.
            const Sample low = Sample(Stored(smallest));
            const Sample high = Sample(Stored(largest));
            for (Stored& s : stored) {
                Sample v = Sample(s);
                v = v < low ? low : v;
                v = v > high ? high : v;
                s = Stored(v);
            }
        }
    }
    // Nothing counted leaves the smallest above the largest.
    const auto [lowest, highest] = padded ? SampleBounds<Sample, Stored>(stored, Sample(Stored(padding)))
                                          : SampleBounds<Sample, Stored>(stored);
    if (lowest <= highest) {
        minimum = std::min(minimum, Wide(lowest));
        maximum = std::max(maximum, Wide(highest));
    }
    if constexpr (std::is_unsigned_v<Sample>) {
        if (maximum <= 254) {
            minimum = 0;
            maximum = 255;
        } else if (maximum == 255 || minimum > maximum) {
            minimum = 0;
        }
    }
    return {int32_t(maximum), int32_t(minimum), std::is_signed_v<Sample>};
}

} // namespace

PixelRange AnalyseRange16(const CDicomHeader& header, std::span<uint16_t> samples)
{
    if (header.pixelRepresentation > 0)
        return AnalyseRange<int16_t>(header, samples);
    return AnalyseRange<uint16_t>(header, samples);
}

PixelRange AnalyseRange32(const CDicomHeader& header, std::span<uint32_t> samples)
{
    if (header.pixelRepresentation > 0)
        return AnalyseRange<int32_t>(header, samples);
    return AnalyseRange<uint32_t>(header, samples);
}
