#include <algorithm>

#include <QProxyStyle>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include "app/ElementList.h"
#include "app/TreeDicomDir.h"
#include "app/ViewerResources.h"
#include "dicomdir/DicomDir.h"
#include "dicomdir/OpenDicomDir.h"
#include "support/DirectoryBuilder.h"
#include "app/ViewerTestSupport.h"

namespace {

struct ShownItem {
    QString label; // indented by two spaces per level
    NodeKind kind;
    bool expanded;
};

void Collect(const MCTreeDicomDir& tree, QTreeWidgetItem* item, int depth, std::vector<ShownItem>& out)
{
    const TreeNodeRecord* node = tree.NodeOf(item);
    out.push_back({QString(depth * 2, u' ') + item->text(0), node ? node->kind : NodeKind::Root, item->isExpanded()});
    for (int i = 0; i < item->childCount(); ++i)
        Collect(tree, item->child(i), depth + 1, out);
}

// Every item, made first: those of collapsed series are made when the series is expanded.
std::vector<ShownItem> Shown(MCTreeDicomDir& tree)
{
    tree.CreateAllItems();
    std::vector<ShownItem> items;
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        Collect(tree, tree.topLevelItem(i), 0, items);
    return items;
}

QStringList Labels(MCTreeDicomDir& tree)
{
    QStringList labels;
    for (const ShownItem& item : Shown(tree))
        labels.append(item.label);
    return labels;
}

using TreeView = ViewerTest;

TEST_F(TreeView, FixtureMediumLabelsExpansionAndSelection)
{
    Browse(FixtureMedium());
    const QString folder = FixtureMediumFolder();
    const std::vector<ShownItem> items = Shown(*Dialog().Tree());
    const std::vector<ShownItem> expected{
        {"DICOMDIR", NodeKind::Root, true},
        {"  Patient 1: DOE^JANE", NodeKind::Patient, true},
        {"    Study 1: Fixture gradient study (20240201, " + folder + ")", NodeKind::Study, true},
        {"      Series 1:  (OT, 2, IMAGES\\)", NodeKind::Series, false},
        {"        Image 0: IMAGES\\IM0001", NodeKind::Image, false},
        {"        Image 1: IMAGES\\IM0002", NodeKind::Image, false},
        {"      Series 2:  (OT, 1, IMAGES\\)", NodeKind::Series, false},
        {"        Image 0: IMAGES\\IM0003", NodeKind::Image, false},
        {"  Patient 2: STR\u00D8M^INGRID", NodeKind::Patient, true},
        {"    Study 1: Fixture multi-frame study (20240202, " + folder + ")", NodeKind::Study, true},
        {"      Series 1:  (OT, 1, IMAGES\\)", NodeKind::Series, false},
        {"        Image 0: IMAGES\\IM0004", NodeKind::Image, false},
    };
    ASSERT_EQ(items.size(), expected.size());
    for (size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(items[i].label.toStdString());
        EXPECT_EQ(items[i].label, expected[i].label);
        EXPECT_EQ(items[i].kind, expected[i].kind);
        EXPECT_EQ(items[i].expanded, expected[i].expanded);
    }

    // The first series of the first study is selected, yet the list shows the DICOMDIR's
    // own elements: the open fills it after the tree.
    QTreeWidgetItem* selected = Dialog().Tree()->SelectedItem();
    ASSERT_NE(selected, nullptr);
    EXPECT_EQ(selected->text(0), QStringLiteral("Series 1:  (OT, 2, IMAGES\\)"));
    EXPECT_EQ(
        selected->parent()->text(0), QStringLiteral("Study 1: Fixture gradient study (20240201, %1)").arg(folder));
    EXPECT_EQ(Dialog().Tree()->selectedItems().size(), 1);
    const auto rows = ListRows();
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.front()[0], QStringLiteral("0002"));
    EXPECT_EQ(rows.back()[0] + rows.back()[1], QStringLiteral("00041220"));
}

