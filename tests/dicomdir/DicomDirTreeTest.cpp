/*
 * Tests that DicomDirTree flattens a loaded CDicomDir into a list of TreeItems, each with a depth,
 * label, expanded flag and parent index, and picks a default selection. They also check that
 * SeriesFilesOf turns a tree node into the ordered file paths of its series. Each test builds a
 * DICOMDIR data set with DirectoryBuilder, loads it under a folder with CDicomDir::Load, then
 * calls Build. Items and SelectedItem are read only after Build, and a second Build on the same
 * tree replaces the earlier items.
 */
#include <gtest/gtest.h>

#include "dicomdir/DicomDir.h"
#include "dicomdir/DicomDirTree.h"
#include "support/DirectoryBuilder.h"

namespace {

std::vector<std::u16string> Labels(const DicomDirTree& tree)
{
    std::vector<std::u16string> labels;
    for (const TreeItem& item : tree.Items())
        labels.push_back(std::u16string(size_t(item.depth) * 2, u' ') + item.label);
    return labels;
}

TEST(DicomDirTree, LabelsExpansionAndSelection)
{
    DirectoryBuilder dir;
    dir.Patient("DOE").Study("CT HEAD", "20240115").Series("AXIAL", "1", "CT");
    dir.Image("IMAGES\\IM1").Image("IMAGES\\IM2").Image("IMAGES\\IM3");
    dir.Series("", "2", "MR").Image("IM4");
    dir.Series("EMPTY", "3", "CT");
    CDicomDir hierarchy;
    hierarchy.Load(u"/e/", dir.dicomDir);
    DicomDirTree tree;
    tree.Build(&hierarchy);

    // Patients, studies and series count from 1 and images from 0. A study shows its date and the
    // hierarchy's folder. A series shows its modality, its image count and, when present, the
    // folder part of its first file ID: IM4 has no backslash, so series 2 has no third field.
    EXPECT_EQ(Labels(tree),
        (std::vector<std::u16string>{
            u"DICOMDIR",
            u"  Patient 1: DOE",
            u"    Study 1: CT HEAD (20240115, /e/)",
            u"      Series 1: AXIAL (CT, 3, IMAGES\\)",
            u"        Image 0: IMAGES\\IM1",
            u"        Image 1: IMAGES\\IM2",
            u"        Image 2: IMAGES\\IM3",
            u"      Series 2:  (MR, 1)",
            u"        Image 0: IM4",
            u"      Series 3: EMPTY (CT, 0)",
        }));
    const auto& items = tree.Items();
    // Root 0, patient 1, study 2, series 3: the first series is selected and left collapsed while
    // everything above it is open.
    ASSERT_EQ(tree.SelectedItem(), 3);
    EXPECT_EQ(items[3].node.kind, NodeKind::Series);
    EXPECT_FALSE(items[3].expanded);
    EXPECT_TRUE(items[0].expanded && items[1].expanded && items[2].expanded);

    // Row 5 is IM2: second image (index 1) of the study's first series (index 0).
    const TreeNodeRecord& image = items[5].node;
    EXPECT_EQ(image.kind, NodeKind::Image);
    EXPECT_EQ(image.imageIndex, 1);
    EXPECT_EQ(image.seriesIndex, 0);
    EXPECT_EQ(image.image, hierarchy.patients[0]->studies[0]->series[0]->images[1].get());
    EXPECT_EQ(image.DataSet(), image.image->Record());
    // The root row stands for no record, so it has no data set to list.
    EXPECT_EQ(items[0].node.DataSet(), nullptr);
    // Each row stores its parent as a row index: IM1's parent is series row 3.
    EXPECT_EQ(items[4].parent, 3);
}

TEST(DicomDirTree, AbsentAttributesLeaveEmptyFields)
{
    DirectoryBuilder dir;
    dir.Record("PATIENT ").Record("STUDY ");
    CDicomDir hierarchy;
    hierarchy.Load(u"/d/", dir.dicomDir);
    DicomDirTree tree;
    tree.Build(&hierarchy);
    // Absent attributes leave empty fields, but the separators stay, and the folder still appears.
    EXPECT_EQ(tree.Items()[1].label, u"Patient 1: ");
    EXPECT_EQ(tree.Items()[2].label, u"Study 1:  (, /d/)");
    EXPECT_EQ(tree.SelectedItem(), 2); // no series: the first study
}

TEST(DicomDirTree, EmptyDirectoryAndNothingToSelect)
{
    DirectoryBuilder none;
    CDicomDir empty;
    empty.Load(u"/d/", none.dicomDir);
    DicomDirTree tree;
    tree.Build(&empty);
    // An empty hierarchy still gives one root row, marked empty, with nothing to select.
    ASSERT_EQ(tree.Items().size(), 1u);
    EXPECT_EQ(tree.Items()[0].label, u"DICOMDIR (empty)");
    EXPECT_EQ(tree.SelectedItem(), -1);

    DirectoryBuilder later;
    later.Patient("NO STUDY").Patient("B").Study("S").Series("X");
    CDicomDir hierarchy;
    hierarchy.Load(u"/d/", later.dicomDir);
    tree.Build(&hierarchy);
    // The first patient has no study, so nothing is selected even though a later patient has a
    // series.
    EXPECT_EQ(tree.SelectedItem(), -1);

    // A null hierarchy clears the tree completely, with no root row.
    tree.Build(nullptr);
    EXPECT_TRUE(tree.Items().empty());
}


// The image window steps through the series in the tree's order, whichever node opened it.
TEST(DicomDirTree, SeriesFilesAreTheSeriesImagesInTreeOrder)
{
    DirectoryBuilder dir;
    dir.Patient("DOE").Study("CT HEAD", "20240115").Series("AXIAL", "1", "CT");
    dir.Image("IMAGES\\IM1").Image("IMAGES\\IM2").Image("IMAGES\\IM3");
    dir.Series("", "2", "MR").Image("IM4");
    CDicomDir hierarchy;
    hierarchy.Load(u"/e/", dir.dicomDir);
    DicomDirTree tree;
    tree.Build(&hierarchy);
    const auto& items = tree.Items();
    // Root, patient, study, two series and four images.
    ASSERT_EQ(items.size(), 9u);

    // From an image, position is that image's index in its series. Paths join the folder with the
    // file ID, backslashes turned into slashes.
    const SeriesFiles fromImage = SeriesFilesOf(items[5].node); // IM2
    EXPECT_EQ(fromImage.paths, (std::vector<std::u16string>{u"/e/IMAGES/IM1", u"/e/IMAGES/IM2", u"/e/IMAGES/IM3"}));
    EXPECT_EQ(fromImage.position, 1u);
    const SeriesFiles fromSeries = SeriesFilesOf(items[7].node); // series 2
    EXPECT_EQ(fromSeries.paths, (std::vector<std::u16string>{u"/e/IM4"}));
    EXPECT_EQ(fromSeries.position, 0u);
    // Root, patient and study rows belong to no series, so they give no files.
    for (int other : {0, 1, 2})
        EXPECT_TRUE(SeriesFilesOf(items[size_t(other)].node).paths.empty()) << other;
}

} // namespace
