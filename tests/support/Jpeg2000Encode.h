/*
 * Encodes a Jpeg2000Source into a raw J2K codestream with OpenJPEG and collects the output in
 * memory through three stream callbacks. Write appends, Skip appends zeros, and Seek grows the
 * buffer with zeros up to the position. All of them share one Output through the stream's user
 * data. On any failed step the encoder returns an empty string instead of a partial stream.
 */
#pragma once

// Test-only: JPEG 2000 codestreams made with OpenJPEG's encoder, so that tests can build
// frames of any size and number of resolution levels.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <openjpeg.h>

struct Jpeg2000Source {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t components = 1;
    uint32_t precision = 8;
    bool isSigned = false;
    int resolutions = 6; // levels of the wavelet + 1
    // One value per sample, components one after the other; empty: zeros.
    std::vector<int32_t> samples;
};

namespace jpeg2000_encode_detail {
struct Output {
    std::string bytes;
};
inline OPJ_SIZE_T Write(void* buffer, OPJ_SIZE_T count, void* user)
{
    static_cast<Output*>(user)->bytes.append(static_cast<const char*>(buffer), count);
    return count;
}
inline OPJ_OFF_T Skip(OPJ_OFF_T count, void* user)
{
    auto& out = static_cast<Output*>(user)->bytes;
    out.append(size_t(count), '\0');
    return count;
}
inline OPJ_BOOL Seek(OPJ_OFF_T position, void* user)
{
    auto& out = static_cast<Output*>(user)->bytes;
    if (size_t(position) > out.size())
        out.resize(size_t(position));
    return OPJ_TRUE;
}
} // namespace jpeg2000_encode_detail

// A lossless codestream of the source; empty when OpenJPEG refuses it.
inline std::string EncodeJpeg2000(const Jpeg2000Source& source)
{
    using namespace jpeg2000_encode_detail;
    // Each component gets the full image size with no subsampling (dx = dy = 1).
    std::vector<opj_image_cmptparm_t> parameters(source.components);
    for (auto& p : parameters) {
        std::memset(&p, 0, sizeof p);
        p.dx = p.dy = 1;
        p.w = source.width;
        p.h = source.height;
        p.prec = source.precision;
        p.sgnd = source.isSigned ? 1 : 0;
    }
    opj_image_t* image = opj_image_create(source.components, parameters.data(),
        source.components >= 3 ? OPJ_CLRSPC_SRGB : OPJ_CLRSPC_GRAY);
    if (!image)
        return {};
    image->x1 = source.width;
    image->y1 = source.height;
    const size_t pixels = size_t(source.width) * source.height;
    for (uint32_t c = 0; c < source.components; ++c)
        for (size_t j = 0; j < pixels; ++j)
            image->comps[c].data[j] = c * pixels + j < source.samples.size() ? source.samples[c * pixels + j] : 0;
    opj_cparameters_t settings;
    opj_set_default_encoder_parameters(&settings);
    settings.numresolution = source.resolutions;
    settings.tcp_numlayers = 1;
    // A single layer with rate 0 sets no compression target, so with OpenJPEG's default reversible
    // transform the result is lossless.
    settings.tcp_rates[0] = 0;
    settings.cp_disto_alloc = 1;
    opj_codec_t* codec = opj_create_compress(OPJ_CODEC_J2K);
    Output output;
    bool encoded = false;
    if (codec && opj_setup_encoder(codec, &settings, image)) {
        opj_stream_t* stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_FALSE);
        opj_stream_set_user_data(stream, &output, nullptr);
        opj_stream_set_write_function(stream, Write);
        opj_stream_set_skip_function(stream, Skip);
        opj_stream_set_seek_function(stream, Seek);
        // The && chain stops at the first failed step, which leaves encoded false.
        encoded = opj_start_compress(codec, image, stream) && opj_encode(codec, stream) && opj_end_compress(codec, stream);
        opj_stream_destroy(stream);
    }
    if (codec)
        opj_destroy_codec(codec);
    // The image is freed on every path that created it, whether or not encoding worked.
    opj_image_destroy(image);
    return encoded ? output.bytes : std::string();
}
