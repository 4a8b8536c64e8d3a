/*
 * Implements the element type and its helpers. An element gets its VR and name from the dictionary
 * through SetTag; SetValue stores the bytes, and CommitValueLength then puts the length in the
 * 16-bit or 32-bit field and pads odd values according to the VR. The description fits in one
 * word: either a pointer to a static dictionary name, or, with the low bit set, a pointer to an
 * owned text. Children live in a list allocated on the first child and are deep-copied with their
 * parent set to the copy, while ElementDeleter lets a list hold borrowed elements that it never
 * deletes.
 */
#include "dicom/DicomTag.h"
#include "dicom/ElementPtr.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "dicom/DicomCharset.h"
#include "dicom/DicomNumbers.h"
#include "dicom/dictionary/DicomDictionary.h"

// ---- TagChildren ----

const TagChildren::List& TagChildren::EmptyList()
{
    // Returned while list_ has never been allocated, so reading the children of a childless
    // element allocates nothing.
    static const List empty;
    return empty;
}

void TagChildren::push_back(std::unique_ptr<CDicomTag> child)
{
    // The list is allocated only when the first child arrives.
    if (!list_) {
        // Room for the elements of a typical directory record at once: a DICOMDIR holds
        // one item per record, which would otherwise grow its list four times over.
        constexpr size_t FirstCapacity = 8;
        list_ = std::make_unique<List>();
        list_->reserve(FirstCapacity);
    }
    list_->push_back(std::move(child));
}

std::unique_ptr<CDicomTag> TagChildren::pop_back()
{
    // An empty list gives nullptr instead of failing.
    if (empty())
        return nullptr;
    auto last = std::move(list_->back());
    list_->pop_back();
    return last;
}

// ---- ElementDeleter ----

void ElementDeleter::operator()(CDicomTag* tag) const
{
    // A borrowed element is left to its owner; only owned elements are deleted.
    if (owned_)
        delete tag;
}

// ---- TagDescription ----

TagDescription& TagDescription::operator=(const TagDescription& other)
{
    // This check is needed because SetText first resets, which would free the very string being
    // copied.
    if (this == &other)
        return *this;
    // The low bit marks bits_ as an owned heap string. An owned text is copied into a new string,
    // while a static name only shares its pointer.
    if (other.bits_ & OwnedBit)
        SetText(*reinterpret_cast<const std::u16string*>(other.bits_ & ~OwnedBit));
    else
        SetStatic(reinterpret_cast<const char*>(other.bits_));
    return *this;
}

void TagDescription::Reset()
{
    // Frees only an owned string; afterwards, a bits_ of 0 means there is no description.
    if (bits_ & OwnedBit)
        delete reinterpret_cast<std::u16string*>(bits_ & ~OwnedBit);
    bits_ = 0;
}

void TagDescription::SetStatic(const char* name)
{
    Reset();
    bits_ = reinterpret_cast<uintptr_t>(name);
}

void TagDescription::SetText(std::u16string_view text)
{
    Reset();
    // An empty text leaves bits_ at 0.
    if (!text.empty())
        bits_ = reinterpret_cast<uintptr_t>(new std::u16string(text)) | OwnedBit;
}

bool TagDescription::Empty() const
{
    if (bits_ == 0)
        return true;
    if (bits_ & OwnedBit)
        return false;
    // A static name that is an empty string also counts as empty.
    return *reinterpret_cast<const char*>(bits_) == '\0';
}

std::u16string TagDescription::Text() const
{
    if (bits_ & OwnedBit)
        return *reinterpret_cast<const std::u16string*>(bits_ & ~OwnedBit);
    const char* name = reinterpret_cast<const char*>(bits_);
    // Each char of a static name is widened to one UTF-16 unit.
    return name ? std::u16string(name, name + std::strlen(name)) : std::u16string();
}

// ---- CDicomTag ----

CDicomTag::CDicomTag(uint16_t g, uint16_t e)
{
    SetTag(g, e);
}

CDicomTag::CDicomTag(const CDicomTag& other)
{
    CopyFrom(other);
}

CDicomTag::CDicomTag(uint16_t g, uint16_t e, std::u16string_view text, std::u16string_view characterSet)
{
    SetTextValue(g, e, text, characterSet);
}

CDicomTag::~CDicomTag() = default;

bool CDicomTag::SetTag(uint16_t g, uint16_t e)
{
    // Clear runs first, so a reused element loses its value, children, parent and offset.
    Clear();
    group = g;
    element = e;
    // Element 0000 becomes a 4-byte UL group length holding zero. Other tags take their VR and
    // name from the dictionary, and keep empty ones when it has no row for them.
    if (e == 0x0000) {
        vr.code = vr::UL;
        description_.SetStatic(GroupLengthName);
        static constexpr uint8_t zero[4] = {};
        data.AssignValue(zero, 4);
        data.shortLength = 4;
    } else if (const DicomDictionaryEntry* row = CDicomDictionary::Instance().Find(g, e)) {
        vr.code = VrCode::FromBytes(uint8_t(row->vr[0][0]), uint8_t(row->vr[0][1]));
        description_.SetStatic(row->name);
    }
    return true;
}

