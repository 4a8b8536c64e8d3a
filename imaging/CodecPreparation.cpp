// The codec step of frame decoding: fragment k + 1 of the pixel data holds frame k
// (item 0 is the offset table). Preparation decodes the frames due onto the element's
// frames; the single-frame calls decode one frame for the caller.
#include <algorithm>
#include <new>
#include <string>

#include <tbb/parallel_for.h>

#include "imaging/DicomFile.h"
#include "imaging/codecs/DecodeBudget.h"
#include "imaging/codecs/Jpeg2000Decoder.h"
#include "imaging/codecs/JpegDecoder.h"
#include "imaging/codecs/JpegLsDecoder.h"
#include "imaging/codecs/RleDecoder.h"
#include "imaging/SampleLayout.h"
#include "platform/LargeBuffer.h"

static_assert(3 * CDicomHeader::MaxNativeFrameBytes <= MaxDecodeBytes, "a native frame is shown within the budget");

namespace {

// Decoded frames held at once by one preparation; frames past it are left undecoded.
constexpr uint64_t MaxPreparedBytes = uint64_t(4) << 30;

// The pixel data element, its frames of an earlier preparation dropped; null when there
// are no fragments to decode.
CDicomTag7FE0* PixelDataToPrepare(const CDicomHeader& header)
{
    auto* pixels = dynamic_cast<CDicomTag7FE0*>(header.FindTag(0x7FE0, 0x0010));
    if (!pixels || pixels->children.empty())
        return nullptr;
    pixels->frames.clear();
    return pixels;
}

} // namespace

std::span<const uint8_t> CDicomFile::FragmentOfFrame(int32_t index) const
{
    const CDicomTag* pixels = FindTag(0x7FE0, 0x0010);
    if (!pixels || index < 0 || size_t(index) + 1 >= pixels->children.size())
        return {};
    return pixels->children[size_t(index) + 1]->data.Bytes();
}

// The one door to every codec: a frame whose stream could not code the frame the data
// set states, or whose decoding would hold more than the budget, gives no fragment, so
// its buffer is never allocated (see DecodeBudget.h).
std::span<const uint8_t> CDicomFile::FragmentToDecode(Codec codec, int32_t index) const
{
    const auto fragment = FragmentOfFrame(index);
    if (fragment.empty()) {
        RecordFrameFailure(index, "no fragment holds this frame");
        return {};
    }
    if (rows < 0 || columns < 0) {
        RecordFrameFailure(index, "negative rows or columns");
        return {};
    }
    // The frame as it is allocated (ExpectedFrameSize, 0 when it is too large to have).
    const uint64_t pixels = uint64_t(rows) * uint64_t(columns);
    const uint64_t frameBytes = ExpectedFrameSize();
    const uint64_t bytesPerSample = uint64_t(std::max(1, (bitsAllocated + 7) / 8));
    const StatedImage frame{pixels, frameBytes / bytesPerSample, frameBytes == 0 && pixels != 0 ? UINT64_MAX : frameBytes};
    if (!WithinDecodeBudget(StreamCodecOf(codec), frame, fragment.size())) {
        RecordFrameFailure(index, "the frame is larger than the decode budget or than its stream could code");
        return {};
    }
    if (codec == Codec::Rle) {
        if (const std::string fault = RleLayoutFault(Layout()); !fault.empty()) {
            RecordFrameFailure(index, "RLE: " + fault);
            return {};
        }
    }
    return fragment;
}

StreamCodec CDicomFile::StreamCodecOf(Codec codec) const
{
    switch (codec) {
    case Codec::Rle: return StreamCodec::Rle;
    case Codec::Jpeg: return compressionKind == CompressionKind::JPEGLossless ? StreamCodec::JpegLossless : StreamCodec::JpegDct;
    case Codec::JpegLs: return StreamCodec::JpegLs;
    case Codec::Jpeg2000:
    case Codec::None: break;
    }
    return StreamCodec::Jpeg2000;
}

FrameLayout CDicomFile::Layout() const
{
    return {rows, columns, samplesPerPixel == 0 ? 1 : samplesPerPixel, bitsAllocated, ExpectedFrameSize()};
}

int CDicomFile::JpegPrecision() const
{
    int precision = bitsStored == 10 ? bitsAllocated : bitsStored;
    if (compressionKind == CompressionKind::JPEGLossless && precision > 8)
        precision = 16;
    return precision;
}

