#include "dicom/DicomCharset.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::literals;

// Yamada^Tarou=山田^太郎=やまだ^たろう, the ideographic and phonetic groups in ISO 2022
// JIS X 0208 with a return to ASCII before each '^' and '='.
constexpr std::string_view kYamadaBytes = "Yamada^Tarou="
                                          "\x1B$B\x3B\x33\x45\x44\x1B(B^\x1B$B\x42\x40\x4F\x3A\x1B(B="
                                          "\x1B$B\x24\x64\x24\x5E\x24\x40\x1B(B^\x1B$B\x24\x3F\x24\x6D\x24\x26\x1B(B";
constexpr std::u16string_view kYamadaText =
    u"Yamada^Tarou=\u5C71\u7530^\u592A\u90CE=\u3084\u307E\u3060^\u305F\u308D\u3046";

// Hong^Gildong=홍^길동=홍^길동, each Korean component after ESC $ ) C.
constexpr std::string_view kHongBytesWithEscapes =
    "Hong^Gildong=\x1B$)C\xC8\xAB^\x1B$)C\xB1\xE6\xB5\xBF=\x1B$)C\xC8\xAB^\x1B$)C\xB1\xE6\xB5\xBF";
constexpr std::string_view kHongBytesPlain = "Hong^Gildong=\xC8\xAB^\xB1\xE6\xB5\xBF=\xC8\xAB^\xB1\xE6\xB5\xBF";
constexpr std::u16string_view kHongText = u"Hong^Gildong=\uD64D^\uAE38\uB3D9=\uD64D^\uAE38\uB3D9";

struct CodePageCase {
    std::u16string_view characterSet;
    int codePage;
};

TEST(DicomCharsetTest, CodePageOfFirstTermFoundInSearchOrder)
{
    const CodePageCase cases[] = {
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
        // Several terms: the earlier entry of the search order wins, wherever it stands.
        {u"ISO 2022 IR 13\\ISO 2022 IR 87", 932},
        {u"ISO 2022 IR 87\\ISO 2022 IR 13", 932},
        {u"ISO 2022 IR 6\\ISO 2022 IR 87", 50222},
        {u"ISO 2022 IR 6\\ISO 2022 IR 149", 949},
        {u"ISO_IR 192\\ISO_IR 100", 28591},
        // Plain substrings, case-sensitive.
        {u"ISO_IR 1000", 28591},
        {u" ISO_IR 100 ", 28591},
        {u"iso_ir 100", 0},
        {u"ISO_IR 6", 0},
        {u"ISO 2022 IR 6", 0},
        {u"ISO 2022 IR 58", 0},
        {u"", 0},
    };
    for (const CodePageCase& c : cases) {
        EXPECT_EQ(DicomCodePageFor(c.characterSet), c.codePage)
            << std::string(c.characterSet.begin(), c.characterSet.end());
    }
}

struct DecodeCase {
    std::u16string_view characterSet;
    std::string_view bytes;
    std::u16string_view text;
};

void ExpectDecodeText(const DecodeCase& c)
{
    SCOPED_TRACE(testing::Message() << "character set " << testing::PrintToString(std::u16string(c.characterSet))
                                    << ", bytes " << testing::PrintToString(std::string(c.bytes)));
    EXPECT_EQ(DicomDecodeText(c.bytes, c.characterSet), c.text);
}

