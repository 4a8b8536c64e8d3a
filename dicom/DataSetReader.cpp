// The element and sequence parser: reads the data set at `position` into the element list.
#include <algorithm>
#include <cstring>

#include "dicom/DataSetParser.h"
#include "dicom/DicomHeader.h"

using platform::FailureKind;

namespace {

constexpr uint16_t PixelDataGroup = 0x7FE0;
constexpr uint16_t PixelDataElement = 0x0010;
constexpr size_t MaxElementsBeforeGroupZero = 50;

bool IsPixelData(uint16_t group, uint16_t element)
{
    return group == PixelDataGroup && element == PixelDataElement;
}

// These five VRs had a 32-bit length before the others did, and writers that got the
// reserved field wrong put the length there: a non-zero reserved field after them is
// taken as a 16-bit length. After the other long-length VRs it is ignored.
bool ToleratesShortLength(VrCode vr)
{
    return vr == vr::OB || vr == vr::OW || vr == vr::SQ || vr == vr::UN || vr == vr::UT;
}

// Groups A001 to FFEF are not DICOM groups, unless element and group are equal (which
// only delimiters and item-like garbage produce); reading one means the VR form is wrong.
bool IsImpossibleGroup(uint16_t group, uint16_t element)
{
    return group >= 0xA001 && group <= 0xFFEF && group != element;
}

void SwapInPlace(uint8_t* bytes, size_t size, size_t word)
{
    for (size_t i = 0; i + word <= size; i += word) {
        for (size_t a = i, b = i + word - 1; a < b; ++a, --b)
            std::swap(bytes[a], bytes[b]);
    }
}

} // namespace

uint16_t DataSetParser::Read16(const uint8_t* p) const
{
    return checked::Load16(p, Order());
}

uint32_t DataSetParser::Read32(const uint8_t* p) const
{
    return checked::Load32(p, Order());
}

// Elements inside a UN of undefined length are implicit VR little endian (they were
// written by someone who did not know the VR, in the one form that needs none).
class DataSetParser::EncodingScope {
public:
    EncodingScope(DataSetParser& parser, Encoding encoding) : parser_(parser), saved_(parser.encoding_)
    {
        parser.encoding_ = encoding;
    }
    ~EncodingScope() { parser_.encoding_ = saved_; }
    EncodingScope(const EncodingScope&) = delete;
    EncodingScope& operator=(const EncodingScope&) = delete;

private:
    DataSetParser& parser_;
    Encoding saved_;
};

// The value of `tag` (`length` bytes) lies in the file from here on.
bool DataSetParser::EnsureValue(const CDicomTag& tag, uint64_t length)
{
    if (source_.Ensure(length))
        return true;
    return Truncated("element " + TagText(tag.group, tag.element), length, source_.position);
}

// Every element, item and fragment read is made here. The elements of a deflated data set
// are counted against what its deflated bytes could reasonably hold: a few kilobytes that
// inflate to millions of 8-byte elements would otherwise cost a hundred bytes of memory
// for every byte they inflate to.
std::unique_ptr<CDicomTag> DataSetParser::NewElement(uint16_t group, uint16_t element)
{
    if (elementsLeft_ == 0) {
        Fail(FailureKind::TooLarge,
            "deflated data set holds more than " + std::to_string(elementLimit_) + " elements");
        return nullptr;
    }
    --elementsLeft_;
    return std::make_unique<CDicomTag>(group, element);
}

bool DataSetParser::ReadTag(uint16_t& group, uint16_t& element)
{
    uint8_t bytes[4];
    if (!source_.Ensure(4))
        return Truncated("a tag", 4, source_.position);
    if (!source_.CopyAt(source_.position, bytes, 4))
        return CopyFailed(source_.position);
    group = Read16(bytes);
    element = Read16(bytes + 2);
    source_.position += 4;
    return true;
}

bool DataSetParser::PeekDelimiter(uint16_t element)
{
    uint8_t bytes[4];
    if (!source_.Ensure(4) || !source_.CopyAt(source_.position, bytes, 4))
        return false;
    return Read16(bytes) == ItemGroup && Read16(bytes + 2) == element;
}