int32_t CDicomFile::FramesToPrepare(size_t frameSize) const
{
    const int64_t due = FramesDue();
    if (frameSize == 0)
        return int32_t(due);
    return int32_t(std::min<uint64_t>(uint64_t(due), MaxPreparedBytes / frameSize));
}

bool CDicomFile::Prepare(Codec codec)
{
    try {
        switch (codec) {
        case Codec::Rle: return PrepareRLE();
        case Codec::Jpeg: return PrepareJPEG();
        case Codec::JpegLs: return PrepareJPEGLS();
        case Codec::Jpeg2000: return PrepareJPEG2000();
        case Codec::None: break;
        }
    } catch (const std::bad_alloc&) {
        // The frames decoded so far stay; the rest remain empty.
    }
    return true;
}

bool CDicomFile::DecodeSingleFrame(Codec codec, int32_t index, std::vector<uint8_t>& frame)
{
    try {
        switch (codec) {
        case Codec::Rle: return DecodeRLEFrame(index, frame);
        case Codec::Jpeg: return DecodeJPEGFrame(index, frame);
        case Codec::JpegLs: return DecodeJPEGLSFrame(index, frame);
        case Codec::Jpeg2000: return DecodeJPEG2000Frame(index, frame);
        case Codec::None: break;
        }
    } catch (const std::bad_alloc&) {
    }
    return false;
}

bool CDicomFile::PrepareRLE()
{
    CDicomTag7FE0* pixels = PixelDataToPrepare(*this);
    if (!pixels)
        return false;
    const FrameLayout layout = Layout();
    const int32_t due = FramesToPrepare(layout.expectedSize);
    for (int32_t k = 0; k < due; ++k) {
        const auto fragment = FragmentToDecode(Codec::Rle, k);
        if (fragment.empty())
            return false;
        std::vector<uint8_t> frame;
        if (DecodeRleFrameFrom(k, fragment, frame))
            pixels->frames.push_back(std::move(frame));
    }
    return true;
}

// The frame is decoded in place, in the layout the data set states, when the decoder can;
// otherwise into planes as the stream has them, and then brought into that layout.
bool CDicomFile::DecodeRLEFrame(int32_t index, std::vector<uint8_t>& frame)
{
    const auto fragment = FragmentToDecode(Codec::Rle, index);
    return !fragment.empty() && DecodeRleFrameFrom(index, fragment, frame);
}

bool CDicomFile::DecodeRleFrameFrom(int32_t index, std::span<const uint8_t> fragment, std::vector<uint8_t>& frame)
{
    const FrameLayout layout = Layout();
    std::string why;
    platform::ResizeLarge(frame, layout.expectedSize);
    if (DecodeRleFragmentInPlace(fragment, layout, planarConfiguration == 1, frame, &why)) {
        if (!why.empty())
            RecordFrameFailure(index, why);
        return true;
    }
    frame = {};
    why.clear();
    auto decoded = DecodeRleFragment(fragment, layout, &why);
    if (!why.empty())
        RecordFrameFailure(index, why);
    if (!decoded)
        return false;
    if (RleFragmentDecodesToPlanes(fragment, layout.samplesPerPixel))
        BringToPlanarConfiguration(*decoded, true);
    frame = std::move(*decoded);
    return true;
}

// JPEG and JPEG-LS: frames decode in parallel into staging buffers; a frame that fails
// keeps what was decoded (zeros at worst). The number of frames becomes the count decoded.
template <typename Decode> bool CDicomFile::PrepareInParallel(Codec codec, Decode decode)
{
    CDicomTag7FE0* pixels = PixelDataToPrepare(*this);
    if (!pixels)
        return false;
    const size_t frameSize = ExpectedFrameSize();
    const int32_t due = FramesToPrepare(frameSize);
    std::vector<std::vector<uint8_t>> staging(size_t(std::max(due, 0)));
    const auto decodeOne = [&](int32_t k) {
        const auto fragment = FragmentToDecode(codec, k);
        if (fragment.empty() || frameSize == 0)
            return;
        try {
            staging[k] = platform::LargeBuffer(frameSize);
            std::string why;
            if (!decode(fragment, staging[k], why))
                RecordFrameFailure(k, why);
        } catch (const std::bad_alloc&) {
            staging[k] = {};
            RecordFrameFailure(k, "out of memory");
        }
    };
    if (due == 1)
        decodeOne(0);
    else if (due > 1)
        tbb::parallel_for(0, due, decodeOne);

    numberOfFrames = 0;
    for (auto& frame : staging)
        if (!frame.empty()) {
            pixels->frames.push_back(std::move(frame));
            ++numberOfFrames;
        }
    if (size_t(numberOfFrames) >= pixels->children.size()) {
        const std::string digits = std::to_string(numberOfFrames);
        const CDicomTag count(0x0028, 0x0008, std::u16string(digits.begin(), digits.end()), u"");
        InsertTag(count);
    }
    return true;
}