void CDicomTag::Clear()
{
    data.Clear();
    children.clear();
    group = element = 0;
    vr = CDicomVR();
    description_.Reset();
    parent = nullptr;
    valueOffset = 0;
}

bool CDicomTag::SetDictionaryVR()
{
    if (element == 0x0000) {
        vr.code = vr::UL;
        return true;
    }
    const DicomDictionaryEntry* row = CDicomDictionary::Instance().Find(group, element);
    // Unknown tags and rows without a VR return false and leave vr unchanged; otherwise the first
    // VR of the row is used.
    if (!row || row->vr[0][0] == '\0')
        return false;
    vr.code = VrCode::FromBytes(uint8_t(row->vr[0][0]), uint8_t(row->vr[0][1]));
    return true;
}

void CDicomTag::CopyFrom(const CDicomTag& other)
{
    if (this == &other)
        return;
    // The length fields are copied as they are, but the value bytes only for a defined, non-zero
    // length.
    Clear();
    group = other.group;
    element = other.element;
    description_ = other.description_;
    vr = other.vr;
    valueOffset = other.valueOffset;
    data.shortLength = other.data.shortLength;
    data.longLength = other.data.longLength;
    const uint32_t length = other.GetLength();
    if (other.data.HasValue() && length != 0 && length != UndefinedLength)
        data.AssignValue(other.data.Value(), other.data.ValueSize());
    // Children are copied deeply and re-parented to this copy.
    for (const auto& child : other.children) {
        auto copy = std::make_unique<CDicomTag>(*child);
        copy->parent = this;
        children.push_back(std::move(copy));
    }
    // Assigned after the loop because Clear emptied it; the copy shares the source's parent.
    parent = other.parent;
}

bool CDicomTag::IsLongLength() const
{
    // Items, lengths above 0xFFFF and VRs with a 32-bit length field all use the long field.
    if (group == ItemGroup || GetLength() > 0xFFFF)
        return true;
    return HasLongLengthField(vr.code);
}

bool CDicomTag::SetValue(const uint8_t* bytes, uint32_t length)
{
    // Null or empty input returns false and keeps the old value.
    if (!bytes || length == 0)
        return false;
    data.Clear();
    data.AssignValue(bytes, length);
    CommitValueLength(length);
    return true;
}

void CDicomTag::CommitValueLength(uint32_t length)
{
    // Both fields are zeroed first, so that only one of them ever holds the length.
    data.shortLength = 0;
    data.longLength = 0;
    if (IsLongLength() || length > 0xFFFF)
        data.longLength = length;
    else
        data.shortLength = uint16_t(length);
    // Padding runs after the length is committed, because it decides by that length and by the
    // field holding it.
    PadValue();
}

bool CDicomTag::SetTextValue(uint16_t g, uint16_t e, std::u16string_view text, std::u16string_view characterSet)
{
    const std::string encoded = DicomEncodeText(text, characterSet);
    SetTag(g, e);
    // An empty encoding leaves the tag with whatever value SetTag gave it.
    if (!encoded.empty())
        SetValue(reinterpret_cast<const uint8_t*>(encoded.data()), uint32_t(encoded.size()));
    return true;
}

void CDicomTag::SetUint32Value(uint32_t value)
{
    // Stored little endian, so 0x01020304 becomes 04 03 02 01; the length goes straight to the
    // short field, with no padding step.
    const uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    data.Clear();
    data.AssignValue(bytes, 4);
    data.shortLength = 4;
}

namespace {

bool IsPaddedWithSpace(VrCode c)
{
    // The empty VrCode is in this list, so an element without a VR is padded with spaces as well.
    static constexpr VrCode textVRs[] = {vr::AE, vr::AS, vr::CS, vr::DS, vr::DT, vr::IS, vr::LO, vr::LT, vr::PN, vr::SH,
        vr::ST, vr::TM, vr::UT, VrCode()};
    return std::find(std::begin(textVRs), std::end(textVRs), c) != std::end(textVRs);
}

// A short value whose length sits in the 16-bit field moves to the 32-bit field.
void MoveToLongLength(CTagData& data)
{
    if (data.shortLength != 0) {
        data.longLength = data.shortLength;
        data.shortLength = 0;
    }
}

void SetLengthInUse(CTagData& data, uint32_t length)
{
    // Writes into whichever field currently holds the length; a zero short field means the long
    // one.
    if (data.shortLength != 0)
        data.shortLength = uint16_t(length);
    else
        data.longLength = length;
}

} // namespace

