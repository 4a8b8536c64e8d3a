#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/CheckedNumbers.h"

// What decoding one compressed frame may cost. A stream of a few hundred bytes may claim
// an image of billions of pixels, and libjpeg, CharLS and OpenJPEG allocate for what the
// stream claims before they find out it holds nothing; a frame is therefore decoded only
// when the pixels its stream claims could come from that many bytes and everything the
// decoding holds at once stays within the budget. Checked twice: on the frame the data set
// states, before its buffer is allocated, and on the image the stream states, before the
// library sets it up.

enum class StreamCodec { Rle, JpegLossless, JpegDct, JpegLs, Jpeg2000 };

// Everything one frame's decoding may hold at once: the decoded frame, and beside it either
// the library's own image or the two copies that the colour conversion and the display
// image make of it afterwards.
inline constexpr uint64_t MaxDecodeBytes = uint64_t(384) << 20;

// An image of up to this many decoded bytes decodes from any stream: a blank image codes
// in a few hundred bytes, and small images cost little whatever their stream.
inline constexpr uint64_t AnyStreamImageBytes = uint64_t(16) << 20;

// The most pixels one byte of stream can code. RLE: a 2-byte run gives at most 128
// bytes of one sample plane. Lossless JPEG: every sample costs at least one bit. DCT
// JPEG: every 8 x 8 block of the full-size component costs at least one bit. JPEG-LS run
// mode and JPEG 2000 can code a blank image in almost nothing, so no format bound holds
// there; real images, lossy ones included, stay far below this ratio.
constexpr uint64_t MaxPixelsPerStreamByte(StreamCodec codec)
{
    switch (codec) {
    case StreamCodec::Rle: return 64;
    case StreamCodec::JpegLossless: return 8;
    case StreamCodec::JpegDct: return 512;
    case StreamCodec::JpegLs:
    case StreamCodec::Jpeg2000: return 1024;
    }
    return 0;
}

// Bytes the library holds for each sample of the image beside the frame: OpenJPEG keeps
// 32-bit samples both in its image and in its tile buffers, libjpeg 16-bit coefficients
// of the whole image for streams of several scans.
constexpr uint64_t WorkingBytesPerSample(StreamCodec codec)
{
    switch (codec) {
    case StreamCodec::Rle:
    case StreamCodec::JpegLs: return 0;
    case StreamCodec::JpegLossless:
    case StreamCodec::JpegDct: return 2;
    case StreamCodec::Jpeg2000: return 8;
    }
    return 0;
}

// An image as a stream or a data set states it. UINT64_MAX stands for a size that does
// not fit in 64 bits.
struct StatedImage {
    uint64_t pixels = 0;       // of the largest component
    uint64_t samples = 0;      // of every component
    uint64_t decodedBytes = 0; // of the frame it gives
};

// An image of `pixels` pixels of `samplesPerPixel` samples, each `bytesPerSample` bytes
// once decoded.
inline StatedImage StateImage(uint64_t pixels, uint64_t samplesPerPixel, uint64_t bytesPerSample)
{
    const uint64_t samples = checked::SaturatingMultiply<uint64_t>(pixels, samplesPerPixel);
    return {pixels, samples, checked::SaturatingMultiply<uint64_t>(samples, bytesPerSample)};
}

// Whether an image of that size may be decoded from `streamBytes` bytes of stream.
inline bool WithinDecodeBudget(StreamCodec codec, const StatedImage& image, uint64_t streamBytes)
{
    const uint64_t working = checked::SaturatingMultiply<uint64_t>(image.samples, WorkingBytesPerSample(codec));
    const uint64_t copies = checked::SaturatingMultiply<uint64_t>(image.decodedBytes, 2);
    uint64_t held = 0;
    if (!checked::Add(image.decodedBytes, std::max(working, copies), held) || held > MaxDecodeBytes)
        return false;
    if (image.decodedBytes <= AnyStreamImageBytes)
        return true;
    return image.pixels <= checked::SaturatingMultiply<uint64_t>(streamBytes, MaxPixelsPerStreamByte(codec));
}
