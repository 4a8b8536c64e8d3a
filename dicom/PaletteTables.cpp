// The palette colour tables of a PALETTE COLOR data set.
#include <algorithm>

#include "dicom/DicomNumbers.h"
#include "dicom/DicomTag.h"
#include "dicom/PixelModule.h"
#include "platform/CheckedNumbers.h"

namespace {

constexpr size_t DescriptorSize = 6;
constexpr int32_t MaxEntries = 65536; // a descriptor's 16-bit count cannot say more

// Picks the colour from the last hex digit of the element: 0x1101, 0x1201, 0x1211 and 0x1221 give
// red, a final 2 gives green and a final 3 gives blue. It returns null for any other digit, which
// the ranges that IsDescriptor and IsTableData accept never pass.
PaletteTable* TableFor(CPixelModule& module, uint16_t element)
{
    switch (element & 0x000F) {
    case 1: return &module.red;
    case 2: return &module.green;
    case 3: return &module.blue;
    default: return nullptr;
    }
}

bool IsDescriptor(uint16_t element)
{
    return element >= 0x1101 && element <= 0x1103;
}

// Plain tables; the segmented ones (1221-1223) are taken as plain tables too.
bool IsTableData(uint16_t element)
{
    return (element >= 0x1201 && element <= 0x1203) || (element >= 0x1211 && element <= 0x1213) ||
        (element >= 0x1221 && element <= 0x1223);
}

// Both the held bytes and the declared length must be exactly 6. The entry count comes from bytes
// 0-1 and the bits per entry from bytes 4-5, and bytes 2-3 are not read. The count is unsigned
// 16-bit, so it runs from 0 to 65535.
bool ReadDescriptor(const CDicomTag& tag, PaletteTable& table)
{
    const auto bytes = tag.data.Bytes();
    if (bytes.size() != DescriptorSize || tag.GetLength() != DescriptorSize)
        return false;
    table.entryCount = checked::LoadLE16(bytes.data());
    table.bitsPerEntry = int16_t(checked::LoadLE16(bytes.data() + 4));
    return true;
}

bool ReadTableData(const CDicomTag& tag, PaletteTable& table)
{
    const auto bytes = tag.data.Bytes();
    const uint64_t length = bytes.size();
    if (length == 0)
        return false;
    // A zero count is derived from the length: 512 bytes at 16 bits give 512 * 8 / 16 = 256
    // entries.
    if (table.entryCount == 0 && table.bitsPerEntry > 0)
        table.entryCount = int32_t(std::min<uint64_t>(length * 8 / uint64_t(table.bitsPerEntry), INT32_MAX));
    if (table.entryCount > 0) {
        const uint64_t expected = uint64_t(table.entryCount) * uint64_t(std::max<int16_t>(table.bitsPerEntry, 0)) / 8;
        if (length != expected) {
            // On a mismatch the width comes from the length instead: 256 entries in 256 bytes give
            // 8 bits, and in 512 bytes give 16. The division rounds down, so 300 bytes for 256
            // entries also give 8.
            const uint64_t bits = length / uint64_t(table.entryCount) * 8;
            if (bits != 8 && bits != 16)
                return false;
            table.bitsPerEntry = int16_t(bits);
        }
    }
    table.data.assign(bytes.begin(), bytes.end());
    return true;
}

} // namespace

bool CPixelModule::LoadPaletteTables(const std::vector<ElementPtr>& tags)
{
    for (const auto& tag : tags) {
        if (tag->group != 0x0028)
            continue;
        if (IsDescriptor(tag->element)) {
            // A descriptor read after its colour's table overwrites the count but does not check
            // the data again.
            if (!ReadDescriptor(*tag, *TableFor(*this, tag->element)))
                return false;
        } else if (IsTableData(tag->element)) {
            if (!ReadTableData(*tag, *TableFor(*this, tag->element)))
                return false;
        }
    }
    return green.entryCount == red.entryCount && blue.entryCount == red.entryCount;
}

std::vector<uint8_t> CPixelModule::Table8(const PaletteTable& table)
{
    if (table.data.empty())
        return {};
    // Entries past the held data stay 0. A count of 0 gives an empty table even when data is held.
    const size_t count = size_t(std::clamp(table.entryCount, 0, MaxEntries));
    std::vector<uint8_t> entries(count, 0);
    const auto& data = table.data;
    if (table.bitsPerEntry == 8) {
        std::copy_n(data.begin(), std::min(count, data.size()), entries.begin());
    } else if (table.bitsPerEntry == 16) {
        const size_t present = std::min(count, data.size() / 2);
        // One nonzero high byte in any word is enough to take the high byte of every word: the
        // word 0x1234, stored as the bytes 34 12, gives 0x12.
        bool anyHighByte = false;
        for (size_t i = 0; i < present; ++i)
            anyHighByte |= data[2 * i + 1] != 0;
        // Some writers put 8-bit entries into 16-bit words; then the low bytes are the table.
        for (size_t i = 0; i < present; ++i)
            entries[i] = anyHighByte ? data[2 * i + 1] : data[2 * i];
    } else {
        // Any other width gives an identity ramp, which wraps past 255, so entry 300 is 44.
        for (size_t i = 0; i < count; ++i)
            entries[i] = uint8_t(i);
    }
    return entries;
}
