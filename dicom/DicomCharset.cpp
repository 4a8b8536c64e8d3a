/*
 * Converts DICOM text values between raw bytes and UTF-16, choosing Windows code pages by
 * substring search of Specific Character Set terms in a fixed table. Decoding cuts the bytes at
 * the first NUL and strips ISO 2022 escapes before calling the platform decoder, except for code
 * page 50222, which reads its own escapes. Person names holding '=' are split into up to three
 * component groups. Each group is converted with the code page of its own value of a
 * backslash-separated character set, then the groups are rejoined with '='. Encoding mirrors this,
 * and for code page 949 it adds Korean designation escapes after delimiters.
 */
#include "dicom/DicomCharset.h"

#include <algorithm>
#include <array>

#include "platform/CodePage.h"

namespace {

// Only this code page makes DicomEncodeTextSingle insert designations.
constexpr int kKorean = 949;
constexpr int kIso2022Japanese = 50222;
// Compared for exact equality after trimming, so "ISO_IR 192" converts the whole value with one
// code page and is never split into groups.
constexpr std::u16string_view kUtf8Term = u"ISO_IR 192";
// Stands in for an empty first value, so the first name group uses this term's code page.
constexpr std::u16string_view kDefaultFirstTerm = u"ISO_IR 100";
constexpr std::string_view kKoreanDesignation = "\x1B\x24\x29\x43"; // ESC $ ) C

struct TermCodePage {
    std::u16string_view term;
    int codePage;
};

// Searched in this order, so that e.g. "ISO_IR 149" is found before "ISO_IR 14".
constexpr std::array<TermCodePage, 33> kTermCodePages = {{
    {u"ISO_IR 126", 28597},
    {u"ISO 2022 IR 126", 28597},
    {u"ISO_IR 100", 28591},
    {u"ISO 2022 IR 100", 28591},
    {u"ISO_IR 101", 28592},
    {u"ISO 2022 IR 101", 28592},
    {u"ISO_IR 109", 28593},
    {u"ISO 2022 IR 109", 28593},
    {u"ISO_IR 110", 28594},
    {u"ISO 2022 IR 110", 28594},
    {u"ISO_IR 148", 28599},
    {u"ISO 2022 IR 148", 28599},
    {u"ISO_IR 127", 28596},
    {u"ISO 2022 IR 127", 28596},
    {u"ISO_IR 138", 28598},
    {u"ISO 2022 IR 138", 28598},
    {u"ISO_IR 144", 28595},
    {u"ISO 2022 IR 144", 28595},
    {u"ISO_IR 149", 949},
    {u"ISO 2022 IR 149", 949},
    {u"ISO_IR 192", 65001},
    {u"ISO 2022 IR 192", 65001},
    {u"GB18030", 54936},
    {u"ISO_IR 166", 874},
    {u"ISO 2022 IR 166", 874},
    {u"ISO_IR 13", 932},
    {u"ISO 2022 IR 13", 932},
    {u"ISO_IR 14", 932},
    {u"ISO 2022 IR 14", 932},
    {u"ISO_IR 87", 50222},
    {u"ISO 2022 IR 87", 50222},
    {u"ISO_IR 159", 50222},
    {u"ISO 2022 IR 159", 50222},
}};

// With no NUL, find returns npos and substr keeps the whole view.
std::string_view CutAtNul(std::string_view bytes)
{
    return bytes.substr(0, bytes.find('\0'));
}

// Example: u"  ISO_IR 100\r" gives u"ISO_IR 100"; all-whitespace or empty input gives an empty
// view.
std::u16string_view TrimWhiteSpace(std::u16string_view text)
{
    constexpr std::u16string_view kWhiteSpace = u" \t\n\v\f\r";
    const size_t first = text.find_first_not_of(kWhiteSpace);
    if (first == std::u16string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(kWhiteSpace) - first + 1);
}

// Drops every ISO 2022 escape sequence: the code page already decides how the bytes
// read, and an escape left in would show as a control character.
std::string RemoveEscapeSequences(std::string_view bytes)
{
    std::string kept;
    kept.reserve(bytes.size());
    // A nonzero escape length skips the whole sequence; zero keeps one byte and moves on by one.
    for (size_t i = 0; i < bytes.size();) {
        const size_t escape = platform::Iso2022EscapeLength(bytes.substr(i));
        if (escape != 0)
            i += escape;
        else
            kept.push_back(bytes[i++]);
    }
    return kept;
}

// Puts the Korean designation after each '^' and '=' from the first '=' on (from the
// start when there is none), unless the delimiter ends the value or an ESC follows it.
std::string InsertKoreanDesignations(std::string_view bytes)
{
    // Example: for "A^B=C^D" the first '=' is at 3, so the '^' at 1 gets no designation, while the
    // '=' at 3 and the '^' at 5 each get one.
    const size_t firstEquals = bytes.find('=');
    const size_t from = firstEquals == std::string_view::npos ? 0 : firstEquals;
    std::string result;
    result.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        result.push_back(bytes[i]);
        const bool delimiter = bytes[i] == '^' || bytes[i] == '=';
        // A delimiter at the very end gets nothing, and one already followed by ESC keeps its
        // existing designation rather than gaining a second.
        if (delimiter && i >= from && i + 1 < bytes.size() && bytes[i + 1] != '\x1B') {
            result += kKoreanDesignation;
        }
    }
    return result;
}