TEST_F(TreeView, SampleMediumSelectsTheFirstSeries)
{
    Browse(SampleMedium());
    const QStringList labels = Labels(*Dialog().Tree());
    ASSERT_EQ(labels.size(), 49);
    EXPECT_EQ(labels[1], QStringLiteral("  Patient 1: DOE^JOHN"));
    // The 2 mm CT series follows the 5 mm one in the CT study, though its folder is S0003.
    EXPECT_EQ(labels[8], QStringLiteral("      Series 2:  (CT, 24, DICOM\\P0001\\S0003\\)"));
    EXPECT_EQ(labels[9], QStringLiteral("        Image 0: DICOM\\P0001\\S0003\\I0001"));
    EXPECT_EQ(labels[32], QStringLiteral("        Image 23: DICOM\\P0001\\S0003\\I0024"));
    EXPECT_EQ(labels[33], QStringLiteral("    Study 2: MR KNEE LEFT (20240520, %1)").arg(SampleMediumFolder()));
    EXPECT_EQ(labels[37], QStringLiteral("  Patient 2: M\u00DCLLER^ANNA"));
    EXPECT_EQ(labels[38],
        QStringLiteral("    Study 1: Oberbauch, Gef\u00E4\u00DFe (20231109, %1)").arg(SampleMediumFolder()));
    EXPECT_EQ(labels[46], QStringLiteral("        Image 1: DICOM\\P0002\\S0003\\I0002"));
    EXPECT_EQ(labels[47], QStringLiteral("      Series 4:  (US, 1, DICOM\\P0002\\S0004\\)"));
    EXPECT_EQ(labels[48], QStringLiteral("        Image 0: DICOM\\P0002\\S0004\\I0001"));
    QTreeWidgetItem* selected = Dialog().Tree()->SelectedItem();
    ASSERT_NE(selected, nullptr);
    EXPECT_EQ(selected->text(0), QStringLiteral("Series 1:  (CT, 4, DICOM\\P0001\\S0001\\)"));
    EXPECT_FALSE(selected->isExpanded());
}

TEST_F(TreeView, EveryItemCarriesTheIconOfItsKind)
{
    Browse(FixtureMedium());
    const std::array<QImage, 5> icons = TreeIconImages();
    const MCTreeDicomDir& tree = *Dialog().Tree();
    Dialog().Tree()->CreateAllItems();
    QTreeWidgetItemIterator it(Dialog().Tree());
    int checked = 0;
    for (; *it; ++it, ++checked) {
        const TreeNodeRecord* node = tree.NodeOf(*it);
        ASSERT_NE(node, nullptr);
        const QImage shown =
            (*it)->icon(0).pixmap(TreeIconSize, TreeIconSize).toImage().convertToFormat(QImage::Format_ARGB32);
        EXPECT_EQ(shown, icons[size_t(node->kind)]) << (*it)->text(0).toStdString();
    }
    EXPECT_EQ(checked, 12);
}

// The strip's drawing, keyed on magenta: its corners are transparent, its drawn pixels
// keep their colours, and the five icons differ.
TEST(TreeIcons, CutFromTheStripWithMagentaTransparent)
{
    const std::array<QImage, 5> icons = TreeIconImages();
    for (const QImage& icon : icons) {
        ASSERT_EQ(icon.size(), QSize(TreeIconSize, TreeIconSize));
        EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0);
        int magenta = 0;
        int opaque = 0;
        for (int y = 0; y < icon.height(); ++y) {
            for (int x = 0; x < icon.width(); ++x) {
                const QRgb pixel = icon.pixel(x, y);
                magenta += qAlpha(pixel) != 0 && qRed(pixel) == 255 && qGreen(pixel) == 0 && qBlue(pixel) == 255;
                opaque += qAlpha(pixel) == 255;
            }
        }
        EXPECT_EQ(magenta, 0);
        EXPECT_GT(opaque, 40);
    }
    EXPECT_EQ(icons[size_t(NodeKind::Root)].pixel(2, 1), qRgb(0, 0, 0)); // the cabinet's outline
    EXPECT_EQ(icons[size_t(NodeKind::Study)].pixel(2, 6), qRgb(255, 212, 64)); // the folder's yellow
    for (size_t a = 0; a < icons.size(); ++a) {
        for (size_t b = a + 1; b < icons.size(); ++b)
            EXPECT_NE(icons[a], icons[b]) << a << " " << b;
    }
}

