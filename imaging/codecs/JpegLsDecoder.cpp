#include "imaging/codecs/JpegLsDecoder.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <charls/charls.h>

#include "imaging/codecs/DecodeBudget.h"

namespace {

struct DecoderDeleter {
    void operator()(charls_jpegls_decoder* decoder) const { charls_jpegls_decoder_destroy(decoder); }
};

constexpr uint32_t PackedRows = 0; // no padding between rows: the library computes the stride

constexpr uint8_t MarkerStart = 0xFF;
constexpr uint8_t EndOfImage[] = {MarkerStart, 0xD9};

// Whether the last bytes, zero padding aside, are a marker (0xFF, then a byte with its
// high bit set), where CharLS's bit reader stops.
bool EndsWithMarker(std::span<const uint8_t> bytes)
{
    while (!bytes.empty() && bytes.back() == 0)
        bytes = bytes.first(bytes.size() - 1);
    return bytes.size() >= 2 && bytes[bytes.size() - 2] == MarkerStart && (bytes.back() & 0x80) != 0;
}

// CharLS 2.4 spins for seconds when a scan runs into the very end of its input: its bit
// reader then counts its bits below zero and keeps reading zeros. A marker at the end
// stops the reader before that, so a fragment cut short gets an end-of-image marker.
std::span<const uint8_t> WithEndMarker(std::span<const uint8_t> fragment, std::vector<uint8_t>& copy)
{
    if (EndsWithMarker(fragment))
        return fragment;
    copy.reserve(fragment.size() + sizeof EndOfImage);
    copy.assign(fragment.begin(), fragment.end());
    copy.insert(copy.end(), std::begin(EndOfImage), std::end(EndOfImage));
    return copy;
}

} // namespace

namespace {

// CharLS names the check that failed; that name is the reason.
class JpegLsFailure {
public:
    explicit JpegLsFailure(std::string* why) : why_(why) {}
    bool Succeeded(charls_jpegls_errc result)
    {
        if (result == charls::jpegls_errc::success)
            return true;
        return Fail(charls_get_error_message(result));
    }
    bool Fail(const char* reason)
    {
        if (why_)
            *why_ = std::string("JPEG-LS: ") + reason;
        return false;
    }

private:
    std::string* why_;
};

} // namespace

bool DecodeJpegLsFragment(std::span<const uint8_t> fragment, std::span<uint8_t> frame, std::string* why)
{
    JpegLsFailure check(why);
    if (fragment.empty() || frame.empty())
        return check.Fail(fragment.empty() ? "the fragment is empty" : "no frame to decode into");
    const std::unique_ptr<charls_jpegls_decoder, DecoderDeleter> decoder(charls_jpegls_decoder_create());
    if (!decoder)
        return check.Fail("no decoder");
    std::vector<uint8_t> copy;
    const auto source = WithEndMarker(fragment, copy);
    if (!check.Succeeded(charls_jpegls_decoder_set_source_buffer(decoder.get(), source.data(), source.size())) ||
        !check.Succeeded(charls_jpegls_decoder_read_header(decoder.get())))
        return false;
    charls_frame_info info{};
    if (!check.Succeeded(charls_jpegls_decoder_get_frame_info(decoder.get(), &info)))
        return false;
    const StatedImage stated = StateImage(uint64_t(info.width) * info.height,
        uint64_t(std::max(info.component_count, 0)), info.bits_per_sample > 8 ? 2u : 1u);
    if (!WithinDecodeBudget(StreamCodec::JpegLs, stated, fragment.size()))
        return check.Fail("the image its header states is larger than the decode budget or than its stream could code");
    // The stream states the size it decodes to; one that does not fit is not decoded at all.
    size_t decodedSize = 0;
    if (!check.Succeeded(charls_jpegls_decoder_get_destination_size(decoder.get(), PackedRows, &decodedSize)))
        return false;
    if (decodedSize > frame.size())
        return check.Fail("the stream decodes to more bytes than the frame holds");
    return check.Succeeded(charls_jpegls_decoder_decode_to_buffer(decoder.get(), frame.data(), decodedSize, PackedRows));
}
