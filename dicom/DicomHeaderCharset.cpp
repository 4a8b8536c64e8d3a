// Re-encoding the texts of a data set when its Specific Character Set changes.
#include "dicom/DicomCharset.h"
#include "dicom/DicomHeader.h"

namespace {

bool IsReencodedVR(VrCode vr)
{
    return vr == vr::SH || vr == vr::LO || vr == vr::ST || vr == vr::LT || vr == vr::PN || vr == vr::UT;
}

// The element takes the bytes and lengths its text has in the new character set. The
// whole value is decoded: a long text must not turn into its display placeholder.
bool Reencode(CDicomTag& tag, const std::u16string& from, const std::u16string& to)
{
    if (!tag.data.HasValue() || !IsReencodedVR(tag.EffectiveVR()))
        return false;
    const auto bytes = tag.data.Bytes();
    const std::u16string text = DicomDecodeText({reinterpret_cast<const char*>(bytes.data()), bytes.size()}, from);
    CDicomTag encoded;
    encoded.SetTextValue(tag.group, tag.element, text, to);
    tag.data.AssignValue(encoded.data.Value(), encoded.data.ValueSize());
    tag.data.shortLength = encoded.data.shortLength;
    tag.data.longLength = encoded.data.longLength;
    return true;
}

bool HasItems(const CDicomTag& tag)
{
    return !tag.IsTag(0x7FE0, 0x0010) && !tag.children.empty() && tag.children[0]->IsTag(ItemGroup, ItemElement);
}

bool HasOwnCharacterSet(const CDicomTag& item)
{
    for (const auto& child : item.children) {
        if (child->IsTag(SpecificCharacterSetGroup, SpecificCharacterSetElement) && child->GetLength() != 0)
            return true;
    }
    return false;
}

} // namespace

// Group length updates insert and remove elements of the list, so the groups to update
// are collected first and no loop walks the list while it changes.
void CDicomHeader::ChangeCharacterSet(const std::u16string& from, const std::u16string& to)
{
    MergeOutOfOrder();
    std::vector<uint16_t> sequenceGroups;
    for (const auto& tag : tags_) {
        Reencode(*tag, from, to);
        if (HasItems(*tag)) {
            ReencodeItems(*tag, from, to);
            sequenceGroups.push_back(tag->group);
        }
    }
    for (uint16_t group : sequenceGroups)
        UpdateGroupLength(group);
    std::vector<uint16_t> lengthGroups;
    for (const auto& tag : tags_) {
        if (tag->element == 0x0000)
            lengthGroups.push_back(tag->group);
    }
    for (uint16_t group : lengthGroups)
        UpdateGroupLength(group);
}

// Returns whether anything below the sequence changed.
bool CDicomHeader::ReencodeItems(CDicomTag& sequence, const std::u16string& from, const std::u16string& to)
{
    bool changed = false;
    for (const auto& item : sequence.children) {
        if (HasOwnCharacterSet(*item))
            continue; // an item with its own character set keeps its texts as they are
        bool itemChanged = false;
        for (const auto& child : item->children) {
            if (Reencode(*child, from, to)) {
                itemChanged = true;
                UpdateItemGroupLength(*item, child->group);
            } else if (HasItems(*child) && ReencodeItems(*child, from, to)) {
                itemChanged = true;
                UpdateItemGroupLength(*item, child->group);
            }
        }
        if (itemChanged) {
            RecomputeDefinedLength(*item);
            changed = true;
        }
    }
    if (changed)
        RecomputeDefinedLength(sequence);
    return changed;
}

void CDicomHeader::UpdateItemGroupLength(CDicomTag& item, uint16_t group) const
{
    uint64_t sum = 0;
    CDicomTag* groupLength = nullptr;
    for (const auto& child : item.children) {
        if (child->group != group)
            continue;
        if (child->element == 0x0000)
            groupLength = groupLength ? groupLength : child.get();
        else
            sum += Measure(*child, explicitVR, false);
    }
    if (groupLength)
        groupLength->SetUint32Value(uint32_t(sum));
}

void CDicomHeader::RecomputeDefinedLength(CDicomTag& tag) const
{
    if (tag.GetLength() == UndefinedLength)
        return;
    tag.data.longLength = MeasureChildren(tag, explicitVR && tag.EffectiveVR() != vr::UN);
    tag.data.shortLength = 0;
}
