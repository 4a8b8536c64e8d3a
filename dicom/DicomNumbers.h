#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// Numbers read from value bytes. Values are little endian once read (the reader corrects
// the byte order), and none of these reads past the bytes given.

// A signed integer of the value's length: 1, 2 or 4 bytes; any other length (or fewer
// bytes than the length) gives 0.
int32_t ReadSignedByLength(std::span<const uint8_t> bytes, uint32_t length);

// The leading decimal number of a text, as a C floating-point literal reads it; the text
// is first cut at the first byte that cannot belong to a number (so a multi-valued DS
// gives its first value). Locale-independent.
double LeadingDecimal(std::span<const uint8_t> text);

// A decimal integer as "%d" reads it (leading blanks, a sign, digits); 0 when there is none.
int32_t ScanDecimalInt(std::string_view text);

// "%f" of the value (six decimals) in the C locale, whatever the process locale is.
std::string FormatFixed6(double value);

// Truncates toward zero, saturating at the int32 range; NaN gives 0.
int32_t TruncateToInt32(double value);
