#include "dicom/TagArray.h"

#include <algorithm>

std::u16string TrimWhiteSpace(std::u16string_view text)
{
    auto isSpace = [](char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); };
    size_t first = 0, last = text.size();
    while (first < last && isSpace(text[first]))
        ++first;
    while (last > first && isSpace(text[last - 1]))
        --last;
    return std::u16string(text.substr(first, last - first));
}

std::unique_ptr<CDicomTag> CopyForTopLevel(const CDicomTag& tag)
{
    if (tag.IsTag(0x7FE0, 0x0010))
        return CDicomTag7FE0::CopyOf(tag);
    return std::make_unique<CDicomTag>(tag);
}

CTagArray::CTagArray(const CTagArray& other)
    : CPixelModule(other)
{
    tags_.reserve(other.tags_.size());
    for (const auto& tag : other.tags_)
        tags_.push_back(CopyForTopLevel(*tag));
}

CTagArray::~CTagArray() = default;

void CTagArray::DeleteAllTags()
{
    tags_.clear();
    Reset();
}

void CTagArray::TruncateTags(size_t count)
{
    if (count < tags_.size())
        tags_.resize(count);
}

size_t CTagArray::LowerBound(uint16_t group, uint16_t element) const
{
    const uint32_t key = (uint32_t(group) << 16) | element;
    // Elements mostly arrive in order: check the end first.
    if (tags_.empty() || ((uint32_t(tags_.back()->group) << 16) | tags_.back()->element) < key)
        return tags_.size();
    const auto it =
        std::lower_bound(tags_.begin(), tags_.end(), key, [](const std::unique_ptr<CDicomTag>& tag, uint32_t k) {
            return ((uint32_t(tag->group) << 16) | tag->element) < k;
        });
    return size_t(it - tags_.begin());
}

bool CTagArray::Append(std::unique_ptr<CDicomTag> tag)
{
    if (!tag)
        return false;
    if (tag->EffectiveVR().Empty())
        tag->SetVR(tag->GetVRText());
    // Group and element are compared each on its own, as elements have always been
    // filed here: an element that fails either test takes the sorted path.
    const bool outOfOrder =
        !tags_.empty() && (tags_.back()->group > tag->group || tags_.back()->element > tag->element);
    if (!outOfOrder) {
        tags_.push_back(std::move(tag));
        return true;
    }
    // The sorted path stores a copy; moving the element itself in gives the same list
    // without copying a large value.
    const bool keepsItsType = !tag->IsTag(0x7FE0, 0x0010) || dynamic_cast<CDicomTag7FE0*>(tag.get());
    if (!keepsItsType)
        return InsertCopy(*tag);
    CDicomTag* raw = tag.get();
    ReplaceOrInsert(*raw, [&] {
        auto owned = std::move(tag);
        // A copy holds no value bytes for an undefined length.
        if (owned->GetLength() == UndefinedLength)
            owned->data.FreeValue();
        return owned;
    });
    return true;
}

bool CTagArray::InsertCopy(const CDicomTag& tag)
{
    ReplaceOrInsert(tag, [&] { return CopyForTopLevel(tag); });
    return true;
}

CDicomTag* CTagArray::FindTag(uint16_t group, uint16_t element) const
{
    const size_t index = LowerBound(group, element);
    if (index < tags_.size() && tags_[index]->IsTag(group, element))
        return tags_[index].get();
    return nullptr;
}

std::u16string CTagArray::GetCharacterSet() const
{
    const CDicomTag* tag = FindTag(0x0008, 0x0005);
    return tag ? tag->GetValueText(u"") : std::u16string();
}

std::u16string CTagArray::TrimmedText(uint16_t group, uint16_t element) const
{
    const CDicomTag* tag = FindTag(group, element);
    return tag ? TrimWhiteSpace(tag->GetValueText(GetCharacterSet())) : std::u16string();
}
