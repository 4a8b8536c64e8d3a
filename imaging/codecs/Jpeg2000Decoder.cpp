#include "imaging/codecs/Jpeg2000Decoder.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include <openjpeg.h>

#include "imaging/codecs/DecodeBudget.h"
#include "imaging/codecs/Jpeg2000Header.h"
#include "platform/LargeBuffer.h"

namespace {

constexpr uint32_t DecoderThreads = 2;
constexpr const char* BudgetExceeded =
    "the image its header states is larger than the decode budget or than its stream could code";

struct CodecDeleter {
    void operator()(opj_codec_t* codec) const { opj_destroy_codec(codec); }
};
struct StreamDeleter {
    void operator()(opj_stream_t* stream) const { opj_stream_destroy(stream); }
};
struct ImageDeleter {
    void operator()(opj_image_t* image) const { opj_image_destroy(image); }
};
using CodecPtr = std::unique_ptr<opj_codec_t, CodecDeleter>;
using StreamPtr = std::unique_ptr<opj_stream_t, StreamDeleter>;
using ImagePtr = std::unique_ptr<opj_image_t, ImageDeleter>;

// The fragment as OpenJPEG reads it: reads, skips and seeks all stay inside it.
struct FragmentReader {
    std::span<const uint8_t> bytes;
    size_t position = 0;

    size_t Remaining() const { return bytes.size() - position; }
};

OPJ_SIZE_T ReadFragment(void* buffer, OPJ_SIZE_T count, void* user)
{
    auto& reader = *static_cast<FragmentReader*>(user);
    const size_t n = std::min<size_t>(count, reader.Remaining());
    if (n == 0)
        return OPJ_SIZE_T(-1); // the end of the stream, as OpenJPEG expects it
    std::memcpy(buffer, reader.bytes.data() + reader.position, n);
    reader.position += n;
    return n;
}

OPJ_OFF_T SkipFragment(OPJ_OFF_T count, void* user)
{
    auto& reader = *static_cast<FragmentReader*>(user);
    if (count < 0 || reader.Remaining() == 0)
        return -1;
    const size_t n = std::min<uint64_t>(uint64_t(count), reader.Remaining());
    reader.position += n;
    return OPJ_OFF_T(n);
}

OPJ_BOOL SeekFragment(OPJ_OFF_T position, void* user)
{
    auto& reader = *static_cast<FragmentReader*>(user);
    if (position < 0 || uint64_t(position) > reader.bytes.size())
        return OPJ_FALSE;
    reader.position = size_t(position);
    return OPJ_TRUE;
}

StreamPtr OpenFragmentStream(FragmentReader& reader)
{
    StreamPtr stream(opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE));
    if (!stream)
        return nullptr;
    opj_stream_set_user_data(stream.get(), &reader, nullptr);
    opj_stream_set_user_data_length(stream.get(), reader.bytes.size());
    opj_stream_set_read_function(stream.get(), ReadFragment);
    opj_stream_set_skip_function(stream.get(), SkipFragment);
    opj_stream_set_seek_function(stream.get(), SeekFragment);
    return stream;
}

// The library's first error message, without its line end, becomes the reason.
void KeepFirstError(const char* message, void* user)
{
    auto& kept = *static_cast<std::string*>(user);
    if (!kept.empty() || !message)
        return;
    kept = message;
    while (!kept.empty() && (kept.back() == '\n' || kept.back() == ' '))
        kept.pop_back();
}

CodecPtr CreateDecoder(Jpeg2000Format format, std::string& error)
{
    CodecPtr codec(opj_create_decompress(OPJ_CODEC_FORMAT(format)));
    if (!codec)
        return nullptr; // this OpenJPEG does not read JPT streams, for one
    opj_set_error_handler(codec.get(), KeepFirstError, &error);
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    if (!opj_setup_decoder(codec.get(), &parameters))
        return nullptr;
    opj_codec_set_threads(codec.get(), DecoderThreads); // without thread support it stays at one
    return codec;
}

