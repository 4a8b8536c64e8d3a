// The Pixel Data element: native frames cut into one buffer each, or the offset table
// and fragments of encapsulated data.
#include <algorithm>
#include <cstring>

#include "dicom/DataSetParser.h"
#include "dicom/DicomHeader.h"
#include "platform/LargeBuffer.h"

using platform::FailureKind;

namespace {

void Swap16InPlace(uint8_t* bytes, size_t size)
{
    for (size_t i = 0; i + 1 < size; i += 2)
        std::swap(bytes[i], bytes[i + 1]);
}

} // namespace

void CDicomHeader::PreparePixelAttributes()
{
    MergeOutOfOrder();
    compressionKind = CompressionKind::None;
    for (const auto& tag : tags_) {
        if (tag->group > 0x0028)
            break;
        SetFromElement(*tag);
    }
    if (numberOfFrames == 0 && rows != 0)
        numberOfFrames = 1;
}

// Rows x columns x bits allocated x samples / 8; 0 when an attribute is negative, and
// the product held at UINT32_MAX otherwise (the caller checks it against the file). Four
// 31-bit factors can pass 64 bits, and a product that wrapped would look like a small
// frame.
uint32_t CDicomHeader::NativeFrameSize() const
{
    if (rows < 0 || columns < 0 || bitsAllocated < 0 || samplesPerPixel < 0)
        return 0;
    const uint64_t samples = samplesPerPixel == 0 ? 1 : uint64_t(samplesPerPixel);
    const uint64_t bits = checked::SaturatingProduct({uint64_t(rows), uint64_t(columns), uint64_t(bitsAllocated), samples});
    if (bits == UINT64_MAX)
        return UINT32_MAX;
    uint64_t size = bits / 8;
    if (PhotometricInterpretation() == u"YBR_FULL_422")
        size = 2 * size / 3;
    return size > UINT32_MAX ? UINT32_MAX : uint32_t(size);
}

// Frame k holds the element's bytes from k x the frame size on; a frame that runs past the
// end of the element reads zeros there, and frames that would start past it are not made:
// what the frames hold is bounded by the element's own bytes, not by the rest of the file.
bool DataSetParser::ReadNativeFrames(CDicomTag7FE0& pixels)
{
    const uint64_t frameSize = header_.NativeFrameSize();
    const uint64_t elementLength = pixels.GetLength();
    uint64_t count = header_.firstFrameOnly ? 1 : uint64_t(std::max(header_.numberOfFrames, 0));
    if (count == 0 || frameSize == 0)
        return true;
    // The frames must lie in the file; this also bounds every allocation below.
    if (frameSize > source_.Remaining() || count > source_.Remaining() / frameSize) {
        const uint64_t needed = checked::SaturatingMultiply(count, frameSize);
        return Truncated(std::to_string(count) + " frames of " + std::to_string(frameSize) + " bytes", needed,
            source_.position);
    }
    // A frame no view could show within its budget, or one made mostly of zeros that the
    // element does not hold, is not made (the data set keeps no frames).
    if (frameSize > CDicomHeader::MaxNativeFrameBytes || frameSize > elementLength + CDicomHeader::MaxMissingFrameBytes)
        return true;
    count = std::min(count, std::max<uint64_t>(1, (elementLength + frameSize - 1) / frameSize));
    const bool swap = !encoding_.littleEndian && pixels.vr.code == vr::OW;
    for (uint64_t k = 0; k < count; ++k) {
        std::vector<uint8_t> frame = platform::LargeBuffer(size_t(frameSize));
        const uint64_t start = k * frameSize;
        const uint64_t held = start < elementLength ? std::min(frameSize, elementLength - start) : 0;
        if (!source_.CopyAt(source_.position + start, frame.data(), size_t(held)))
            return CopyFailed(source_.position + start);
        if (swap)
            Swap16InPlace(frame.data(), frame.size());
        pixels.frames.push_back(std::move(frame));
    }
    return true;
}

// One item of encapsulated data: its length, then its bytes as the value (the first
// MaxHeldValueBytes of them where only the leading bytes are kept).
bool DataSetParser::ReadFragmentItem(
    CDicomTag& pixels, uint16_t group, uint16_t element, FragmentBytes kept, uint32_t* length)
{
    auto item = NewElement(group, element);
    if (!item || !ReadItemLength(*item))
        return false;
    const uint32_t itemLength = item->data.longLength;
    if (length)
        *length = itemLength;
    if (!source_.Ensure(itemLength))
        return Truncated("fragment " + std::to_string(pixels.children.size()) + " of the pixel data", itemLength,
            source_.position);
    if (itemLength != 0) {
        // Fragment bytes are kept exactly as stored: no byte swapping, no padding.
        const uint32_t held =
            kept == FragmentBytes::All ? itemLength : std::min(itemLength, CDicomHeader::MaxHeldValueBytes);
        uint8_t* value = item->data.AllocateValue(held);
        if (!source_.CopyAt(source_.position, value, held))
            return CopyFailed(source_.position);
    }
    pixels.AddChild(std::move(item));
    source_.position += itemLength;
    return true;
}

bool DataSetParser::ReadOffsetTable(CDicomTag& pixels, FragmentBytes kept)
{
    const uint64_t tagStart = source_.position;
    uint16_t group, element;
    if (!ReadTag(group, element))
        return false;
    if (group != ItemGroup || element != ItemElement) {
        return Fail(FailureKind::Malformed,
            "encapsulated pixel data starts with " + TagText(group, element) + ", not an item", tagStart);
    }
    return ReadFragmentItem(pixels, group, element, kept);
}

bool DataSetParser::NotAFragment(uint16_t group, uint16_t element, uint64_t at)
{
    return Fail(FailureKind::Malformed, "encapsulated pixel data holds " + TagText(group, element) + ", not an item", at);
}

bool DataSetParser::ReadFragments(CDicomTag& pixels, FragmentBytes kept)
{
    if (pixels.GetLength() == UndefinedLength) {
        uint64_t tagStart = source_.position;
        uint16_t group, element;
        if (!ReadTag(group, element))
            return false;
        for (;;) {
            if (group != ItemGroup)
                return NotAFragment(group, element, tagStart);
            if (element == SequenceDelimitationElement) {
                if (!source_.Ensure(4))
                    return Truncated("a delimiter", 4, source_.position);
                source_.position += 4;
                return true;
            }
            if (element != ItemElement)
                return NotAFragment(group, element, tagStart);
            if (!ReadFragmentItem(pixels, group, element, kept))
                return false;
            // The closing delimiter may be missing at the end of the file.
            if (source_.position == source_.FileSize())
                return true;
            tagStart = source_.position;
            if (!ReadTag(group, element))
                return false;
        }
    }
    const uint64_t length = pixels.GetLength();
    uint64_t sum = 0;
    for (const auto& child : pixels.children)
        sum += 8 + uint64_t(child->data.longLength);
    while (sum < length) {
        uint16_t group, element;
        uint32_t itemLength = 0;
        if (!ReadTag(group, element) || !ReadFragmentItem(pixels, group, element, kept, &itemLength))
            return false;
        sum += 8 + uint64_t(itemLength);
    }
    return true;
}