// The marked icons are the image icon with a mark drawn over its lower right corner: red
// for a missing file, amber for one that cannot be read.
TEST(TreeIcons, MarkedImageIconsAreTheImageIconWithAMark)
{
    const QImage image = TreeIconImages()[size_t(NodeKind::Image)];
    const std::array<QImage, 2> marked = MarkedImageIconImages();
    const QRgb markColours[] = {qRgb(200, 48, 48), qRgb(240, 160, 0)};
    for (size_t i = 0; i < marked.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(marked[i].size(), QSize(TreeIconSize, TreeIconSize));
        EXPECT_EQ(marked[i].copy(0, 0, 16, 8), image.copy(0, 0, 16, 8));
        EXPECT_EQ(marked[i].copy(0, 8, 8, 8), image.copy(0, 8, 8, 8));
        EXPECT_NE(marked[i], image);
        EXPECT_EQ(marked[i].pixel(11, 9), markColours[i]);
    }
    EXPECT_NE(marked[0], marked[1]);
}

DirectoryBuilder ThreeImages()
{
    DirectoryBuilder dir;
    dir.Patient("P").Study("S").Series("A").Image("A\\1").Image("A\\2").Series("B").Image("B\\1");
    return dir;
}

// Every item is made first.
QTreeWidgetItem* ItemLabelled(MCTreeDicomDir& tree, const QString& label)
{
    tree.CreateAllItems();
    for (QTreeWidgetItemIterator it(&tree); *it; ++it) {
        if ((*it)->text(0) == label)
            return *it;
    }
    return nullptr;
}

QImage IconOf(const QTreeWidgetItem* item)
{
    return item->icon(0).pixmap(TreeIconSize, TreeIconSize).toImage().convertToFormat(QImage::Format_ARGB32);
}

// Statuses land on the items of their images whatever order they come in, on items made
// before the check ended as on those made after it (the images of a collapsed series are
// made when it is first expanded); a check of another hierarchy changes nothing.
TEST(TreeControl, FileStatusesMarkTheItemsOfTheirImages)
{
    for (const bool madeFirst : {true, false}) {
        SCOPED_TRACE(madeFirst ? "items made before the marks" : "items made after the marks");
        DirectoryBuilder dir = ThreeImages();
        CDicomDir hierarchy;
        hierarchy.Load(u"/d/", dir.dicomDir);
        CDicomDir other;
        other.Load(u"/d/", dir.dicomDir);
        MCTreeDicomDir tree;
        tree.ShowDicomDir(&hierarchy);
        if (madeFirst)
            tree.CreateAllItems();
        std::vector<const CDicomDirImage*> images = ImagesOf(hierarchy);
        ASSERT_EQ(images.size(), 3u);
        std::reverse(images.begin(), images.end()); // B\1, A\2, A\1
        std::vector<ImageFileStatus> statuses(3);
        statuses[1] = {ImageFileState::Missing, u"/d/A/2", {}};
        statuses[2] = {ImageFileState::Unreadable, u"/d/A/1", "truncated at offset 12"};

        tree.MarkImageFiles(&other, images, statuses);
        EXPECT_TRUE(tree.topLevelItem(0)->toolTip(0).isEmpty());
        if (madeFirst) {
            EXPECT_TRUE(ItemLabelled(tree, QStringLiteral("Image 1: A\\2"))->toolTip(0).isEmpty());
        }

        tree.MarkImageFiles(&hierarchy, images, statuses);
        const QTreeWidgetItem* a1 = ItemLabelled(tree, QStringLiteral("Image 0: A\\1"));
        const QTreeWidgetItem* a2 = ItemLabelled(tree, QStringLiteral("Image 1: A\\2"));
        const QTreeWidgetItem* b1 = ItemLabelled(tree, QStringLiteral("Image 0: B\\1"));
        ASSERT_TRUE(a1 && a2 && b1);
        EXPECT_EQ(a1->toolTip(0), QStringLiteral("Cannot read: truncated at offset 12"));
        EXPECT_EQ(a2->toolTip(0), QStringLiteral("File not found: /d/A/2"));
        EXPECT_TRUE(b1->toolTip(0).isEmpty());
        EXPECT_EQ(IconOf(a1), MarkedImageIconImages()[1]);
        EXPECT_EQ(IconOf(a2), MarkedImageIconImages()[0]);
        EXPECT_EQ(IconOf(b1), TreeIconImages()[size_t(NodeKind::Image)]);
        EXPECT_EQ(a2->parent()->toolTip(0), QStringLiteral("1 of 2 images missing\n1 of 2 images unreadable"));
        EXPECT_TRUE(b1->parent()->toolTip(0).isEmpty());
        EXPECT_EQ(
            a2->parent()->parent()->toolTip(0), QStringLiteral("1 of 3 images missing\n1 of 3 images unreadable"));
    }
}

