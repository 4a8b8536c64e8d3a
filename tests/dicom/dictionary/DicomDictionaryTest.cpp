/*
 * Checks the shared CDicomDictionary. GetName and GetVR answer a name and the first VR for a tag:
 * element 0000 is answered as a group length, and overlay and waveform groups are folded to their
 * base group. Find, by contrast, returns the raw table row. The remaining tests check the table
 * itself: its row count, its sort order, its final row, the VR lists of multi-VR rows and the form
 * of every row. An unknown tag gets an empty name and VR.
 */
#include "dicom/dictionary/DicomDictionary.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

namespace {

// Every test shares the one instance returned by Instance.
const CDicomDictionary& Dictionary()
{
    return CDicomDictionary::Instance();
}

// Formats a tag as (GGGG,EEEE), 11 characters plus the terminator, for failure messages.
std::string TagText(uint16_t group, uint16_t element)
{
    char text[16];
    std::snprintf(text, sizeof text, "(%04X,%04X)", group, element);
    return text;
}

// One expected lookup; an empty name and VR mean the tag is unknown.
struct LookupCase {
    uint16_t group;
    uint16_t element;
    const char16_t* name;
    const char16_t* vr;
};

// Each row is checked through both GetName and GetVR.
const LookupCase kLookupCases[] = {
    // Element 0000 is a group length in every group, without a lookup.
    {0x0002, 0x0000, u"Group Length", u"UL"},
    {0x0008, 0x0000, u"Group Length", u"UL"},
    {0x1000, 0x0000, u"Group Length", u"UL"},
    // Ordinary rows, including the directory elements.
    {0x0008, 0x0005, u"Specific Character Set", u"CS"},
    {0x0004, 0x1220, u"Directory Record Sequence", u"SQ"},
    {0x0002, 0x0010, u"Transfer Syntax UID", u"UI"},
    // Retired rows go by their plain name.
    {0x0008, 0x2110, u"Lossy Image Compression", u"CS"},
    // Overlay groups fold to 6000, odd ones included.
    {0x6002, 0x0010, u"Overlay Rows", u"US"},
    {0x6001, 0x0010, u"Overlay Rows", u"US"},
    // Waveform groups fold to 5400.
    {0x5402, 0x0100, u"Waveform Sequence", u"SQ"},
    // Curve groups do not fold: only 5000 itself is known.
    {0x5000, 0x0010, u"Number of Points", u"US"},
    {0x5002, 0x0010, u"", u""},
    // Element patterns are stored with the variable part zero.
    {0x0020, 0x3100, u"Source Image IDs", u"CS"},
    // On a repeated tag the transform row comes before the coefficient row.
    {0x0028, 0x0400, u"Transform Label", u"LO"},
    {0x0028, 0x0403, u"Sequence of Compressed Data", u"LO"},
    // Multi-VR rows answer with their first VR.
    {0x7FE0, 0x0010, u"Pixel Data", u"OW"},
    {0x0028, 0x0104, u"Smallest Valid Pixel Value", u"SS"},
    {0x0028, 0x0106, u"Smallest Image Pixel Value", u"US"},
    {0xFFFF, 0xFFFF, u"Unparsed Data", u"OB"},
    // Rows the registry lists without name or VR.
    {0x0018, 0x9445, u"No Name", u"UN"},
    {0x0028, 0x0020, u"No Name", u"UN"},
    // Unknown: a private tag and an item tag.
    {0x0009, 0x0010, u"", u""},
    {0xFFFE, 0xE000, u"", u""},
};

TEST(DicomDictionaryTest, AnswersNameAndVrOfEachTag)
{
    for (const LookupCase& c : kLookupCases) {
        // Labels any failure with the tag being looked up.
        SCOPED_TRACE(TagText(c.group, c.element));
        EXPECT_EQ(Dictionary().GetName(c.group, c.element), c.name);
        EXPECT_EQ(Dictionary().GetVR(c.group, c.element), c.vr);
    }
}

TEST(DicomDictionaryTest, FindSeesTheTableRowAtElementZero)
{
    // GetName says "Group Length" above, yet the table's own row is the pattern row.
    const DicomDictionaryEntry* row = Dictionary().Find(0x1000, 0x0000);
    ASSERT_NE(row, nullptr);
    EXPECT_STREQ(row->name, "Escape Triplet");
    // Its first VR is US, not the UL that GetVR gives for group lengths.
    EXPECT_STREQ(row->vr[0], "US");
}

TEST(DicomDictionaryTest, KeepsEveryVrOfMultiVrRowsInOrder)
{
    struct VrCase {
        uint16_t group;
        uint16_t element;
        // A row holds up to three VRs, and unused slots are empty strings.
        const char* vr[3];
    };
    // The order is the table's own; for example, (0028,0104) lists SS before US, which is why
    // GetVR answers SS for it.
    const VrCase cases[] = {
        {0x0028, 0x1200, {"US", "SS", "OW"}},
        {0x0028, 0x0104, {"SS", "US", ""}},
        {0x0028, 0x3006, {"US", "OW", ""}},
        {0x5000, 0x3000, {"OW", "OB", ""}},
        {0x6000, 0x3000, {"OB", "OW", ""}},
        {0xFFFF, 0xFFFF, {"OB", "OW", ""}},
        {0x0008, 0x0005, {"CS", "", ""}},
    };
    for (const VrCase& c : cases) {
        SCOPED_TRACE(TagText(c.group, c.element));
        const DicomDictionaryEntry* row = Dictionary().Find(c.group, c.element);
        ASSERT_NE(row, nullptr);
        for (int i = 0; i < 3; ++i)
            EXPECT_STREQ(row->vr[i], c.vr[i]) << "VR " << i;
    }
}

TEST(DicomDictionaryTest, FoldsWaveformThenOverlayGroups)
{
    const struct {
        uint16_t group;
        uint16_t folded;
    } cases[] = {
        {0x5400, 0x5400},
        {0x5402, 0x5400},
        {0x54FF, 0x5400},
        {0x5500, 0x5500},
        {0x5002, 0x5002},
        {0x6000, 0x6000},
        {0x6001, 0x6000},
        {0x6FFF, 0x6000},
        {0x5FFF, 0x5FFF},
        {0x7000, 0x7000},
        {0x0008, 0x0008},
    };
    // Groups 5400 to 54FF fold to 5400, and 6000 to 6FFF fold to 6000. Group 5500, curve group
    // 5002 and groups outside both ranges come back unchanged.
    for (const auto& c : cases)
        EXPECT_EQ(CDicomDictionary::FoldGroup(c.group), c.folded) << TagText(c.group, 0);
}

TEST(DicomDictionaryTest, TableIsSortedAndEndsWithUnparsedData)
{
    const CDicomDictionary& dictionary = Dictionary();
    // The table holds exactly 4249 rows.
    ASSERT_EQ(dictionary.RowCount(), 4249u);
    const DicomDictionaryEntry* table = dictionary.Table();
    // Keys are group << 16 | element, so (0028,0400) becomes 0x00280400. Equal neighbours are
    // allowed because a tag may have more than one row.
    for (size_t i = 1; i < dictionary.RowCount(); ++i) {
        const uint32_t previous = uint32_t(table[i - 1].group) << 16 | table[i - 1].element;
        const uint32_t current = uint32_t(table[i].group) << 16 | table[i].element;
        ASSERT_LE(previous, current) << "row " << i << " " << TagText(table[i].group, table[i].element);
    }
    const DicomDictionaryEntry& last = table[dictionary.RowCount() - 1];
    // The last row must be (FFFF,FFFF).
    EXPECT_EQ(TagText(last.group, last.element), "(FFFF,FFFF)");
    EXPECT_STREQ(last.name, "Unparsed Data");
}

TEST(DicomDictionaryTest, EveryRowIsWellFormed)
{
    // The 27 VR codes a row may use.
    const std::set<std::string> vocabulary = {
        "AE",
        "AS",
        "AT",
        "CS",
        "DA",
        "DS",
        "DT",
        "FD",
        "FL",
        "IS",
        "LO",
        "LT",
        "OB",
        "OF",
        "OW",
        "PN",
        "SH",
        "SL",
        "SQ",
        "SS",
        "ST",
        "TM",
        "UI",
        "UL",
        "UN",
        "US",
        "UT",
    };
    const DicomDictionaryEntry* table = Dictionary().Table();
    size_t groupLengthRows = 0;
    for (size_t i = 0; i < Dictionary().RowCount(); ++i) {
        const DicomDictionaryEntry& row = table[i];
        SCOPED_TRACE(TagText(row.group, row.element));
        // Item and delimitation tags in group FFFE must have no rows.
        EXPECT_NE(row.group, 0xFFFE) << "item and delimitation tags have no rows";
        // Odd groups are private, so only even groups and FFFF are allowed.
        EXPECT_TRUE(row.group % 2 == 0 || row.group == 0xFFFF) << "no private rows";

        // The name must end with a terminator inside its fixed array, and no row's name may
        // contain the word "Retired".
        ASSERT_NE(std::memchr(row.name, '\0', sizeof row.name), nullptr);
        EXPECT_EQ(std::strstr(row.name, "Retired"), nullptr);

        ASSERT_NE(row.vr[0][0], '\0') << "every row has a VR";
        // Once an empty VR slot is seen, every later slot must be empty too.
        bool ended = false;
        for (const char* code : row.vr) {
            // Each code must be terminated within its 3 bytes.
            ASSERT_NE(std::memchr(code, '\0', 3), nullptr);
            if (code[0] == '\0') {
                ended = true;
                continue;
            }
            EXPECT_FALSE(ended) << "a VR after an absent one";
            EXPECT_EQ(vocabulary.count(code), 1u) << code;
        }
        // A group-length row is element 0000 with VR UL, and 70 groups have one.
        if (row.element == 0x0000 && std::strcmp(row.vr[0], "UL") == 0)
            ++groupLengthRows;
    }
    EXPECT_EQ(groupLengthRows, 70u);
}

} // namespace