std::u16string DecodeWithCodePage(std::string_view bytes, int codePage)
{
    // ISO 2022 Japanese interprets its escapes while decoding.
    const std::string withoutEscapes =
        codePage == kIso2022Japanese ? std::string(bytes) : RemoveEscapeSequences(bytes);
    // A failed decode yields an empty string rather than an error.
    std::u16string text = platform::DecodeCodePage(codePage, withoutEscapes).value_or(u"");
    // find returns npos when no NUL was decoded, so min keeps the full size.
    text.resize(std::min(text.size(), text.find(u'\0')));
    return text;
}

std::string EncodeWithCodePage(std::u16string_view text, int codePage)
{
    // A failed encode yields no bytes.
    return platform::EncodeCodePage(codePage, text).value_or("");
}

// The code pages of the three person-name component groups, from the first three values
// of the character set; missing values repeat the one before.
std::array<int, 3> GroupCodePages(std::u16string_view characterSet)
{
    // With no backslash, term1 stays empty and takes the default, while term2 and term3 become the
    // whole text: "ISO_IR 144" gives the default code page, then the 144 page twice.
    const size_t firstBackslash = characterSet.find(u'\\');
    std::u16string_view term1;
    std::u16string_view rest = characterSet;
    if (firstBackslash != std::u16string_view::npos) {
        term1 = characterSet.substr(0, firstBackslash);
        rest = characterSet.substr(firstBackslash + 1);
    }
    std::u16string_view term2 = rest;
    std::u16string_view term3 = rest;
    if (const size_t backslash = rest.find(u'\\'); backslash != std::u16string_view::npos) {
        term2 = rest.substr(0, backslash);
        term3 = rest.substr(backslash + 1);
    }
    if (term1.empty())
        term1 = kDefaultFirstTerm;
    if (term2.empty())
        term2 = term1;
    if (term3.empty())
        term3 = term2;
    // An unknown term maps to 0, the default code page.
    return {DicomCodePageFor(term1), DicomCodePageFor(term2), DicomCodePageFor(term3)};
}

// Splits at the first two '='; any further '=' stays in the third group.
template <typename Char> std::array<std::basic_string_view<Char>, 3> ComponentGroups(std::basic_string_view<Char> value)
{
    constexpr auto npos = std::basic_string_view<Char>::npos;
    // Example: "A=B=C=D" gives "A", "B" and "C=D".
    const size_t first = value.find(Char('='));
    if (first == npos)
        return {value, {}, {}};
    const size_t second = value.find(Char('='), first + 1);
    if (second == npos)
        return {value.substr(0, first), value.substr(first + 1), {}};
    return {value.substr(0, first), value.substr(first + 1, second - first - 1), value.substr(second + 1)};
}

// Values longer than 255 bytes count no '=' at all, so lose trailing empty groups.
size_t CountEqualsForJoin(std::string_view bytes)
{
    if (bytes.empty() || bytes.size() > 255)
        return 0;
    return static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '='));
}

} // namespace

