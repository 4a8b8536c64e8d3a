/*
 * Packs VR codes from text or bytes, finds each code's row of the VrFacts table, and guesses a VR
 * for an element whose file and dictionary state none. FactsOf reads a 27-by-27 index built at
 * compile time from the two letters, so HasLongLengthField and SwapWidth each cost one table
 * lookup. GuessFromValue sorts by length first, then hands 1, 2, 4 or 8 bytes to GuessShortValue
 * and other short values to GuessTextValue, which picks a text VR from character counts.
 */
#include "dicom/DicomVR.h"

#include <algorithm>
#include <array>

#include "platform/CheckedNumbers.h"

namespace {

uint8_t UpperAscii(char16_t c)
{
    if (c >= u'a' && c <= u'z')
        return uint8_t(c - u'a' + 'A');
    // Characters up to 0xFF other than a-z pass unchanged and higher ones become '?', so u"ob" and
    // "OB" give the same code.
    return c > 0xFF ? uint8_t('?') : uint8_t(c);
}

bool IsTextByte(uint8_t b)
{
    return b >= 0x20 && b <= 0xC0;
}
bool IsDigit(uint8_t b)
{
    return b >= '0' && b <= '9';
}

// The decimal number standing at 1-based positions [first, last] of the value, read as
// "%d" would read it; the text ends at the end of the value or at a zero byte.
int NumberAt(std::span<const uint8_t> bytes, size_t first, size_t last)
{
    // Positions are 1-based; the scan stops at the span's end, so a value shorter than `last` ends
    // the number there. "2023" over [1,4] gives 2023, " 7" gives 7, an empty range 0.
    size_t i = first - 1;
    const size_t end = std::min(last, bytes.size());
    while (i < end && bytes[i] == ' ')
        ++i;
    bool negative = false;
    if (i < end && (bytes[i] == '-' || bytes[i] == '+')) {
        negative = bytes[i] == '-';
        ++i;
    }
    int value = 0;
    for (; i < end && IsDigit(bytes[i]); ++i)
        value = value * 10 + (bytes[i] - '0');
    return negative ? -value : value;
}

bool ByteAt(std::span<const uint8_t> bytes, size_t position, uint8_t expected)
{
    // Position 0 wraps to the largest size_t and reads false.
    return position - 1 < bytes.size() && bytes[position - 1] == expected;
}

VrCode GuessShortValue(std::span<const uint8_t> bytes, uint32_t n)
{
    // digits stays true only while every byte is a blank or a digit; spaced records any blank.
    bool nontext = false, spaced = false, digits = true;
    for (uint8_t b : bytes) {
        nontext |= !IsTextByte(b);
        spaced |= b == ' ';
        if (b != ' ' && !IsDigit(b))
            digits = false;
    }
    // Tested before the switch so "045Y" becomes AS rather than CS.
    if (n == 4 && bytes.size() == 4) {
        auto digitOrSpace = [](uint8_t b) { return b == ' ' || IsDigit(b); };
        static constexpr std::string_view ageUnits = "DMWYdmwy";
        if (std::all_of(bytes.begin(), bytes.begin() + 3, digitOrSpace) &&
            ageUnits.find(char(bytes[3])) != std::string_view::npos)
            return vr::AS;
    }
    switch (n) {
    case 2:
        if (nontext)
            return int16_t(checked::LoadLE16At(bytes, 0)) < 0 ? vr::SS : vr::US;
        return digits ? vr::IS : vr::CS;
    case 4:
        if (nontext)
            return int32_t(checked::LoadLE32At(bytes, 0)) < 0 ? vr::SL : vr::UL;
        return digits ? vr::IS : vr::CS;
    case 8: {
        if (nontext)
            return vr::FD;
        if (digits && spaced)
            return vr::IS;
        // Read as YYYYMMDD: "20240131" gives 2024, 1, 31 and DA; "20231301" has month 13 and gives
        // CS. "  123456" already left as IS.
        const int year = NumberAt(bytes, 1, 4), month = NumberAt(bytes, 5, 6), day = NumberAt(bytes, 7, 8);
        if (digits && year >= 1900 && year <= 2099 && month <= 12 && day <= 31)
            return vr::DA;
        return vr::CS;
    }
    default: return vr::CS;
    }
}

VrCode GuessTextValue(std::span<const uint8_t> bytes, uint32_t n)
{
    // All blanks give CS.
    if (std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == ' '; }))
        return vr::CS;
    if (std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == ' ' || IsDigit(b); })) {
        // "123045" reads 12, 30, 45 and gives TM; "993045" fails and, with no dot or backslash,
        // ends as IS.
        if (NumberAt(bytes, 1, 2) <= 24 && NumberAt(bytes, 3, 4) <= 60 && NumberAt(bytes, 5, 6) <= 60)
            return vr::TM;
    }
    // Counts per byte value, so the rules below test presence and counts; only the ByteAt tests
    // look at positions.
    std::array<uint32_t, 256> count{};
    for (uint8_t b : bytes)
        ++count[b];
    if (count['^'])
        return vr::PN;
    // Any letter or other byte up to 0xBF, except E, e and backslash, marks free text: LO above 16
    // bytes, else CS. Colons, dots and signs lie below 'A' and fall through.
    for (int b = 'A'; b <= 0xBF; ++b) {
        if (count[b] && b != 'E' && b != '\\' && b != 'e')
            return n > 16 ? vr::LO : vr::CS;
    }
    if (count[':'] == 2)
        return ByteAt(bytes, 3, ':') && ByteAt(bytes, 6, ':') ? vr::TM : vr::SH;
    if (count['.'] == 2) {
        // Two dots with a backslash read as several decimals.
        if (count['\\'])
            return vr::DS;
        return ByteAt(bytes, 5, '.') && ByteAt(bytes, 8, '.') ? vr::DT : vr::SH;
    }
    if (count['.'] >= 3 && !count['\\'] && !count['E'] && !count['e'] && !count['+'] && !count['-'])
        return vr::UI;
    // No dot and no backslash, as in "+15" or "1E5", give IS.
    if (!count['.'] && !count['\\'])
        return vr::IS;
    return count['.'] ? vr::DS : vr::CS;
}

} // namespace

