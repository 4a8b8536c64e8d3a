#include "imaging/codecs/Jpeg2000Decoder.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include <openjpeg.h>

namespace {

constexpr uint32_t DecoderThreads = 2;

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

CodecPtr CreateDecoder(Jpeg2000Format format)
{
    CodecPtr codec(opj_create_decompress(OPJ_CODEC_FORMAT(format)));
    if (!codec)
        return nullptr; // this OpenJPEG does not read JPT streams, for one
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    if (!opj_setup_decoder(codec.get(), &parameters))
        return nullptr;
    opj_codec_set_threads(codec.get(), DecoderThreads); // without thread support it stays at one
    return codec;
}

// DICOM frames hold at most four samples per pixel. OpenJPEG sets up about 1 KiB per
// component in each of up to 65535 tiles while it reads the header, before any check of
// ours could run, so a header stating thousands of components claims gigabytes.
constexpr uint32_t MaxComponents = 4;

uint64_t ReadBigEndian(std::span<const uint8_t> bytes, size_t at, size_t count)
{
    uint64_t value = 0;
    for (size_t i = 0; i < count; ++i)
        value = value << 8 | bytes[at + i];
    return value;
}

// Where the codestream starts: at the first byte, or inside the JP2 'jp2c' box; the
// fragment's size when there is none.
size_t CodestreamStart(std::span<const uint8_t> fragment)
{
    if (fragment.size() >= 2 && fragment[0] == 0xFF && fragment[1] == 0x4F)
        return 0;
    constexpr uint32_t CodestreamBox = 0x6A703263; // 'jp2c'
    for (size_t at = 0; fragment.size() - at >= 8;) {
        uint64_t length = ReadBigEndian(fragment, at, 4);
        size_t header = 8;
        if (length == 1 && fragment.size() - at >= 16) {
            length = ReadBigEndian(fragment, at + 8, 8);
            header = 16;
        }
        if (ReadBigEndian(fragment, at + 4, 4) == CodestreamBox)
            return at + header;
        if (length < header || length > fragment.size() - at)
            break;
        at += size_t(length);
    }
    return fragment.size();
}

// The component count (Csiz) of the SIZ segment that follows the start of codestream; 0
// when the fragment does not hold one, for OpenJPEG to refuse.
uint32_t StatedComponents(std::span<const uint8_t> fragment)
{
    const size_t start = CodestreamStart(fragment);
    // SOC, SIZ, Lsiz and Rsiz, eight 32-bit sizes, then Csiz.
    constexpr size_t CsizAt = 8 + 8 * 4;
    if (fragment.size() - start < CsizAt + 2 || ReadBigEndian(fragment, start, 4) != 0xFF4FFF51)
        return 0;
    return uint32_t(ReadBigEndian(fragment, start + CsizAt, 2));
}

// The samples of all components as the header states them; UINT64_MAX when the sum does not fit.
uint64_t SampleCount(const opj_image_t& image)
{
    uint64_t samples = 0;
    for (OPJ_UINT32 c = 0; image.comps && c < image.numcomps; ++c)
        if (__builtin_add_overflow(samples, uint64_t(image.comps[c].w) * image.comps[c].h, &samples))
            return UINT64_MAX;
    return samples;
}

ImagePtr DecodeAs(std::span<const uint8_t> fragment, Jpeg2000Format format, size_t frameBytes)
{
    const CodecPtr codec = CreateDecoder(format);
    if (!codec)
        return nullptr;
    FragmentReader reader{fragment};
    const StreamPtr stream = OpenFragmentStream(reader);
    if (!stream)
        return nullptr;
    opj_image_t* header = nullptr;
    const bool headerRead = opj_read_header(stream.get(), codec.get(), &header);
    ImagePtr image(header);
    if (!headerRead || !image || !ImageWithinDecodeLimit(SampleCount(*image), frameBytes))
        return nullptr;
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
    std::vector<uint8_t> frame(layout.expectedSize, 0);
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

} // namespace

std::optional<Jpeg2000Frame> DecodeJpeg2000Fragment(std::span<const uint8_t> fragment, const FrameLayout& layout)
{
    if (fragment.empty() || StatedComponents(fragment) > MaxComponents)
        return std::nullopt;
    for (const auto format : {Jpeg2000Format::Codestream, Jpeg2000Format::Jpt, Jpeg2000Format::Jp2}) {
        const ImagePtr image = DecodeAs(fragment, format, layout.expectedSize);
        if (!image)
            continue;
        auto bytes = LayOutFrame(*image, layout);
        if (!bytes)
            return std::nullopt;
        return Jpeg2000Frame{std::move(*bytes), format};
    }
    return std::nullopt;
}
