#pragma once

#include <cstdint>
#include <span>

inline constexpr uint32_t UndefinedLength = 0xFFFFFFFF;

// The value bytes of an element and its two length fields. At most one of the length
// fields is non-zero; GetLength() is the one in use.
//
// The bytes held may disagree with the length fields (a file can state a length its
// value does not have), so every reader of the bytes goes through Bytes(), which never
// reaches past what is held. Short values live inside the object.
class CTagData {
public:
    uint16_t shortLength = 0;
    uint32_t longLength = 0; // UndefinedLength marks an undefined length

    CTagData() = default;
    CTagData(const CTagData&) = delete;
    CTagData& operator=(const CTagData&) = delete;
    ~CTagData() { FreeValue(); }

    uint32_t GetLength() const { return longLength != 0 ? longLength : shortLength; }

    bool HasValue() const { return size_ != 0; }
    const uint8_t* Value() const { return size_ > InlineCapacity ? heap_ : local_; }
    uint8_t* Value() { return size_ > InlineCapacity ? heap_ : local_; }
    uint32_t ValueSize() const { return size_; }

    // The held bytes that lie within the length in use.
    std::span<const uint8_t> Bytes() const
    {
        const uint32_t length = GetLength();
        return {Value(), size_ < length ? size_ : length};
    }

    // Replaces the held bytes; the length fields are left to the caller.
    void AssignValue(const uint8_t* bytes, uint32_t size);
    // Makes room for `size` bytes (content unspecified) and returns them, for readers
    // that fill the value in place. The length fields are left to the caller.
    uint8_t* AllocateValue(uint32_t size);
    // Keeps the first bytes and fills any added ones with `fill`.
    void ResizeValue(uint32_t size, uint8_t fill);

    // Appends one byte to an odd-length value and counts it in the length field in use.
    void PadOdd(uint8_t padByte);

    // Frees the value; both lengths become 0.
    void Clear();
    void FreeValue();

private:
    static constexpr uint32_t InlineCapacity = 8;
    union {
        uint8_t* heap_;
        uint8_t local_[InlineCapacity];
    };
    uint32_t size_ = 0;
};
