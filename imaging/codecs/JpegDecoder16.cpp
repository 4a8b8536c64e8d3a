// The decoder over the 16-bit libjpeg build (libgdcmjpeg16, symbols prefixed gdcmjpeg16_).
#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>

#include "imaging/codecs/DecodeBudget.h"
#include "imaging/codecs/FrameLayout.h"
#include "imaging/codecs/JpegBuilds.h"

namespace jpeg16 {
extern "C" {
// The library is built with lossless support, which adds a member to its memory manager
// that the public header declares only when this is defined.
#define NEED_DARRAY
#include <gdcm-3.0/gdcmjpeg/16/jpeglib.h>
}
#include "imaging/codecs/JpegBuildDecoder.inc"
} // namespace jpeg16

bool DecodeJpegFragment16(std::span<const uint8_t> fragment, std::span<uint8_t> frame, std::string* why)
{
    return jpeg16::DecodeFragment(fragment, frame, jpeg16::LosslessColours::Converted, why);
}
