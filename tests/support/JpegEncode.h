#pragma once

// Test-only: 8-bit DCT JPEG streams made with libjpeg-turbo's encoder (the system's
// <jpeglib.h>), so that tests can build frames of any size, subsampling and process.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <jpeglib.h>

struct JpegSource {
    uint32_t width = 0;
    uint32_t height = 0;
    int components = 1; // 1 grey, 3 colour
    bool ycbcr = true;  // colour as YCbCr (JFIF), else RGB (Adobe marker, no transform)
    int horizontalSampling = 1; // of the luma component: 2 with vertical 1 is 4:2:2
    int verticalSampling = 1;
    bool progressive = false;
    int quality = 90;
    std::string samples; // interleaved, width x height x components bytes
};

// The stream; empty when the encoder refuses the source. libjpeg's default error exit
// ends the process, which a test only meets on a malformed source of its own.
inline std::string EncodeJpeg(const JpegSource& source)
{
    if (source.samples.size() != size_t(source.width) * source.height * size_t(source.components))
        return {};
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = source.width;
    info.image_height = source.height;
    info.input_components = source.components;
    info.in_color_space = source.components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&info);
    if (source.components == 3 && !source.ycbcr)
        jpeg_set_colorspace(&info, JCS_RGB);
    info.comp_info[0].h_samp_factor = source.ycbcr ? source.horizontalSampling : 1;
    info.comp_info[0].v_samp_factor = source.ycbcr ? source.verticalSampling : 1;
    jpeg_set_quality(&info, source.quality, TRUE);
    if (source.progressive)
        jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    const size_t rowBytes = size_t(source.width) * size_t(source.components);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = reinterpret_cast<JSAMPROW>(const_cast<char*>(source.samples.data())) + info.next_scanline * rowBytes;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    std::string stream(reinterpret_cast<const char*>(buffer), size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return stream;
}
