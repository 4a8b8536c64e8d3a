#include "platform/CodePage.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using platform::DecodeCodePage;
using platform::EncodeCodePage;

struct DecodeCase {
    int codePage;
    std::string_view bytes;
    std::u16string_view text;
};

void ExpectDecodes(const DecodeCase& c)
{
    SCOPED_TRACE(testing::Message() << "code page " << c.codePage);
    EXPECT_EQ(DecodeCodePage(c.codePage, c.bytes), std::optional<std::u16string>(c.text));
}

TEST(CodePageTest, EachCodePageDecodesItsScript)
{
    const DecodeCase cases[] = {
        {0, "\x80\x8A\xE9", u"\u20AC\u0160\u00E9"}, // € Š é
        {28591, "\xE9\xFF", u"\u00E9\u00FF"}, // é ÿ
        {28592, "\xB1\xE8", u"\u0105\u010D"}, // ą č
        {28593, "\xA1\xFD", u"\u0126\u016D"}, // Ħ ŭ
        {28594, "\xA1\xBB", u"\u0104\u0123"}, // Ą ģ
        {28595, "\xB0\xD0", u"\u0410\u0430"}, // А а
        {28596, "\xC7\xE4", u"\u0627\u0644"}, // ا ل
        {28597, "\xC1\xE1", u"\u0391\u03B1"}, // Α α
        {28598, "\xE0\xFA", u"\u05D0\u05EA"}, // א ת
        {28599, "\xD0\xFE", u"\u011E\u015F"}, // Ğ ş
        {874, "\x80\xA1\xE0", u"\u20AC\u0E01\u0E40"}, // € ก เ
        {949, "\xC8\xAB\xB1\xE6\xB5\xBF", u"\uD64D\uAE38\uB3D9"}, // 홍길동
        {932, "\x93\xFA\x96\x7B\xB1", u"\u65E5\u672C\uFF71"}, // 日本ｱ (ｱ half-width)
        {65001, "\xC3\xA9\xF0\x9F\x98\x80", u"\u00E9\U0001F600"}, // é 😀
        {54936, "\xD6\xD0\xCE\xC4\x95\x32\x82\x36", u"\u4E2D\u6587\U00020000"}, // 中文𠀀
        {50222, "\x1B$B\x46\x7C\x4B\x5C\x1B(B", u"\u65E5\u672C"}, // 日本
    };
    for (const DecodeCase& c : cases)
        ExpectDecodes(c);
}

TEST(CodePageTest, InvalidBytesDecodeToReplacementAndDecodingGoesOn)
{
    const DecodeCase cases[] = {
        {65001,
            "a\xFF"
            "b",
            u"a\uFFFDb"},
        {65001, "\xE3\x81", u"\uFFFD\uFFFD"}, // sequence cut short at the end
        {65001, "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"}, // encoded surrogate
        {932, "A\x81", u"A\uFFFD"}, // lead byte without trail byte
        {949, "\xC8", u"\uFFFD"},
        {28596,
            "\xA1"
            "a",
            u"\uFFFDa"}, // unassigned in ISO-8859-6
        {54936, "\x81\x30", u"\uFFFD0"},
    };
    for (const DecodeCase& c : cases)
        ExpectDecodes(c);
}

TEST(CodePageTest, Iso2022JapaneseEscapesAndShifts)
{
    const DecodeCase cases[] = {
        {50222,
            "\x1B$@\x3B\x33\x1B(B"
            "a",
            u"\u5C71a"}, // 山a, older JIS X 0208 escape
        {50222,
            "\x1B(J\x5C\x7E"
            "a",
            u"\\~a"}, // JIS X 0201 Roman, read as ASCII
        {50222,
            "\x1B(I\x31\x5F\x1B(B"
            "a",
            u"\uFF71\uFF9Fa"}, // half-width ｱ ﾟ, then ASCII
        {50222,
            "a\x0E\x31\x0F"
            "b",
            u"a\uFF71b"}, // SO ｱ SI
        {50222,
            "\x0E\x31\x1B(B"
            "b",
            u"\uFF71b"}, // an escape also ends SO
        {50222, "\xB1", u"\uFF71"}, // 8-bit half-width ｱ
        {50222, "\x1B$(D\x30\x21\x1B(B", u"\u4E02"}, // 丂 from JIS X 0212
        {50222, "\x1B$B\x3B\x33\r\n\x45\x44", u"\u5C71\r\n\u7530"}, // controls inside kanji
        {50222, "A\x1B%ZB\x1B$)CC", u"ABC"}, // escapes of other code sets change nothing, and go
        {50222, "A\x1B[2J", u"A\x1B[2J"}, // not a designation: kept as characters
        {50222, "\x1B$B\x29\x21\x46\x7C", u"\uFFFD\u65E5"}, // unassigned pair, then 日
        {50222, "\x1B$B\x46", u"\uFFFD"}, // half a pair
        {50222, "\x1B(I\x60\xFF", u"\uFFFD\uFFFD"}, // outside katakana; 8-bit junk
        {50222, "\x1B", u"\x1B"},
    };
    for (const DecodeCase& c : cases)
        ExpectDecodes(c);
}

