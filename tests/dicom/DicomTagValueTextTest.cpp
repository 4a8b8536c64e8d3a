/*
 * Checks the display text GetValueText builds for each kind of value. Text VRs are decoded in the
 * character set passed in, and binary numbers are listed with a blank after each and a backslash
 * between them. Attribute tags appear as two hex numbers, while sequences, pixel data and long
 * values become fixed placeholders. A parameter table holds most cases, and the tests after it
 * cover guessed VRs, character sets, length fields beyond the held bytes and very long values.
 */
#include <gtest/gtest.h>

#include "dicom/DicomTag.h"
#include "support/TagBuilders.h"

namespace {

// longField selects the long length field for the built element and defaults to the short one.
struct TextCase {
    const char* name;
    uint16_t group, element;
    const char* vr;
    std::string value;
    std::u16string expected;
    bool longField = false;
};

class ValueText : public testing::TestWithParam<TextCase> { };

TEST_P(ValueText, RendersAsShown)
{
    const TextCase& c = GetParam();
    auto tag = MakeRawTag(c.group, c.element, c.vr, c.value, c.longField);
    EXPECT_EQ(tag->GetValueText(u""), c.expected);
}

// These sit one byte under and exactly at the size where text turns into the (Long Size Data)
// placeholder.
const std::string Text127(127, 'A');
const std::string Text128(128, 'A');

// Rows to note: UI text stops at its trailing NUL, and US bytes 00 02 read little-endian as 512. A
// trailing byte too short for a whole US is ignored, an AT shorter than four bytes shows nothing,
// and OB and OW show 0. With no VR, two bytes show as the bare number 1 without the blank a US
// gets, and eight bytes containing a NUL show 0. OF and short UN values show as text.
INSTANTIATE_TEST_SUITE_P(Cases, ValueText,
    testing::Values(TextCase{"EmptyValue", 0x0028, 0x0010, "US", "", u""},
        TextCase{"MultiValuedCodeString", 0x0008, 0x0008, "CS", "ORIGINAL\\PRIMARY ", u"ORIGINAL\\PRIMARY "},
        TextCase{"UidEndsAtNul", 0x0008, 0x0016, "UI", std::string("1.2.3\0", 6), u"1.2.3"},
        TextCase{"TextOf127Bytes", 0x0008, 0x1030, "LO", Text127, std::u16string(127, u'A')},
        TextCase{"TextOf128Bytes", 0x0008, 0x1030, "LO", Text128, u"(Long Size Data)"},
        TextCase{"TwoUnsignedShorts", 0x0028, 0x0010, "US", Bytes({0x00, 0x02, 0x00, 0x02}), u"512 \\512 "},
        TextCase{"OneUnsignedShort", 0x0028, 0x0010, "US", Bytes({0x01, 0x00}), u"1 "},
        TextCase{"SignedShort", 0x0028, 0x0106, "SS", Bytes({0xFF, 0xFF}), u"-1 "},
        TextCase{"UnsignedLong", 0x0004, 0x1400, "UL", Bytes({0xFF, 0xFF, 0xFF, 0xFF}), u"4294967295 "},
        TextCase{"SignedLong", 0x0009, 0x1001, "SL", Bytes({0xFE, 0xFF, 0xFF, 0xFF}), u"-2 "},
        TextCase{"DoubleHalf", 0x0009, 0x1001, "FD", Bytes({0, 0, 0, 0, 0, 0, 0xE0, 0x3F}), u"0.500000 "},
        TextCase{
            "FloatPair", 0x0009, 0x1001, "FL", Bytes({0, 0, 0x80, 0x3F, 0, 0, 0x20, 0xC1}), u"1.000000 \\-10.000000 "},
        TextCase{"RemainderIgnored", 0x0028, 0x0010, "US", Bytes({0x01, 0x00, 0x07}), u"1 "},
        TextCase{"AttributeTag", 0x0020, 0x9165, "AT", Bytes({0x18, 0x00, 0x63, 0x10}), u"0018, 1063"},
        TextCase{"ShortAttributeTag", 0x0020, 0x9165, "AT", Bytes({0x18, 0x00}), u""},
        TextCase{"Sequence", 0x0004, 0x1220, "SQ", Text128, u"(Sequence Data)", true},
        TextCase{"PixelDataOW", 0x7FE0, 0x0010, "OW", Bytes({0x01, 0x00}), u"0", true},
        TextCase{"OtherByte", 0x0009, 0x1001, "OB", Bytes({0x05}), u"0", true},
        TextCase{"NoVRNumber", 0x0009, 0x1001, "", Bytes({0x01, 0x00}), u"1"},
        TextCase{"NoVRText", 0x0009, 0x1001, "", "AB", u"AB"},
        TextCase{"NoVREightWithZero", 0x0009, 0x1001, "", std::string("ABCDEFG\0", 8), u"0"},
        TextCase{"NoVRLongText", 0x0009, 0x1001, "", std::string(200, 'x'), u"(Long Size Data)"},
        TextCase{"OtherFloatAsText", 0x0009, 0x1001, "OF", "ABCDEFGH", u"ABCDEFGH"},
        TextCase{"ShortUnknown", 0x0009, 0x1001, "UN", "ABCD", u"ABCD"},
        TextCase{"LongUnknown", 0x0009, 0x1001, "UN", Text128, u"(Long Size Data)"},
        TextCase{"ControlCharactersPass", 0x0008, 0x0070, "LO", "A\tB", u"A\tB"}),
    [](const testing::TestParamInfo<TextCase>& info) { return info.param.name; });

TEST(ValueText, GuessedBinaryVRGivesPlaceholders)
{
    // With the VR only guessed as OB, pixel data shows (Frame Data) and any other element shows
    // (Sequence Data).
    auto pixels = MakeRawTag(0x7FE0, 0x0010, "", "", true);
    pixels->vr.code = VrCode();
    pixels->vr.guessedCode = vr::OB;
    pixels->data.AssignValue(reinterpret_cast<const uint8_t*>("\x01\x02"), 2);
    pixels->data.longLength = 2;
    EXPECT_EQ(pixels->GetValueText(u""), u"(Frame Data)");

    auto other = MakeRawTag(0x0009, 0x1001, "", "\x01\x02", true);
    other->vr.guessedCode = vr::OB;
    EXPECT_EQ(other->GetValueText(u""), u"(Sequence Data)");
}

TEST(ValueText, TextIsDecodedInTheCharacterSet)
{
    auto name = MakeRawTag(0x0010, 0x0010, "PN", "Andr\xe9");
    // The same byte decodes differently per set: é under ISO_IR 100 and U+0449 under ISO_IR 144.
    EXPECT_EQ(name->GetValueText(u"ISO_IR 100"), u"Andr\u00e9");
    EXPECT_EQ(name->GetValueText(u"ISO_IR 144"), u"Andr\u0449");
}

TEST(ValueText, LengthBeyondTheHeldBytesReadsOnlyWhatIsHeld)
{
    auto numbers = MakeRawTag(0x0028, 0x0010, "US", Bytes({0x01, 0x00}));
    // Each length field overstates the held bytes. Only the two held bytes yield a number, and
    // elements holding none show empty text.
    numbers->data.shortLength = 8;
    EXPECT_EQ(numbers->GetValueText(u""), u"1 ");

    auto missing = MakeRawTag(0x0008, 0x0060, "CS", "");
    missing->data.shortLength = 4;
    EXPECT_EQ(missing->GetValueText(u""), u"");

    auto noVR = MakeRawTag(0x0009, 0x1001, "", "");
    noVR->data.shortLength = 2;
    EXPECT_EQ(noVR->GetValueText(u""), u"");
}

// A value of many numbers shows its first ones, not a text of millions of characters; a
// Specific Character Set longer than any list of defined terms names none.
TEST(ValueText, LongNumberListsAndCharacterSetsStopEarly)
{
    // About 1 MiB of FD bytes: the text stops once it passes MaxValueTextLength, at most one value
    // beyond it.
    auto numbers = MakeRawTag(0x0018, 0x9219, "FD", std::string(1 << 20, '\x40'), true);
    const std::u16string text = numbers->GetValueText(u"");
    EXPECT_GT(text.size(), MaxValueTextLength);
    EXPECT_LT(text.size(), MaxValueTextLength + 400); // at most one value more

    auto charset = MakeRawTag(0x0008, 0x0005, "CS", "ISO_IR 100");
    EXPECT_EQ(CharacterSetText(*charset), u"ISO_IR 100");
    // A set two bytes longer than MaxCharacterSetBytes names no set at all.
    auto longCharset = MakeRawTag(0x0008, 0x0005, "CS", std::string(MaxCharacterSetBytes + 2, 'A'));
    EXPECT_EQ(CharacterSetText(*longCharset), u"");
}

} // namespace
