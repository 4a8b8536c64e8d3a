#pragma once

#include <cstdint>

// What decoding one compressed frame may cost. A stream of a few hundred bytes may claim
// an image of billions of pixels, and libjpeg, CharLS and OpenJPEG allocate for what the
// stream claims before they find out it holds nothing; a frame is therefore decoded only
// when the pixels its stream claims could come from that many bytes and everything the
// decoding holds at once stays within the budget. Checked twice: on the frame the data set
// states, before its buffer is allocated, and on the image the stream states, before the
// library sets it up.

enum class StreamCodec { Rle, JpegLossless, JpegDct, JpegLs, Jpeg2000 };

// Everything one frame's decoding may hold: the decoded frame and the codec's own image.
inline constexpr uint64_t MaxDecodeBytes = uint64_t(384) << 20;

// An image of up to this many decoded bytes decodes from any stream: a blank image codes
// in a few hundred bytes, and small images cost little whatever their stream.
inline constexpr uint64_t AnyStreamImageBytes = uint64_t(16) << 20;

// The most pixels one byte of stream can code. RLE: a 2-byte run gives at most 128
// bytes of one sample plane. Lossless JPEG: every sample costs at least one bit. DCT
// JPEG: every 8 x 8 block of the full-size component costs at least one bit. JPEG-LS run
// mode and JPEG 2000 can code a blank image in almost nothing, so no format bound holds
// there; real images, even lossy ones, stay far below this ratio.
constexpr uint64_t MaxPixelsPerStreamByte(StreamCodec codec)
{
    switch (codec) {
    case StreamCodec::Rle: return 64;
    case StreamCodec::JpegLossless: return 8;
    case StreamCodec::JpegDct: return 512;
    case StreamCodec::JpegLs:
    case StreamCodec::Jpeg2000: return 4096;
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

// An image as a stream or a data set states it.
struct StatedImage {
    uint64_t pixels = 0;
    uint64_t samplesPerPixel = 1;
    uint64_t bytesPerSample = 1;
};

// Whether an image of that size may be decoded from `streamBytes` bytes of stream.
inline bool WithinDecodeBudget(StreamCodec codec, const StatedImage& image, uint64_t streamBytes)
{
    uint64_t samples = 0, decoded = 0, working = 0, held = 0;
    if (__builtin_mul_overflow(image.pixels, image.samplesPerPixel, &samples) ||
        __builtin_mul_overflow(samples, image.bytesPerSample, &decoded) ||
        __builtin_mul_overflow(samples, WorkingBytesPerSample(codec), &working) ||
        __builtin_add_overflow(decoded, working, &held) || held > MaxDecodeBytes)
        return false;
    if (decoded <= AnyStreamImageBytes)
        return true;
    uint64_t codable = 0;
    return !__builtin_mul_overflow(streamBytes, MaxPixelsPerStreamByte(codec), &codable) && image.pixels <= codable;
}