// A style in which Right on an expanded item moves into its children.
class DescendingStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget, QStyleHintReturn* data) const override
    {
        if (hint == SH_ItemView_ArrowKeysNavigateIntoChildren)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};

// The images of a series are made when it is first expanded, however it is expanded;
// until then it shows the expand control all the same. Right makes them before the view
// moves into them.
TEST_F(TreeView, SeriesImagesAreMadeWhenTheSeriesIsFirstExpanded)
{
    Browse(FixtureMedium());
    Dialog().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Dialog()));
    MCTreeDicomDir& tree = *Dialog().Tree();
    QTreeWidgetItem* root = tree.topLevelItem(0);
    ASSERT_EQ(root->childCount(), 2);
    QTreeWidgetItem* study = root->child(0)->child(0);
    ASSERT_EQ(study->childCount(), 2);
    QTreeWidgetItem* first = study->child(0); // two images
    QTreeWidgetItem* second = study->child(1); // one image
    QTreeWidgetItem* other = root->child(1)->child(0)->child(0); // one image, of patient 2
    for (QTreeWidgetItem* series : {first, second, other}) {
        SCOPED_TRACE(series->text(0).toStdString());
        EXPECT_EQ(series->childCount(), 0);
        EXPECT_EQ(series->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
        EXPECT_FALSE(series->isExpanded());
    }

    // By the code (a double-click on the study or Enter expands as this does).
    first->setExpanded(true);
    ASSERT_EQ(first->childCount(), 2);
    EXPECT_EQ(first->child(1)->text(0), QStringLiteral("Image 1: IMAGES\\IM0002"));
    EXPECT_EQ(tree.NodeOf(first->child(1))->kind, NodeKind::Image);
    EXPECT_EQ(first->child(1)->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicatorWhenChildless);
    QTreeWidgetItem* made = first->child(0);
    first->setExpanded(false);
    first->setExpanded(true);
    EXPECT_EQ(first->child(0), made); // made once
    EXPECT_EQ(first->childCount(), 2);

    // By the keyboard: Right expands the series, Down moves to its first image.
    tree.setCurrentItem(second);
    tree.setFocus();
    QTest::keyClick(&tree, Qt::Key_Right);
    EXPECT_TRUE(second->isExpanded());
    QTest::keyClick(&tree, Qt::Key_Down);
    ASSERT_NE(tree.SelectedItem(), nullptr);
    EXPECT_EQ(tree.SelectedItem()->text(0), QStringLiteral("Image 0: IMAGES\\IM0003"));
    bool listed = false; // the image's record: its Referenced File ID
    for (const auto& row : ListRows())
        listed = listed || (row[0] + row[1] == QStringLiteral("00041500") && row[5].startsWith(QStringLiteral("IMAGES\\IM0003")));
    EXPECT_TRUE(listed);

    // By a click on its expand control.
    tree.scrollToItem(other);
    const QRect place = tree.visualItemRect(other);
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, QPoint(place.left() - tree.indentation() / 2, place.center().y()));
    EXPECT_TRUE(other->isExpanded());
    ASSERT_EQ(other->childCount(), 1);
    EXPECT_EQ(other->child(0)->text(0), QStringLiteral("Image 0: IMAGES\\IM0004"));

    // In a style where the arrows move into the children, Right expands a series never
    // expanded before, and Right again moves to its first image.
    Browse(FixtureMedium()); // anew: nothing made below the series
    DescendingStyle descending;
    tree.setStyle(&descending);
    QTreeWidgetItem* series = tree.topLevelItem(0)->child(0)->child(0)->child(1);
    ASSERT_EQ(series->childCount(), 0);
    tree.setCurrentItem(series);
    QTest::keyClick(&tree, Qt::Key_Right);
    EXPECT_TRUE(series->isExpanded());
    QTest::keyClick(&tree, Qt::Key_Right);
    ASSERT_NE(tree.SelectedItem(), nullptr);
    EXPECT_EQ(tree.SelectedItem()->text(0), QStringLiteral("Image 0: IMAGES\\IM0003"));
    tree.setStyle(nullptr);
}