TEST(DicomCharsetTest, DecodesEachFamily)
{
    const DecodeCase cases[] = {
        {u"", "\x80\x81", u"\u20AC\u0081"}, // € and an unassigned byte
        {u"ISO_IR 100", "\xE9", u"\u00E9"}, // é
        {u" ISO_IR 100 ", "\xE9", u"\u00E9"}, // é
        {u"ISO_IR 101", "Dvo\xF8\xE1k", u"Dvo\u0159\u00E1k"}, // Dvořák
        {u"ISO_IR 109", "\xA1", u"\u0126"}, // Ħ
        {u"ISO_IR 110", "\xA1", u"\u0104"}, // Ą
        {u"ISO_IR 126", "\xC4\xE9\xEF", u"\u0394\u03B9\u03BF"}, // Διο
        {u"ISO_IR 144", "\xB0\xDD\xDD\xD0", u"\u0410\u043D\u043D\u0430"}, // Анна
        {u"ISO_IR 127", "\xE2\xC8\xC7\xE6\xEA", u"\u0642\u0628\u0627\u0646\u064A"}, // قباني
        {u"ISO_IR 138", "\xF9\xF8\xE5\xEF", u"\u05E9\u05E8\u05D5\u05DF"}, // שרון
        {u"ISO_IR 148", "\xDE\xFD", u"\u015E\u0131"}, // Şı
        {u"ISO_IR 166", "\xB9\xD2\xC2", u"\u0E19\u0E32\u0E22"}, // นาย
        {u"GB18030", "\xD6\xD0\xCE\xC4", u"\u4E2D\u6587"}, // 中文
        {u"ISO_IR 192", "\xC3\xA9", u"\u00E9"}, // é
        {u"ISO_IR 192",
            "\xFF"
            "a\xC3",
            u"\uFFFDa\uFFFD"}, // invalid UTF-8
        // ﾔﾏﾀﾞ^ﾀﾛｳ in half-width katakana.
        {u"ISO_IR 13", "\xD4\xCF\xC0\xDE^\xC0\xDB\xB3", u"\uFF94\uFF8F\uFF80\uFF9E^\uFF80\uFF9B\uFF73"},
        // 山田 in JIS X 0208 without any '=': the whole value is ISO 2022 Japanese.
        {u"ISO 2022 IR 6\\ISO 2022 IR 87", "\x1B$B\x3B\x33\x45\x44\x1B(B", u"\u5C71\u7530"},
        // 홍길동 after ESC $ ) C, which goes, as every code set designation does.
        {u"\\ISO 2022 IR 149", "\x1B$)C\xC8\xAB\xB1\xE6\xB5\xBF", u"\uD64D\uAE38\uB3D9"},
        {u"ISO_IR 100", "\x1B$)Ca", u"a"},
        {u"ISO 2022 IR 100", "\x1B-AM\xFCller", u"M\u00FCller"},
    };
    for (const DecodeCase& c : cases)
        ExpectDecodeText(c);
}

// No escape sequence stays in decoded text, wherever it stands; a lone ESC, or one that
// starts a terminal control rather than a designation, is a character.
TEST(DicomCharsetTest, DecodeSingleConsumesEveryEscapeSequence)
{
    const DecodeCase cases[] = {
        {u"ISO 2022 IR 149", "\x1B$)CA", u"A"},
        {u"ISO 2022 IR 149", "\x1B$)C\x1B$)C\xC8\xAB", u"\uD64D"}, // 홍 after two escapes
        {u"ISO 2022 IR 149", "\xC8\xAB\x1B$)C", u"\uD64D"}, // 홍, escape at the end
        {u"ISO 2022 IR 149", "\x1B$)C\xB1\xE8\xC8\xF1\xC1\xDF\x1B(B", u"\uAE40\uD76C\uC911"}, // 김희중 ESC ( B
        {u"ISO 2022 IR 149", "\x1B$)C", u""}, {u"ISO 2022 IR 149", "\x1B", u"\x1B"},
        {u"ISO 2022 IR 149", "A=\x1B$)C\xC8\xAB", u"A=\uD64D"}, // no group split here
        {u"ISO 2022 IR 100", "A\x1B(J\x1B-AB", u"AB"},
        {u"ISO_IR 100", "A\x1B[2J", u"A\x1B[2J"},
        // ISO 2022 Japanese: the escapes it knows switch sets, the others go as well.
        {u"ISO 2022 IR 87", "\x1B$)CA\x1B$B\x3B\x33\x1B(J", u"A\u5C71"},
    };
    for (const DecodeCase& c : cases) {
        EXPECT_EQ(DicomDecodeTextSingle(c.bytes, c.characterSet), c.text)
            << testing::PrintToString(std::string(c.bytes));
    }
}

TEST(DicomCharsetTest, PersonNameGroupsDecodeWithTheirOwnTerms)
{
    const DecodeCase cases[] = {
        {u"\\ISO 2022 IR 87", kYamadaBytes, kYamadaText},
        {u"\\ISO 2022 IR 149", kHongBytesWithEscapes, kHongText},
        // Group 1 is Latin-1 (é), not ISO 2022 Japanese, then 山 in the second group.
        {u"\\ISO 2022 IR 87", "\xE9=\x1B$B\x3B\x33\x1B(B", u"\u00E9=\u5C71"},
        // Single-valued: group 1 Latin-1 (U+0080, where the default code page has €), the
        // others Cyrillic (А, Б).
        {u"ISO_IR 144", "\x80=\xB0=\xB1", u"\u0080=\u0410=\u0411"},
        // Three values: each group its own (é, Greek Α, Cyrillic А).
        {u"ISO_IR 100\\ISO_IR 126\\ISO_IR 144", "\xE9=\xC1=\xB0", u"\u00E9=\u0391=\u0410"},
        // UTF-8 is never split: a split would read group 1 (é) as Latin-1.
        {u"ISO_IR 192", "\xC3\xA9=\xC3\xA9", u"\u00E9=\u00E9"},
        {u" ISO_IR 192\t", "\xC3\xA9=\xC3\xA9", u"\u00E9=\u00E9"},
        // Empty groups keep their '='; further '=' stay in group 3.
        {u"\\ISO 2022 IR 87", "Yamada^Tarou=", u"Yamada^Tarou="},
        {u"", "A==C", u"A==C"},
        {u"", "==", u"=="},
        {u"", "A=B=C=D", u"A=B=C=D"},
        // An escape at the end of its group goes too (홍 then ESC $ ) C).
        {u"\\ISO 2022 IR 149", "A=\xC8\xAB\x1B$)C", u"A=\uD64D"},
    };
    for (const DecodeCase& c : cases)
        ExpectDecodeText(c);
}