TEST(CodePageTest, UnsupportedCodePagesGiveNullopt)
{
    for (const int codePage : {-1, 1, 437, 1250, 1252, 20932, 28600, 50220, 65000}) {
        SCOPED_TRACE(codePage);
        EXPECT_EQ(DecodeCodePage(codePage, "a"), std::nullopt);
        EXPECT_EQ(EncodeCodePage(codePage, u"a"), std::nullopt);
    }
}

struct EncodeCase {
    int codePage;
    std::u16string_view text;
    std::string_view bytes;
};

TEST(CodePageTest, EncodesAndReplacesWhatTheCodePageLacks)
{
    const EncodeCase cases[] = {
        {0, u"\u20AC\u0081\u00E9", "\x80\x81\xE9"}, // € U+0081 é
        {0,
            u"a\u4E2D\U0001F600"
            u"b",
            "a??b"}, // one '?' per character
        {28595, u"\u0410\u00E9\U0001F600", "\xB0??"}, // А é 😀
        {949, u"\uD64D\u0E01", "\xC8\xAB?"}, // 홍 ก
        {932, u"\u65E5\uFF71", "\x93\xFA\xB1"}, // 日ｱ
        {54936, u"\U00020000", "\x95\x32\x82\x36"}, // 𠀀
        {65001, u"\u00E9\U0001F600", "\xC3\xA9\xF0\x9F\x98\x80"}, // é 😀
        {65001,
            u"a\xD800"
            u"b\xDC00",
            "a?b?"}, // unpaired surrogates
        {65001, u"a\xD800", "a?"}, // high surrogate at the end
        {50222, u"\u65E5\u672C", "\x1B$B\x46\x7C\x4B\x5C\x1B(B"}, // 日本
        // 日, half-width ｱ (not in ISO-2022-JP), 本: the '?' is written in ASCII.
        {50222, u"\u65E5\uFF71\u672C", "\x1B$B\x46\x7C\x1B(B?\x1B$B\x4B\x5C\x1B(B"},
    };
    for (const EncodeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "code page " << c.codePage);
        EXPECT_EQ(EncodeCodePage(c.codePage, c.text), std::optional<std::string>(c.bytes));
    }
}

TEST(CodePageTest, DefaultCodePageRoundTripsEveryByte)
{
    std::string allBytes;
    for (int b = 0; b < 256; ++b)
        allBytes.push_back(static_cast<char>(b));
    const std::optional<std::u16string> text = DecodeCodePage(0, allBytes);
    ASSERT_TRUE(text.has_value());
    ASSERT_EQ(text->size(), 256u);
    for (const int unassigned : {0x81, 0x8D, 0x8F, 0x90, 0x9D})
        EXPECT_EQ((*text)[unassigned], char16_t(unassigned));
    EXPECT_EQ(EncodeCodePage(0, *text), allBytes);
}

// glibc's CP1252 is an independent reference for the bytes Windows assigns.
TEST(CodePageTest, DefaultCodePageAgreesWithIconvWindows1252)
{
    const iconv_t cd = iconv_open("UTF-16LE", "CP1252");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    for (int b = 0x80; b < 0xA0; ++b) {
        char in = static_cast<char>(b);
        char out[2] = {};
        char* inPtr = &in;
        char* outPtr = out;
        size_t inLeft = 1, outLeft = 2;
        if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1))
            continue;
        const auto expected =
            static_cast<char16_t>(static_cast<unsigned char>(out[0]) | static_cast<unsigned char>(out[1]) << 8);
        EXPECT_EQ(DecodeCodePage(0, std::string(1, in)), std::u16string(1, expected)) << "byte " << b;
    }
    iconv_close(cd);
}

// Each thread needs its own conversion state; a shared one garbles stateful encodings.
TEST(CodePageTest, ConvertsFromManyThreadsAtOnce)
{
    const std::u16string text = u"\u65E5a\u672C\uFF71\u5C71"; // 日a本ｱ山
    const std::optional<std::string> expected = EncodeCodePage(50222, text);
    std::vector<int> failures(8, 0);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < failures.size(); ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                if (EncodeCodePage(50222, text) != expected)
                    ++failures[t];
                if (DecodeCodePage(932, "\x93\xFA\xB1") != u"\u65E5\uFF71")
                    ++failures[t];
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures, std::vector<int>(failures.size(), 0));
}

} // namespace
