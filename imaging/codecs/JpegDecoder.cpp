#include "imaging/codecs/JpegDecoder.h"

#include "imaging/codecs/JpegBuilds.h"

bool DecodeJpegFragment(std::span<const uint8_t> fragment, int precision, std::span<uint8_t> frame)
{
    switch (precision) {
    case 8:
    case 24:
    case 32: return DecodeJpegFragment8(fragment, frame);
    case 12: return DecodeJpegFragment12(fragment, frame);
    case 14:
    case 16: return DecodeJpegFragment16(fragment, frame);
    default: return false;
    }
}