// A delimiter is its tag and a length that is not looked at.
bool DataSetParser::ConsumeDelimiter()
{
    if (!source_.Ensure(8))
        return Truncated("a delimiter", 8, source_.position);
    source_.position += 8;
    return true;
}

bool DataSetParser::ReadVRAndLength(CDicomTag& tag)
{
    uint8_t bytes[4];
    auto what = [&tag] { return "the header of element " + TagText(tag.group, tag.element); };
    if (!source_.Ensure(4))
        return Truncated(what(), 4, source_.position);
    if (!source_.CopyAt(source_.position, bytes, 4))
        return CopyFailed(source_.position);
    if (!encoding_.explicitVR) {
        // The implicit-VR length is taken as little endian whatever the byte order.
        tag.data.longLength = checked::LoadLE32(bytes);
        tag.data.shortLength = 0;
        source_.position += 4;
    } else {
        tag.vr.code = VrCode::FromBytes(bytes[0], bytes[1]);
        const uint16_t shortLength = Read16(bytes + 2);
        source_.position += 4;
        uint32_t longLength = 0;
        const bool longField = HasLongLengthField(tag.vr.code);
        if (longField && (shortLength == 0 || !ToleratesShortLength(tag.vr.code))) {
            if (!source_.Ensure(4))
                return Truncated(what(), 4, source_.position);
            if (!source_.CopyAt(source_.position, bytes, 4))
                return CopyFailed(source_.position);
            longLength = Read32(bytes);
            source_.position += 4;
            tag.data.shortLength = 0;
            tag.data.longLength = longLength;
        } else {
            tag.data.shortLength = shortLength;
            tag.data.longLength = 0;
        }
    }
    tag.valueOffset = source_.position;
    return true;
}

// Reads the next GetLength() bytes (admitted by Ensure) as the value, in host order, and
// pads it. Of a value longer than MaxHeldValueBytes only the first bytes are read: every
// reader of values sees the bytes held, and nothing that shows or uses such a value needs
// more. `position` is left for the caller to advance by the length read.
bool DataSetParser::ReadValue(CDicomTag& tag)
{
    const uint32_t length = tag.GetLength();
    const uint32_t held = std::min(length, CDicomHeader::MaxHeldValueBytes);
    tag.valueOffset = source_.position;
    uint8_t* value = tag.data.AllocateValue(held);
    if (!source_.CopyAt(source_.position, value, held))
        return CopyFailed(source_.position);
    if (!encoding_.littleEndian) {
        if (const size_t word = SwapWidth(tag.EffectiveVR()))
            SwapInPlace(value, held, word);
    }
    tag.CommitValueLength(length);
    return true;
}

bool DataSetParser::IsSequenceLike(const CDicomTag& tag) const
{
    const uint32_t length = tag.GetLength();
    const VrCode vr = tag.EffectiveVR();
    return vr == vr::SQ || (length == UndefinedLength && !encoding_.explicitVR) ||
        (vr == vr::UN && length == UndefinedLength);
}

bool DataSetParser::ReadItemLength(CDicomTag& item)
{
    uint8_t bytes[4];
    if (!source_.Ensure(4))
        return Truncated("the length of item " + TagText(item.group, item.element), 4, source_.position);
    if (!source_.CopyAt(source_.position, bytes, 4))
        return CopyFailed(source_.position);
    item.data.longLength = Read32(bytes);
    item.data.shortLength = 0;
    source_.position += 4;
    item.valueOffset = source_.position;
    return true;
}

// Zero bytes where a top-level tag is due. When every byte from there to the end of the
// file is zero (padding to a sector, or a sparse tail), the data set ends before them and
// the result is true. Otherwise `runEnd` becomes the end of the whole 8-byte all-zero
// elements that start here: each would replace the one before it, so the reader takes the
// first and skips the rest, instead of walking gigabytes of zeros 8 bytes at a time.
bool DataSetParser::AtZeroTail(uint64_t tagStart, uint64_t& runEnd)
{
    const uint64_t nonZero = source_.NextNonZero(tagStart);
    if (nonZero == source_.FileSize())
        return true;
    runEnd = tagStart + (nonZero - tagStart) / 8 * 8;
    return false;
}

