#include "imaging/codecs/RleDecoder.h"
#include "platform/CheckedNumbers.h"
#include "platform/LargeBuffer.h"

#include <algorithm>
#include <array>
#include <cstring>

#include <tbb/parallel_for.h>

namespace {

constexpr size_t HeaderSize = 64;
constexpr size_t MaxSegments = 15;

// The 64-byte header: the segment count and fifteen segment offsets, each counted from
// the first byte of the fragment. A fragment shorter than the header reads 0 for the
// fields it does not hold.
struct RleHeader {
    uint32_t segmentCount = 0;
    std::array<uint32_t, MaxSegments> offsets{};
};

RleHeader ReadHeader(std::span<const uint8_t> fragment)
{
    RleHeader header;
    header.segmentCount = checked::LoadLE32At(fragment, 0);
    for (size_t i = 0; i < MaxSegments; ++i)
        header.offsets[i] = checked::LoadLE32At(fragment, 4 * (i + 1));
    return header;
}

// The bytes of [start, end) that the fragment holds.
std::span<const uint8_t> FragmentRange(std::span<const uint8_t> fragment, size_t start, size_t end)
{
    start = std::min(start, fragment.size());
    end = std::clamp(end, start, fragment.size());
    return fragment.subspan(start, end - start);
}

std::span<const uint8_t> FromOffset(std::span<const uint8_t> fragment, size_t offset)
{
    return FragmentRange(fragment, offset, fragment.size());
}

// Where PackBits output goes: `wanted` bytes are produced, of which those that fall
// beyond the area are dropped, so a run that overshoots the frame costs no memory. Byte j
// lands at area[j x stride]: a stride of 1 fills a plane, a stride of the samples per
// pixel (or 2 for the bytes of 16-bit samples) puts a segment straight into its
// interleaved places. The area holds `slots` bytes of output, the last of them at
// area[(slots - 1) x stride].
class PackBitsOutput {
public:
    PackBitsOutput(uint8_t* area, size_t slots, size_t stride, size_t wanted)
        : area_(area)
        , slots_(slots)
        , stride_(stride)
        , wanted_(wanted)
    {
    }

    bool Done() const { return produced_ >= wanted_; }
    size_t Produced() const { return produced_; }

    void Copy(std::span<const uint8_t> bytes)
    {
        const size_t count = Take(bytes.size());
        const size_t room = Room(count);
        uint8_t* out = room == 0 ? nullptr : area_ + produced_ * stride_;
        if (room == 0) {
        } else if (stride_ == 1) {
            std::memcpy(out, bytes.data(), room);
        } else {
            for (size_t i = 0; i < room; ++i)
                out[i * stride_] = bytes[i];
        }
        produced_ += count;
    }

    void Fill(uint8_t value, size_t repeat)
    {
        const size_t count = Take(repeat);
        const size_t room = Room(count);
        uint8_t* out = room == 0 ? nullptr : area_ + produced_ * stride_;
        if (room == 0) {
        } else if (stride_ == 1) {
            std::memset(out, value, room);
        } else {
            for (size_t i = 0; i < room; ++i)
                out[i * stride_] = value;
        }
        produced_ += count;
    }

private:
    size_t Take(size_t count) const { return std::min(count, wanted_ - produced_); }
    // How many of the next `count` bytes land inside the area.
    size_t Room(size_t count) const
    {
        if (produced_ >= slots_)
            return 0;
        return std::min(count, slots_ - produced_);
    }

