// What the image window shows beside the pixels: window presets, the cine rate and the
// orientation letters, read from the data set.
#include <gtest/gtest.h>

#include <functional>

#include "imaging/ViewingFacts.h"
#include "support/CtSlice.h"
#include "support/LoadBytes.h"

namespace {

// A data set of the given modality; `more` adds elements of groups 0018 to 0028, in order.
CDicomHeader DataSet(const char* modality, const std::function<void(DicomBytes&)>& more)
{
    DicomBytes bytes;
    bytes.Part10("1.2.840.10008.1.2.1")
        .Text(0x0008, 0x0016, "UI", "1.2.840.10008.5.1.4.1.1.2")
        .Text(0x0008, 0x0018, "UI", "1.2.3")
        .Text(0x0008, 0x0060, "CS", modality)
        .Text(0x0010, 0x0010, "PN", "DOE^JANE")
        .Text(0x0010, 0x0020, "LO", "ID1");
    more(bytes);
    CDicomHeader header;
    EXPECT_TRUE(LoadBytes(header, bytes, Load::Header)) << header.LastFailure().text;
    return header;
}

std::vector<std::u16string> Names(const std::vector<WindowPreset>& presets)
{
    std::vector<std::u16string> names;
    for (const WindowPreset& preset : presets)
        names.push_back(preset.name);
    return names;
}

TEST(ViewingFacts, StoredWindowsComeFirstThenTheCtWindows)
{
    const auto stored = [](DicomBytes& b) {
        b.Text(0x0028, 0x1050, "DS", "40\\300\\7").Text(0x0028, 0x1051, "DS", "80\\1500\\0").Text(0x0028, 0x1055, "LO", "SOFT");
    };
    const std::vector<WindowPreset> ct = WindowPresets(DataSet("CT", stored));
    // The third stored window has no width and is left out; the second has no explanation.
    EXPECT_EQ(Names(ct), (std::vector<std::u16string>{u"SOFT", u"Window 2", u"Brain", u"Subdural", u"Lung",
                             u"Mediastinum", u"Abdomen", u"Liver", u"Bone"}));
    EXPECT_EQ(ct[1].centre, 300);
    EXPECT_EQ(ct[1].width, 1500);
    EXPECT_EQ(ct[4].centre, -600); // lung
    EXPECT_EQ(ct[4].width, 1500);

    EXPECT_EQ(Names(WindowPresets(DataSet("MR", stored))), (std::vector<std::u16string>{u"SOFT", u"Window 2"}));
    // A CT image whose rescale gives another unit has no Hounsfield windows.
    const auto otherUnit = [](DicomBytes& b) { b.Text(0x0028, 0x1054, "LO", "US"); };
    EXPECT_TRUE(WindowPresets(DataSet("CT", otherUnit)).empty());
}

TEST(ViewingFacts, CineRateFollowsTheFirstAttributeThatGivesOne)
{
    struct Case {
        const char* name;
        std::function<void(DicomBytes&)> more;
        double framesPerSecond;
    };
    const auto none = [](DicomBytes&) {};
    for (const Case& c : {Case{"frame time", [](DicomBytes& b) { b.Text(0x0018, 0x1063, "DS", "40"); }, 25},
             Case{"cine rate", [](DicomBytes& b) { b.Text(0x0018, 0x0040, "IS", "15"); }, 15},
             Case{"frame time first",
                 [](DicomBytes& b) { b.Text(0x0018, 0x0040, "IS", "15").Text(0x0018, 0x1063, "DS", "100"); }, 10},
             Case{"unusable frame time",
                 [](DicomBytes& b) { b.Text(0x0018, 0x0040, "IS", "12").Text(0x0018, 0x1063, "DS", "-5"); }, 12},
             Case{"held at 100", [](DicomBytes& b) { b.Text(0x0018, 0x1063, "DS", "0.001"); }, 100},
             Case{"nothing", none, 10}}) {
        EXPECT_DOUBLE_EQ(CineFramesPerSecond(DataSet("US", c.more)), c.framesPerSecond) << c.name;
    }
    // Recommended Display Frame Rate sits in group 0008, before the modality.
    DicomBytes bytes;
    bytes.Part10("1.2.840.10008.1.2.1")
        .Text(0x0008, 0x0016, "UI", "1.2")
        .Text(0x0008, 0x0018, "UI", "1.2.3")
        .Text(0x0008, 0x0060, "CS", "XA")
        .Text(0x0008, 0x2144, "IS", "30")
        .Text(0x0010, 0x0010, "PN", "A")
        .Text(0x0010, 0x0020, "LO", "B");
    CDicomHeader recommended;
    ASSERT_TRUE(LoadBytes(recommended, bytes, Load::Header));
    EXPECT_DOUBLE_EQ(CineFramesPerSecond(recommended), 30);
}

TEST(ViewingFacts, OrientationLettersNameTheEdges)
{
    struct Case {
        const char* orientation;
        EdgeLetters letters;
    };
    for (const Case& c : {Case{"1\\0\\0\\0\\1\\0", {u"R", u"L", u"A", u"P"}}, // axial
             Case{"1\\0\\0\\0\\0\\-1", {u"R", u"L", u"H", u"F"}}, // coronal
             Case{"0\\1\\0\\0\\0\\-1", {u"A", u"P", u"H", u"F"}}, // sagittal
             Case{"0.8\\0.6\\0\\0\\0\\-1", {u"RA", u"LP", u"H", u"F"}}, // oblique: the stronger first
             Case{"1\\0\\0", {}}, Case{"0\\0\\0\\0\\0\\0", {}}}) {
        const EdgeLetters letters = OrientationLetters(
            DataSet("CT", [&](DicomBytes& b) { b.Text(0x0020, 0x0037, "DS", c.orientation); }));
        EXPECT_EQ(letters.left, c.letters.left) << c.orientation;
        EXPECT_EQ(letters.right, c.letters.right) << c.orientation;
        EXPECT_EQ(letters.top, c.letters.top) << c.orientation;
        EXPECT_EQ(letters.bottom, c.letters.bottom) << c.orientation;
    }
}

// The overlay's texts come decoded with the file's character set; the unit of rescaled
// values is the Rescale Type, else HU for CT.
TEST(ViewingFacts, FactsOfAnImageGatherTheOverlayTexts)
{
    CDicomHeader header;
    ASSERT_TRUE(LoadBytes(header, CtSlice(), Load::Header)) << header.LastFailure().text;
    const ImageFacts facts = FactsOfImage(header);
    EXPECT_EQ(facts.patientName, u"M\u00DCLLER^ANNA");
    EXPECT_EQ(facts.studyDescription, u"Sch\u00E4del");
    EXPECT_EQ(facts.patientID, u"SMP2");
    EXPECT_EQ(facts.birthDate, u"19720830");
    EXPECT_EQ(facts.sex, u"F");
    EXPECT_EQ(facts.studyDate, u"20240304");
    EXPECT_EQ(facts.studyTime, u"101500");
    EXPECT_EQ(facts.modality, u"CT");
    EXPECT_EQ(facts.seriesNumber, u"3");
    EXPECT_EQ(facts.seriesDescription, u"Axial");
    EXPECT_EQ(facts.frames, 1);
    EXPECT_EQ(facts.cineRate, 10.0);
    EXPECT_TRUE(facts.rescaled);
    EXPECT_EQ(facts.unit, u"HU");
    EXPECT_EQ(facts.presets.size(), 8u); // the stored window, then the CT windows
    EXPECT_EQ(facts.letters.left, u"R");

    const CDicomHeader mr = DataSet("MR", [](DicomBytes& b) { b.Text(0x0028, 0x0008, "IS", "5"); });
    EXPECT_EQ(FactsOfImage(mr).unit, u"");
    EXPECT_FALSE(FactsOfImage(mr).rescaled);
    EXPECT_EQ(FactsOfImage(mr).frames, 5);
}

} // namespace
