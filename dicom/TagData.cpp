/*
 * Keeps an element's value in an 8-byte inline array or a heap block, with size_ choosing which
 * one, and keeps the two length fields consistent when a pad byte is added.
 */
#include "dicom/TagData.h"

#include <algorithm>
#include <cstring>

void CTagData::FreeValue()
{
    if (size_ > InlineCapacity)
        delete[] heap_;
    size_ = 0;
}

void CTagData::Clear()
{
    FreeValue();
    shortLength = 0;
    longLength = 0;
}

uint8_t* CTagData::AllocateValue(uint32_t size)
{
    FreeValue();
    if (size > InlineCapacity)
        heap_ = new uint8_t[size];
    size_ = size;
    return Value();
}

void CTagData::AssignValue(const uint8_t* bytes, uint32_t size)
{
    uint8_t* target = AllocateValue(bytes ? size : 0);
    if (size_ != 0)
        std::memcpy(target, bytes, size_);
}

void CTagData::ResizeValue(uint32_t size, uint8_t fill)
{
    if (size == size_)
        return;
    // New content is built apart before FreeValue because an inline value shares storage with
    // heap_; going from 8 to 9 bytes copies 8 into a new heap block and fills 1.
    uint8_t buffer[InlineCapacity];
    uint8_t* grown = size > InlineCapacity ? new uint8_t[size] : buffer;
    const uint32_t kept = std::min(size, size_);
    std::memcpy(grown, Value(), kept);
    std::memset(grown + kept, fill, size - kept);
    FreeValue();
    if (size > InlineCapacity)
        heap_ = grown;
    else
        std::memcpy(local_, buffer, size);
    size_ = size;
}

void CTagData::PadOdd(uint8_t padByte)
{
    const uint32_t length = GetLength();
    // Only a value that holds all of its bytes can grow; the pad byte goes after them.
    if (length == UndefinedLength || size_ != length)
        return;
    ResizeValue(size_ + 1, padByte);
    if (shortLength != 0 && shortLength < 0xFFFF)
        ++shortLength;
    else if (shortLength != 0) {
        longLength = uint32_t(shortLength) + 1;
        shortLength = 0;
    } else
        ++longLength;
}