    uint8_t* area_;
    size_t slots_;
    size_t stride_;
    size_t wanted_;
    size_t produced_ = 0;
};

// Unpacks one PackBits stream into `area` until `wanted` bytes are produced or the input
// ends; a literal or a run whose bytes are not all in the input ends it too. Returns the
// number of bytes produced.
size_t UnpackBits(std::span<const uint8_t> input, uint8_t* area, size_t slots, size_t stride, size_t wanted)
{
    PackBitsOutput output(area, slots, stride, wanted);
    size_t at = 0;
    while (!output.Done() && at < input.size()) {
        const int control = int8_t(input[at++]);
        if (control == -128)
            continue; // a no-op by definition
        if (control >= 0) {
            const size_t count = size_t(control) + 1;
            if (count > input.size() - at)
                break;
            output.Copy(input.subspan(at, count));
            at += count;
        } else {
            if (at >= input.size())
                break;
            output.Fill(input[at++], size_t(1 - control));
        }
    }
    return output.Produced();
}

size_t UnpackBits(std::span<const uint8_t> input, std::span<uint8_t> area, size_t wanted)
{
    return UnpackBits(input, area.data(), area.size(), 1, wanted);
}

size_t PixelCount(const FrameLayout& layout)
{
    if (layout.rows <= 0 || layout.columns <= 0)
        return 0;
    return size_t(layout.rows) * size_t(layout.columns);
}

// 16 bits allocated: segment 1 holds the high bytes, segment 2 the low bytes. Segment 1
// is read from byte 64, right after the header, whatever offset 1 says; offset 2 -
// offset 1 gives only its length, and segment 2 follows it.
std::optional<std::vector<uint8_t>> DecodeTwoByteSamples(
    std::span<const uint8_t> fragment, const RleHeader& header, const FrameLayout& layout, size_t& produced)
{
    if (header.segmentCount != 2)
        return std::nullopt;
    const size_t sampleCount = std::min(PixelCount(layout), layout.expectedSize / 2);
    const size_t highLength = uint32_t(header.offsets[1] - header.offsets[0]);
    std::vector<uint8_t> high(sampleCount), low(sampleCount);
    const size_t highs = UnpackBits(FragmentRange(fragment, HeaderSize, HeaderSize + highLength), high, sampleCount);
    const size_t lows = UnpackBits(FromOffset(fragment, HeaderSize + highLength), low, sampleCount);
    produced = 2 * std::min(highs, lows);

    std::vector<uint8_t> frame = platform::LargeBuffer(layout.expectedSize);
    for (size_t j = 0; j < sampleCount; ++j) {
        frame[2 * j] = low[j];
        frame[2 * j + 1] = high[j];
    }
    return frame;
}

// Several samples per pixel with a segment each: one plane per segment, each written
// right after what the one before produced.
size_t DecodePlanes(std::span<const uint8_t> fragment, const RleHeader& header, size_t planeCount, size_t planeSize,
    std::span<uint8_t> frame)
{
    size_t position = 0;
    for (size_t i = 0; i < std::min(planeCount, MaxSegments); ++i) {
        const auto area = frame.subspan(std::min(position, frame.size()));
        position += UnpackBits(FromOffset(fragment, header.offsets[i]), area, planeSize);
    }
    return position;
}

std::optional<std::vector<uint8_t>> DecodeByteSegments(
    std::span<const uint8_t> fragment, const RleHeader& header, const FrameLayout& layout, size_t& produced)
{
    const size_t frameSize = layout.expectedSize;
    const size_t samples = size_t(std::max(layout.samplesPerPixel, 1));
    std::vector<uint8_t> frame = platform::LargeBuffer(frameSize);

    // Three samples whose second and third offsets are missing were written as one stream.
    const bool planar = samples != 1 && (samples != 3 || (header.offsets[1] != 0 && header.offsets[2] != 0));
    produced = planar ? DecodePlanes(fragment, header, samples, PixelCount(layout), frame)
                      : UnpackBits(FromOffset(fragment, header.offsets[0]), frame, frameSize);
    // A fragment that does not give the frame may be PackBits without the header.
    if (produced != frameSize && frameSize != 0)
        produced = std::max(produced, UnpackBits(fragment, frame, frameSize));
    return frame;
}

// One segment's PackBits stream and where its bytes go.
struct SegmentJob {
    std::span<const uint8_t> input;
    uint8_t* area = nullptr;
    size_t stride = 1;
};

// The segments decoded side by side (they are independent), `slots` bytes each; returns
// what each produced.
std::array<size_t, MaxSegments> DecodeSegments(std::span<const SegmentJob> jobs, size_t slots)
{
    std::array<size_t, MaxSegments> produced{};
    const auto one = [&](size_t i) {
        produced[i] = UnpackBits(jobs[i].input, jobs[i].area, slots, jobs[i].stride, slots);
    };
    if (jobs.size() == 1)
        one(0);
    else
        tbb::parallel_for(size_t(0), jobs.size(), one);
    return produced;
}

// The bytes of segment `job` that it did not produce, from `produced` up to `slots`, set to 0.
void ZeroUnproduced(const SegmentJob& job, size_t produced, size_t slots)
{
    for (size_t j = produced; j < slots; ++j)
        job.area[j * job.stride] = 0;
}

} // namespace

size_t RleSegmentsNeeded(const FrameLayout& layout)
{
    const size_t samples = size_t(std::max(layout.samplesPerPixel, 1));
    const size_t bytes = size_t(std::max(1, (layout.bitsAllocated + 7) / 8));
    return samples * bytes;
}

