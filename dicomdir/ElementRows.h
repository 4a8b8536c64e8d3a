#pragma once

#include <array>
#include <string>
#include <vector>

class CTagArray;

// The six cells of one element row: group, element, description, VR, length, value.
using ElementRow = std::array<std::u16string, 6>;

// One row per top-level element of the data set, in its order; none for null.
std::vector<ElementRow> ElementRowsOf(const CTagArray* dataSet);

// A value length as shown: "FFFFFFFF" when undefined, else as a signed number.
std::u16string LengthText(uint32_t length);

// Cells and lines longer than this are cut to this less four, followed by "...".
inline constexpr size_t CellTextLimit = 8192;
