#include "imaging/SampleLayout.h"
#include "platform/CheckedNumbers.h"

namespace {

bool Fits(const std::vector<uint8_t>& frame, size_t pixels, int samples)
{
    return samples >= 2 && pixels != 0 && frame.size() / size_t(samples) >= pixels;
}

} // namespace

// One pass over the output in the order it is written; bytes past the frame's samples,
// if any, stay where they were.
void InterleavePlanes(std::vector<uint8_t>& frame, size_t pixels, int samples)
{
    if (!Fits(frame, pixels, samples))
        return;
    const size_t s = size_t(samples);
    std::vector<uint8_t> out(frame);
    uint8_t* o = out.data();
    for (size_t j = 0; j < pixels; ++j, o += s) {
        const uint8_t* in = frame.data() + j;
        for (size_t k = 0; k < s; ++k)
            o[k] = in[k * pixels];
    }
    frame.swap(out);
}

void SplitIntoPlanes(std::vector<uint8_t>& frame, size_t pixels, int samples)
{
    if (!Fits(frame, pixels, samples))
        return;
    const size_t s = size_t(samples);
    std::vector<uint8_t> out(frame);
    for (size_t k = 0; k < s; ++k) {
        uint8_t* plane = out.data() + k * pixels;
        const uint8_t* in = frame.data() + k;
        for (size_t j = 0; j < pixels; ++j)
            plane[j] = in[j * s];
    }
    frame.swap(out);
}

bool JpegLsStreamIsPlanar(std::span<const uint8_t> stream)
{
    // Walk the marker segments up to the first scan: SOF55 gives the component count,
    // the scan header its own. A scan of fewer components than the frame is one plane.
    int frameComponents = 0;
    size_t at = 2; // past SOI
    while (at + 4 <= stream.size()) {
        if (stream[at] != 0xFF)
            return false;
        const uint8_t marker = stream[at + 1];
        const size_t length = size_t(stream[at + 2] << 8 | stream[at + 3]);
        if (marker == 0xF7 && at + 9 < stream.size())
            frameComponents = stream[at + 9];
        if (marker == 0xDA)
            return at + 4 < stream.size() && frameComponents > 1 && stream[at + 4] < frameComponents;
        if (length < 2)
            return false;
        at += 2 + length;
    }
    return false;
}
