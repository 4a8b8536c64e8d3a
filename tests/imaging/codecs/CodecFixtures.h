#pragma once

// Test-only helpers for the codec tests: the image fixtures of tests/fixtures/imaging
// (made by tools/make_image_fixtures.sh), their fragments, the frames of their
// uncompressed sources, and measures of how far a decoded frame is from its source.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "dicom/DicomHeader.h"
#include "imaging/codecs/FrameLayout.h"
#include "support/Fixtures.h"

using Bytes = std::vector<uint8_t>;

inline std::string ImageFixture(const std::string& name)
{
    return "imaging/" + name;
}

// A compressed fixture, loaded whole, with the fragment of each frame.
struct EncodedImage {
    std::unique_ptr<CDicomHeader> header = std::make_unique<CDicomHeader>();
    std::vector<std::span<const uint8_t>> fragments; // fragment k: the item after the offset table

    explicit EncodedImage(const std::string& name)
    {
        if (!header->LoadFull(FixturePath16(ImageFixture(name))))
            ADD_FAILURE() << name << " does not load";
        const CDicomTag* pixels = header->FindTag(0x7FE0, 0x0010);
        if (!pixels || pixels->children.empty()) {
            ADD_FAILURE() << name << " has no encapsulated pixel data";
            return;
        }
        for (size_t i = 1; i < pixels->children.size(); ++i)
            fragments.push_back(pixels->children[i]->data.Bytes());
    }

    // S: rows x columns x samples x bits allocated / 8, times 3 for one sample that is
    // neither monochrome nor palette colour.
    FrameLayout Layout() const
    {
        FrameLayout layout;
        layout.rows = header->rows;
        layout.columns = header->columns;
        layout.samplesPerPixel = header->samplesPerPixel == 0 ? 1 : header->samplesPerPixel;
        layout.bitsAllocated = header->bitsAllocated;
        layout.expectedSize = size_t(layout.rows) * size_t(layout.columns) * size_t(layout.samplesPerPixel) *
            size_t(layout.bitsAllocated) / 8;
        if (layout.samplesPerPixel < 2 && !header->IsMonochrome1() && !header->IsMonochrome2() &&
            !header->IsPaletteColor())
            layout.expectedSize *= 3;
        return layout;
    }
};

// The frames of an uncompressed fixture, as stored (samples interleaved, little endian).
inline std::vector<Bytes> SourceFrames(const std::string& name)
{
    CDicomHeader header;
    if (!header.LoadFull(FixturePath16(ImageFixture(name)))) {
        ADD_FAILURE() << name << " does not load";
        return {};
    }
    const auto* pixels = dynamic_cast<const CDicomTag7FE0*>(header.FindTag(0x7FE0, 0x0010));
    if (!pixels) {
        ADD_FAILURE() << name << " has no native pixel data";
        return {};
    }
    return pixels->frames;
}

// Interleaved samples (RGBRGB...) as planes (RR...GG...BB...).
inline Bytes ToPlanes(const Bytes& interleaved, size_t samples)
{
    const size_t pixels = interleaved.size() / samples;
    Bytes planes(interleaved.size());
    for (size_t p = 0; p < pixels; ++p) {
        for (size_t s = 0; s < samples; ++s)
            planes[s * pixels + p] = interleaved[p * samples + s];
    }
    return planes;
}

// How far decoded samples are from their source: 8-bit or little-endian 16-bit samples,
// signed or not.
struct SampleError {
    int64_t maximum = 0;
    double psnr = 0; // against the peak of the sample range; infinite when equal
};

inline int64_t SampleAt(std::span<const uint8_t> bytes, size_t i, int bits, bool isSigned)
{
    if (bits == 8)
        return bytes[i];
    const uint16_t raw = uint16_t(bytes[2 * i] | bytes[2 * i + 1] << 8);
    return isSigned ? int64_t(int16_t(raw)) : int64_t(raw);
}

inline SampleError CompareSamples(
    std::span<const uint8_t> decoded, std::span<const uint8_t> source, int bits, int bitsStored, bool isSigned)
{
    SampleError error;
    const size_t count = source.size() / (bits == 8 ? 1 : 2);
    if (decoded.size() < source.size() || count == 0) {
        error.maximum = INT64_MAX;
        return error;
    }
    double squares = 0;
    for (size_t i = 0; i < count; ++i) {
        const int64_t d = SampleAt(decoded, i, bits, isSigned) - SampleAt(source, i, bits, isSigned);
        error.maximum = std::max(error.maximum, std::abs(d));
        squares += double(d) * double(d);
    }
    const double peak = std::pow(2.0, bitsStored) - 1;
    error.psnr = squares == 0 ? INFINITY : 10 * std::log10(peak * peak * double(count) / squares);
    return error;
}
