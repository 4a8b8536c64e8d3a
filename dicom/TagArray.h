#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dicom/DicomTag.h"
#include "dicom/ElementPtr.h"
#include "dicom/PixelModule.h"

// The ordered list of the top-level elements of one data set, in ascending (group,
// element) order. Two consecutive elements of one tag may both be present. It owns its
// elements, apart from those it borrows (see ElementDeleter).
class CTagArray : public CPixelModule {
public:
    using TagList = std::vector<ElementPtr>;

    CTagArray() = default;
    CTagArray(const CTagArray& other);
    CTagArray& operator=(const CTagArray&) = delete;
    ~CTagArray() override;

    const TagList& Tags() const
    {
        MergeOutOfOrder();
        return tags_;
    }
    size_t TagCount() const { return tags_.size() + (outOfOrder_ ? outOfOrder_->size() : 0); }
    CDicomTag* TagAt(size_t index) const { return Tags()[index].get(); }

    // Takes the element. One that arrives out of order is stored in its place instead
    // (replacing the value of an element of the same tag).
    bool Append(std::unique_ptr<CDicomTag> tag);
    // Between these two calls, elements that Append finds out of order are held aside
    // and merged into the list in one pass at the end (or when something needs the list
    // in order), so that a data set stored in descending order costs O(n log n) rather
    // than O(n^2). FindTag and TagCount see them all the time. Used by one thread, as
    // any filling of the list is.
    void BeginAppending() { appending_ = true; }
    void EndAppending();
    // Replaces the value of the element of the same tag, or inserts a copy in its place.
    bool InsertCopy(const CDicomTag& tag);
    // The first element with this tag, or null.
    CDicomTag* FindTag(uint16_t group, uint16_t element) const;

    // Deletes every element and resets the pixel attributes.
    void DeleteAllTags();
    // Deletes the elements from `count` on.
    void TruncateTags(size_t count);

    std::u16string GetCharacterSet() const;
    std::u16string GetPatientName() const { return TrimmedText(0x0010, 0x0010); }
    std::u16string GetPatientID() const { return TrimmedText(0x0010, 0x0020); }
    std::u16string GetModality() const { return TrimmedText(0x0008, 0x0060); }
    std::u16string GetStudyDate() const { return TrimmedText(0x0008, 0x0020); }
    std::u16string GetStudyID() const { return TrimmedText(0x0020, 0x0010); }
    std::u16string GetStudyInstanceUID() const { return TrimmedText(0x0020, 0x000D); }
    std::u16string GetStudyDescription() const { return TrimmedText(0x0008, 0x1030); }
    std::u16string GetSeriesInstanceUID() const { return TrimmedText(0x0020, 0x000E); }
    std::u16string GetSeriesDescription() const { return TrimmedText(0x0008, 0x103E); }
    std::u16string GetSeriesNumber() const { return TrimmedText(0x0020, 0x0011); }
    std::u16string GetFrameOfReferenceUID() const { return TrimmedText(0x0020, 0x0052); }
    // The trimmed text of the first element with this tag, decoded whole however long.
    std::u16string TrimmedWholeText(uint16_t group, uint16_t element) const;

protected:
    // Index of the first element not ordered before (group, element).
    size_t LowerBound(uint16_t group, uint16_t element) const;
    // Puts the elements held aside by Append into their places.
    void MergeOutOfOrder() const
    {
        if (outOfOrder_ && !outOfOrder_->empty())
            MergeHeldElements();
    }
    // The element of the same tag receives a copy of `tag`; otherwise `fresh()` makes the
    // element that goes in its place. Returns the element now holding the value.
    template <typename MakeFresh> CDicomTag* ReplaceOrInsert(const CDicomTag& tag, MakeFresh fresh);
    void EraseAt(size_t index)
    {
        MergeOutOfOrder();
        tags_.erase(tags_.begin() + std::ptrdiff_t(index));
    }
    // The value text of the first element with this tag, trimmed of white space.
    std::u16string TrimmedText(uint16_t group, uint16_t element) const;

    // In ascending order, apart from the elements held in outOfOrder_ (whose tags are all
    // absent from tags_ and ordered before its last element).
    mutable TagList tags_;

private:
    void MergeHeldElements() const;
    // The first element with this tag, held aside or in the list; null when none.
    CDicomTag* FindAnywhere(uint32_t key) const;

    mutable std::unique_ptr<std::map<uint32_t, std::unique_ptr<CDicomTag>>> outOfOrder_;
    bool appending_ = false;
};

// The (group, element) pair as one number that orders elements as the list does.
inline uint32_t TagKey(uint16_t group, uint16_t element)
{
    return (uint32_t(group) << 16) | element;
}
inline uint32_t TagKey(const CDicomTag& tag)
{
    return TagKey(tag.group, tag.element);
}

// A deep copy of any element, as the list stores it: Pixel Data (7FE0,0010) as a
// CDicomTag7FE0 with its frames, any other tag as a plain CDicomTag.
std::unique_ptr<CDicomTag> CopyForTopLevel(const CDicomTag& tag);

// Removes white space at both ends.
std::u16string TrimWhiteSpace(std::u16string_view text);

template <typename MakeFresh> CDicomTag* CTagArray::ReplaceOrInsert(const CDicomTag& tag, MakeFresh fresh)
{
    const size_t index = LowerBound(tag.group, tag.element);
    if (index < tags_.size() && tags_[index]->IsTag(tag.group, tag.element)) {
        tags_[index]->CopyFrom(tag);
        return tags_[index].get();
    }
    auto it = tags_.insert(tags_.begin() + std::ptrdiff_t(index), fresh());
    return it->get();
}
