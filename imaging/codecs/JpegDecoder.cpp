/*
 * Picks and drives a libjpeg build for each JPEG fragment by walking its markers before any
 * library sees it. One marker walk finds the first frame header, which separates 8-bit Huffman DCT
 * streams (sent to libjpeg-turbo) from the rest. Another counts start-of-scan markers, so a stream
 * of more than MaxJpegScans scans is refused before decoding. Both public decoders run these
 * checks, then call a build and prefix any failure reason with "JPEG: ".
 */
#include "imaging/codecs/JpegDecoder.h"

#include "imaging/codecs/JpegBuilds.h"
#include "platform/CheckedNumbers.h"

namespace {

constexpr uint8_t MarkerPrefix = 0xFF;
constexpr uint8_t StartOfScan = 0xDA;
constexpr uint8_t EndOfImage = 0xD9;
constexpr uint8_t Baseline = 0xC0, ExtendedHuffman = 0xC1, ProgressiveHuffman = 0xC2;

// Markers that stand alone, without a length: a stuffed zero, TEM, RST0 to RST7 and SOI.
bool StandsAlone(uint8_t marker)
{
    return marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8);
}

// Start of frame markers: C0 to CF but for DHT (C4), JPG (C8) and DAC (CC).
bool IsStartOfFrame(uint8_t marker)
{
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// The first frame header of a stream: its marker and sample precision; zeros when the
// markers before the first scan hold none.
struct FrameHeader {
    uint8_t marker = 0;
    uint8_t precision = 0;
};

FrameHeader FindFrameHeader(std::span<const uint8_t> stream)
{
    // A byte that is not FF, or an FF before another FF (fill), advances one byte. A standalone
    // marker skips two. Any other marker skips 2 plus its 16-bit length, which counts the length
    // field but not the marker: FF DB 00 43 moves on 2 + 67 = 69 bytes.
    for (size_t at = 0; at + 1 < stream.size();) {
        const uint8_t marker = stream[at + 1];
        if (stream[at] != MarkerPrefix || marker == MarkerPrefix) {
            ++at;
            continue;
        }
        if (StandsAlone(marker)) {
            at += 2;
            continue;
        }
        // Frame headers come before the first scan, so the walk stops there. Five bytes are needed
        // for the precision byte at at + 4.
        if (marker == EndOfImage || marker == StartOfScan || stream.size() - at < 5)
            break;
        // In an SOF segment, the precision is the first byte after the length.
        if (IsStartOfFrame(marker))
            return {marker, stream[at + 4]};
        at += 2 + size_t(checked::LoadBE16(stream.data() + at + 2));
    }
    return {};
}

bool IsDct8(std::span<const uint8_t> stream)
{
    const FrameHeader frame = FindFrameHeader(stream);
    return frame.precision == 8 &&
        (frame.marker == Baseline || frame.marker == ExtendedHuffman || frame.marker == ProgressiveHuffman);
}

} // namespace

JpegLibrary JpegLibraryFor(std::span<const uint8_t> fragment, int precision)
{
    switch (precision) {
    case 8:
    case 24:
    // At precision 8, 24 or 32, lossless, arithmetic-coded and headerless streams still go to the
    // IJG 8-bit build.
    case 32: return IsDct8(fragment) ? JpegLibrary::Turbo : JpegLibrary::Ijg8;
    case 12: return JpegLibrary::Ijg12;
    case 14:
    case 16: return JpegLibrary::Ijg16;
    default: return JpegLibrary::None;
    }
}

bool DecodeJpegFragmentScaled(std::span<const uint8_t> fragment, uint32_t columns, uint32_t rows, int scaleShift,
    std::span<uint8_t> frame, std::string* why)
{
    std::string reason;
    bool decoded = false;
    // Only the libjpeg-turbo path scales, so a stream it cannot take fails here rather than
    // falling back to an IJG build.
    if (scaleShift < 1 || scaleShift > 3)
        reason = "no scale 1/2^" + std::to_string(scaleShift);
    else if (!IsDct8(fragment))
        reason = "the stream is not 8-bit Huffman DCT";
    else if (JpegScanCount(fragment) > MaxJpegScans)
        reason = "more than " + std::to_string(MaxJpegScans) + " scans";
    else
        decoded = DecodeJpegFragmentTurbo(fragment, {scaleShift, columns, rows}, frame, &reason);
    if (!decoded && why)
        *why = "JPEG: " + reason;
    return decoded;
}

size_t JpegScanCount(std::span<const uint8_t> stream)
{
    size_t scans = 0;
    for (size_t at = 0; at + 1 < stream.size();) {
        const uint8_t marker = stream[at + 1];
        if (stream[at] != MarkerPrefix || marker == MarkerPrefix) {
            ++at; // entropy-coded data, or a fill byte before a marker
            continue;
        }
        if (StandsAlone(marker)) {
            at += 2;
            continue;
        }
        // Only the length field is needed here. After an SOS segment's header, its entropy-coded
        // data is walked byte by byte, with FF 00 skipped as a standalone pair.
        if (marker == EndOfImage || stream.size() - at < 4)
            break;
        if (marker == StartOfScan)
            ++scans;
        at += 2 + size_t(checked::LoadBE16(stream.data() + at + 2));
    }
    return scans;
}

bool DecodeJpegFragment(std::span<const uint8_t> fragment, int precision, std::span<uint8_t> frame, std::string* why)
{
    std::string reason;
    bool decoded = false;
    // The count runs before any library is chosen, so no build passes over a stream of too many
    // scans.
    if (JpegScanCount(fragment) > MaxJpegScans) {
        reason = "more than " + std::to_string(MaxJpegScans) + " scans";
    } else {
        switch (JpegLibraryFor(fragment, precision)) {
        case JpegLibrary::Turbo: decoded = DecodeJpegFragmentTurbo(fragment, {}, frame, &reason); break;
        case JpegLibrary::Ijg8: decoded = DecodeJpegFragment8(fragment, frame, &reason); break;
        case JpegLibrary::Ijg12: decoded = DecodeJpegFragment12(fragment, frame, &reason); break;
        case JpegLibrary::Ijg16: decoded = DecodeJpegFragment16(fragment, frame, &reason); break;
        case JpegLibrary::None:
            reason = "no decoder for " + std::to_string(precision) + "-bit samples";
            break;
        }
    }
    if (!decoded && why)
        *why = "JPEG: " + reason;
    return decoded;
}