std::string RleLayoutFault(const FrameLayout& layout)
{
    const size_t needed = RleSegmentsNeeded(layout);
    if (needed <= MaxSegments)
        return {};
    return std::to_string(layout.samplesPerPixel) + " samples per pixel of " + std::to_string(layout.bitsAllocated) +
        " bits need " + std::to_string(needed) + " segments, more than the 15 a fragment holds";
}

bool DecodeRleFragmentInPlace(
    std::span<const uint8_t> fragment, const FrameLayout& layout, bool planes, std::span<uint8_t> frame, std::string* why)
{
    if (fragment.empty() || frame.size() != layout.expectedSize || RleSegmentsNeeded(layout) > MaxSegments)
        return false;
    const RleHeader header = ReadHeader(fragment);
    const size_t pixels = PixelCount(layout);
    size_t produced = 0;
    if (layout.bitsAllocated == 16 && header.segmentCount == 2) {
        // High bytes go to the odd bytes of the frame, low bytes to the even ones.
        const size_t sampleCount = std::min(pixels, frame.size() / 2);
        const size_t highLength = uint32_t(header.offsets[1] - header.offsets[0]);
        const std::array<SegmentJob, 2> jobs = {{
            {FragmentRange(fragment, HeaderSize, HeaderSize + highLength), frame.data() + 1, 2},
            {FromOffset(fragment, HeaderSize + highLength), frame.data(), 2},
        }};
        const auto made = DecodeSegments(sampleCount == 0 ? std::span<const SegmentJob>() : jobs, sampleCount);
        for (size_t i = 0; i < jobs.size() && sampleCount != 0; ++i)
            ZeroUnproduced(jobs[i], made[i], sampleCount);
        std::fill(frame.begin() + ptrdiff_t(2 * sampleCount), frame.end(), uint8_t(0));
        produced = 2 * std::min(made[0], made[1]);
    } else if (layout.bitsAllocated == 8 && RleFragmentDecodesToPlanes(fragment, layout.samplesPerPixel)) {
        // Only a frame that every segment fills is decoded here: a short segment moves the
        // planes after it, which the decoding into planes does.
        const size_t samples = size_t(layout.samplesPerPixel);
        if (pixels == 0 || frame.size() != samples * pixels)
            return false;
        std::array<SegmentJob, MaxSegments> jobs{};
        for (size_t i = 0; i < samples; ++i) {
            jobs[i].input = FromOffset(fragment, header.offsets[i]);
            jobs[i].area = planes ? frame.data() + i * pixels : frame.data() + i;
            jobs[i].stride = planes ? 1 : samples;
        }
        const auto made = DecodeSegments(std::span<const SegmentJob>(jobs.data(), samples), pixels);
        if (!std::all_of(made.begin(), made.begin() + ptrdiff_t(samples), [&](size_t n) { return n == pixels; }))
            return false;
        produced = frame.size();
    } else {
        return false;
    }
    if (produced < frame.size() && why)
        *why = "RLE: the segments give " + std::to_string(produced) + " of the frame's " + std::to_string(frame.size()) +
            " bytes";
    return true;
}

bool RleFragmentDecodesToPlanes(std::span<const uint8_t> fragment, int samples)
{
    // Offsets 2 and 3 sit at bytes 8 and 12 of the header.
    return samples > 1 && (samples != 3 || (checked::LoadLE32At(fragment, 8) != 0 && checked::LoadLE32At(fragment, 12) != 0));
}

std::optional<std::vector<uint8_t>> DecodeRleFragment(
    std::span<const uint8_t> fragment, const FrameLayout& layout, std::string* why)
{
    auto fail = [why](const std::string& reason) -> std::optional<std::vector<uint8_t>> {
        if (why)
            *why = "RLE: " + reason;
        return std::nullopt;
    };
    if (fragment.empty())
        return fail("the fragment is empty");
    if (const std::string fault = RleLayoutFault(layout); !fault.empty())
        return fail(fault);
    const RleHeader header = ReadHeader(fragment);
    size_t produced = 0;
    std::optional<std::vector<uint8_t>> frame;
    if (layout.bitsAllocated == 16) {
        if (header.segmentCount != 2)
            return fail("16-bit samples need 2 segments, the header states " + std::to_string(header.segmentCount));
        frame = DecodeTwoByteSamples(fragment, header, layout, produced);
    } else {
        frame = DecodeByteSegments(fragment, header, layout, produced);
    }
    // A frame the segments do not fill is kept (the rest reads as zeros) and reported.
    if (frame && produced < frame->size() && why)
        *why = "RLE: the segments give " + std::to_string(produced) + " of the frame's " + std::to_string(frame->size()) +
            " bytes";
    return frame;
}
