#include "imaging/codecs/JpegDecoder.h"

#include "imaging/codecs/JpegBuilds.h"
#include "platform/CheckedNumbers.h"

namespace {

constexpr uint8_t MarkerPrefix = 0xFF;
constexpr uint8_t StartOfScan = 0xDA;
constexpr uint8_t EndOfImage = 0xD9;

// Markers that stand alone, without a length: a stuffed zero, TEM, RST0 to RST7 and SOI.
bool StandsAlone(uint8_t marker)
{
    return marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8);
}

} // namespace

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
    if (JpegScanCount(fragment) > MaxJpegScans) {
        reason = "more than " + std::to_string(MaxJpegScans) + " scans";
    } else {
        switch (precision) {
        case 8:
        case 24:
        case 32: decoded = DecodeJpegFragment8(fragment, frame, &reason); break;
        case 12: decoded = DecodeJpegFragment12(fragment, frame, &reason); break;
        case 14:
        case 16: decoded = DecodeJpegFragment16(fragment, frame, &reason); break;
        default: reason = "no decoder for " + std::to_string(precision) + "-bit samples"; break;
        }
    }
    if (!decoded && why)
        *why = "JPEG: " + reason;
    return decoded;
}
