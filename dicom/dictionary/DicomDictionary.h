#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One row of the data element registry.
struct DicomDictionaryEntry {
    uint16_t group;
    uint16_t element;
    char name[128]; // NUL-terminated ASCII
    char vr[3][3]; // up to three VR codes; an absent code is all NUL bytes
};

// The process-wide data dictionary: description and VR of a tag.
class CDicomDictionary {
public:
    static const CDicomDictionary& Instance();

    // 54xx folds to 5400 (waveforms), then 6xxx to 6000 (overlays).
    static uint16_t FoldGroup(uint16_t group);

    // The row of (FoldGroup(group), element), or null. Element 0000 gets no special treatment here.
    const DicomDictionaryEntry* Find(uint16_t group, uint16_t element) const;

    // "UL" / "Group Length" for element 0000 without lookup; "" for an unknown tag.
    std::u16string GetVR(uint16_t group, uint16_t element) const;
    std::u16string GetName(uint16_t group, uint16_t element) const;

    size_t RowCount() const { return rowCount_; }
    const DicomDictionaryEntry* Table() const { return table_; }

    virtual ~CDicomDictionary();

    CDicomDictionary(const CDicomDictionary&) = delete;
    CDicomDictionary& operator=(const CDicomDictionary&) = delete;

private:
    CDicomDictionary();

    // An open-addressing hash of the tag key: every element read costs a lookup, so it
    // should be one probe, not a tree walk. A key occurs once, with the first row the
    // table gives for it; an empty slot has no row.
    struct KeyedRow {
        uint32_t key = 0;
        const DicomDictionaryEntry* row = nullptr;
    };
    static size_t SlotOf(uint32_t key, size_t mask) { return (size_t(key) * 0x9E3779B97F4A7C15ull >> 32) & mask; }
    std::vector<KeyedRow> slots_;
    size_t rowCount_;
    const DicomDictionaryEntry* table_;
};

// Key of a tag: group in the low half, element in the high half.
constexpr uint32_t DicomTagKey(uint16_t group, uint16_t element)
{
    return uint32_t(group) | (uint32_t(element) << 16);
}

inline constexpr char GroupLengthName[] = "Group Length";
