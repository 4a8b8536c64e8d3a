// Turns the pixel data of a loaded file into one display image per frame: a codec
// preparation step, then per frame a conversion, the range, the window and the image.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <new>

#include <tbb/parallel_for.h>

#include "imaging/ColourConversion.h"
#include "imaging/DicomFile.h"
#include "imaging/Unpack16.h"
#include "imaging/codecs/Jpeg2000Decoder.h"
#include "imaging/codecs/JpegDecoder.h"
#include "platform/CheckedNumbers.h"

namespace {

// Serialises GetFrame across the process: decoding on demand never overlaps.
std::mutex& FrameMutex()
{
    // A function-local static is built once on first use, even when threads reach it together.
    // GetFrame and DecodeReducedFrame both take it, so on-demand decodes of different files never
    // overlap either.
    static std::mutex mutex;
    return mutex;
}

int32_t ClampToInt32(int64_t value)
{
    // Window values are worked out in 64 bits from 32-bit inputs. For example, 2 * high can reach
    // about 4.3e9, so the result is saturated into int32 rather than wrapped.
    return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

int64_t TruncateToInt64(double value)
{
    // NaN gives 0 and other values are clamped inside the int64 range, because converting a NaN or
    // out-of-range double to an integer is undefined.
    if (std::isnan(value))
        return 0;
    return int64_t(std::clamp(value, -9.0e18, 9.0e18));
}

void SetInverted(MCImage& image, bool inverted)
{
    ImageHeader header;
    // A buffer whose header cannot be read is left untouched.
    if (!ReadImageHeader(image.buffer, header))
        return;
    header.inverted = inverted ? 1 : 0;
    WriteImageHeader(image.buffer, header);
}

// Runs body(i) for every index, on worker threads when there is more than one.
template <typename Body> void ForEachFrame(int32_t count, Body body)
{
    // A single frame runs on the calling thread, and a count of zero or less runs nothing. With
    // more, tbb may run bodies at the same time, so each body writes only its own frame's slot.
    if (count == 1)
        body(0);
    else if (count > 1)
        tbb::parallel_for(0, count, body);
}

} // namespace

bool CDicomFile::LoadImage(const std::u16string& path)
{
    // Short-circuits: a file that fails to read is never decoded.
    return ReadFirstFrame(path) && DecodeAllFrames();
}

bool CDicomFile::ReadFirstFrame(const std::u16string& path)
{
    // Resetting first means a failed read leaves no frames or header values from an earlier file.
    Reset();
    bool loaded = false;
    {
        // The file is closed when this block ends, before the header is worked on further.
        const platform::ReadOnlyFile file(path);
        if (!file.IsOpen())
            return false;
        loaded = LoadFirstFrame(file);
    }
    // The path is set even when the read failed, so the header names the file that could not be
    // loaded.
    SetPath(path);
    if (!loaded)
        return false;
    ComputePixelSpacing();
    ComputeSliceThickness();
    DetermineFileKind();
    return true;
}

int CDicomFile::DisplayDepth() const
{
    // 12-bit samples are held in 16-bit images.
    if (bitsAllocated == 12)
        return 16;
    if (bitsAllocated == 8) {
        // With 8 bits allocated, single-channel kinds stay 8-bit. ARGB and CMYK become 32-bit, and
        // any other colour becomes 24-bit.
        if (IsPaletteColor() || IsMonochrome1() || IsMonochrome2())
            return 8;
        return IsARGB() || IsCMYK() ? 32 : 24;
    }
    return bitsAllocated;
}

size_t CDicomFile::ExpectedFrameSize() const
{
    // Any negative attribute gives 0, and a samplesPerPixel of 0 counts as 1. A single-sample
    // image that is not monochrome or palette is counted three times, once per colour byte. For
    // example, 512 × 512 × 1 sample × 16 bits gives 4194304 bits, which is 524288 bytes. A
    // saturated product stays saturated instead of being divided down.
    if (rows < 0 || columns < 0 || samplesPerPixel < 0 || bitsAllocated < 0)
        return 0;
    const uint64_t samples = samplesPerPixel == 0 ? 1 : uint64_t(samplesPerPixel);
    const bool threeTimes = samplesPerPixel < 2 && !IsMonochrome1() && !IsMonochrome2() && !IsPaletteColor();
    const uint64_t bits = checked::SaturatingProduct({uint64_t(rows), uint64_t(columns), samples, uint64_t(bitsAllocated)});
    const uint64_t size = bits == UINT64_MAX ? bits : checked::SaturatingProduct({bits / 8, threeTimes ? 3u : 1u});
    return size > MaxImageBytes ? 0 : size_t(size);
}

// A negative frame count gives 0.
int32_t CDicomFile::FramesDue() const { return firstFrameOnly ? 1 : std::max(numberOfFrames, 0); }

CDicomFile::Route CDicomFile::ChooseRoute(int depth) const
{
    // Compressed frames are read as bytes at 8 and 24 bits and as 16-bit samples otherwise.
    // Unknown compression is treated as none: depth and photometric kind pick the body, and any
    // depth not listed, such as 16, goes to Sixteen.
    const bool eightBitBody = depth == 8 || depth == 24;
    switch (compressionKind) {
    case CompressionKind::None:
    case CompressionKind::Unknown:
        if (depth == 8)
            return {Codec::None, FrameBody::Eight};
        if (depth == 32 && (IsMonochrome1() || IsMonochrome2()))
            return {Codec::None, FrameBody::Grey32};
        if (depth == 24 || depth == 32)
            return {Codec::None, FrameBody::Colour};
        return {Codec::None, FrameBody::Sixteen};
    case CompressionKind::JPEG:
    case CompressionKind::JPEGLossless:
        return {Codec::Jpeg, eightBitBody ? FrameBody::Eight : FrameBody::Sixteen};
    case CompressionKind::JPEGLSLossless:
    case CompressionKind::JPEGLSLossy:
        return {Codec::JpegLs, eightBitBody ? FrameBody::Eight : FrameBody::Sixteen};
    case CompressionKind::JPEG2000Lossless:
    case CompressionKind::JPEG2000Lossy:
        return {Codec::Jpeg2000, eightBitBody ? FrameBody::Eight : FrameBody::Sixteen};
    case CompressionKind::RLE:
        return {Codec::Rle, eightBitBody ? FrameBody::Eight : FrameBody::Sixteen};
    }
    // Reached only for a value outside the listed kinds, which gives no codec and the Eight body.
    return {};
}

bool CDicomFile::DecodeAllFrames()
{
    const int depth = DisplayDepth();
    // Emptying the slots first makes EnsureFrameSlots size them again from the current pixel data.
    frameImages.clear();
    ClearFrameFailure();
    EnsureFrameSlots();
    const Route route = ChooseRoute(depth);
    // Uncompressed frames are read straight from the element, while compressed ones need Prepare
    // to have placed decoded frames there first. When Prepare fails, nothing is built here, and
    // the loop below tries each frame again through GetFrame.
    if (route.codec == Codec::None || Prepare(route.codec)) {
        // Capped at the slots. For example, a file that claims 10 frames but holds 4 fragments has
        // 4 slots and gets 4 bodies.
        const int32_t due = std::min<int64_t>(FramesDue(), int64_t(frameImages.size()));
        ForEachFrame(due, [&](int32_t i) { RunBody(route.body, depth, i, PreparedFrame(i)); });
    }

    // A ratio of 0 is taken as unset, like 1.
    if (pixelAspectRatio != 1 && pixelAspectRatio != 0)
        ForEachFrame(int32_t(frameImages.size()), [&](int32_t i) { Stretch(i); });

    // Runs only while no earlier decode of this object lost a frame; once cleared, the pixel data
    // is kept for good.
    if (releasePixelData) {
        bool allPresent = true;
        const int32_t due = FramesDue();
        for (int32_t i = 0; i < due && allPresent; ++i) {
            bool colour = false;
            // GetFrame decodes on demand any frame the pass above left empty, so a frame missing
            // here could not be had at all. A due frame beyond the slots also fails, because
            // GetFrame returns null for it.
            const MCImage* frame = GetFrame(i);
            // The loop stops at the first missing or unreadable image, so only that frame's reason
            // is recorded.
            allPresent = frame && ImageBits(frame->buffer, colour);
            if (!allPresent) {
                RecordFrameFailure(i, FindTag(0x7FE0, 0x0010) ? "no picture could be built from its pixel data"
                                                               : "the data set holds no pixel data");
            }
        }
        if (!allPresent) {
            releasePixelData = false;
            decodeFailed = decodeFailedAgain = true;
            // One missing frame discards every frame. The pixel data stays, so GetFrame can decode
            // frames again from it on demand.
            DeleteFrameImages();
        } else if (!firstFrameOnly) {
            // Every frame is decoded: the stored pixel bytes are no longer needed.
            for (size_t index = 0; index < TagCount(); ++index)
                if (TagAt(index)->IsTag(0x7FE0, 0x0010)) {
                    // Only the first pixel data element is removed, and the loop ends because
                    // removing a tag shifts the indices after it.
                    RemoveTag(index);
                    break;
                }
        }
    }
    // True even when frames failed; DecodeFailure and FailedFrame tell which frame failed and why.
    return true;
}

MCImage* CDicomFile::GetFrame(int32_t index)
{
    const std::lock_guard lock(FrameMutex());
    EnsureFrameSlots();
    // The index must be below both the declared frame count and the slots made from the pixel
    // data.
    if (index < 0 || index >= numberOfFrames || size_t(index) >= frameImages.size())
        return nullptr;
    // Only an empty slot is decoded. Stretch skips an image whose header already records a
    // stretch, so no frame is stretched twice.
    if (!frameImages[index] && DecodeFrame(index) && pixelAspectRatio != 1 && pixelAspectRatio != 0)
        Stretch(index); // as every frame decoded at once is
    return frameImages[index].get();
}

bool CDicomFile::DecodeFrame(int32_t index)
{
    if (index < 0 || size_t(index) >= frameImages.size())
        return false;
    const int depth = DisplayDepth();
    const Route route = ChooseRoute(depth);
    // Uncompressed, the body reads this frame from the element's frames. Compressed, only this
    // frame is decoded into a local buffer, without Prepare.
    if (route.codec == Codec::None) {
        RunBody(route.body, depth, index, PreparedFrame(index));
    } else {
        std::vector<uint8_t> frame;
        if (!DecodeSingleFrame(route.codec, index, frame))
            return false;
        RunBody(route.body, depth, index, frame);
    }
    // Bodies return quietly on bad attributes or short input, so success is judged by whether the
    // slot was filled.
    return frameImages[index] != nullptr;
}

CDicomFile::Window CDicomFile::SetPixelRange(int32_t maximum, int32_t minimum)
{
    // Frames converting in parallel all write the same window members, so the display mutex
    // serialises them; the last frame to write wins.
    const std::lock_guard lock(mutex);
    int64_t high = maximum;
    int64_t low = minimum;
    // A range inside 0..255 is widened to the full byte range. For example, minimum 10 and maximum
    // 200 become low 0 and high 255, which gives range 256 and middle 127.
    if (low >= 0 && high < 256) {
        low = 0;
        high = 255;
    }
    // In 64 bits, INT32_MIN..INT32_MAX gives a range of 2^32 without overflow.
    const int64_t range = high - low + 1;
    const int64_t middle = low + (high - low) / 2;
    windowCentreLowerLimit = ClampToInt32(low);
    windowWidthLowerLimit = 0;

    int64_t centre = middle;
    int64_t width = range;
    if (windowPresent) {
        // The first values as stored, brought into the stored pixel scale.
        const CDicomTag* centreTag = FindTag(0x0028, 0x1050);
        const CDicomTag* widthTag = FindTag(0x0028, 0x1051);
        const double slope = rescalePresent ? (rescaleSlope == 0 ? 1 : rescaleSlope) : 1;
        const double intercept = rescalePresent ? rescaleIntercept : 0;
        // A missing tag reads as 0. For example, a centre of 40 with intercept -1024 and slope 1
        // becomes stored value 1064. A centre more than half a range outside low..high falls back
        // to the middle.
        centre = TruncateToInt64((double(centreTag ? centreTag->GetInt() : 0) - intercept) / slope);
        if (centre > high + range / 2 || centre < low - range / 2)
            centre = middle;
        // The width is scaled by |slope| only, since an intercept does not change a width. A width
        // over twice the range falls back to the range.
        width = TruncateToInt64(double(widthTag ? widthTag->GetInt() : 0) / std::fabs(slope));
        if (width > 2 * range)
            width = range;
    }
    windowCentre = defaultWindowCentre = ClampToInt32(centre);
    windowWidth = defaultWindowWidth = ClampToInt32(width);
    // The limits reach twice the highest value and twice the range, so the user can move the
    // window beyond the data.
    windowCentreUpperLimit = ClampToInt32(2 * high);
    windowWidthUpperLimit = ClampToInt32(2 * range);
    return {windowCentre, windowWidth};
}

void CDicomFile::RunBody(FrameBody body, int depth, int32_t index, std::span<const uint8_t> frame)
{
    // A bad_alloc leaves the slot empty, so the frame is then reported as missing.
    try {
        switch (body) {
        case FrameBody::Eight:
        case FrameBody::Colour: Body8(depth, index, frame); break;
        case FrameBody::Sixteen: Body16(depth, index, frame); break;
        case FrameBody::Grey32: BodyGrey32(index, frame); break;
        }
    } catch (const std::bad_alloc&) {
        // A frame too large for memory stays empty.
    }
}

void CDicomFile::Body8(int depth, int32_t index, std::span<const uint8_t> frame)
{
    // Only 8 or 32 bits allocated pass, and only when a pixel data element is present.
    if (!FindTag(0x7FE0, 0x0010) || (bitsAllocated != 8 && bitsAllocated != 32))
        return;
    // The frame is converted after room for the image's header and palette, so that it
    // becomes the image in place when it has exactly the image's size.
    const size_t offset = CreatedPixelOffset(depth);
    auto converted = ConvertFrame8(*this, frame, offset);
    if (!converted)
        return;
    // The pixel bits of the image. For example, 512 × 512 × 24 gives 6291456 bits, which is 786432
    // bytes. Output shorter than that is dropped.
    const uint64_t needed = checked::SaturatingProduct({uint64_t(rows), uint64_t(columns), uint64_t(std::max(depth, 0))});
    if (needed == UINT64_MAX || converted->size() - offset < needed / 8)
        return;
    // Bytes always span 0..255, padding or not.
    lastFrameMinimum = 0;
    lastFrameMaximum = 255;
    const Window window = SetPixelRange(255, 0);
    // Output of exactly the needed size becomes the image without a copy. Longer output, with
    // padding, is copied from the offset by the MCImage constructor.
    if (converted->size() - offset == needed / 8) {
        ImageBuffer created = AdoptImageBuffer(std::move(*converted), uint32_t(columns), uint32_t(rows), depth);
        SetSlot(index,
            MCImage::InPlace(std::move(created), uint32_t(columns), uint32_t(rows), depth, false, 0, 255, window.centre,
                window.width));
    } else {
        SetSlot(index,
            MCImage(converted->data() + offset, uint32_t(columns), uint32_t(rows), depth, false, 0, 255, window.centre,
                window.width));
    }
    MCImage* image = frameImages[index].get(); // slots are filled only when empty
    if (depth == 8 && IsPaletteColor() && image) {
        const std::vector<uint8_t> entries = PaletteEntries();
        // The 1024 bytes are 256 four-byte entries.
        image->ApplyPalette(std::span<const uint8_t, 1024>(entries.data(), 1024));
        image->paletteMarker = -1;
    }
}

void CDicomFile::Body16(int depth, int32_t index, std::span<const uint8_t> frame)
{
    // The 16-bit samples carry at most 16 bits per pixel.
    if (!FindTag(0x7FE0, 0x0010) || rows < 0 || columns < 0 || depth > 16)
        return;
    // Rows and columns were checked non-negative, so the product fits in 64 bits. The limit is
    // halved because each sample takes two bytes.
    const uint64_t count = uint64_t(rows) * uint64_t(columns);
    if (count > MaxImageBytes / 2)
        return;
    // Plain 16-bit grey skips the intermediate sample buffer.
    if (depth == 16 && !IsPaletteColor()) {
        // The samples are unpacked into the image's own pixels, and their range read there.
        ImageBuffer created = CreateImageBuffer16(uint32_t(columns), uint32_t(rows));
        if (created.empty())
            return;
        const std::span<uint16_t> samples(reinterpret_cast<uint16_t*>(created.data() + ImageHeaderSize), size_t(count));
        // A frame that cannot be unpacked leaves the slot empty.
        if (!Unpack16Into(frame, bitsAllocated, samples))
            return;
        const PixelRange range = AnalyseRange16(*this, samples);
        lastFrameMinimum = range.minimum;
        lastFrameMaximum = range.maximum;
        const Window window = SetPixelRange(range.maximum, range.minimum);
        SetSlot(index,
            MCImage::InPlace(std::move(created), uint32_t(columns), uint32_t(rows), depth, range.isSigned, range.minimum,
                range.maximum, window.centre, window.width));
        return;
    }
    auto samples = Unpack16(frame, bitsAllocated, size_t(count));
    if (!samples)
        return;
    if (IsPaletteColor()) {
        // Palette frames get a fixed 0..255 window and leave the last frame range as it was.
        SetPixelRange(255, 0);
        const auto redTable = GetRedTable8(), greenTable = GetGreenTable8(), blueTable = GetBlueTable8();
        SetSlot(index,
            MCImage::Indexed16(samples->data(), uint32_t(columns), uint32_t(rows), red.entryCount, redTable, greenTable, blueTable));
        return;
    }
    const PixelRange range = AnalyseRange16(*this, *samples);
    lastFrameMinimum = range.minimum;
    lastFrameMaximum = range.maximum;
    const Window window = SetPixelRange(range.maximum, range.minimum);
    SetSlot(index,
        MCImage(reinterpret_cast<const uint8_t*>(samples->data()), uint32_t(columns), uint32_t(rows), depth, range.isSigned,
            range.minimum, range.maximum, window.centre, window.width));
}

void CDicomFile::BodyGrey32(int32_t index, std::span<const uint8_t> frame)
{
    // A null frame, such as one with no prepared bytes, builds nothing.
    if (bitsAllocated != 32 || rows < 0 || columns < 0 || frame.data() == nullptr)
        return;
    const uint64_t count = uint64_t(rows) * uint64_t(columns);
    // The limit is quartered because each sample takes four bytes.
    if (count > MaxImageBytes / 4)
        return;
    std::vector<uint32_t> samples(count, 0);
    if (!samples.empty()) // a frame of no pixels has no buffer to copy into
        std::memcpy(samples.data(), frame.data(), std::min<size_t>(frame.size(), count * 4));
    const PixelRange range = AnalyseRange32(*this, samples);
    lastFrameMinimum = range.minimum;
    lastFrameMaximum = range.maximum;
    const Window window = SetPixelRange(range.maximum, range.minimum);
    SetSlot(index,
        MCImage::Grey32(reinterpret_cast<const uint8_t*>(samples.data()), uint32_t(columns), uint32_t(rows),
            range.isSigned, range.minimum, range.maximum, window.centre, window.width));
}

// Callers hand over a temporary, so that the frame's pixels are never copied here: the
// buffer moves into the slot (MCImage itself would copy).
void CDicomFile::SetSlot(int32_t index, MCImage image)
{
    // An empty image leaves the slot as it was.
    if (image.Empty())
        return;
    // MONOCHROME1 marks the image inverted in its header before the buffer moves.
    SetInverted(image, IsMonochrome1());
    auto slot = std::make_unique<MCImage>();
    slot->buffer = std::move(image.buffer);
    slot->paletteMarker = image.paletteMarker;
    frameImages[index] = std::move(slot);
}

// Square pixels: the image grows along the axis whose pixels are the longer.
void CDicomFile::Stretch(int32_t index)
{
    MCImage* image = frameImages[index].get();
    ImageHeader header;
    if (!image || !ReadImageHeader(image->buffer, header) || header.stretch != 0)
        return;
    const double ratio = pixelAspectRatio;
    double width = header.width;
    double height = header.height;
    // Only one axis grows. For example, ratio 2 on a 256 × 256 image gives a height of 512, and
    // ratio 0.5 gives a width of 512.
    if (ratio > 1)
        height = std::trunc(height * ratio + 0.5);
    else
        width = std::trunc(width / ratio + 0.5);
    // Written as a negated test, so NaN sizes are rejected too. A negative ratio yields a width
    // below 1 and is skipped.
    if (!(width >= 1 && height >= 1 && width * height <= double(MaxImageBytes)))
        return;
    try {
        // Palette images use nearest-neighbour sampling, so index values are never blended.
        image->Resample(uint32_t(width), uint32_t(height), IsPaletteColor() ? ResampleMethod::Nearest : ResampleMethod::Bilinear);
    } catch (const std::bad_alloc&) {
    }
}

// One slot per frame that the pixel data can give, at most the number of frames.
size_t CDicomFile::FrameSlotCount() const
{
    const auto* pixels = dynamic_cast<const CDicomTag7FE0*>(FindTag(0x7FE0, 0x0010));
    if (!pixels || numberOfFrames <= 0)
        return 0;
    // The larger of the element's frames and its children, so either a frame list or a fragment
    // list can make slots.
    const size_t available = std::max(pixels->frames.size(), pixels->children.size());
    return std::min(size_t(numberOfFrames), available);
}

void CDicomFile::EnsureFrameSlots()
{
    // Only an empty vector is sized, so slots already filled survive; DecodeAllFrames clears first
    // to size them again.
    if (frameImages.empty())
        frameImages.resize(FrameSlotCount());
}

void CDicomFile::DeleteFrameImages()
{
    // Keeps the slot count, unlike clear, so GetFrame can fill the slots again later.
    for (auto& slot : frameImages)
        slot.reset();
}

std::span<const uint8_t> CDicomFile::PreparedFrame(int32_t index) const
{
    const auto* pixels = dynamic_cast<const CDicomTag7FE0*>(FindTag(0x7FE0, 0x0010));
    // An index with no frame in the element gives an empty span, and the body then builds nothing.
    if (!pixels || index < 0 || size_t(index) >= pixels->frames.size())
        return {};
    return pixels->frames[index];
}

// 256 entries of R, G, B, 0 from the 8-bit tables; a table without data gives zeros.
std::vector<uint8_t> CDicomFile::PaletteEntries() const
{
    std::vector<uint8_t> entries(1024, 0);
    const std::array<std::vector<uint8_t>, 3> tables = {GetRedTable8(), GetGreenTable8(), GetBlueTable8()};
    for (size_t c = 0; c < 3; ++c)
        for (size_t k = 0; k < 256 && k < tables[c].size(); ++k)
            entries[4 * k + c] = tables[c][k];
    return entries;
}

std::unique_ptr<MCImage> CDicomFile::DecodeReducedFrame(int32_t index, int reduction)
{
    const std::lock_guard lock(FrameMutex());
    EnsureFrameSlots();
    const int depth = DisplayDepth();
    const Route route = ChooseRoute(depth);
    // A positive reduction is required; the full frame comes from GetFrame.
    if (index < 0 || size_t(index) >= frameImages.size() || reduction <= 0)
        return nullptr;
    int32_t reducedRows = 0, reducedColumns = 0;
    std::vector<uint8_t> bytes;
    try {
        if (route.codec == Codec::Jpeg2000) {
            const auto fragment = FragmentToDecode(Codec::Jpeg2000, index);
            if (fragment.empty())
                return nullptr;
            std::optional<Jpeg2000Frame> decoded = DecodeJpeg2000Fragment(fragment, Layout(), nullptr, reduction);
            if (!decoded)
                return nullptr;
            reducedRows = decoded->rows;
            reducedColumns = decoded->columns;
            bytes = std::move(decoded->bytes);
        } else if (route.codec == Codec::Jpeg && route.body == FrameBody::Eight && JpegPrecision() == 8 &&
            compressionKind == CompressionKind::JPEG) {
            // DCT scaling goes down to 1/8; the stream must state the data set's size.
            const int shift = std::min(reduction, 3);
            const auto fragment = FragmentToDecode(Codec::Jpeg, index);
            const uint64_t pixels = uint64_t(std::max(rows, 0)) * uint64_t(std::max(columns, 0));
            if (fragment.empty() || pixels == 0 || ExpectedFrameSize() == 0)
                return nullptr;
            // Rounded up. For example, 1000 rows with shift 2 give (1000 + 3) >> 2 = 250, and 1001
            // rows give 251.
            reducedRows = int32_t((int64_t(rows) + (1 << shift) - 1) >> shift);
            reducedColumns = int32_t((int64_t(columns) + (1 << shift) - 1) >> shift);
            // Bytes per pixel come from the full frame size. For example, 8-bit grey at 512 × 512
            // gives 1 byte per pixel, so a 128 × 128 reduction needs 16384 bytes.
            bytes.assign(ExpectedFrameSize() / pixels * uint64_t(reducedRows) * uint64_t(reducedColumns), 0);
            if (!DecodeJpegFragmentScaled(fragment, uint32_t(columns), uint32_t(rows), shift, bytes))
                return nullptr; // the full route decodes it, and tells why it fails
        } else {
            return nullptr;
        }
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    // The frame bodies build a frame of the data set's size: meanwhile it is the reduced one.
    const int32_t fullRows = rows, fullColumns = columns;
    // The full frame is moved out so the body fills an empty slot, and the size members are
    // swapped. Both are restored below while FrameMutex is still held, so GetFrame never sees the
    // reduced size.
    std::unique_ptr<MCImage> full = std::move(frameImages[size_t(index)]);
    rows = reducedRows;
    columns = reducedColumns;
    RunBody(route.body, depth, index, bytes);
    rows = fullRows;
    columns = fullColumns;
    // Null when the body built nothing from the reduced bytes.
    std::unique_ptr<MCImage> reduced = std::move(frameImages[size_t(index)]);
    frameImages[size_t(index)] = std::move(full);
    return reduced;
}