bool DataSetParser::ReadDataSet()
{
    UseDataSetEncoding();
    header_.hasGroupLengths = false;
    bool pixelAttributesPrepared = false;
    uint64_t zeroRunEnd = 0;
    for (;;) {
        const uint64_t tagStart = source_.position;
        if (source_.Remaining() < 8 && source_.NextNonZero(tagStart) == source_.FileSize())
            return true; // too short for an element, and zero: padding
        uint16_t group, element;
        if (!ReadTag(group, element))
            return false;
        if (group == 0x0000 && element == 0x0000 && AtZeroTail(tagStart, zeroRunEnd))
            return true;
        if (IsImpossibleGroup(group, element))
            return Fail(FailureKind::Malformed, "no DICOM group: tag " + TagText(group, element), tagStart);
        if (element == 0x0000)
            header_.hasGroupLengths = true;
        if (header_.stopAtPixelData && IsPixelData(group, element))
            return true;
        if ((header_.TagCount() > MaxElementsBeforeGroupZero && group == 0x0000) || group == 0x8000)
            return Fail(FailureKind::Malformed, "element " + TagText(group, element) + " out of place", tagStart);

        std::unique_ptr<CDicomTag> tag;
        CDicomTag7FE0* pixels = nullptr;
        const bool isPixelData = IsPixelData(group, element);
        if (isPixelData && !pixelAttributesPrepared) {
            // Only the first Pixel Data element gives frames (it is the one FindTag finds);
            // a file may repeat the element, and deriving the attributes and reading frames
            // again for each would cost O(n) apiece, in time and in memory.
            header_.PreparePixelAttributes();
            pixelAttributesPrepared = true;
            auto made = std::make_unique<CDicomTag7FE0>();
            made->SetTag(group, element);
            pixels = made.get();
            tag = std::move(made);
        } else {
            tag = NewElement(group, element);
            if (!tag)
                return false;
        }
        if (!ReadVRAndLength(*tag))
            return false;

        const uint32_t length = tag->GetLength();
        if (length != UndefinedLength && length > source_.Remaining()) {
            EnsureValue(*tag, length);
            tag->data.Clear();
            header_.Append(std::move(tag));
            return false;
        }
        if (IsSequenceLike(*tag)) {
            const bool ok = ReadSequence(*tag, 0);
            header_.Append(std::move(tag));
            if (!ok)
                return false;
        } else if (isPixelData && (length == UndefinedLength || !header_.IsNativePixelData())) {
            if (!ReadOffsetTable(*tag, FragmentBytes::All) || !ReadFragments(*tag, FragmentBytes::All))
                return false;
            header_.Append(std::move(tag));
        } else {
            if (!EnsureValue(*tag, length))
                return false;
            if (length != 0 && !(pixels ? ReadNativeFrames(*pixels) : ReadValue(*tag)))
                return false;
            if (pixels && !encoding_.explicitVR) {
                const CDicomTag* bitsAllocated = header_.FindTag(0x0028, 0x0100);
                if (bitsAllocated && PixelAttributeInt(*bitsAllocated) > 8)
                    tag->vr.code = vr::OW;
            }
            const bool isTransferSyntax = tag->IsTag(0x0002, 0x0010);
            header_.Append(std::move(tag));
            if (!header_.hasPart10Header && isTransferSyntax)
                ApplyTransferSyntax();
            source_.position += length;
        }
        if (source_.position == source_.FileSize())
            return true;
        source_.position = std::max(source_.position, zeroRunEnd);
    }
}

bool DataSetParser::ReadSequence(CDicomTag& sequence, int depth)
{
    if (depth >= CDicomHeader::MaxNestingDepth) {
        return Fail(FailureKind::TooDeep,
            "nesting deeper than " + std::to_string(CDicomHeader::MaxNestingDepth) + " levels");
    }
    sequence.valueOffset = source_.position;
    const uint32_t length = sequence.GetLength();
    if (length == UndefinedLength && sequence.EffectiveVR() == vr::UN)
        return ReadUndefinedLengthUN(sequence, depth);
    if (length == UndefinedLength)
        return ReadSequenceItems(sequence, depth);
    return ReadDefinedLengthSequence(sequence, depth);
}