TEST(TreeControl, DirectoryWithoutPatientsSelectsNothing)
{
    DirectoryBuilder none;
    CDicomDir empty;
    empty.Load(u"/d/", none.dicomDir);
    MCTreeDicomDir tree;
    tree.ShowDicomDir(&empty);
    EXPECT_EQ(Labels(tree), QStringList{QStringLiteral("DICOMDIR (empty)")});
    EXPECT_EQ(tree.SelectedItem(), nullptr);
    EXPECT_EQ(tree.NodeOf(tree.topLevelItem(0))->kind, NodeKind::Root);
}

TEST(TreeControl, FirstPatientWithoutStudySelectsNothing)
{
    DirectoryBuilder dir;
    dir.Patient("FIRST").Patient("SECOND").Study("LATER").Series("S");
    CDicomDir hierarchy;
    hierarchy.Load(u"/d/", dir.dicomDir);
    MCTreeDicomDir tree;
    tree.ShowDicomDir(&hierarchy);
    EXPECT_EQ(Labels(tree).size(), 5);
    EXPECT_EQ(tree.SelectedItem(), nullptr);
}

TEST(TreeControl, ShowingTheSameHierarchyAgainKeepsTheItemsAndClearingForgetsIt)
{
    const OpenedDicomDir opened = OpenDicomDir(FixtureMedium().toStdU16String());
    ASSERT_TRUE(opened.hierarchy);
    MCTreeDicomDir tree;
    tree.ShowDicomDir(opened.hierarchy.get());
    QTreeWidgetItem* root = tree.topLevelItem(0);
    tree.topLevelItem(0)->child(0)->setExpanded(false);
    tree.ShowDicomDir(opened.hierarchy.get());
    EXPECT_EQ(tree.topLevelItem(0), root);
    EXPECT_FALSE(root->child(0)->isExpanded());

    tree.ClearItems();
    EXPECT_EQ(tree.topLevelItemCount(), 0);
    tree.ShowDicomDir(opened.hierarchy.get()); // built anew after clearing
    ASSERT_EQ(tree.topLevelItemCount(), 1);
    EXPECT_TRUE(tree.topLevelItem(0)->child(0)->isExpanded());
}

TEST(TreeControl, ItemsOfAnotherTreeHaveNoNode)
{
    MCTreeDicomDir tree;
    QTreeWidgetItem stray;
    stray.setData(0, Qt::UserRole, 0);
    EXPECT_EQ(tree.NodeOf(&stray), nullptr);
    EXPECT_EQ(tree.NodeOf(nullptr), nullptr);
}

} // namespace