VrCode VrCode::FromText(std::u16string_view text)
{
    if (text.empty())
        return {};
    // A one-character text gives a code whose second byte is zero.
    return VrCode(UpperAscii(text[0]), text.size() > 1 ? UpperAscii(text[1]) : 0);
}

VrCode VrCode::FromBytes(uint8_t first, uint8_t second)
{
    return VrCode(UpperAscii(first), second == 0 ? 0 : UpperAscii(second));
}

// Zero bytes are skipped, so a one-letter code gives one character and the empty code empty text.
std::u16string VrCode::Text() const
{
    std::u16string text;
    if (packed_ & 0xFF)
        text += char16_t(packed_ & 0xFF);
    if (packed_ >> 8)
        text += char16_t(packed_ >> 8);
    return text;
}

namespace {

// One entry per VELKA_VR line of VrFacts.inc, the code stringized; entry order gives the indexes
// FactsByLetters stores.
constexpr VrFacts AllVrFacts[] = {
#define VELKA_VR(code, length, padding, swap, kind)                                                                    \
    {VrCode::Of(#code), VrLengthField::length, padding, swap, VrKind::kind},
#include "dicom/VrFacts.inc"
#undef VELKA_VR
};

} // namespace

namespace {

// Every element read asks for the facts of its VR: a table by the two letters answers at
// once. Index 0 stands for any byte that is not an upper-case letter.
constexpr size_t LetterIndex(uint8_t c)
{
    // 'A' gives 1 and 'Z' 26.
    return c >= 'A' && c <= 'Z' ? size_t(c - 'A' + 1) : 0;
}

struct FactsByLetters {
    // -1 marks a pair of letters with no VR; int8_t holds indexes only up to 127 entries.
    std::array<std::array<int8_t, 27>, 27> index{};

    constexpr FactsByLetters()
    {
        for (auto& row : index)
            row.fill(-1);
        for (size_t i = 0; i < std::size(AllVrFacts); ++i) {
            const uint16_t packed = AllVrFacts[i].code.Packed();
            // A code with a byte that is not an upper-case letter lands in row or column 0, which
            // FactsOf never reads.
            index[LetterIndex(uint8_t(packed & 0xFF))][LetterIndex(uint8_t(packed >> 8))] = int8_t(i);
        }
    }
};

constexpr FactsByLetters FactsTable;

} // namespace

const VrFacts* FactsOf(VrCode code)
{
    const uint16_t packed = code.Packed();
    const size_t first = LetterIndex(uint8_t(packed & 0xFF)), second = LetterIndex(uint8_t(packed >> 8));
    // Rejects the empty code, one-letter codes and any non-letter byte before the table is read.
    if (first == 0 || second == 0)
        return nullptr;
    const int8_t at = FactsTable.index[first][second];
    return at < 0 ? nullptr : &AllVrFacts[size_t(at)];
}

bool HasLongLengthField(VrCode code)
{
    const VrFacts* facts = FactsOf(code);
    return facts && facts->length == VrLengthField::Long;
}

size_t SwapWidth(VrCode code)
{
    const VrFacts* facts = FactsOf(code);
    return facts ? facts->swapWidth : 0;
}

void CDicomVR::GuessFromValue(std::span<const uint8_t> bytes, uint32_t length, bool usesLongField)
{
    constexpr uint32_t UndefinedLength = 0xFFFFFFFF;
    // Only the bytes inside the stated length are looked at.
    if (bytes.size() > length)
        bytes = bytes.first(length);

    // Tests run in order: empty bytes or length 0 give CS, 0xFFFFFFFF gives SQ, a long length
    // field gives UT when every byte is 0x20 to 0xC0 else OB, and over 64 bytes 65 to 1023 give
    // ST, 1024 to 10239 LT, larger CS.
    if (bytes.empty() || length == 0)
        guessedCode = vr::CS;
    else if (length == UndefinedLength)
        guessedCode = vr::SQ;
    else if (usesLongField)
        guessedCode = std::all_of(bytes.begin(), bytes.end(), IsTextByte) ? vr::UT : vr::OB;
    else if (length > 64)
        guessedCode = length < 1024 ? vr::ST : length < 10240 ? vr::LT : vr::CS;
    else if (length == 1 || length == 2 || length == 4 || length == 8)
        guessedCode = GuessShortValue(bytes, length);
    else
        guessedCode = GuessTextValue(bytes, length);
}