// What a UN of undefined length holds is implicit VR little endian. Some writers put it
// in the data set's own encoding instead; when the implicit reading fails, the items are
// read once more that way. Only a UN outside any other UN gets the second reading, so no
// byte is read more than twice however deep they nest.
bool DataSetParser::ReadUndefinedLengthUN(CDicomTag& sequence, int depth)
{
    const Encoding implicitLittleEndian{false, true};
    const bool secondReadingAllowed = !insideUN_ &&
        (encoding_.explicitVR != implicitLittleEndian.explicitVR || encoding_.littleEndian != implicitLittleEndian.littleEndian);
    const uint64_t start = source_.position;
    const uint64_t elementsLeft = elementsLeft_;
    const bool wasInsideUN = insideUN_;
    insideUN_ = true;
    bool read;
    {
        const EncodingScope scope(*this, implicitLittleEndian);
        read = ReadSequenceItems(sequence, depth);
    }
    if (!read && secondReadingAllowed) {
        const platform::Failure implicitFailure = failure_;
        sequence.children.clear();
        source_.position = start;
        elementsLeft_ = elementsLeft;
        failure_.Clear();
        read = ReadSequenceItems(sequence, depth);
        if (!read)
            failure_ = implicitFailure; // the reason of the standard's reading is the one told
    }
    insideUN_ = wasInsideUN;
    return read;
}

// The items of a sequence of undefined length, up to its delimiter.
bool DataSetParser::ReadSequenceItems(CDicomTag& sequence, int depth)
{
    if (PeekDelimiter(SequenceDelimitationElement))
        return ConsumeDelimiter();
    for (;;) {
        uint16_t group, element;
        if (!ReadTag(group, element))
            return false;
        auto item = NewElement(group, element); // any tag counts as an item here
        if (!item || !ReadItemLength(*item))
            return false;
        if (sequence.vr.code == vr::OB) {
            // Raw items: each holds bytes, not elements.
            const uint32_t itemLength = item->GetLength();
            item->vr.code = vr::OB;
            if (!EnsureValue(*item, itemLength) || (itemLength != 0 && !ReadValue(*item)))
                return false;
            source_.position += itemLength;
        } else if (!ReadItem(*item, depth + 1)) {
            return false;
        }
        sequence.AddChild(std::move(item));
        if (PeekDelimiter(SequenceDelimitationElement))
            return ConsumeDelimiter();
    }
}

bool DataSetParser::ReadDefinedLengthSequence(CDicomTag& sequence, int depth)
{
    const uint32_t length = sequence.GetLength();
    if (length == 0)
        return true;
    uint64_t sum = 0;
    for (;;) {
        const uint64_t tagStart = source_.position;
        uint16_t group, element;
        if (!ReadTag(group, element))
            return false;
        if (group == ItemGroup && element == ItemElement) {
            auto item = NewElement(group, element);
            if (!item || !ReadItemLength(*item))
                return false;
            if (item->GetLength() != 0 && !ReadItem(*item, depth + 1))
                return false;
            sum += ItemSize(*item);
            sequence.AddChild(std::move(item));
            if (sum >= length)
                return true;
            continue;
        }
        // A sequence that holds nothing but a delimiter is an empty sequence.
        const bool delimiter =
            group == ItemGroup && (element == ItemDelimitationElement || element == SequenceDelimitationElement);
        uint8_t bytes[4];
        if (length == 8 && delimiter && source_.Ensure(4) && source_.CopyAt(source_.position, bytes, 4) &&
            Read32(bytes) == 0) {
            source_.position += 4;
            sequence.data.longLength = 0;
            sequence.data.shortLength = 0;
            return true;
        }
        return Fail(FailureKind::Malformed,
            "sequence " + TagText(sequence.group, sequence.element) + " holds " + TagText(group, element) +
                " where an item is due",
            tagStart);
    }
}

