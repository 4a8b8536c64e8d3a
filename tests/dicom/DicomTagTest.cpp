/*
 * Exercises CDicomTag on its own, starting with the dictionary lookup done when a tag number is
 * set. It covers how SetValue pads and chooses between the 16-bit shortLength and the 32-bit
 * longLength field per VR, and how GetInt, GetDouble and ParseIntegerText read numbers. Also
 * covered are deep copies of element trees and the VR that AddChild gives an item lacking one.
 * Elements come from the MakeTag and MakeRawTag builders, and ValueOf yields the held bytes. The
 * last test covers CDicomTag7FE0, whose frames survive CopyOf only when given an object of that
 * class.
 */
#include <gtest/gtest.h>

#include "dicom/DicomTag.h"
#include "support/TagBuilders.h"

namespace {

// A group length is preset as UL with four zero bytes in shortLength form, ready to be filled in
// later.
TEST(DicomTag, GroupLengthElementIsPresetToFourZeroBytes)
{
    CDicomTag tag(0x0008, 0x0000);
    EXPECT_EQ(tag.GetVRText(), u"UL");
    EXPECT_EQ(tag.GetDescription(), u"Group Length");
    EXPECT_EQ(tag.data.shortLength, 4);
    EXPECT_EQ(tag.data.longLength, 0u);
    EXPECT_EQ(ValueOf(tag), std::string(4, '\0'));
}

TEST(DicomTag, SetTagTakesNameAndVRFromTheDictionary)
{
    // The constructor looks the tag up. A private tag absent from the dictionary gets an empty VR
    // code and an empty description.
    CDicomTag tag(0x0010, 0x0010);
    EXPECT_EQ(tag.GetDescription(), u"Patient's Name");
    EXPECT_EQ(tag.vr.code, vr::PN);

    CDicomTag unknown(0x0009, 0x1001);
    EXPECT_TRUE(unknown.vr.code.Empty());
    EXPECT_EQ(unknown.GetDescription(), u"");
}

TEST(DicomTag, ExplicitDescriptionWinsOverTheDictionary)
{
    CDicomTag tag(0x0010, 0x0010);
    // A description set by hand replaces the dictionary one and is copied along with the element.
    tag.SetDescription(u"Name on the film");
    EXPECT_EQ(tag.GetDescription(), u"Name on the film");
    CDicomTag copy(tag);
    EXPECT_EQ(copy.GetDescription(), u"Name on the film");
}

// padded is the expected stored bytes. shortLength and longLength are the expected length fields,
// and one of them is always 0.
struct PadCase {
    const char* name;
    const char* vr;
    std::string value;
    std::string padded;
    uint16_t shortLength;
    uint32_t longLength;
};

class SetValuePadding : public testing::TestWithParam<PadCase> { };

TEST_P(SetValuePadding, PadsAsTheVRRequires)
{
    const PadCase& c = GetParam();
    auto tag = MakeTag(0x0009, 0x1001, c.vr, c.value);
    EXPECT_EQ(ValueOf(*tag), c.padded);
    EXPECT_EQ(tag->data.ValueSize(), c.padded.size());
    EXPECT_EQ(tag->data.shortLength, c.shortLength);
    EXPECT_EQ(tag->data.longLength, c.longLength);
}

// Each row traces a padding rule. Text VRs and a missing VR pad with a blank, UI and OB pad with
// NUL, and UN and UT stay unpadded in longLength. An odd DA value gains a blank and one over 10
// bytes is cut to 10. Binary US and FL values keep their odd length.
INSTANTIATE_TEST_SUITE_P(Cases, SetValuePadding,
    testing::Values(PadCase{"CodeString", "CS", "ABC", "ABC ", 4, 0}, PadCase{"NoVR", "", "ABC", "ABC ", 4, 0},
        PadCase{"Uid", "UI", "1.2", std::string("1.2\0", 4), 4, 0},
        PadCase{"OtherByte", "OB", "ABC", std::string("ABC\0", 4), 0, 4}, PadCase{"Unknown", "UN", "ABC", "ABC", 0, 3},
        PadCase{"UnlimitedText", "UT", "AB", "AB", 0, 2}, PadCase{"DateTooShort", "DA", "2023121", "2023121 ", 8, 0},
        PadCase{"DateOfNine", "DA", "2023.12.1", "2023.12.1 ", 10, 0},
        PadCase{"DateTooLong", "DA", "20231215-20231216", "20231215-2", 10, 0},
        PadCase{"EvenDateStays", "DA", "20231215", "20231215", 8, 0}, PadCase{"BinaryNotPadded", "US", "A", "A", 1, 0},
        PadCase{"FloatNotPadded", "FL", "ABC", "ABC", 3, 0}),
    [](const testing::TestParamInfo<PadCase>& info) { return info.param.name; });

// 70000 bytes do not fit the 16-bit shortLength, so even an LO value moves to longLength.
TEST(DicomTag, LongValuesUseTheLongLengthField)
{
    const std::string value(70000, 'A');
    auto tag = MakeTag(0x0008, 0x0070, "LO", value);
    EXPECT_EQ(tag->data.longLength, 70000u);
    EXPECT_EQ(tag->data.shortLength, 0);
    EXPECT_TRUE(tag->IsLongLength());
}

TEST(DicomTag, SetValueRejectsMissingBytes)
{
    auto tag = MakeTag(0x0010, 0x0010, "PN", "DOE");
    // A null pointer or a zero count is refused, and the earlier padded value stays.
    EXPECT_FALSE(tag->SetValue(nullptr, 4));
    const uint8_t byte = 'X';
    EXPECT_FALSE(tag->SetValue(&byte, 0));
    EXPECT_EQ(ValueOf(*tag), "DOE ");
}

TEST(DicomTag, PrivateOddValueIsPaddedThenGuessedAsFourBytes)
{
    // With no VR the 3-byte value is first padded to 4, then a VR is guessed from the padded
    // bytes. GetVRText reports the guess.
    auto tag = MakeTag(0x0009, 0x1001, "", "123");
    EXPECT_EQ(tag->GetLength(), 4u);
    EXPECT_EQ(tag->GetVRText(), u"IS");
    EXPECT_EQ(tag->vr.guessedCode, vr::IS);
}

TEST(DicomTag, PadValueLeavesAnUndefinedLengthAlone)
{
    // PadValue does nothing while the length is undefined: no bytes are added and the length stays
    // UndefinedLength.
    auto tag = MakeRawTag(0x0009, 0x1001, "CS", "");
    tag->data.longLength = UndefinedLength;
    tag->PadValue();
    EXPECT_EQ(tag->GetLength(), UndefinedLength);
    EXPECT_FALSE(tag->data.HasValue());
}

struct IntCase {
    const char* name;
    const char* vr;
    std::string value;
    int32_t expectedInt;
    double expectedDouble;
};

class NumericValue : public testing::TestWithParam<IntCase> { };

TEST_P(NumericValue, ReadsIntAndDouble)
{
    const IntCase& c = GetParam();
    auto tag = MakeRawTag(0x0009, 0x1001, c.vr, c.value);
    EXPECT_EQ(tag->GetInt(), c.expectedInt);
    EXPECT_DOUBLE_EQ(tag->GetDouble(), c.expectedDouble);
}

INSTANTIATE_TEST_SUITE_P(Cases, NumericValue,
    testing::Values(IntCase{"IsLeadingBlank", "IS", " 12", 12, 0}, IntCase{"IsDecimal", "IS", "3.7", 3, 0},
        IntCase{"IsExponent", "IS", "-2.5E1", -25, 0}, IntCase{"IsMultiValued", "IS", "12\\13", 12, 0},
        IntCase{"IsBlank", "IS", "    ", 0, 0}, IntCase{"IsGarbage", "IS", "abc", 0, 0},
        IntCase{"DsMultiValued", "DS", "0.5\\0.5", 0, 0.5}, IntCase{"DsNegative", "DS", "-7.9 ", -7, -7.9},
        IntCase{"DsHuge", "DS", "1e300", 2147483647, 1e300},
        IntCase{"UsIsSigned", "US", Bytes({0x40, 0x9C}), -25536, 0},
        IntCase{"UlFourBytes", "UL", Bytes({0x01, 0x02, 0x00, 0x00}), 0x201, 0},
        IntCase{"NoVROneByte", "", Bytes({0xFF}), -1, 0}, IntCase{"NoVREightBytes", "", std::string(8, '\x01'), 0, 0},
        IntCase{"OtherByte", "OB", Bytes({0x01, 0x00}), 0, 0}, IntCase{"CodeString", "CS", "12", 0, 0}),
    [](const testing::TestParamInfo<IntCase>& info) { return info.param.name; });

TEST(DicomTag, NumbersAreReadOnlyFromBytesThatArePresent)
{
    // A length field larger than the bytes held must not lead to a read past them.
    auto tag = MakeRawTag(0x0028, 0x0010, "US", Bytes({0x05}));
    // The length field claims 2 bytes but only one is held. GetInt returns 0 instead of reading
    // the absent byte, while GetValueCopyZ is still sized to the stated 2.
    tag->data.shortLength = 2;
    EXPECT_EQ(tag->GetInt(), 0);
    EXPECT_EQ(tag->GetValueCopyZ().size(), 2u);
}

TEST(DicomTag, ParseIntegerTextFollowsScanfRules)
{
    // Leading blanks and a sign are skipped and an exponent is applied, so 1e2 is 100. Parsing
    // stops at the first character that cannot continue the number. Empty or null text gives 0,
    // and values above the int range saturate.
    EXPECT_EQ(CDicomTag::ParseIntegerText("42"), 42);
    EXPECT_EQ(CDicomTag::ParseIntegerText("  -7 "), -7);
    EXPECT_EQ(CDicomTag::ParseIntegerText("+5"), 5);
    EXPECT_EQ(CDicomTag::ParseIntegerText("1e2"), 100);
    EXPECT_EQ(CDicomTag::ParseIntegerText("12abc"), 12);
    EXPECT_EQ(CDicomTag::ParseIntegerText(""), 0);
    EXPECT_EQ(CDicomTag::ParseIntegerText(nullptr), 0);
    EXPECT_EQ(CDicomTag::ParseIntegerText("99999999999999999999.5"), 2147483647);
}

// Builds an undefined-length (0004,1220) sequence holding one undefined-length item with a single
// PN child, shared by the copy and SetTag tests.
std::unique_ptr<CDicomTag> MakeSequenceWithOneItem()
{
    auto sequence = std::make_unique<CDicomTag>(0x0004, 0x1220);
    sequence->data.longLength = UndefinedLength;
    auto item = std::make_unique<CDicomTag>(ItemGroup, ItemElement);
    item->data.longLength = UndefinedLength;
    item->AddChild(MakeTag(0x0010, 0x0010, "PN", "DOE^JOHN"));
    sequence->AddChild(std::move(item));
    return sequence;
}

TEST(DicomTag, CopyIsDeepAndRelinksParents)
{
    auto original = MakeSequenceWithOneItem();
    // The copy constructor clones every child rather than sharing pointers, and points each
    // clone's parent at its new owner.
    CDicomTag copy(*original);
    ASSERT_EQ(copy.children.size(), 1u);
    CDicomTag* item = copy.children[0];
    EXPECT_NE(item, original->children[0]);
    EXPECT_EQ(item->parent, &copy);
    ASSERT_EQ(item->children.size(), 1u);
    EXPECT_EQ(item->children[0]->parent, item);
    EXPECT_EQ(ValueOf(*item->children[0]), "DOE^JOHN");

    original.reset(); // the copy must not share anything with the original
    EXPECT_EQ(ValueOf(*copy.children[0]->children[0]), "DOE^JOHN");
}

TEST(DicomTag, CopyOfUndefinedLengthKeepsTheLengthButNoBytes)
{
    auto tag = MakeRawTag(0x0009, 0x1001, "OB", "ABCD", true);
    tag->data.longLength = UndefinedLength;
    // An undefined length is copied as the length field only, so the copy holds no value bytes.
    CDicomTag copy(*tag);
    EXPECT_EQ(copy.GetLength(), UndefinedLength);
    EXPECT_FALSE(copy.data.HasValue());
}

TEST(DicomTag, AddChildGivesAnItemWithoutVRAGuessedOne)
{
    CDicomTag sequence(0x0008, 0x1140);

    auto withChildren = std::make_unique<CDicomTag>(ItemGroup, ItemElement);
    withChildren->AddChild(MakeTag(0x0008, 0x1150, "UI", "1.2"));
    auto empty = std::make_unique<CDicomTag>(ItemGroup, ItemElement);
    auto binaryFragment = MakeRawTag(ItemGroup, ItemElement, "", Bytes({0xFF, 0xD8, 0xFF, 0xE0}), true);
    auto textFragment = MakeRawTag(ItemGroup, ItemElement, "", "ABCD", true);

    // AddChild fills in the VR of an item that has none. It gives SQ when the item holds children,
    // CS when it is empty, OB for a fragment of binary bytes and UT for one of printable text. A
    // null child is refused, and every accepted child gets the sequence as parent.
    EXPECT_TRUE(sequence.AddChild(std::move(withChildren)));
    EXPECT_TRUE(sequence.AddChild(std::move(empty)));
    EXPECT_TRUE(sequence.AddChild(std::move(binaryFragment)));
    EXPECT_TRUE(sequence.AddChild(std::move(textFragment)));
    EXPECT_FALSE(sequence.AddChild(nullptr));

    ASSERT_EQ(sequence.children.size(), 4u);
    EXPECT_EQ(sequence.children[0]->vr.code, vr::SQ);
    EXPECT_EQ(sequence.children[1]->vr.code, vr::CS);
    EXPECT_EQ(sequence.children[2]->vr.code, vr::OB);
    EXPECT_EQ(sequence.children[3]->vr.code, vr::UT);
    for (const auto& child : sequence.children)
        EXPECT_EQ(child->parent, &sequence);
}

TEST(DicomTag, SetTagDiscardsValueAndChildren)
{
    auto tag = MakeSequenceWithOneItem();
    // SetTag on an existing element clears its children and value, and takes the new number's VR
    // from the dictionary.
    tag->SetTag(0x0010, 0x0020);
    EXPECT_TRUE(tag->children.empty());
    EXPECT_EQ(tag->GetLength(), 0u);
    EXPECT_EQ(tag->vr.code, vr::LO);
}

TEST(DicomTag, TextValueIsEncodedInTheCharacterSet)
{
    // Text is encoded in the given set. ISO_IR 100 gives one byte for ü, six bytes in all. ISO_IR
    // 192 gives two bytes for it, seven in all, padded to eight.
    CDicomTag tag(0x0010, 0x0010, u"M\u00fcller", u"ISO_IR 100");
    EXPECT_EQ(ValueOf(tag), "M\xfcller");
    CDicomTag utf8(0x0010, 0x0010, u"M\u00fcller", u"ISO_IR 192");
    EXPECT_EQ(ValueOf(utf8), "M\xc3\xbcller "); // odd length: padded
}

TEST(DicomTag7FE0, CopyOfCarriesTheFrames)
{
    CDicomTag7FE0 pixels;
    pixels.SetTag(0x7FE0, 0x0010);
    pixels.frames = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    // CopyOf keeps the frames when it is given a CDicomTag7FE0.
    auto copy = CDicomTag7FE0::CopyOf(pixels);
    ASSERT_EQ(copy->frames.size(), 2u);
    EXPECT_EQ(copy->FrameSize(1), 4u);
    EXPECT_EQ(copy->frames[1][0], 5);

    // Copying into a plain CDicomTag slices off the frames, so CopyOf has none to bring back.
    CDicomTag plain(pixels); // a plain copy has no frames to carry
    EXPECT_EQ(CDicomTag7FE0::CopyOf(plain)->frames.size(), 0u);
}

} // namespace
