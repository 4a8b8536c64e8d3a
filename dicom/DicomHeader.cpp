#include "dicom/DicomHeader.h"

#include "dicom/TransferSyntax.h"

namespace {

constexpr uint16_t PixelDataGroup = 0x7FE0;
constexpr uint16_t PixelDataElement = 0x0010;
constexpr uint32_t ItemHeaderSize = 8;
constexpr uint32_t DelimiterSize = 8;

bool IsPixelData(const CDicomTag& tag)
{
    return tag.IsTag(PixelDataGroup, PixelDataElement);
}

// In explicit VR the VRs with a long length field (and an element without any VR) have
// a header of 12 bytes, every other one of 8.
uint32_t HeaderSize(const CDicomTag& tag, bool explicitVR)
{
    if (!explicitVR)
        return 8;
    const VrCode vr = tag.EffectiveVR();
    return (vr.Empty() || HasLongLengthField(vr)) ? 12 : 8;
}

uint32_t Narrow(uint64_t size)
{
    return uint32_t(size);
}

} // namespace

bool CDicomHeader::IsNativePixelData() const
{
    const CDicomTag* syntax = FindTag(0x0002, 0x0010);
    if (!syntax || !littleEndian)
        return true;
    std::string uid;
    for (char16_t c : TrimWhiteSpace(syntax->GetValueText(u"")))
        uid += c < 0x80 ? char(c) : '?';
    const TransferSyntaxInfo* ts = FindTransferSyntax(uid);
    return !ts || ts->kind == CompressionKind::None;
}

bool CDicomHeader::InsertTag(const CDicomTag& tag)
{
    return InsertTagImpl(tag, true);
}

bool CDicomHeader::InsertTagCopy(const CDicomTag& tag)
{
    return InsertTagImpl(tag, false);
}

bool CDicomHeader::InsertTagImpl(const CDicomTag& tag, bool asTopLevelCopy)
{
    const bool newCharacterSet = tag.IsTag(SpecificCharacterSetGroup, SpecificCharacterSetElement);
    const std::u16string previousCharacterSet = newCharacterSet ? GetCharacterSet() : std::u16string();
    CDicomTag* stored =
        ReplaceOrInsert(tag, [&] { return asTopLevelCopy ? CopyForTopLevel(tag) : std::make_unique<CDicomTag>(tag); });
    if (asTopLevelCopy)
        SetFromElement(*stored);
    if (tag.element != 0x0000) {
        if (newCharacterSet)
            ChangeCharacterSet(previousCharacterSet, GetCharacterSet());
        UpdateGroupLength(tag.group);
    }
    if (asTopLevelCopy && tag.IsTag(0x0018, 0x6011))
        BuildUltrasoundRegions();
    return true;
}

bool CDicomHeader::RemoveTag(size_t index)
{
    MergeOutOfOrder();
    if (index >= tags_.size())
        return false;
    const uint16_t group = tags_[index]->group;
    const uint16_t element = tags_[index]->element;
    EraseAt(index);
    if (element != 0x0000)
        UpdateGroupLength(group);
    return true;
}

void CDicomHeader::UpdateGroupLength(uint16_t group)
{
    if (group == ItemGroup)
        return;
    MergeOutOfOrder();
    for (const auto& tag : tags_) {
        if (tag->EffectiveVR() == vr::SQ)
            UpdateNestedGroupLengths(*tag, group);
    }
    // The group's elements stand together, from (group,0000) on.
    const size_t index = LowerBound(group, 0x0000);
    uint64_t sum = 0;
    for (size_t i = index; i < tags_.size() && tags_[i]->group == group; ++i) {
        if (tags_[i]->element != 0x0000)
            sum += EncodedSize(*tags_[i]);
    }

    const bool present = index < tags_.size() && tags_[index]->IsTag(group, 0x0000);
    if (sum == 0 || (!hasGroupLengths && group != 0x0002)) {
        if (present)
            EraseAt(index);
        return;
    }
    if (!hasGroupLengths && !present)
        return;

    // A fresh group length element, written over the existing one in place.
    auto length = GroupLengthElement(group, sum, present ? tags_[index]->valueOffset : 0);
    if (present)
        tags_[index] = std::move(length);
    else
        tags_.insert(tags_.begin() + std::ptrdiff_t(index), std::move(length));
}

void CDicomHeader::UpdateNestedGroupLengths(CDicomTag& sequence, uint16_t group) const
{
    for (const auto& item : sequence.children) {
        for (const auto& child : item->children) {
            if (child->group == group && child->element != 0x0000 && child->EffectiveVR() == vr::SQ)
                UpdateNestedGroupLengths(*child, group);
        }
        UpdateItemGroupLength(*item, group);
    }
}

uint32_t CDicomHeader::EncodedSize(CDicomTag& tag) const
{
    return Measure(tag, explicitVR, tag.parent == nullptr);
}

uint32_t CDicomHeader::MeasureChildren(CDicomTag& tag, bool explicit_) const
{
    uint64_t size = 0;
    for (const auto& child : tag.children)
        size += Measure(*child, explicit_, false);
    return Narrow(size);
}

uint32_t CDicomHeader::Measure(CDicomTag& tag, bool explicit_, bool topLevel) const
{
    const uint32_t length = tag.GetLength();
    const bool undefined = length == UndefinedLength;
    const VrCode vr = tag.EffectiveVR();

    if (tag.group == ItemGroup) {
        // An item's header is always 8 bytes, whatever VR it was given. The length of an
        // item of defined length is the measured size of its elements: the reader sets it
        // (ItemSize), and a record copied from a DICOMDIR of another encoding has it set
        // again (UpdateNestedGroupLengths), so that measuring stays linear.
        if (undefined)
            return Narrow(uint64_t(ItemHeaderSize) + MeasureChildren(tag, explicit_) + DelimiterSize);
        return Narrow(uint64_t(ItemHeaderSize) + length);
    }
    if (IsPixelData(tag) && undefined) {
        uint64_t size = explicit_ ? 12 : 8;
        for (const auto& fragment : tag.children)
            size += ItemHeaderSize + fragment->data.longLength;
        return Narrow(size + DelimiterSize);
    }
    // Any element of undefined length is measured as a sequence: its items, then a
    // delimiter. That covers sequences, implicit-VR and UN elements of undefined length,
    // and the rare OB read as raw items. What a UN of undefined length holds is implicit
    // VR little endian.
    if (vr == vr::SQ || undefined) {
        const bool childrenExplicit = explicit_ && vr != vr::UN;
        uint64_t size = explicit_ ? 12 : 8;
        size += MeasureChildren(tag, childrenExplicit);
        if (undefined)
            size += DelimiterSize;
        return Narrow(size);
    }
    const bool measuredExplicit = explicit_ || tag.group == 0x0002;
    if (topLevel && IsPixelData(tag) && IsNativePixelData()) {
        if (auto* pixels = dynamic_cast<CDicomTag7FE0*>(&tag); pixels && !pixels->frames.empty()) {
            uint64_t frameBytes = 0;
            for (size_t i = 0; i < pixels->frames.size(); ++i)
                frameBytes += pixels->FrameSize(i);
            tag.data.longLength = Narrow(frameBytes);
            tag.data.shortLength = 0;
        }
    }
    return Narrow(uint64_t(HeaderSize(tag, measuredExplicit)) + tag.GetLength());
}
