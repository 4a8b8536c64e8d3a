#pragma once

#include <cstdint>
#include <string>

#include "dicom/TagArray.h"

// A parsed data set together with what is known about the file it came from.
class CDicomHeader : public CTagArray {
public:
    bool hasPart10Header = false; // 128-byte preamble followed by "DICM"
    bool explicitVR = true; // elements after group 0002 carry an explicit VR
    bool littleEndian = true;
    bool hasGroupLengths = true; // the data set holds group length elements

    CDicomHeader() = default;
    CDicomHeader(const CDicomHeader& other) = default;
    ~CDicomHeader() override = default;

    // Replaces or inserts a copy (Pixel Data keeps its frames), applies it to the pixel
    // attributes and keeps the group length and character set consistent.
    bool InsertTag(const CDicomTag& tag);
    // As InsertTag, but always stores a plain copy and leaves the pixel attributes alone.
    bool InsertTagCopy(const CDicomTag& tag);
    bool RemoveTag(size_t index);

    // Keeps (group,0000) equal to the encoded size of the rest of its group, here and in
    // the items of every top-level sequence.
    void UpdateGroupLength(uint16_t group);
    // The number of bytes the element occupies when encoded in this data set's VR form.
    uint32_t EncodedSize(CDicomTag& tag) const;

    // Pixel data stored frame after frame, uncompressed.
    bool IsNativePixelData() const;

    // The trimmed value text of the first top-level element with this tag.
    std::u16string TrimmedValueText(uint16_t group, uint16_t element) const { return TrimmedText(group, element); }

private:
    bool InsertTagImpl(const CDicomTag& tag, bool asTopLevelCopy);
    uint32_t Measure(CDicomTag& tag, bool explicitVR, bool topLevel) const;
    uint32_t MeasureChildren(CDicomTag& tag, bool explicitVR) const;
    void UpdateNestedGroupLengths(CDicomTag& sequence, uint16_t group) const;
    // Sets the item's (group,0000), when it has one, to the size of the rest of the group.
    void UpdateItemGroupLength(CDicomTag& item, uint16_t group) const;
    void ChangeCharacterSet(const std::u16string& from, const std::u16string& to);
    bool ReencodeItems(CDicomTag& sequence, const std::u16string& from, const std::u16string& to);
    // A sequence or item of defined length takes the encoded size of its children.
    void RecomputeDefinedLength(CDicomTag& tag) const;
};

inline constexpr uint16_t SpecificCharacterSetGroup = 0x0008;
inline constexpr uint16_t SpecificCharacterSetElement = 0x0005;
