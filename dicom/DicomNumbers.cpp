/*
 * Reads numbers from element values and formats them: signed little-endian integers by value
 * length, and the leading decimal of a text in the C locale. It also provides a decimal integer
 * scan that saturates like the C library, truncation to int32, and fixed six-decimal output. The
 * text readers stop at the first byte that cannot continue a number, so multi-valued texts give
 * their first value.
 */
#include "dicom/DicomNumbers.h"
#include "platform/CheckedNumbers.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>
#include <string>

int32_t ReadSignedByLength(std::span<const uint8_t> bytes, uint32_t length)
{
    // Length 2 with bytes FE FF gives -2; a span shorter than the length gives 0.
    if (bytes.size() < length)
        return 0;
    switch (length) {
    case 1: return int8_t(bytes[0]);
    case 2: return int16_t(checked::LoadLE16(bytes.data()));
    case 4: return int32_t(checked::LoadLE32(bytes.data()));
    default: return 0;
    }
}

namespace {

bool IsNumberByte(uint8_t b)
{
    // Space is accepted so padded texts still parse; the value separator, backslash, is not.
    return b == ' ' || b == '+' || b == '-' || b == '.' || (b >= '0' && b <= '9') || b == 'E' || b == 'e';
}

locale_t ClassicLocale()
{
    // Created once on first use and shared by every later call.
    static const locale_t classic = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return classic;
}

} // namespace

double LeadingDecimal(std::span<const uint8_t> text)
{
    std::string number;
    for (uint8_t b : text) {
        if (!IsNumberByte(b))
            break;
        number += char(b);
    }
    // strtod_l with the C locale: a viewer's locale must not turn "0.5" into 0.
    return strtod_l(number.c_str(), nullptr, ClassicLocale());
}

int32_t ScanDecimalInt(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    // Like the C library: the number saturates at the range of a 64-bit long and is then
    // narrowed to 32 bits.
    constexpr uint64_t limit = uint64_t(std::numeric_limits<int64_t>::max());
    uint64_t magnitude = 0;
    bool overflow = false;
    // "4294967297" fits in 64 bits and narrows to 1; "-1" gives all bits set and narrows to -1.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const uint64_t digit = uint64_t(text[i] - '0');
        if (!overflow && magnitude > (limit - digit) / 10)
            overflow = true;
        if (!overflow)
            magnitude = magnitude * 10 + digit;
    }
    if (overflow)
        magnitude = negative ? limit + 1 : limit;
    const uint64_t bits = negative ? uint64_t(0) - magnitude : magnitude;
    return int32_t(uint32_t(bits));
}

int32_t TruncateToInt32(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return int32_t(value);
}

std::string FormatFixed6(double value)
{
    // to_chars uses no locale, so 1.5 gives "1.500000".
    char buffer[512]; // the largest double has 309 integer digits
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    return std::string(buffer, result.ptr);
}
