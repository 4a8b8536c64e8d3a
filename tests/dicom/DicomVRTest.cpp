/*
 * Checks how CDicomVR::GuessFromValue picks a VR from value bytes for an element that carries
 * none, and how VrCode reads VR text. The guess goes to guessedCode while code stays empty. Each
 * row gives the bytes, whether the long length field is used, the expected VR and, where it
 * differs from the byte count, the stated length.
 */
#include <gtest/gtest.h>

#include "dicom/DicomVR.h"
#include "support/TagBuilders.h"

namespace {

struct GuessCase {
    const char* name;
    std::string bytes;
    bool longField;
    const char* expected;
    // 0 stands for the size of the bytes; any other value is passed as the stated length.
    uint32_t length = 0; // 0: the size of the bytes
};

class GuessFromValue : public testing::TestWithParam<GuessCase> { };

TEST_P(GuessFromValue, GuessesTheStatedVR)
{
    const GuessCase& c = GetParam();
    CDicomVR vr;
    const auto* bytes = reinterpret_cast<const uint8_t*>(c.bytes.data());
    // Passes the held bytes as a span together with the stated length, which may differ from their
    // size.
    vr.GuessFromValue({bytes, c.bytes.size()}, c.length ? c.length : uint32_t(c.bytes.size()), c.longField);
    EXPECT_EQ(Ascii(vr.guessedCode.Text()), c.expected);
    EXPECT_TRUE(vr.code.Empty());
}

// The rows show that an undefined length means SQ, and that two or four bytes give the signed type
// when the top bit is set and the unsigned one otherwise. Eight binary bytes give FD, eight digits
// forming a real date give DA, and an impossible month gives CS. A caret name of eight bytes stays
// CS while one of ten gives PN. Plain text goes ST at 100 bytes, LT at 2000 and back to CS at
// 20000. A long field gives OB for binary and UT for text.
INSTANTIATE_TEST_SUITE_P(Cases, GuessFromValue,
    testing::Values(GuessCase{"Empty", "", false, "CS"}, GuessCase{"UndefinedLength", "x", false, "SQ", 0xFFFFFFFF},
        GuessCase{"NegativeShort", Bytes({0xFF, 0xFF}), false, "SS"},
        GuessCase{"PositiveShort", Bytes({0x01, 0x00}), false, "US"}, GuessCase{"TwoDigits", "12", false, "IS"},
        GuessCase{"TwoLetters", "AB", false, "CS"},
        GuessCase{"NegativeLong", Bytes({0x00, 0x00, 0x00, 0x80}), false, "SL"},
        GuessCase{"PositiveLong", Bytes({0x01, 0x00, 0x00, 0x00}), false, "UL"}, GuessCase{"Age", "045Y", false, "AS"},
        GuessCase{"AgeWithSpaces", " 45d", false, "AS"}, GuessCase{"FourDigits", "1234", false, "IS"},
        GuessCase{"Date", "20231215", false, "DA"}, GuessCase{"ImpossibleDate", "19991332", false, "CS"},
        GuessCase{"DigitsWithSpace", "1234 567", false, "IS"},
        GuessCase{"EightBinaryBytes", Bytes({1, 2, 3, 4, 5, 6, 7, 0}), false, "FD"},
        GuessCase{"EightLettersWithCaret", "DOE^JOHN", false, "CS"}, GuessCase{"SingleByte", "A", false, "CS"},
        GuessCase{"Blanks", "      ", false, "CS"}, GuessCase{"TimeDigits", "101530", false, "TM"},
        GuessCase{"TooManyHours", "251530", false, "IS"}, GuessCase{"TimeWithColons", "10:15:30.25", false, "TM"},
        GuessCase{"TwoColonsElsewhere", "12:3456:7", false, "SH"}, GuessCase{"PersonName", "DOE^JANE^M", false, "PN"},
        GuessCase{"ShortCode", "HELLO", false, "CS"}, GuessCase{"LongName", "ABCDEFGHIJKLMNOPQRST", false, "LO"},
        GuessCase{"Uid", "1.2.840.10008.5.1", false, "UI"}, GuessCase{"Decimal", "1.5", false, "DS"},
        GuessCase{"TwoDecimals", "1.5\\2.5", false, "DS"}, GuessCase{"DateTime", "2023.12.15", false, "DT"},
        GuessCase{"TwoDotsNoDateTime", "1.23.45", false, "SH"}, GuessCase{"SignedInteger", "-12345", false, "IS"},
        GuessCase{"Exponent", "1.5E-3\\25", false, "DS"}, GuessCase{"ShortText", std::string(100, 'a'), false, "ST"},
        GuessCase{"LongText", std::string(2000, 'a'), false, "LT"},
        GuessCase{"HugeText", std::string(20000, 'a'), false, "CS"},
        GuessCase{"LongFieldBinary", Bytes({'A', 0x00}), true, "OB"}, GuessCase{"LongFieldText", "ABCD", true, "UT"},
        // The stated length may exceed the bytes held: what is missing reads as nothing.
        GuessCase{"LengthBeyondBytes", "12", false, "IS", 4}),
    [](const testing::TestParamInfo<GuessCase>& info) { return info.param.name; });

TEST(VrCode, UpperCasesAndKeepsTwoCharacters)
{
    // FromText upper-cases and keeps at most the first two characters. An empty text stays empty
    // and a single character stays as it is.
    EXPECT_EQ(VrCode::FromText(u"ob"), vr::OB);
    EXPECT_EQ(VrCode::FromText(u"ULX"), vr::UL);
    EXPECT_TRUE(VrCode::FromText(u"").Empty());
    EXPECT_EQ(VrCode::FromText(u"Q").Text(), u"Q");
    EXPECT_EQ(vr::SQ.Text(), u"SQ");
}

} // namespace