void CDicomTag::PadValue()
{
    const VrCode effective = EffectiveVR();
    const uint32_t length = GetLength();
    // A value of undefined length is never padded.
    const bool odd = (length & 1) != 0 && length != UndefinedLength;

    if (effective == vr::OB || effective == vr::OW) {
        MoveToLongLength(data);
        if (odd)
            data.PadOdd(0x00);
    } else if (effective == vr::SQ || effective == vr::UN) {
        MoveToLongLength(data);
    } else if (effective == vr::AT || effective == vr::UI) {
        if (odd)
            data.PadOdd(0x00);
    } else if (effective == vr::DA) {
        // A date is 8 bytes (YYYYMMDD) or 10 (the old YYYY.MM.DD form).
        if (odd && data.ValueSize() == length) {
            // Applies only when all the value bytes are present: a 7-byte date grows to 8 and a
            // 9-byte one to 10, both filled with spaces.
            const uint32_t fixed = length < 8 ? 8 : 10;
            data.ResizeValue(fixed, ' ');
            SetLengthInUse(data, fixed);
        }
    } else if (IsPaddedWithSpace(effective)) {
        if (odd)
            data.PadOdd(' ');
    }
}

std::u16string CDicomTag::GetVRText()
{
    // Any children make the element a sequence. Otherwise the declared VR is used, or else one
    // guessed from the value, which is cached in vr.guessedCode for later calls.
    if (!children.empty())
        return u"SQ";
    if (!vr.code.Empty())
        return vr.code.Text();
    if (vr.guessedCode.Empty())
        vr.GuessFromValue(data.Bytes(), GetLength(), data.longLength != 0);
    return vr.guessedCode.Text();
}

std::u16string CDicomTag::GetDescription() const
{
    if (!description_.Empty())
        return description_.Text();
    return CDicomDictionary::Instance().GetName(group, element);
}

std::vector<uint8_t> CDicomTag::GetValueCopyZ() const
{
    const auto bytes = data.Bytes();
    // One extra zero byte ends the copy, so it can be read as a C string.
    std::vector<uint8_t> copy(bytes.size() + 1, 0);
    std::copy(bytes.begin(), bytes.end(), copy.begin());
    return copy;
}

int32_t CDicomTag::GetInt() const
{
    const VrCode c = vr.code;
    // Binary VRs and elements without a VR are read by length. IS parses text, DS truncates its
    // first decimal ("-3.9" gives -3), and all other VRs give 0.
    if (c == vr::SS || c == vr::US || c == vr::SL || c == vr::UL || EffectiveVR().Empty())
        return ReadSignedByLength(data.Bytes(), GetLength());
    if (c == vr::IS)
        return ParseIntegerText(reinterpret_cast<const char*>(GetValueCopyZ().data()));
    if (c == vr::DS)
        return TruncateToInt32(LeadingDecimal(data.Bytes()));
    return 0;
}

double CDicomTag::GetDouble() const
{
    // Only DS has a double value; every other VR gives 0.0.
    if (vr.code != vr::DS)
        return 0.0;
    return LeadingDecimal(data.Bytes());
}

bool CDicomTag::AddChild(std::unique_ptr<CDicomTag> child)
{
    if (!child)
        return false;
    // A child without a VR gets one from GetVRText before it is attached.
    if (child->EffectiveVR().Empty())
        child->SetVR(child->GetVRText());
    child->parent = this;
    children.push_back(std::move(child));
    return true;
}

int32_t CDicomTag::ParseIntegerText(const char* text)
{
    if (!text)
        return 0;
    const char* start = text;
    while (*start == ' ')
        ++start;
    if (*start == '\0')
        return 0;
    const char* stop = start;
    // The span covers spaces, minus signs and digits. A following '+', '.', 'E' or 'e' makes the
    // whole rest a decimal: "12.7" gives 12, "1E3" gives 1000 and "+5" gives 5.
    while (*stop == ' ' || *stop == '-' || (*stop >= '0' && *stop <= '9'))
        ++stop;
    if (*stop == '+' || *stop == '.' || *stop == 'E' || *stop == 'e') {
        const std::string_view rest(start, std::strlen(start));
        return TruncateToInt32(LeadingDecimal({reinterpret_cast<const uint8_t*>(rest.data()), rest.size()}));
    }
    // Otherwise the span is scanned as an integer, so "  42 " gives 42.
    return ScanDecimalInt(std::string_view(start, size_t(stop - start)));
}

// ---- CDicomTag7FE0 ----

std::unique_ptr<CDicomTag7FE0> CDicomTag7FE0::CopyOf(const CDicomTag& other)
{
    auto copy = std::make_unique<CDicomTag7FE0>(other);
    // Frames are copied only when the source really is a CDicomTag7FE0.
    if (const auto* pixels = dynamic_cast<const CDicomTag7FE0*>(&other))
        copy->frames = pixels->frames;
    return copy;
}
