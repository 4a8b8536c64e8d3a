/*
 * Pins down how CDicomHeader keeps group length elements, sizes encoded elements, derives pixel
 * attributes and re-encodes texts when the Specific Character Set changes. Headers are set up with
 * Append, then the bookkeeping is triggered through InsertTagCopy, InsertTag or a direct
 * UpdateGroupLength call for one group. Expected byte counts use an 8-byte header for a short-form
 * explicit or any implicit element and a 12-byte header for a long-form explicit one. Values are
 * padded to even length.
 */
#include <gtest/gtest.h>

#include "dicom/DicomHeader.h"
#include "dicom/DicomNumbers.h"
#include "platform/CheckedNumbers.h"
#include "support/TagBuilders.h"

namespace {

// Reads a group length element's 32-bit value as little-endian. A null element, or one holding
// fewer than four bytes, yields 0xDEADBEEF, which no expected length here equals, so the
// comparison fails instead of reading past the value.
uint32_t GroupLengthValue(const CDicomTag* tag)
{
    EXPECT_NE(tag, nullptr);
    if (!tag || tag->data.ValueSize() < 4)
        return 0xDEADBEEF;
    return checked::LoadLE32(tag->data.Value());
}

TEST(DicomHeader, RecordBuiltByInsertTagCopyGainsGroupLengths)
{
    // Two InsertTagCopy calls in different groups give four elements, because each group gains its
    // (gggg,0000) length. Each length counts only the other elements of its group: an 8-byte
    // header plus the 8-byte value gives 16. In explicit VR the 4-byte UL value length sits in
    // shortLength.
    CDicomHeader record;
    record.InsertTagCopy(*MakeTag(0x0004, 0x1430, "CS", "PATIENT "));
    record.InsertTagCopy(*MakeTag(0x0010, 0x0010, "PN", "DOE^JOHN"));
    ASSERT_EQ(record.TagCount(), 4u);
    EXPECT_EQ(GroupLengthValue(record.FindTag(0x0004, 0x0000)), 16u);
    EXPECT_EQ(GroupLengthValue(record.FindTag(0x0010, 0x0000)), 16u);
    EXPECT_EQ(record.FindTag(0x0010, 0x0000)->data.shortLength, 4);

    // The group grows by 8 + 6 = 14, giving 30, so the length is recomputed on each insert rather
    // than fixed when it is created.
    record.InsertTagCopy(*MakeTag(0x0010, 0x0020, "LO", "12345")); // padded to 6
    EXPECT_EQ(GroupLengthValue(record.FindTag(0x0010, 0x0000)), 16u + 14u);
}

TEST(DicomHeader, GroupLengthIsInTheLongFieldForImplicitData)
{
    CDicomHeader header;
    // With implicit VR the group length's 4-byte value length is kept in longLength and
    // shortLength stays 0, the reverse of the explicit case above.
    header.explicitVR = false;
    header.InsertTagCopy(*MakeTag(0x0010, 0x0010, "PN", "DOE^JOHN"));
    const CDicomTag* length = header.FindTag(0x0010, 0x0000);
    ASSERT_NE(length, nullptr);
    EXPECT_EQ(length->data.longLength, 4u);
    EXPECT_EQ(length->data.shortLength, 0);
}

TEST(DicomHeader, RemovingTheLastElementOfAGroupRemovesItsLength)
{
    CDicomHeader header;
    header.InsertTagCopy(*MakeTag(0x0010, 0x0010, "PN", "DOE^JOHN"));
    header.InsertTagCopy(*MakeTag(0x0020, 0x0010, "SH", "S1"));
    ASSERT_NE(header.FindTag(0x0010, 0x0000), nullptr);

    // Index 1 is (0010,0010), behind its group length at 0. Once it goes its group is empty, and
    // the length element is removed with it. An index past the end returns false.
    EXPECT_TRUE(header.RemoveTag(1)); // (0010,0010)
    EXPECT_EQ(header.FindTag(0x0010, 0x0000), nullptr);
    EXPECT_FALSE(header.RemoveTag(99));

    // Removing a group length itself does not bring it back.
    EXPECT_TRUE(header.RemoveTag(0)); // (0020,0000)
    // The removal shifted (0020,0000) to index 0. Its group keeps (0020,0010) and stays without a
    // length.
    EXPECT_EQ(header.FindTag(0x0020, 0x0000), nullptr);
    EXPECT_NE(header.FindTag(0x0020, 0x0010), nullptr);
}

TEST(DicomHeader, WithoutGroupLengthsOnlyAnExistingMetaLengthIsKept)
{
    CDicomHeader header;
    // With hasGroupLengths cleared, UpdateGroupLength drops the existing length of group 0008 but
    // keeps and refreshes the meta group's (0002,0000).
    header.hasGroupLengths = false;
    header.Append(std::make_unique<CDicomTag>(0x0002, 0x0000));
    header.Append(MakeTag(0x0002, 0x0010, "UI", "1.2.840.10008.1.2.1"));
    header.Append(std::make_unique<CDicomTag>(0x0008, 0x0000));
    header.Append(MakeTag(0x0008, 0x0060, "CS", "MR"));

    header.UpdateGroupLength(0x0008);
    EXPECT_EQ(header.FindTag(0x0008, 0x0000), nullptr);
    header.UpdateGroupLength(0x0002);
    // 28 is the (0002,0010) element alone: 8 header bytes plus the 19-character UID padded with a
    // NUL to 20.
    EXPECT_EQ(GroupLengthValue(header.FindTag(0x0002, 0x0000)), 28u);

    CDicomHeader noMetaLength;
    noMetaLength.hasGroupLengths = false;
    noMetaLength.Append(MakeTag(0x0002, 0x0010, "UI", "1.2.840.10008.1.2.1"));
    // A meta group without a length element does not gain one.
    noMetaLength.UpdateGroupLength(0x0002);
    EXPECT_EQ(noMetaLength.FindTag(0x0002, 0x0000), nullptr);
}

TEST(DicomHeader, EncodedSizeFollowsTheVRForm)
{
    CDicomHeader explicitHeader;
    // US with two bytes gives 8 + 2 = 10. OB uses the 12-byte long-form header, and its 5-byte
    // value is padded to 6, giving 12 + 6 = 18.
    EXPECT_EQ(explicitHeader.EncodedSize(*MakeTag(0x0028, 0x0010, "US", Bytes({0, 2}))), 10u);
    EXPECT_EQ(explicitHeader.EncodedSize(*MakeTag(0x0009, 0x1001, "OB", "ABCDE")), 18u);

    CDicomHeader implicitHeader;
    implicitHeader.explicitVR = false;
    auto sequence = std::make_unique<CDicomTag>(0x0008, 0x1140);
    sequence->data.longLength = UndefinedLength;
    auto item = std::make_unique<CDicomTag>(ItemGroup, ItemElement);
    item->data.longLength = UndefinedLength;
    item->AddChild(MakeTag(0x0028, 0x0010, "US", Bytes({0, 2})));
    sequence->AddChild(std::move(item));
    // In implicit form every header is 8 bytes: the undefined-length sequence header 8, the item
    // header 8, its US child 8 + 2, the item delimiter 8 and the sequence delimiter 8. The meta
    // element below costs 12 + 2 = 14 because its OB header is long form.
    EXPECT_EQ(implicitHeader.EncodedSize(*sequence), 8u + (8 + 10 + 8) + 8);
    // Meta elements are explicit whatever the data set is.
    EXPECT_EQ(implicitHeader.EncodedSize(*MakeTag(0x0002, 0x0001, "OB", Bytes({0, 1}))), 14u);
}

TEST(DicomHeader, EncodedSizeOfEncapsulatedPixelData)
{
    CDicomHeader header;
    // Pixel data with undefined length and two item fragments: 12 for the long-form header, 8 for
    // the empty offset table item, 8 + 10 for the fragment and 8 for the closing delimiter.
    CDicomTag7FE0 pixels;
    pixels.SetTag(0x7FE0, 0x0010);
    pixels.data.longLength = UndefinedLength;
    pixels.AddChild(MakeRawTag(ItemGroup, ItemElement, "", "", true)); // empty offset table
    pixels.AddChild(MakeRawTag(ItemGroup, ItemElement, "", "ABCDEFGHIJ", true)); // one fragment
    EXPECT_EQ(header.EncodedSize(pixels), 12u + 8 + (8 + 10) + 8);
}

TEST(DicomHeader, NestedGroupLengthsAreUpdatedNotCreated)
{
    CDicomHeader header;
    auto sequence = std::make_unique<CDicomTag>(0x0008, 0x1140);
    auto withLength = std::make_unique<CDicomTag>(ItemGroup, ItemElement);
    withLength->AddChild(std::make_unique<CDicomTag>(0x0008, 0x0000));
    withLength->AddChild(MakeTag(0x0008, 0x1150, "UI", "1.2.3")); // 8 + 6
    auto withoutLength = std::make_unique<CDicomTag>(ItemGroup, ItemElement);
    withoutLength->AddChild(MakeTag(0x0008, 0x1150, "UI", "1.2.3"));
    sequence->AddChild(std::move(withLength));
    sequence->AddChild(std::move(withoutLength));
    header.Append(std::move(sequence));

    // UpdateGroupLength walks into items. The first item's own (0008,0000) becomes 8 + 6 = 14 for
    // its padded UID. The second item, which has no length element, is left with its single child.
    header.UpdateGroupLength(0x0008);
    const CDicomTag* stored = header.FindTag(0x0008, 0x1140);
    EXPECT_EQ(GroupLengthValue(stored->children[0]->children[0]), 14u);
    EXPECT_EQ(stored->children[1]->children.size(), 1u);
}

TEST(DicomHeader, InsertTagFeedsThePixelAttributes)
{
    CDicomHeader header;
    // InsertTag feeds derived fields: the little-endian US bytes 00 02 read as 0x0200 = 512 rows,
    // and the (0002,0010) UID sets the compression kind.
    header.InsertTag(*MakeTag(0x0028, 0x0010, "US", Bytes({0x00, 0x02})));
    header.InsertTag(*MakeTag(0x0002, 0x0010, "UI", "1.2.840.10008.1.2.4.50"));
    EXPECT_EQ(header.rows, 512);
    EXPECT_STREQ(header.CompressionKindText(), "JPEG");
}

TEST(DicomHeader, NativePixelDataFollowsTheTransferSyntax)
{
    CDicomHeader none;
    // A header without any transfer syntax counts as native.
    EXPECT_TRUE(none.IsNativePixelData());

    struct Case {
        const char* uid;
        bool littleEndian;
        bool native;
    };
    // IsNativePixelData depends on the UID and littleEndian together. Each row pins one
    // combination, including an unrecognised UID, which counts as native.
    for (const Case& c : {Case{"1.2.840.10008.1.2.1", true, true}, Case{"1.2.840.10008.1.2.4.70", true, false},
             Case{"1.2.840.10008.1.2.5", true, false}, Case{"1.2.840.10008.1.2.4.90", false, true},
             Case{"1.2.3.4.5", true, true}}) {
        CDicomHeader header;
        header.littleEndian = c.littleEndian;
        header.Append(MakeTag(0x0002, 0x0010, "UI", c.uid));
        EXPECT_EQ(header.IsNativePixelData(), c.native) << c.uid;
    }
}

TEST(DicomHeader, NewCharacterSetReencodesTexts)
{
    CDicomHeader header;
    // Append adds these without re-encoding. The character set changes only through the two
    // InsertTagCopy calls, the second switching from ISO_IR 100 to ISO_IR 192.
    header.Append(MakeTag(0x0010, 0x0010, "PN", "Andr\xe9")); // Latin-1 bytes
    header.Append(MakeTag(0x0010, 0x1030, "DS", "70.5")); // not a text to re-encode
    header.InsertTagCopy(*MakeTag(0x0008, 0x0005, "CS", "ISO_IR 100"));
    header.InsertTagCopy(*MakeTag(0x0008, 0x0005, "CS", "ISO_IR 192"));

    // The pad blank is part of the text, so it is carried over (and padded once more).
    EXPECT_EQ(ValueOf(*header.FindTag(0x0010, 0x0010)), "Andr\xc3\xa9  ");
    // Worked through: "Andr\xe9" is padded to 6 bytes, and converting the é to two bytes makes 7,
    // which is padded again to 8. GetPatientName drops the trailing blanks. The DS value is left
    // as it was.
    EXPECT_EQ(header.GetPatientName(), u"Andr\u00e9");
    EXPECT_EQ(ValueOf(*header.FindTag(0x0010, 0x1030)), "70.5");
}

TEST(DicomHeader, ReencodingKeepsLongTextsWhole)
{
    CDicomHeader header;
    // A 201-byte LT value is padded to 202, re-encoded to 203 and padded to 204, with no cut at
    // any display limit.
    const std::string comment = std::string(200, 'x') + "\xe9";
    header.Append(MakeTag(0x0008, 0x0005, "CS", "ISO_IR 100"));
    header.Append(MakeTag(0x0020, 0x4000, "LT", comment));
    header.InsertTagCopy(*MakeTag(0x0008, 0x0005, "CS", "ISO_IR 192"));
    EXPECT_EQ(ValueOf(*header.FindTag(0x0020, 0x4000)), std::string(200, 'x') + "\xc3\xa9  ");
}

TEST(DicomHeader, ReencodingWalksItemsWithoutTheirOwnCharacterSet)
{
    CDicomHeader header;
    auto sequence = std::make_unique<CDicomTag>(0x0008, 0x1111);
    auto plainItem = std::make_unique<CDicomTag>(ItemGroup, ItemElement);
    plainItem->AddChild(MakeTag(0x0010, 0x0010, "PN", "Andr\xe9"));
    // The first item has a defined length, 8 + 6 for its padded name. The second has its own
    // (0008,0005) and an undefined length.
    plainItem->data.longLength = 8 + 6;
    auto ownItem = std::make_unique<CDicomTag>(ItemGroup, ItemElement);
    ownItem->AddChild(MakeTag(0x0008, 0x0005, "CS", "ISO_IR 100"));
    ownItem->AddChild(MakeTag(0x0010, 0x0010, "PN", "Andr\xe9"));
    ownItem->data.longLength = UndefinedLength;
    sequence->AddChild(std::move(plainItem));
    sequence->AddChild(std::move(ownItem));
    sequence->data.longLength = 8 + 14; // only counts the first item; recomputed below
    header.Append(std::move(sequence));

    // Switching the header's set re-encodes the first item's name and recomputes the lengths of
    // that item and of the sequence around it. The item with its own character set keeps its
    // Latin-1 bytes.
    header.InsertTagCopy(*MakeTag(0x0008, 0x0005, "CS", "ISO_IR 192"));

    const CDicomTag* stored = header.FindTag(0x0008, 0x1111);
    EXPECT_EQ(ValueOf(*stored->children[0]->children[0]), "Andr\xc3\xa9  ");
    // The re-encoded name grows to 8 bytes, so the item becomes 8 + 8.
    EXPECT_EQ(stored->children[0]->GetLength(), 8u + 8);
    EXPECT_EQ(ValueOf(*stored->children[1]->children[1]), "Andr\xe9 ");
    // Both items: 8 + 16 for the first, 8 + (8 + 10) + (8 + 6) + 8 for the second.
    EXPECT_EQ(stored->GetLength(), 24u + 48);
}

} // namespace
