// The decoder over the 8-bit libjpeg build (libgdcmjpeg8, symbols prefixed gdcmjpeg8_).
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

namespace jpeg8 {
extern "C" {
// The library is built with lossless support, which adds a member to its memory manager
// that the public header declares only when this is defined.
#define NEED_DARRAY
#include <gdcm-3.0/gdcmjpeg/8/jpeglib.h>
}
#include "imaging/codecs/JpegBuildDecoder.inc"
} // namespace jpeg8

// The 8-bit build alone keeps lossless colour streams as stored; the others convert as
// the library does by default.
bool DecodeJpegFragment8(std::span<const uint8_t> fragment, std::span<uint8_t> frame, std::string* why)
{
    return jpeg8::DecodeFragment(fragment, frame, jpeg8::LosslessColours::AsStored, why);
}
