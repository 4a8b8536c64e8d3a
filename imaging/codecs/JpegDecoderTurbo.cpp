// The decoder over libjpeg-turbo: the system's libjpeg (libjpeg62-turbo, symbols jpeg_*),
// for 8-bit DCT streams (baseline, extended, progressive), at full size or DCT-scaled.
// This translation unit includes <jpeglib.h> from the system and no header of GDCM's
// libjpeg builds: those are included by their full path in JpegDecoder8/12/16.cpp, each
// inside a namespace of its own, and their symbols are prefixed (gdcmjpeg8_ ...).
#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>

#include <jpeglib.h>

#include "imaging/codecs/DecodeBudget.h"
#include "imaging/codecs/JpegBuilds.h"

#ifndef LIBJPEG_TURBO_VERSION_NUMBER
#error "<jpeglib.h> is not libjpeg-turbo's"
#endif
// GDCM's headers rename the library's functions by macros (jpeg_std_error becomes
// gdcmjpeg8_jpeg_std_error): none may be in force here.
#if defined(jpeg_std_error) || defined(jpeg_CreateDecompress) || defined(NEED_DARRAY)
#error "a GDCM libjpeg header reached the libjpeg-turbo decoder"
#endif

namespace {

constexpr JOCTET FakeEndOfImage[2] = {0xFF, JPEG_EOI};

struct ErrorManager {
    jpeg_error_mgr standard;
    std::jmp_buf backToAdapter;
    char message[JMSG_LENGTH_MAX];
};

// The default error exit prints and ends the process; this one keeps the library's
// message and jumps back to the adapter. Nothing between the setjmp and here owns a
// resource with a destructor.
[[noreturn]] void ReturnToAdapter(j_common_ptr info)
{
    auto* errors = reinterpret_cast<ErrorManager*>(info->err);
    (*info->err->format_message)(info, errors->message);
    std::longjmp(errors->backToAdapter, 1);
}

// Warnings and trace messages are neither printed nor formatted: a damaged stream may
// raise one for every block, and the frame is still decoded.
void IgnoreMessage(j_common_ptr, int) { }

void InitSource(j_decompress_ptr) { }
void TermSource(j_decompress_ptr) { }

struct FragmentSource {
    jpeg_source_mgr manager;
    bool ranOut = false;
};

boolean FillInputBuffer(j_decompress_ptr info)
{
    reinterpret_cast<FragmentSource*>(info->src)->ranOut = true;
    info->src->next_input_byte = FakeEndOfImage;
    info->src->bytes_in_buffer = sizeof FakeEndOfImage;
    return TRUE;
}

void SkipInputData(j_decompress_ptr info, long count)
{
    if (count <= 0)
        return;
    jpeg_source_mgr& source = *info->src;
    if (static_cast<unsigned long>(count) < source.bytes_in_buffer) {
        source.next_input_byte += count;
        source.bytes_in_buffer -= size_t(count);
        return;
    }
    FillInputBuffer(info);
}

void AttachFragment(jpeg_decompress_struct& info, FragmentSource& fragmentSource, std::span<const uint8_t> fragment)
{
    jpeg_source_mgr& source = fragmentSource.manager;
    source.init_source = InitSource;
    source.fill_input_buffer = FillInputBuffer;
    source.skip_input_data = SkipInputData;
    source.resync_to_restart = jpeg_resync_to_restart;
    source.term_source = TermSource;
    source.next_input_byte = fragment.data();
    source.bytes_in_buffer = fragment.size();
    info.src = &source;
}

StatedImage StatedImageOf(const jpeg_decompress_struct& info)
{
    return StateImage(uint64_t(info.image_width) * info.image_height, uint64_t(std::max(info.num_components, 0)), 1);
}

// An error inside the library jumps back to the setjmp below, which makes this call
// return false. Nothing here may need a destructor, as longjmp skips them.
bool ReadScanlines(jpeg_decompress_struct& info, ErrorManager& errors, FragmentSource& source,
    std::span<const uint8_t> fragment, const TurboRequest& request, std::span<uint8_t> frame)
{
    if (setjmp(errors.backToAdapter) != 0)
        return false;
    jpeg_create_decompress(&info);
    AttachFragment(info, source, fragment);
    jpeg_read_header(&info, TRUE);
    if (!WithinDecodeBudget(StreamCodec::JpegDct, StatedImageOf(info), fragment.size())) {
        std::snprintf(errors.message, sizeof errors.message, "%s",
            "the image its header states is larger than the decode budget or than its stream could code");
        return false;
    }
    if (request.scaleShift > 0 &&
        (info.image_width != request.columns || info.image_height != request.rows || info.data_precision != 8)) {
        std::snprintf(errors.message, sizeof errors.message, "the stream's image is %u x %u, not %u x %u",
            unsigned(info.image_width), unsigned(info.image_height), unsigned(request.columns), unsigned(request.rows));
        return false;
    }
    // The islow IDCT and fancy upsampling, as the IJG library decodes by default.
    info.dct_method = JDCT_ISLOW;
    info.do_fancy_upsampling = TRUE;
    info.scale_num = 1;
    info.scale_denom = 1u << std::clamp(request.scaleShift, 0, 3);
    jpeg_start_decompress(&info);

    const JDIMENSION rowSamples = info.output_width * JDIMENSION(info.output_components);
    const size_t scanlineBytes = size_t(rowSamples);
    JSAMPARRAY row = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE, rowSamples, 1);
    while (info.output_scanline < info.output_height) {
        const size_t y = info.output_scanline;
        if (y * scanlineBytes >= frame.size())
            return true; // the frame is full; the rest of the image has nowhere to go
        if (jpeg_read_scanlines(&info, row, 1) != 1) {
            std::snprintf(errors.message, sizeof errors.message, "no scanline %zu", y);
            return false;
        }
        std::memcpy(frame.data() + y * scanlineBytes, row[0], std::min(scanlineBytes, frame.size() - y * scanlineBytes));
    }
    jpeg_finish_decompress(&info);
    return true;
}

} // namespace

bool DecodeJpegFragmentTurbo(
    std::span<const uint8_t> fragment, const TurboRequest& request, std::span<uint8_t> frame, std::string* why)
{
    jpeg_decompress_struct info{};
    ErrorManager errors{};
    FragmentSource source{};
    info.err = jpeg_std_error(&errors.standard);
    errors.standard.error_exit = ReturnToAdapter;
    errors.standard.emit_message = IgnoreMessage;
    bool decoded = ReadScanlines(info, errors, source, fragment, request, frame);
    jpeg_destroy_decompress(&info);
    if (decoded && source.ranOut) {
        decoded = false;
        std::snprintf(errors.message, sizeof errors.message, "the stream ends before the image does");
    }
    if (!decoded && why)
        *why = errors.message;
    return decoded;
}