TEST(DicomCharsetTest, ValuesEndAtTheirFirstNul)
{
    const DecodeCase cases[] = {
        {u"ISO_IR 100", ""sv, u""},
        {u"ISO_IR 100", "\0\xE9"sv, u""},
        {u"ISO_IR 100", "\xE9\0\xE9"sv, u"\u00E9"},
        {u"", "A=B\0=C"sv, u"A=B"},
        {u"", "A=\0=="sv, u"A="},
    };
    for (const DecodeCase& c : cases) {
        ExpectDecodeText(c);
        EXPECT_EQ(DicomDecodeTextSingle(c.bytes, c.characterSet), c.text);
    }
}

// Only values of 1 to 255 bytes count their '=', so a longer one loses its trailing '='.
TEST(DicomCharsetTest, TrailingEqualsKeptOnlyUpTo255Bytes)
{
    const std::string longest = std::string(254, 'x') + "=";
    const std::string tooLong = std::string(255, 'x') + "=";
    EXPECT_EQ(DicomDecodeText(longest, u""), std::u16string(254, u'x') + u"=");
    EXPECT_EQ(DicomDecodeText(tooLong, u""), std::u16string(255, u'x'));
    EXPECT_EQ(DicomDecodeText(tooLong + "y", u""), std::u16string(255, u'x') + u"=y");
}

struct EncodeCase {
    std::u16string_view characterSet;
    std::u16string_view text;
    std::string_view bytes;
};

TEST(DicomCharsetTest, EncodeTextSplitsOnlyValuesWithEquals)
{
    const EncodeCase cases[] = {
        // Group path: group 1 Latin-1, the rest Korean, no escapes.
        {u"ISO 2022 IR 149", kHongText, kHongBytesPlain},
        // No '=': the whole value in Korean with an escape after each inner '^' (홍^길동^X).
        {u"ISO 2022 IR 149", u"\uD64D^\uAE38\uB3D9^X", "\xC8\xAB^\x1B$)C\xB1\xE6\xB5\xBF^\x1B$)CX"},
        {u"ISO 2022 IR 149", u"\uD64D\uAE38\uB3D9", "\xC8\xAB\xB1\xE6\xB5\xBF"}, // 홍길동
        // A leading backslash puts ISO_IR 100 first, which then rules a value without '='.
        {u"\\ISO 2022 IR 149", u"\uD64D\uAE38\uB3D9", "???"},
        {u"\\ISO 2022 IR 87", kYamadaText, kYamadaBytes},
        {u"ISO_IR 144", u"\u00B0=\u0410", "\xB0=\xB0"}, // ° in Latin-1, А in Cyrillic
        {u" ISO_IR 192 ", u"\u00E9=\u00E9", "\xC3\xA9=\xC3\xA9"},
        {u"", u"A=B=C=D", "A=B=C=D="},
        {u"", u"A==C", "A==C"},
        {u"ISO_IR 100", u"Yamada^Tarou=", "Yamada^Tarou="},
    };
    for (const EncodeCase& c : cases) {
        EXPECT_EQ(DicomEncodeText(c.text, c.characterSet), c.bytes) << testing::PrintToString(std::u16string(c.text));
    }
}

TEST(DicomCharsetTest, EncodeSingleInsertsKoreanEscapesAfterDelimiters)
{
    const EncodeCase cases[] = {
        // A^B=홍^길동=홍: delimiters before the first '=' get none.
        {u"ISO 2022 IR 149", u"A^B=\uD64D^\uAE38\uB3D9=\uD64D",
            "A^B=\x1B$)C\xC8\xAB^\x1B$)C\xB1\xE6\xB5\xBF=\x1B$)C\xC8\xAB"},
        {u"ISO 2022 IR 149", u"^^", "^\x1B$)C^"}, // none after the last byte
        {u"ISO 2022 IR 149", u"A^\x1B$)CB", "A^\x1B$)CB"}, // an escape already there
        {u"ISO 2022 IR 149", u"\uD64D=", "\xC8\xAB="}, // 홍=
        {u"ISO_IR 100", u"A^B=C^D", "A^B=C^D"},
    };
    for (const EncodeCase& c : cases) {
        EXPECT_EQ(DicomEncodeTextSingle(c.text, c.characterSet), c.bytes)
            << testing::PrintToString(std::u16string(c.text));
    }
}

} // namespace
