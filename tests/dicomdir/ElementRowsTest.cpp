/*
 * Tests ElementRowsOf, which renders each top-level element of a data set as six text cells:
 * group, element, name, VR, length and value. It also checks that the value cell is cut at a fixed
 * size.
 */
#include <gtest/gtest.h>

#include "dicom/TagArray.h"
#include "dicomdir/ElementRows.h"
#include "support/TagBuilders.h"

namespace {

TEST(ElementRows, SixCellsPerTopLevelElement)
{
    CTagArray dataSet;
    dataSet.Append(MakeTag(0x0008, 0x0005, "CS", "ISO_IR 100"));
    dataSet.Append(MakeTag(0x0010, 0x0010, "PN", "Andr\xe9"));
    auto sequence = std::make_unique<CDicomTag>(0x0040, 0x0275);
    sequence->data.longLength = UndefinedLength;
    sequence->AddChild(std::make_unique<CDicomTag>(ItemGroup, ItemElement));
    dataSet.Append(std::move(sequence));
    dataSet.Append(MakeRawTag(0x0029, 0x1010, "UN", "AB", true));
    auto huge = MakeRawTag(0x0029, 0x1011, "OB", "", true);
    huge->data.longLength = 0x80000000;
    dataSet.Append(std::move(huge));

    const auto rows = ElementRowsOf(&dataSet);
    // Five rows although the elements were appended out of order: rows follow tag order, and the
    // sequence's item gets no row.
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0], (ElementRow{u"0008", u"0005", u"Specific Character Set", u"CS", u"10", u"ISO_IR 100"}));
    // The length counts the padded six bytes, and the value keeps its trailing space after
    // decoding with ISO_IR 100.
    EXPECT_EQ(rows[1], (ElementRow{u"0010", u"0010", u"Patient's Name", u"PN", u"6", u"Andr\u00e9 "}));
    EXPECT_EQ(rows[2], (ElementRow{u"0029", u"1010", u"", u"UN", u"2", u"AB"}));
    // A length of 0x80000000 is printed as a signed 32-bit number.
    EXPECT_EQ(rows[3][4], u"-2147483648");
    EXPECT_EQ(rows[4],
        (ElementRow{u"0040", u"0275", u"Request Attributes Sequence", u"SQ", u"FFFFFFFF", u"(Sequence Data)"}));
    EXPECT_TRUE(ElementRowsOf(nullptr).empty());
}

TEST(ElementRows, LongValuesAreCutAtTheCellLimit)
{
    // Numbers are rendered in full: "1 " for each value, a backslash between them.
    struct Case {
        size_t values;
        size_t expectedLength;
        bool cut;
    };
    // Each US value 1 renders as "1 " and a backslash goes between values, so 2730 values give
    // 2730 × 3 − 1 = 8189 characters. 2731 values would give 8192, so the cell is cut to 8191
    // characters ending in "...".
    for (const Case& c : {Case{2730, 2730 * 3 - 1, false}, Case{2731, 8191, true}}) {
        std::string values;
        for (size_t i = 0; i < c.values; ++i)
            values += std::string("\x01\x00", 2);
        CTagArray dataSet;
        dataSet.Append(MakeRawTag(0x0028, 0x0010, "US", values));
        const auto rows = ElementRowsOf(&dataSet);
        EXPECT_EQ(rows[0][5].size(), c.expectedLength) << c.values;
        EXPECT_EQ(rows[0][5].substr(rows[0][5].size() - 3) == u"...", c.cut) << c.values;
    }
}

} // namespace
