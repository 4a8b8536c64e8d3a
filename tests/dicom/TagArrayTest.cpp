/*
 * Checks how CTagArray keeps its elements ordered by group, then by element number. Append files
 * an element at its sorted place. A repeat of the tag just appended is kept beside it, while a
 * repeat that arrives after other tags replaces the earlier value in that value's place.
 * InsertCopy stores a copy, either replacing or inserting, and copies of the array or of Pixel
 * Data keep their frames. The text getters trim values and decode them through the data set's
 * character set. BeginAppending and EndAppending must give the same list and the same lookups as
 * appending one by one.
 */
#include <gtest/gtest.h>

#include "dicom/TagArray.h"
#include "support/TagBuilders.h"

namespace {

// Lists the (group, element) pairs in the array's stored order.
std::vector<std::pair<uint16_t, uint16_t>> TagsOf(const CTagArray& array)
{
    std::vector<std::pair<uint16_t, uint16_t>> tags;
    for (const auto& tag : array.Tags())
        tags.emplace_back(tag->group, tag->element);
    return tags;
}

using Tags = std::vector<std::pair<uint16_t, uint16_t>>;

TEST(TagArray, AppendFilesAnElementThatArrivesOutOfOrder)
{
    CTagArray array;
    // (0010,0010) arrives first but ends up second once (0008,0020) arrives.
    array.Append(MakeTag(0x0010, 0x0010, "PN", "DOE^JOHN"));
    array.Append(MakeTag(0x0008, 0x0020, "DA", "20230101"));
    array.Append(MakeTag(0x0010, 0x0020, "LO", "ID1"));
    EXPECT_EQ(TagsOf(array), (Tags{{0x0008, 0x0020}, {0x0010, 0x0010}, {0x0010, 0x0020}}));
    EXPECT_EQ(ValueOf(*array.FindTag(0x0008, 0x0020)), "20230101");
}

TEST(TagArray, RepeatedTagsStayOnlyWhenConsecutive)
{
    CTagArray twice;
    twice.Append(MakeTag(0x0010, 0x0010, "PN", "FIRST "));
    // The repeat comes right after the same tag, so both are kept and FindTag returns the first.
    twice.Append(MakeTag(0x0010, 0x0010, "PN", "SECOND"));
    EXPECT_EQ(twice.TagCount(), 2u);
    EXPECT_EQ(ValueOf(*twice.FindTag(0x0010, 0x0010)), "FIRST ");

    CTagArray apart;
    apart.Append(MakeTag(0x0010, 0x0010, "PN", "FIRST "));
    apart.Append(MakeTag(0x0010, 0x0020, "LO", "ID"));
    // (0010,0020) came in between, so THIRD replaces FIRST in its place rather than being added as
    // a third element.
    apart.Append(MakeTag(0x0010, 0x0010, "PN", "THIRD "));
    EXPECT_EQ(TagsOf(apart), (Tags{{0x0010, 0x0010}, {0x0010, 0x0020}}));
    EXPECT_EQ(ValueOf(*apart.FindTag(0x0010, 0x0010)), "THIRD ");
}

TEST(TagArray, AppendGivesAnElementWithoutVRItsGuess)
{
    CTagArray array;
    // An empty VR string stands for no VR, and Append fills in US.
    array.Append(MakeRawTag(0x0009, 0x1001, "", Bytes({0x01, 0x00})));
    EXPECT_EQ(array.TagAt(0)->vr.code, vr::US);
    // A null element is refused.
    EXPECT_FALSE(array.Append(nullptr));
}

TEST(TagArray, InsertCopyReplacesOrInsertsInOrder)
{
    CTagArray array;
    array.Append(MakeTag(0x0008, 0x0020, "DA", "20230101"));
    array.Append(MakeTag(0x0010, 0x0020, "LO", "ID1"));

    auto name = MakeTag(0x0010, 0x0010, "PN", "DOE");
    // The array owns its own copy, so the stored element is not the one passed in.
    EXPECT_TRUE(array.InsertCopy(*name));
    EXPECT_NE(array.FindTag(0x0010, 0x0010), name.get());
    EXPECT_EQ(TagsOf(array), (Tags{{0x0008, 0x0020}, {0x0010, 0x0010}, {0x0010, 0x0020}}));

    // An existing tag is replaced, and the count stays at 3.
    array.InsertCopy(*MakeTag(0x0010, 0x0020, "LO", "ID2"));
    EXPECT_EQ(array.TagCount(), 3u);
    // The value reads back as ID2 with one space of padding, which makes its length even.
    EXPECT_EQ(ValueOf(*array.FindTag(0x0010, 0x0020)), "ID2 ");
}

TEST(TagArray, PixelDataCopiesKeepTheirFrames)
{
    CDicomTag7FE0 pixels;
    pixels.SetTag(0x7FE0, 0x0010);
    // The frame is set directly, with no value bytes behind it, so it survives only if each copy
    // keeps the CDicomTag7FE0 type.
    pixels.frames = {{9, 9}};
    CTagArray array;
    array.Append(MakeTag(0x0028, 0x0010, "US", Bytes({1, 0})));
    array.InsertCopy(pixels);
    auto* stored = dynamic_cast<CDicomTag7FE0*>(array.FindTag(0x7FE0, 0x0010));
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->frames.size(), 1u);

