// A directory record data set made from one item of the Directory Record Sequence.
#include <algorithm>
#include <map>

#include "dicom/DicomHeader.h"

namespace {

// The first (group,0000) of each group among the item's elements and the encoded size of
// the rest of that group.
struct GroupSum {
    CDicomTag* length = nullptr;
    uint64_t size = 0;
};

} // namespace

// The result InsertTagCopy of each element in item order gives, built in O(n log n) where
// those calls cost O(n^2) (each insertion shifts the list and measures the group again):
// one plain copy per tag in tag order, holding the value of the last element of that tag,
// and the group lengths made consistent. The texts stay as stored: they are already in
// the record's character set, and re-encoding those stored before (0008,0005) from the
// character set in force until then would corrupt them.
void CDicomHeader::LoadRecordItem(const CDicomTag& item)
{
    FillFromItem(item, false);
}

void CDicomHeader::BorrowRecordItem(const CDicomTag& item)
{
    FillFromItem(item, true);
}

namespace {

// A copy of the element would hold just what it holds: no children (whose group lengths
// the record updates) and no value bytes that a copy leaves out.
bool CopyWouldEqual(const CDicomTag& element)
{
    const uint32_t length = element.GetLength();
    return element.children.empty() && !(element.data.HasValue() && (length == 0 || length == UndefinedLength));
}

} // namespace

void CDicomHeader::FillFromItem(const CDicomTag& item, bool borrow)
{
    Reset();
    tags_.reserve(item.children.size());
    for (const auto& child : item.children) {
        if (borrow && CopyWouldEqual(*child))
            tags_.push_back(ElementPtr(child.get(), ElementDeleter::Borrowed()));
        else
            tags_.push_back(std::make_unique<CDicomTag>(*child));
    }
    const auto byKey = [](const ElementPtr& a, const ElementPtr& b) { return TagKey(*a) < TagKey(*b); };
    if (!std::is_sorted(tags_.begin(), tags_.end(), byKey))
        std::stable_sort(tags_.begin(), tags_.end(), byKey);
    // A later element of the same tag replaces the one before it.
    size_t kept = 0;
    for (size_t i = 0; i < tags_.size(); ++i) {
        if (i + 1 < tags_.size() && TagKey(*tags_[i]) == TagKey(*tags_[i + 1]))
            continue;
        if (kept != i)
            tags_[kept] = std::move(tags_[i]);
        ++kept;
    }
    tags_.resize(kept);
    UpdateAllGroupLengths();
}

// UpdateGroupLength for every group at once, in one pass over the list and one over the
// items of each sequence.
void CDicomHeader::UpdateAllGroupLengths()
{
    MergeOutOfOrder();
    for (const auto& tag : tags_) {
        if (tag->EffectiveVR() == vr::SQ)
            UpdateNestedGroupLengths(*tag);
    }
    // Room for a group length element in front of each group.
    size_t groups = 0;
    for (size_t i = 0; i < tags_.size(); ++i)
        groups += i == 0 || tags_[i]->group != tags_[i - 1]->group;
    TagList updated;
    updated.reserve(tags_.size() + groups);
    for (size_t start = 0; start < tags_.size();) {
        const uint16_t group = tags_[start]->group;
        size_t end = start;
        uint64_t sum = 0;
        for (; end < tags_.size() && tags_[end]->group == group; ++end) {
            if (tags_[end]->element != 0x0000)
                sum += EncodedSize(*tags_[end]);
        }
        // As UpdateGroupLength decides; a group of nothing but group lengths stays as it is.
        const bool hasLength = tags_[start]->element == 0x0000;
        const bool keepsLengths = hasGroupLengths || (group == 0x0002 && hasLength);
        if (sum != 0 && keepsLengths)
            updated.push_back(GroupLengthElement(group, sum, hasLength ? tags_[start]->valueOffset : 0));
        if (sum != 0 && hasLength)
            ++start; // replaced above, or dropped in a data set without group lengths
        for (; start < end; ++start)
            updated.push_back(std::move(tags_[start]));
    }
    tags_ = std::move(updated);
}

std::unique_ptr<CDicomTag> CDicomHeader::GroupLengthElement(uint16_t group, uint64_t sum, uint64_t valueOffset) const
{
    auto length = std::make_unique<CDicomTag>(group, 0x0000);
    length->SetUint32Value(uint32_t(sum));
    if (!(explicitVR || (hasPart10Header && group == 0x0002))) {
        length->data.longLength = 4;
        length->data.shortLength = 0;
    }
    length->valueOffset = valueOffset;
    return length;
}

// Every item's group lengths, below the items' own sequences first. An item of defined
// length takes the size of its elements in this data set's encoding: a record copied
// from an implicit VR DICOMDIR measures its items as the explicit VR record it now is.
void CDicomHeader::UpdateNestedGroupLengths(CDicomTag& sequence) const
{
    for (const auto& item : sequence.children) {
        std::map<uint16_t, GroupSum> groups;
        for (const auto& child : item->children) {
            if (child->EffectiveVR() == vr::SQ)
                UpdateNestedGroupLengths(*child);
            GroupSum& sum = groups[child->group];
            if (child->element != 0x0000)
                sum.size += Measure(*child, explicitVR, false);
            else if (!sum.length)
                sum.length = child.get();
        }
        for (const auto& [group, sum] : groups) {
            if (sum.length)
                sum.length->SetUint32Value(uint32_t(sum.size));
        }
        if (item->group == ItemGroup && item->GetLength() != UndefinedLength && !item->children.empty()) {
            item->data.shortLength = 0;
            item->data.longLength = MeasureChildren(*item, explicitVR);
        }
    }
}
