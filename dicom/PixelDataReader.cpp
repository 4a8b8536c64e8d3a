// The Pixel Data element: native frames cut into one buffer each, or the offset table
// and fragments of encapsulated data.
#include <algorithm>
#include <cstring>

#include "dicom/DicomHeader.h"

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
    uint64_t bits = 0;
    if (__builtin_mul_overflow(uint64_t(rows), uint64_t(columns), &bits) ||
        __builtin_mul_overflow(bits, uint64_t(bitsAllocated), &bits) || __builtin_mul_overflow(bits, samples, &bits))
        return UINT32_MAX;
    uint64_t size = bits / 8;
    if (PhotometricInterpretation() == u"YBR_FULL_422")
        size = 2 * size / 3;
    return size > UINT32_MAX ? UINT32_MAX : uint32_t(size);
}

// Frame k holds the element's bytes from k x the frame size on; a frame that runs past the
// end of the element reads zeros there, and frames that would start past it are not made:
// what the frames hold is bounded by the element's own bytes, not by the rest of the file.
bool CDicomHeader::ReadNativeFrames(CDicomTag7FE0& pixels)
{
    const uint64_t frameSize = NativeFrameSize();
    const uint64_t elementLength = pixels.GetLength();
    uint64_t count = firstFrameOnly ? 1 : uint64_t(std::max(numberOfFrames, 0));
    if (count == 0 || frameSize == 0)
        return true;
    // The frames must lie in the file; this also bounds every allocation below.
    if (frameSize > source_->Remaining() || count > source_->Remaining() / frameSize)
        return false;
    // A frame no view could show within its budget, or one made mostly of zeros that the
    // element does not hold, is not made (the data set keeps no frames).
    if (frameSize > MaxNativeFrameBytes || frameSize > elementLength + MaxMissingFrameBytes)
        return true;
    count = std::min(count, std::max<uint64_t>(1, (elementLength + frameSize - 1) / frameSize));
    const bool swap = !littleEndian && pixels.vr.code == vr::OW;
    for (uint64_t k = 0; k < count; ++k) {
        std::vector<uint8_t> frame(frameSize, 0);
        const uint64_t start = k * frameSize;
        const uint64_t held = start < elementLength ? std::min(frameSize, elementLength - start) : 0;
        if (!source_->CopyAt(source_->position + start, frame.data(), size_t(held)))
            return false;
        if (swap)
            Swap16InPlace(frame.data(), frame.size());
        pixels.frames.push_back(std::move(frame));
    }
    return true;
}

// One item of encapsulated data: its length, then its bytes as the value (the first
// MaxHeldValueBytes of them where only the leading bytes are kept).
bool CDicomHeader::ReadFragmentItem(
    CDicomTag& pixels, uint16_t group, uint16_t element, FragmentBytes kept, uint32_t* length)
{
    auto item = std::make_unique<CDicomTag>(group, element);
    if (!ReadItemLength(*item))
        return false;
    const uint32_t itemLength = item->data.longLength;
    if (length)
        *length = itemLength;
    if (!source_->Ensure(itemLength))
        return false;
    if (itemLength != 0) {
        // Fragment bytes are kept exactly as stored: no byte swapping, no padding.
        const uint32_t held = kept == FragmentBytes::All ? itemLength : std::min(itemLength, MaxHeldValueBytes);
        uint8_t* value = item->data.AllocateValue(held);
        if (!source_->CopyAt(source_->position, value, held))
            return false;
    }
    pixels.AddChild(std::move(item));
    source_->position += itemLength;
    return true;
}

bool CDicomHeader::ReadOffsetTable(CDicomTag& pixels, FragmentBytes kept)
{
    uint16_t group, element;
    if (!ReadTag(group, element) || group != ItemGroup || element != ItemElement)
        return false;
    return ReadFragmentItem(pixels, group, element, kept);
}

bool CDicomHeader::ReadFragments(CDicomTag& pixels, FragmentBytes kept)
{
    if (pixels.GetLength() == UndefinedLength) {
        uint16_t group, element;
        if (!ReadTag(group, element) || group != ItemGroup)
            return false;
        for (;;) {
            if (element == SequenceDelimitationElement) {
                if (!source_->Ensure(4))
                    return false;
                source_->position += 4;
                return true;
            }
            if (element != ItemElement || !ReadFragmentItem(pixels, group, element, kept))
                return false;
            // The closing delimiter may be missing at the end of the file.
            if (source_->position == source_->FileSize())
                return true;
            if (!ReadTag(group, element) || group != ItemGroup)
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