    // The copy constructor must also keep the derived type and its frames.
    CTagArray copy(array);
    auto* copied = dynamic_cast<CDicomTag7FE0*>(copy.FindTag(0x7FE0, 0x0010));
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->frames, stored->frames);
}

TEST(TagArray, GettersRenderTrimmedTextInTheDataSetsCharacterSet)
{
    CTagArray array;
    // ISO_IR 100 is Latin-1, so byte 0xE9 decodes to é.
    array.Append(MakeTag(0x0008, 0x0005, "CS", "ISO_IR 100"));
    array.Append(MakeTag(0x0008, 0x0060, "CS", " MR "));
    array.Append(MakeTag(0x0010, 0x0010, "PN", "Andr\xe9"));
    array.Append(MakeTag(0x0020, 0x0011, "IS", "7 "));
    EXPECT_EQ(array.GetCharacterSet(), u"ISO_IR 100");
    // Leading and trailing spaces are trimmed.
    EXPECT_EQ(array.GetModality(), u"MR");
    EXPECT_EQ(array.GetPatientName(), u"Andr\u00e9");
    EXPECT_EQ(array.GetSeriesNumber(), u"7");
    // An absent element gives an empty string.
    EXPECT_EQ(array.GetStudyDate(), u"");
}

TEST(TagArray, CharacterSetIsNotTrimmed)
{
    CTagArray array;
    array.Append(MakeTag(0x0008, 0x0005, "CS", "GB18030"));
    // GB18030 has 7 characters and is padded to 8; this getter keeps the pad space.
    EXPECT_EQ(array.GetCharacterSet(), u"GB18030 ");
}

} // namespace

namespace {

// Appends one element per entry: (group, element, value).
struct Arrival {
    uint16_t group;
    uint16_t element;
    const char* value;
};

// Renders each element as GGGG,EEEE=value in stored order, so two arrays can be compared element
// by element. The 16-byte buffer holds the 10-character key and its terminator.
std::vector<std::string> ContentOf(const CTagArray& array)
{
    std::vector<std::string> content;
    for (const auto& tag : array.Tags()) {
        char key[16];
        std::snprintf(key, sizeof key, "%04X,%04X=", unsigned(tag->group), unsigned(tag->element));
        content.push_back(key + ValueOf(*tag));
    }
    return content;
}

// Held aside between BeginAppending and EndAppending, elements out of order end where
// appending them one by one puts them: the same order, the same repeated tags kept or
// replaced, the same values.
TEST(TagArray, AppendingInOnePassGivesTheListOfAppendingOneByOne)
{
    // The sequences cover an out-of-order tag, consecutive repeats followed by a later repeat,
    // descending groups that repeat, and a repeat separated by another group.
    const std::vector<std::vector<Arrival>> sequences = {
        {{0x0010, 0x0010, "A"}, {0x0008, 0x0020, "B"}, {0x0010, 0x0020, "C"}},
        {{0x0010, 0x0010, "A"}, {0x0010, 0x0010, "B"}, {0x0010, 0x0020, "C"}, {0x0010, 0x0010, "D"}},
        {{0x0030, 0x0001, "A"}, {0x0020, 0x0001, "B"}, {0x0010, 0x0001, "C"}, {0x0020, 0x0001, "D"},
            {0x0010, 0x0001, "E"}, {0x0030, 0x0001, "F"}, {0x0005, 0x0000, "G"}},
        {{0x0020, 0x0010, "A"}, {0x0028, 0x0005, "B"}, {0x0021, 0x0001, "C"}, {0x0028, 0x0005, "D"}},
    };
    for (const auto& arrivals : sequences) {
        CTagArray oneByOne, onePass;
        onePass.BeginAppending();
        for (const Arrival& a : arrivals) {
            oneByOne.Append(MakeTag(a.group, a.element, "LO", a.value));
            onePass.Append(MakeTag(a.group, a.element, "LO", a.value));
            // The count and each lookup must match even before EndAppending, so elements held
            // aside stay visible to FindTag.
            EXPECT_EQ(onePass.TagCount(), oneByOne.TagCount());
            const CDicomTag* found = onePass.FindTag(a.group, a.element);
            ASSERT_NE(found, nullptr);
            EXPECT_EQ(ValueOf(*found), ValueOf(*oneByOne.FindTag(a.group, a.element)));
        }
        onePass.EndAppending();
        // After EndAppending the full order and all values must be equal.
        EXPECT_EQ(ContentOf(onePass), ContentOf(oneByOne));
    }
}

} // namespace
