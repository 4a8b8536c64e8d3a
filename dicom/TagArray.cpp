/*
 * Keeps the top-level elements of a data set in ascending tag order in tags_. Append pushes
 * elements that arrive in order and copies a repeated tag's value into the element already held.
 * It pushes a larger tag at the end, and parks any other element in the outOfOrder_ map, which is
 * merged at once or at EndAppending. FindAnywhere searches both places without merging, while
 * methods that index or change positions merge first. Copies go through CopyForTopLevel so that
 * Pixel Data keeps its frame-holding type.
 */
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

// Tags() merges the other list's held elements first, so the copy starts fully ordered with no
// held map.
CTagArray::CTagArray(const CTagArray& other)
    : CPixelModule(other)
{
    const TagList& tags = other.Tags();
    tags_.reserve(tags.size());
    for (const auto& tag : tags)
        tags_.push_back(CopyForTopLevel(*tag));
}

CTagArray::~CTagArray() = default;

void CTagArray::DeleteAllTags()
{
    tags_.clear();
    outOfOrder_.reset();
    appending_ = false;
    // Reset also clears the inherited pixel attributes, since the list is itself a CPixelModule.
    Reset();
}

void CTagArray::TruncateTags(size_t count)
{
    // Merging first makes count an index into the full ordered list. A count at or past the end
    // changes nothing.
    MergeOutOfOrder();
    if (count < tags_.size())
        tags_.resize(count);
}

namespace {

// The first element of the ordered list not ordered before `key`.
CTagArray::TagList::const_iterator FirstNotBefore(const CTagArray::TagList& tags, uint32_t key)
{
    // Elements mostly arrive in order: check the end first.
    if (tags.empty() || TagKey(*tags.back()) < key)
        return tags.end();
    // Binary search on the ascending keys. Where several elements share one tag, it returns the
    // first of them.
    return std::lower_bound(tags.begin(), tags.end(), key,
        [](const ElementPtr& tag, uint32_t k) { return TagKey(*tag) < k; });
}

} // namespace

size_t CTagArray::LowerBound(uint16_t group, uint16_t element) const
{
    MergeOutOfOrder();
    return size_t(FirstNotBefore(tags_, TagKey(group, element)) - tags_.begin());
}

CDicomTag* CTagArray::FindAnywhere(uint32_t key) const
{
    // There is no merge here, so this works while appending. A held tag is never also in tags_, so
    // the two places never disagree.
    const auto it = FirstNotBefore(tags_, key);
    if (it != tags_.end() && TagKey(**it) == key)
        return it->get();
    if (outOfOrder_) {
        const auto held = outOfOrder_->find(key);
        if (held != outOfOrder_->end())
            return held->second.get();
    }
    return nullptr;
}

void CTagArray::MergeHeldElements() const
{
    TagList merged;
    merged.reserve(tags_.size() + outOfOrder_->size());
    // A two-way merge: the map iterates in key order, so one pass over each gives the sorted list.
    // Equal keys cannot meet, because held tags are absent from tags_.
    auto held = outOfOrder_->begin();
    for (auto& tag : tags_) {
        for (; held != outOfOrder_->end() && held->first < TagKey(*tag); ++held)
            merged.push_back(std::move(held->second));
        merged.push_back(std::move(tag));
    }
    for (; held != outOfOrder_->end(); ++held)
        merged.push_back(std::move(held->second));
    tags_ = std::move(merged);
    outOfOrder_->clear();
}

void CTagArray::EndAppending()
{
    appending_ = false;
    MergeOutOfOrder();
}

bool CTagArray::Append(std::unique_ptr<CDicomTag> tag)
{
    if (!tag)
        return false;
    // An element with no effective VR is given one from its VR text before it is filed.
    if (tag->EffectiveVR().Empty())
        tag->SetVR(tag->GetVRText());
    // Group and element are compared each on its own, as elements have always been
    // filed here: an element that fails either test takes the sorted path.
    const bool outOfOrder =
        !tags_.empty() && (tags_.back()->group > tag->group || tags_.back()->element > tag->element);
    // An element with the same tag as the last one passes this test and is pushed too. This is how
    // two consecutive elements of one tag arise.
    if (!outOfOrder) {
        tags_.push_back(std::move(tag));
        return true;
    }
    const uint32_t key = TagKey(*tag);
    // Take a last element (0028,0010) and a new one (0029,0001). The element number is smaller, so
    // the new one counts as out of order, but its key is larger, so no search is made and it is
    // pushed at the end below. Otherwise, an element of that tag, in the list or held, receives
    // the value.
    if (CDicomTag* existing = TagKey(*tags_.back()) < key ? nullptr : FindAnywhere(key)) {
        existing->CopyFrom(*tag);
        return true;
    }
    // The sorted path stores a copy; moving the element itself in gives the same list
    // without copying a large value.
    const bool keepsItsType = !tag->IsTag(0x7FE0, 0x0010) || dynamic_cast<CDicomTag7FE0*>(tag.get());
    std::unique_ptr<CDicomTag> stored = keepsItsType ? std::move(tag) : CopyForTopLevel(*tag);
    // A copy holds no value bytes for an undefined length.
    if (stored->GetLength() == UndefinedLength)
        stored->data.FreeValue();
    if (TagKey(*tags_.back()) < key) {
        tags_.push_back(std::move(stored));
        return true;
    }
    if (!outOfOrder_)
        outOfOrder_ = std::make_unique<std::map<uint32_t, std::unique_ptr<CDicomTag>>>();
    // The key is new to the map, because FindAnywhere found no element of this tag.
    outOfOrder_->emplace(key, std::move(stored));
    // Outside BeginAppending and EndAppending, each held element is merged at once, which is a
    // full pass over the list.
    if (!appending_)
        MergeOutOfOrder();
    return true;
}

bool CTagArray::InsertCopy(const CDicomTag& tag)
{
    // Always returns true. ReplaceOrInsert merges first, through LowerBound.
    ReplaceOrInsert(tag, [&] { return CopyForTopLevel(tag); });
    return true;
}

CDicomTag* CTagArray::FindTag(uint16_t group, uint16_t element) const
{
    return FindAnywhere(TagKey(group, element));
}

std::u16string CTagArray::GetCharacterSet() const
{
    // Returns an empty text when (0008,0005) is absent. The text accessors below call this again
    // on every call to decode their value.
    const CDicomTag* tag = FindTag(0x0008, 0x0005);
    return tag ? CharacterSetText(*tag) : std::u16string();
}

std::u16string CTagArray::TrimmedWholeText(uint16_t group, uint16_t element) const
{
    const CDicomTag* tag = FindTag(group, element);
    return tag ? TrimWhiteSpace(tag->GetWholeText(GetCharacterSet())) : std::u16string();
}

std::u16string CTagArray::TrimmedText(uint16_t group, uint16_t element) const
{
    const CDicomTag* tag = FindTag(group, element);
    return tag ? TrimWhiteSpace(tag->GetValueText(GetCharacterSet())) : std::u16string();
}