// The whole text is searched, so the earliest table entry found anywhere wins, not the first
// value. For example, "\ISO 2022 IR 149" returns 949.
int DicomCodePageFor(std::u16string_view characterSet)
{
    for (const TermCodePage& entry : kTermCodePages) {
        if (characterSet.find(entry.term) != std::u16string_view::npos)
            return entry.codePage;
    }
    return 0;
}

std::u16string DicomDecodeTextSingle(std::string_view bytes, std::u16string_view characterSet)
{
    bytes = CutAtNul(bytes);
    if (bytes.empty())
        return {};
    // The character set is not trimmed here; substring search makes surrounding whitespace
    // harmless.
    return DecodeWithCodePage(bytes, DicomCodePageFor(characterSet));
}

std::u16string DicomDecodeText(std::string_view bytes, std::u16string_view characterSet)
{
    characterSet = TrimWhiteSpace(characterSet);
    bytes = CutAtNul(bytes);
    if (bytes.empty())
        return {};
    // Code page 0 maps every byte to one character and only 0x3D to '=', so the groups
    // are found on the bytes directly.
    if (characterSet == kUtf8Term || bytes.find('=') == std::string_view::npos) {
        return DicomDecodeTextSingle(bytes, characterSet);
    }
    // Group bytes are converted separately, so a code page never sees another group's bytes.
    const std::array<int, 3> codePages = GroupCodePages(characterSet);
    const auto groups = ComponentGroups(bytes);
    std::array<std::u16string, 3> decoded;
    for (size_t k = 0; k < 3; ++k) {
        if (!groups[k].empty())
            decoded[k] = DecodeWithCodePage(groups[k], codePages[k]);
    }
    // Example: "A==" has 2 '=' and groups "A", "", "", so the result is "A" + "=" + "" + "=" + "",
    // which is "A==" again.
    const size_t equalsCount = CountEqualsForJoin(bytes);
    std::u16string text = decoded[0];
    // A non-empty group is always preceded by '=', even when the value is over 255 bytes and
    // equalsCount is 0.
    if (!groups[1].empty() || equalsCount >= 1)
        text += u'=' + decoded[1];
    if (!groups[2].empty() || equalsCount >= 2)
        text += u'=' + decoded[2];
    return text;
}

std::string DicomEncodeTextSingle(std::u16string_view text, std::u16string_view characterSet)
{
    const int codePage = DicomCodePageFor(characterSet);
    std::string bytes = EncodeWithCodePage(text, codePage);
    if (codePage == kKorean)
        return InsertKoreanDesignations(bytes);
    return bytes;
}

std::string DicomEncodeText(std::u16string_view text, std::u16string_view characterSet)
{
    characterSet = TrimWhiteSpace(characterSet);
    // UTF-8 text is encoded whole, with '=' as an ordinary character.
    if (characterSet == kUtf8Term)
        return DicomEncodeTextSingle(text, characterSet);
    std::u16string fullCharacterSet(characterSet);
    // A leading backslash marks an empty first value. Example: "\ISO 2022 IR 87" becomes "ISO_IR
    // 100\ISO 2022 IR 87", and the single-code-page path then takes the ISO_IR 100 page, since
    // that entry comes first in the table.
    if (characterSet.starts_with(u'\\'))
        fullCharacterSet.insert(0, kDefaultFirstTerm);
    if (text.find(u'=') == std::u16string_view::npos)
        return DicomEncodeTextSingle(text, fullCharacterSet);

    const std::array<int, 3> codePages = GroupCodePages(fullCharacterSet);
    const auto groups = ComponentGroups(text);
    // After group k, '=' is appended while the count reaches k+1. Example: "A==" gives "A", '=',
    // nothing, '=', which is the bytes "A==".
    const auto equalsCount = static_cast<size_t>(std::count(text.begin(), text.end(), u'='));
    std::string bytes;
    for (size_t k = 0; k < 3; ++k) {
        if (!groups[k].empty())
            bytes += EncodeWithCodePage(groups[k], codePages[k]);
        if (equalsCount >= k + 1)
            bytes += '=';
    }
    return bytes;
}