// Reads one element into the item. `endsFile` tells whether it ended exactly at the end
// of the file; `nested` whether it was a sequence or encapsulated pixel data.
bool DataSetParser::ReadItemElement(
    CDicomTag& item, bool obIsSequence, int depth, uint64_t itemEnd, bool& endsFile, bool& nested)
{
    endsFile = false;
    nested = true;
    const uint64_t tagStart = source_.position;
    uint16_t group, element;
    if (!ReadTag(group, element))
        return false;
    if (group == 0x0000 && element == 0x0000)
        return ReadZeroRun(item, tagStart, itemEnd, endsFile, nested);
    auto tag = NewElement(group, element);
    if (!tag)
        return false;
    tag->parent = &item;
    if (!ReadVRAndLength(*tag))
        return false;
    const uint32_t length = tag->GetLength();
    if (IsPixelData(group, element) && tag->data.longLength == UndefinedLength) {
        // Encapsulated data inside an item (an icon, say) is never decoded.
        if (!ReadOffsetTable(*tag, FragmentBytes::Leading) || !ReadFragments(*tag, FragmentBytes::Leading))
            return false;
        item.AddChild(std::move(tag));
        endsFile = source_.position == source_.FileSize();
        return true;
    }
    if (IsSequenceLike(*tag) || (obIsSequence && tag->vr.code == vr::OB && length == UndefinedLength)) {
        if (!ReadSequence(*tag, depth))
            return false;
        item.AddChild(std::move(tag));
        endsFile = source_.position == source_.FileSize();
        return true;
    }
    nested = false;
    if (!EnsureValue(*tag, length))
        return false;
    if (length != 0 && !ReadValue(*tag))
        return false;
    item.AddChild(std::move(tag));
    source_.position += length;
    endsFile = source_.position == source_.FileSize();
    return true;
}

// An 8-byte all-zero element inside an item, perhaps the first of many: the item keeps one
// (0000,0000) element for the run of whole ones (each would be the same element again),
// and the reading goes on where the run ends, or where the item does. Zeros never become
// one element object per 8 bytes.
bool DataSetParser::ReadZeroRun(CDicomTag& item, uint64_t tagStart, uint64_t itemEnd, bool& endsFile, bool& nested)
{
    auto tag = NewElement(0x0000, 0x0000);
    if (!tag)
        return false;
    tag->parent = &item;
    if (!ReadVRAndLength(*tag))
        return false;
    const uint32_t length = tag->GetLength();
    if (length != 0) {
        // An ordinary element of group 0000.
        nested = false;
        if (!EnsureValue(*tag, length) || (length != 0 && !ReadValue(*tag)))
            return false;
        item.AddChild(std::move(tag));
        source_.position += length;
        endsFile = source_.position == source_.FileSize();
        return true;
    }
    nested = false;
    const uint64_t nonZero = std::min(source_.NextNonZero(tagStart), itemEnd);
    const uint64_t runEnd = tagStart + (nonZero - tagStart) / 8 * 8;
    item.AddChild(std::move(tag));
    source_.position = std::max(source_.position, runEnd);
    endsFile = source_.position == source_.FileSize();
    return true;
}

bool DataSetParser::ReadItem(CDicomTag& item, int depth)
{
    if (depth >= CDicomHeader::MaxNestingDepth) {
        return Fail(FailureKind::TooDeep,
            "nesting deeper than " + std::to_string(CDicomHeader::MaxNestingDepth) + " levels");
    }
    const uint32_t length = item.GetLength();
    if (length == 0)
        return true;
    bool endsFile = false, nested = false;
    if (length == UndefinedLength) {
        if (PeekDelimiter(ItemDelimitationElement))
            return ConsumeDelimiter();
        for (;;) {
            if (!ReadItemElement(item, false, depth, source_.FileSize(), endsFile, nested))
                return false;
            // A nested sequence or pixel data that ends the file ends the item as well.
            if (endsFile && nested)
                return true;
            if (PeekDelimiter(ItemDelimitationElement))
                return ConsumeDelimiter();
        }
    }
    const uint64_t end = source_.position + length;
    while (source_.position < end) {
        if (!ReadItemElement(item, true, depth, end, endsFile, nested))
            return false;
        if (endsFile)
            return true;
    }
    return true;
}

// An item's size as written here: its header, the sizes of its elements as measured in
// the encoding they were read in, and a delimiter when its length is undefined.
uint32_t DataSetParser::ItemSize(CDicomTag& item) const
{
    if (item.group != ItemGroup || item.element != ItemElement)
        return header_.EncodedSize(item);
    const bool undefined = item.GetLength() == UndefinedLength;
    const uint64_t content = header_.MeasureChildren(item, encoding_.explicitVR);
    const uint64_t size = 8 + content + (undefined ? 8 : 0);
    if (!undefined)
        item.data.longLength = uint32_t(content);
    return uint32_t(size);
}
