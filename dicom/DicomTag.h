#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dicom/DicomVR.h"
#include "dicom/TagData.h"

class CDicomTag;

// The owned children of an element: the items of a sequence, the elements of an item,
// or the offset table and fragments of encapsulated pixel data. Most elements have none,
// so the list costs one pointer until the first child arrives.
class TagChildren {
public:
    using List = std::vector<std::unique_ptr<CDicomTag>>;

    bool empty() const { return !list_ || list_->empty(); }
    size_t size() const { return list_ ? list_->size() : 0; }
    CDicomTag* operator[](size_t i) const { return (*list_)[i].get(); }
    List::const_iterator begin() const { return list_ ? list_->cbegin() : EmptyList().cbegin(); }
    List::const_iterator end() const { return list_ ? list_->cend() : EmptyList().cend(); }

    void push_back(std::unique_ptr<CDicomTag> child);
    void clear() { list_.reset(); }
    // Removes and returns the last child (null when there is none).
    std::unique_ptr<CDicomTag> pop_back();

private:
    static const List& EmptyList();
    std::unique_ptr<List> list_;
};

// The attribute name of an element: usually a name of the static dictionary, held
// without a copy; a name set explicitly is owned.
class TagDescription {
public:
    TagDescription() = default;
    TagDescription(const TagDescription& other) { *this = other; }
    TagDescription& operator=(const TagDescription& other);
    ~TagDescription() { Reset(); }

    void SetStatic(const char* name);
    void SetText(std::u16string_view text);
    void Reset();
    bool Empty() const;
    std::u16string Text() const;

private:
    static constexpr uintptr_t OwnedBit = 1;
    uintptr_t bits_ = 0; // a `const char*`, or an owned `std::u16string*` with OwnedBit set
};

// One data element, possibly the root of a subtree of items and nested elements.
class CDicomTag {
public:
    uint16_t group = 0;
    uint16_t element = 0;
    CDicomVR vr;
    CTagData data;
    CDicomTag* parent = nullptr; // back reference only
    uint64_t valueOffset = 0; // file offset of the first value byte
    TagChildren children;

    CDicomTag() = default;
    CDicomTag(uint16_t group, uint16_t element);
    CDicomTag(const CDicomTag& other);
    CDicomTag(uint16_t group, uint16_t element, std::u16string_view text, std::u16string_view characterSet);
    CDicomTag& operator=(const CDicomTag&) = delete;
    virtual ~CDicomTag();

    bool SetTag(uint16_t group, uint16_t element);
    void Clear();
    void CopyFrom(const CDicomTag& other);

    bool SetValue(const uint8_t* bytes, uint32_t length);
    // For a value already placed in `data`: the length field and padding that SetValue
    // would give it.
    void CommitValueLength(uint32_t length);
    bool SetTextValue(uint16_t group, uint16_t element, std::u16string_view text, std::u16string_view characterSet);
    void PadValue();
    // A 4-byte little-endian value in the 16-bit length field, as group lengths hold it.
    void SetUint32Value(uint32_t value);
    bool IsLongLength() const;
    uint32_t GetLength() const { return data.GetLength(); }

    void SetVR(std::u16string_view text) { vr.code = VrCode::FromText(text); }
    bool SetDictionaryVR();
    // The VR to show: "SQ" for an element with children, else the code, else a guess.
    std::u16string GetVRText();
    VrCode EffectiveVR() const { return vr.Effective(); }

    std::u16string GetDescription() const;
    void SetDescription(std::u16string_view text) { description_.SetText(text); }

    // The value bytes followed by one zero byte.
    std::vector<uint8_t> GetValueCopyZ() const;
    int32_t GetInt() const;
    double GetDouble() const;
    // The display text of the value under a Specific Character Set.
    std::u16string GetValueText(std::u16string_view characterSet) const;
    // As GetValueText, but a text value is decoded whole however long it is (GetValueText
    // shows one of 128 bytes or more as "(Long Size Data)").
    std::u16string GetWholeText(std::u16string_view characterSet) const;

    bool AddChild(std::unique_ptr<CDicomTag> child);

    bool IsTag(uint16_t g, uint16_t e) const { return group == g && element == e; }

    // An IS text as an integer: "%d" where that reads it, else the truncated decimal.
    static int32_t ParseIntegerText(const char* text);

private:
    TagDescription description_;
};

// The display text of a multi-valued number stops once it is longer than this: no view shows
// more, and a value of a million numbers would otherwise become a text of millions of
// characters wherever it is shown.
inline constexpr size_t MaxValueTextLength = 8192;

// The Specific Character Set text of a (0008,0005) element: its value rendered without a
// character set, not trimmed. Empty for a value longer than MaxCharacterSetBytes: defined
// terms have at most 16 characters, and the text is searched for each of them whenever a
// text value is decoded.
inline constexpr uint32_t MaxCharacterSetBytes = 256;
std::u16string CharacterSetText(const CDicomTag& specificCharacterSet);

// The top-level Pixel Data element (7FE0,0010), which also carries one buffer per frame
// of native pixel data.
class CDicomTag7FE0 : public CDicomTag {
public:
    std::vector<std::vector<uint8_t>> frames;

    CDicomTag7FE0() = default;
    explicit CDicomTag7FE0(const CDicomTag& other)
        : CDicomTag(other)
    {
    }
    ~CDicomTag7FE0() override = default;

    uint32_t FrameSize(size_t index) const { return uint32_t(frames[index].size()); }
    // Copies the element and, when `other` carries frames, the frames too.
    static std::unique_ptr<CDicomTag7FE0> CopyOf(const CDicomTag& other);
};

inline constexpr uint16_t ItemGroup = 0xFFFE;
inline constexpr uint16_t ItemElement = 0xE000;
inline constexpr uint16_t ItemDelimitationElement = 0xE00D;
inline constexpr uint16_t SequenceDelimitationElement = 0xE0DD;