// The image the header states: the largest component's pixels, every component, and the
// bytes a decoded sample takes.
StatedImage StatedImageOf(const opj_image_t& image)
{
    uint64_t pixels = 0, bytesPerSample = 1;
    for (OPJ_UINT32 c = 0; image.comps && c < image.numcomps; ++c) {
        pixels = std::max(pixels, uint64_t(image.comps[c].w) * image.comps[c].h);
        if (image.comps[c].prec > 8)
            bytesPerSample = 2;
    }
    return StateImage(pixels, image.numcomps, bytesPerSample);
}

// The levels that may be left out: fewer than every component has, and none that would
// leave a component less than MinReducedSide pixels on a side (OpenJPEG fails on those).
int LevelsToLeaveOut(opj_codec_t* codec, const opj_image_t& image, int wanted)
{
    constexpr OPJ_UINT32 MinReducedSide = 8;
    int levels = wanted;
    opj_codestream_info_v2_t* info = opj_get_cstr_info(codec);
    if (!info || !info->m_default_tile_info.tccp_info || info->nbcomps == 0)
        levels = 0;
    for (OPJ_UINT32 c = 0; levels > 0 && c < info->nbcomps; ++c)
        levels = std::min(levels, int(info->m_default_tile_info.tccp_info[c].numresolutions) - 1);
    if (info)
        opj_destroy_cstr_info(&info);
    for (OPJ_UINT32 c = 0; image.comps && c < image.numcomps; ++c) {
        while (levels > 0 && (std::min(image.comps[c].w, image.comps[c].h) >> levels) < MinReducedSide)
            --levels;
    }
    return std::max(levels, 0);
}

// Leaves out `reduction` levels, or as many as the stream allows; `reduction` becomes the
// number left out. A factor OpenJPEG refuses stays set in it, so the factor used is always
// set again, 0 included.
void SetReduction(opj_codec_t* codec, const opj_image_t& image, int& reduction)
{
    reduction = LevelsToLeaveOut(codec, image, reduction);
    while (reduction > 0 && !opj_set_decoded_resolution_factor(codec, OPJ_UINT32(reduction)))
        --reduction;
    if (reduction == 0)
        opj_set_decoded_resolution_factor(codec, 0);
}

ImagePtr DecodeAs(std::span<const uint8_t> fragment, Jpeg2000Format format, std::string& error, int& reduction)
{
    const CodecPtr codec = CreateDecoder(format, error);
    if (!codec)
        return nullptr;
    FragmentReader reader{fragment};
    const StreamPtr stream = OpenFragmentStream(reader);
    if (!stream)
        return nullptr;
    opj_image_t* header = nullptr;
    const bool headerRead = opj_read_header(stream.get(), codec.get(), &header);
    ImagePtr image(header);
    if (!headerRead || !image)
        return nullptr;
    if (!WithinDecodeBudget(StreamCodec::Jpeg2000, StatedImageOf(*image), fragment.size())) {
        error = BudgetExceeded;
        return nullptr;
    }
    if (reduction > 0)
        SetReduction(codec.get(), *image, reduction);
    if (!opj_decode(codec.get(), stream.get(), image.get()) || !opj_end_decompress(codec.get(), stream.get()))
        return nullptr;
    return image;
}

// The samples a component holds, none when it has no data.
std::span<const OPJ_INT32> Samples(const opj_image_comp_t& component)
{
    if (!component.data)
        return {};
    return {component.data, size_t(component.w) * size_t(component.h)};
}

// Several samples per pixel: the low bytes of components 0, 1 and 2, interleaved.
bool InterleaveLowBytes(const opj_image_t& image, size_t pixelCount, std::vector<uint8_t>& frame)
{
    if (image.numcomps < 3)
        return false;
    const size_t pixels = std::min(pixelCount, frame.size() / 3);
    for (size_t c = 0; c < 3; ++c) {
        const auto samples = Samples(image.comps[c]);
        for (size_t j = 0; j < std::min(pixels, samples.size()); ++j)
            frame[3 * j + c] = uint8_t(samples[j]);
    }
    return true;
}

