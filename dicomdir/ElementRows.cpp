/*
 * Turns the top-level elements of a data set into six display cells per row. Group and element are
 * shown as four hex digits, the length goes through LengthText, and values are decoded with the
 * data set's own character set and cut at CellTextLimit.
 */
#include "dicomdir/ElementRows.h"

#include <cstdio>

#include "dicom/TagArray.h"

namespace {

std::u16string Hex4(uint16_t value)
{
    char text[8];
    // "%04X" gives four upper-case hex digits, such as 0008 or 103E; a uint16_t never needs more.
    std::snprintf(text, sizeof text, "%04X", unsigned(value));
    return std::u16string(text, text + 4);
}

} // namespace

std::vector<ElementRow> ElementRowsOf(const CTagArray* dataSet)
{
    std::vector<ElementRow> rows;
    if (!dataSet)
        return rows;
    const std::u16string characterSet = dataSet->GetCharacterSet();
    rows.reserve(dataSet->TagCount());
    for (const auto& tag : dataSet->Tags()) {
        std::u16string value = tag->GetValueText(characterSet);
        // A value of 8192 or more chars is kept to 8188 chars plus "...", giving 8191 chars.
        if (value.size() >= CellTextLimit)
            value = value.substr(0, CellTextLimit - 4) + u"...";
        rows.push_back({Hex4(tag->group), Hex4(tag->element), tag->GetDescription(), tag->vr.GetCode(),
            LengthText(tag->GetLength()), std::move(value)});
    }
    return rows;
}

std::u16string LengthText(uint32_t length)
{
    if (length == 0xFFFFFFFF)
        return u"FFFFFFFF";
    // Through the int32_t cast, lengths above INT32_MAX other than FFFFFFFF show as negative; for
    // example, 0x80000000 becomes "-2147483648".
    const std::string digits = std::to_string(int32_t(length));
    return std::u16string(digits.begin(), digits.end());
}