bool CDicomFile::PrepareJPEG()
{
    const int precision = JpegPrecision();
    return PrepareInParallel(Codec::Jpeg,
        [precision](std::span<const uint8_t> fragment, std::vector<uint8_t>& frame, std::string& why) {
            return DecodeJpegFragment(fragment, precision, frame, &why);
        });
}

bool CDicomFile::PrepareJPEGLS()
{
    return PrepareInParallel(
        Codec::JpegLs, [this](std::span<const uint8_t> fragment, std::vector<uint8_t>& frame, std::string& why) {
            const bool decoded = DecodeJpegLsFragment(fragment, frame, &why);
            BringToPlanarConfiguration(frame, JpegLsStreamIsPlanar(fragment));
            return decoded;
        });
}

bool CDicomFile::DecodeJPEGFrame(int32_t index, std::vector<uint8_t>& frame)
{
    const auto fragment = FragmentToDecode(Codec::Jpeg, index);
    const size_t frameSize = ExpectedFrameSize();
    if (fragment.empty() || frameSize == 0)
        return false;
    frame.assign(frameSize, 0);
    std::string why;
    if (!DecodeJpegFragment(fragment, JpegPrecision(), frame, &why))
        RecordFrameFailure(index, why); // what decoded before the fault is shown
    return true;
}

bool CDicomFile::DecodeJPEGLSFrame(int32_t index, std::vector<uint8_t>& frame)
{
    const auto fragment = FragmentToDecode(Codec::JpegLs, index);
    const size_t frameSize = ExpectedFrameSize();
    if (fragment.empty() || frameSize == 0)
        return false;
    frame.assign(frameSize, 0);
    std::string why;
    if (!DecodeJpegLsFragment(fragment, frame, &why))
        RecordFrameFailure(index, why);
    BringToPlanarConfiguration(frame, JpegLsStreamIsPlanar(fragment));
    return true;
}

// The RLE and JPEG-LS decoders give colour samples in the layout of the stream: one plane
// per sample, or interleaved. Files say Planar Configuration 0 for both as a rule, so the
// frame is brought into the layout the data set states before it is converted.
void CDicomFile::BringToPlanarConfiguration(std::vector<uint8_t>& frame, bool decodedAsPlanes) const
{
    if (bitsAllocated != 8 || samplesPerPixel < 2 || rows <= 0 || columns <= 0)
        return;
    const size_t pixels = size_t(rows) * size_t(columns);
    const bool wantPlanes = planarConfiguration == 1;
    if (decodedAsPlanes && !wantPlanes)
        InterleavePlanes(frame, pixels, samplesPerPixel);
    else if (!decodedAsPlanes && wantPlanes)
        SplitIntoPlanes(frame, pixels, samplesPerPixel);
}

// JPEG 2000 frames decode one after the other: OpenJPEG uses both cores for each.
bool CDicomFile::PrepareJPEG2000()
{
    CDicomTag7FE0* pixels = PixelDataToPrepare(*this);
    if (!pixels)
        return false;
    const FrameLayout layout = Layout();
    const int32_t due = FramesToPrepare(layout.expectedSize);
    for (int32_t k = 0; k < due; ++k) {
        const auto fragment = FragmentToDecode(Codec::Jpeg2000, k);
        if (fragment.empty())
            continue;
        std::string why;
        if (auto decoded = DecodeJpeg2000Fragment(fragment, layout, &why)) {
            j2kFormatUsed = int32_t(decoded->format);
            pixels->frames.push_back(std::move(decoded->bytes));
        } else {
            RecordFrameFailure(k, why);
        }
    }
    return true;
}

bool CDicomFile::DecodeJPEG2000Frame(int32_t index, std::vector<uint8_t>& frame)
{
    const auto fragment = FragmentToDecode(Codec::Jpeg2000, index);
    if (fragment.empty())
        return false;
    std::string why;
    auto decoded = DecodeJpeg2000Fragment(fragment, Layout(), &why);
    if (!decoded) {
        RecordFrameFailure(index, why);
        return false;
    }
    j2kFormatUsed = int32_t(decoded->format);
    frame = std::move(decoded->bytes);
    return true;
}