void CopyLowBytes(std::span<const OPJ_INT32> samples, std::vector<uint8_t>& frame)
{
    const size_t count = std::min(samples.size(), frame.size());
    for (size_t j = 0; j < count; ++j)
        frame[j] = uint8_t(samples[j]);
}

void CopyLow16Bits(std::span<const OPJ_INT32> samples, std::vector<uint8_t>& frame)
{
    const size_t count = std::min(samples.size(), frame.size() / 2);
    for (size_t j = 0; j < count; ++j) {
        const auto sample = uint16_t(samples[j]);
        frame[2 * j] = uint8_t(sample);
        frame[2 * j + 1] = uint8_t(sample >> 8);
    }
}

// Lays the decoded components out as the frame bodies read them. Components smaller
// than component 0 fill what they can; the rest of the frame stays zero.
std::optional<std::vector<uint8_t>> LayOutFrame(const opj_image_t& image, const FrameLayout& layout)
{
    if (image.numcomps == 0 || !image.comps)
        return std::nullopt;
    const auto first = Samples(image.comps[0]);
    std::vector<uint8_t> frame = platform::LargeBuffer(layout.expectedSize);
    if (layout.samplesPerPixel > 1) {
        if (!InterleaveLowBytes(image, first.size(), frame))
            return std::nullopt;
    } else if (layout.bitsAllocated == 8) {
        CopyLowBytes(first, frame);
    } else {
        CopyLow16Bits(first, frame);
    }
    return frame;
}

// The layout of the frame as decoded at a reduced resolution: the size of component 0, with
// the bytes per pixel of the full frame.
std::optional<FrameLayout> ReducedLayout(const opj_image_t& image, const FrameLayout& full)
{
    if (image.numcomps == 0 || !image.comps || full.rows <= 0 || full.columns <= 0)
        return std::nullopt;
    const uint64_t rows = image.comps[0].h, columns = image.comps[0].w;
    if (rows == 0 || columns == 0 || rows > uint64_t(full.rows) || columns > uint64_t(full.columns))
        return std::nullopt;
    FrameLayout reduced = full;
    reduced.rows = int32_t(rows);
    reduced.columns = int32_t(columns);
    reduced.expectedSize = size_t(full.expectedSize / (uint64_t(full.rows) * uint64_t(full.columns)) * rows * columns);
    return reduced;
}

} // namespace

std::optional<Jpeg2000Frame> DecodeJpeg2000Fragment(
    std::span<const uint8_t> fragment, const FrameLayout& layout, std::string* why, int reduction)
{
    auto fail = [why](const std::string& reason) -> std::optional<Jpeg2000Frame> {
        if (why)
            *why = "JPEG 2000: " + reason;
        return std::nullopt;
    };
    if (fragment.empty())
        return fail("the fragment is empty");
    if (!HeaderWithinBudget(fragment))
        return fail(BudgetExceeded);
    // The reason of the first format tried (a codestream, as DICOM stores it) is the one
    // told; the others are tried for files that wrap it.
    std::string firstError;
    for (const auto format : {Jpeg2000Format::Codestream, Jpeg2000Format::Jpt, Jpeg2000Format::Jp2}) {
        std::string error;
        int used = std::max(reduction, 0);
        const ImagePtr image = DecodeAs(fragment, format, error, used);
        if (firstError.empty())
            firstError = error.empty() ? "the stream does not decode" : error;
        if (!image)
            continue;
        const std::optional<FrameLayout> decoded = used > 0 ? ReducedLayout(*image, layout) : layout;
        if (!decoded)
            return fail("the reduced frame has no size");
        auto bytes = LayOutFrame(*image, *decoded);
        if (!bytes)
            return fail("fewer than three components for a colour frame");
        return Jpeg2000Frame{std::move(*bytes), format, decoded->rows, decoded->columns, used};
    }
    return fail(firstError);
}
