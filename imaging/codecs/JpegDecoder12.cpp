// The decoder over the 12-bit libjpeg build (libgdcmjpeg12, symbols prefixed gdcmjpeg12_).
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

namespace jpeg12 {
extern "C" {
// The library is built with lossless support, which adds a member to its memory manager
// that the public header declares only when this is defined.
#define NEED_DARRAY
#include <gdcm-3.0/gdcmjpeg/12/jpeglib.h>
}
#include "imaging/codecs/JpegBuildDecoder.inc"
} // namespace jpeg12

bool DecodeJpegFragment12(std::span<const uint8_t> fragment, std::span<uint8_t> frame, std::string* why)
{
    return jpeg12::DecodeFragment(fragment, frame, jpeg12::LosslessColours::Converted, why);
}
