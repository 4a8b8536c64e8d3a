// The check of the image files after a DICOMDIR opens, and the Check Medium dialog.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include "app/MediumCheckDialog.h"
#include "app/TreeDicomDir.h"
#include "app/ViewerResources.h"
#include "app/ViewerTestSupport.h"

namespace {

const QString MissingA = QStringLiteral("DICOM/P0001/S0003/I0005");
const QString MissingB = QStringLiteral("DICOM/P0001/S0003/I0010");
const QString Spoilt = QStringLiteral("DICOM/P0002/S0001/I0001");

QImage IconOf(const QTreeWidgetItem* item)
{
    return item->icon(0).pixmap(TreeIconSize, TreeIconSize).toImage().convertToFormat(QImage::Format_ARGB32);
}

// The sample medium with two images of the 2 mm CT series gone and the first test
// pattern overwritten with text.
class DamagedSample : public SampleCopy {
public:
    DamagedSample()
    {
        Remove(MissingA);
        Remove(MissingB);
        Spoil(Spoilt);
    }
};

using FileCheck = ViewerTest;

TEST_F(FileCheck, MissingAndUnreadableImagesAreMarkedOnceTheCheckEnds)
{
    const DamagedSample sample;
    Browse(sample.Path(QStringLiteral("DICOMDIR")));
    ASSERT_TRUE(Dialog().HasDicomDir());
    EXPECT_TRUE(Dialog().FileCheckRunning());
    // The tree is in use meanwhile: the results find their items all the same.
    MCTreeDicomDir& tree = *Dialog().Tree();
    tree.collapseAll();
    tree.setCurrentItem(TreeItem(QStringLiteral("Image 0: DICOM\\P0002\\S0004\\I0001")));
    ASSERT_TRUE(WaitForFileCheck());

    const std::array<QImage, 5> plain = TreeIconImages();
    const std::array<QImage, 2> marked = MarkedImageIconImages();
    struct Marked {
        QString label;
        QImage icon;
        QString toolTip; // empty: compared by its start only
        QString toolTipStart;
    };
    const Marked expected[] = {
        {QStringLiteral("Image 4: DICOM\\P0001\\S0003\\I0005"), marked[0],
            QStringLiteral("File not found: %1").arg(sample.Folder() + QStringLiteral("DICOM/P0001/S0003/I0005")), {}},
        {QStringLiteral("Image 9: DICOM\\P0001\\S0003\\I0010"), marked[0],
            QStringLiteral("File not found: %1").arg(sample.Folder() + QStringLiteral("DICOM/P0001/S0003/I0010")), {}},
        {QStringLiteral("Image 0: DICOM\\P0002\\S0001\\I0001"), marked[1], {}, QStringLiteral("Cannot read: ")},
        {QStringLiteral("Image 5: DICOM\\P0001\\S0003\\I0006"), plain[size_t(NodeKind::Image)], {}, {}},
        {QStringLiteral("Image 1: DICOM\\P0002\\S0001\\I0002"), plain[size_t(NodeKind::Image)], {}, {}},
    };
    for (const Marked& m : expected) {
        SCOPED_TRACE(m.label.toStdString());
        const QTreeWidgetItem* item = TreeItem(m.label);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(IconOf(item), m.icon);
        if (!m.toolTipStart.isEmpty()) {
            EXPECT_TRUE(item->toolTip(0).startsWith(m.toolTipStart)) << item->toolTip(0).toStdString();
            EXPECT_GT(item->toolTip(0).size(), m.toolTipStart.size()); // a reason follows
        } else {
            EXPECT_EQ(item->toolTip(0), m.toolTip);
        }
    }

    // Series, study, patient and root count what is missing or unreadable below them.
    const QString folder = sample.Folder();
    const std::pair<QString, QString> counts[] = {
        {QStringLiteral("Series 2:  (CT, 24, DICOM\\P0001\\S0003\\)"), QStringLiteral("2 of 24 images missing")},
        {QStringLiteral("Series 1:  (CT, 4, DICOM\\P0001\\S0001\\)"), QString()},
        {QStringLiteral("Study 1: CT HEAD PHANTOM (20240304, %1)").arg(folder), QStringLiteral("2 of 28 images missing")},
        {QStringLiteral("Study 2: MR KNEE LEFT (20240520, %1)").arg(folder), QString()},
        {QStringLiteral("Patient 1: DOE^JOHN"), QStringLiteral("2 of 30 images missing")},
        {QStringLiteral("Patient 2: M\u00DCLLER^ANNA"), QStringLiteral("1 of 6 images unreadable")},
        {QStringLiteral("DICOMDIR"), QStringLiteral("2 of 36 images missing\n1 of 36 images unreadable")},
    };
    for (const auto& [label, toolTip] : counts) {
        const QTreeWidgetItem* item = TreeItem(label);
        ASSERT_NE(item, nullptr) << label.toStdString();
        EXPECT_EQ(item->toolTip(0), toolTip) << label.toStdString();
    }
    // Nothing changed what the user had chosen.
    EXPECT_EQ(tree.SelectedItem()->text(0), QStringLiteral("Image 0: DICOM\\P0002\\S0004\\I0001"));
    EXPECT_FALSE(TreeItem(QStringLiteral("Patient 1: DOE^JOHN"))->isExpanded());
}

// A path that Qt would take for markup is shown as the text it is.
TEST_F(FileCheck, MarkupInAMissingPathIsShownAsText)
{
    const SampleCopy sample(QStringLiteral("<b>CD</b>"));
    sample.Remove(MissingA);
    Browse(sample.Path(QStringLiteral("DICOMDIR")));
    ASSERT_TRUE(Dialog().HasDicomDir()) << prompts.details.join(u'|').toStdString();
    ASSERT_TRUE(WaitForFileCheck());
    const QTreeWidgetItem* item = TreeItem(QStringLiteral("Image 4: DICOM\\P0001\\S0003\\I0005"));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(IconOf(item), MarkedImageIconImages()[0]);
    QTextDocument shown;
    shown.setHtml(item->toolTip(0));
    EXPECT_EQ(shown.toPlainText(), QStringLiteral("File not found: ") + sample.Path(MissingA));
}

// Another open, or the end of the dialog, stops the check before the hierarchy it reads
// goes (the sanitizer build sees any read of freed memory); no result of an earlier
// medium reaches the tree of a later one.
TEST_F(FileCheck, AnotherOpenStopsTheCheckAndDropsItsResult)
{
    const DamagedSample damaged;
    const SampleCopy intact;
    Browse(damaged.Path(QStringLiteral("DICOMDIR")));
    ASSERT_TRUE(Dialog().FileCheckRunning());
    Browse(intact.Path(QStringLiteral("DICOMDIR")));
    ASSERT_TRUE(Dialog().HasDicomDir());
    ASSERT_TRUE(WaitForFileCheck());
    QTest::qWait(250); // any result still on its way would have arrived
    const QImage image = TreeIconImages()[size_t(NodeKind::Image)];
    int images = 0;
    Dialog().Tree()->CreateAllItems();
    for (QTreeWidgetItemIterator it(Dialog().Tree()); *it; ++it) {
        EXPECT_TRUE((*it)->toolTip(0).isEmpty()) << (*it)->text(0).toStdString();
        if (Dialog().Tree()->NodeOf(*it)->kind == NodeKind::Image) {
            ++images;
            EXPECT_EQ(IconOf(*it), image) << (*it)->text(0).toStdString();
        }
    }
    EXPECT_EQ(images, 36);

    Browse(damaged.Path(QStringLiteral("DICOMDIR")));
    ASSERT_TRUE(Dialog().FileCheckRunning());
    EndDialog();
}

TEST_F(FileCheck, CheckMediumIsOfferedOnlyWithAMediumOpen)
{
    EXPECT_FALSE(Dialog().CheckMediumAction()->isEnabled());
    Dialog().CheckMediumAction()->trigger();
    EXPECT_EQ(Dialog().CheckDialog(), nullptr);
    Browse(FixtureMedium());
    EXPECT_TRUE(Dialog().CheckMediumAction()->isEnabled());
    Browse(copies.NotADicomDir());
    EXPECT_FALSE(Dialog().CheckMediumAction()->isEnabled());
}

TEST_F(FileCheck, CheckMediumListsTheProblemsAndCopiesTheReport)
{
    const DamagedSample sample;
    Browse(sample.Path(QStringLiteral("DICOMDIR")));
    Dialog().CheckMediumAction()->trigger();
    MediumCheckDialog* check = Dialog().CheckDialog();
    ASSERT_NE(check, nullptr);
    EXPECT_TRUE(check->isVisible());
    EXPECT_TRUE(check->ReportView()->isReadOnly());
    EXPECT_TRUE(QFontInfo(check->ReportView()->font()).fixedPitch());
    ASSERT_TRUE(QTest::qWaitFor([check] { return check->Finished(); }, 20000));

    const QStringList lines = check->Report().split(u'\n');
    ASSERT_EQ(lines.size(), 5) << check->Report().toStdString(); // three problems, the summary, ""
    EXPECT_EQ(lines[0], QStringLiteral("MISSING DICOM\\P0001\\S0003\\I0005"));
    EXPECT_EQ(lines[1], QStringLiteral("MISSING DICOM\\P0001\\S0003\\I0010"));
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("UNREADABLE %1: ").arg(sample.Path(Spoilt)))) << lines[2].toStdString();
    EXPECT_EQ(lines[3], QStringLiteral("36 images checked, 3 problems"));
    EXPECT_EQ(lines[4], QString());
    EXPECT_EQ(check->ReportView()->toPlainText(), check->Report());
    EXPECT_EQ(check->StatusText(), QStringLiteral("Check finished."));
    EXPECT_EQ(check->Progress()->value(), check->Progress()->maximum());
    EXPECT_EQ(check->Progress()->maximum(), 36);

    QApplication::clipboard()->clear();
    ASSERT_TRUE(check->CopyButton()->isEnabled());
    check->CopyButton()->click();
    EXPECT_EQ(QApplication::clipboard()->text(), check->Report());

    // Closing the medium closes its check.
    Browse(copies.NotADicomDir());
    EXPECT_EQ(Dialog().CheckDialog(), nullptr);
}

// A scanned folder's report names the files its scan could not read.
TEST_F(FileCheck, CheckMediumOfAScannedFolder)
{
    QTemporaryDir folder;
    CopySample(QStringLiteral("DICOM/P0001/S0001/I0001"), folder.path(), QStringLiteral("CT1"));
    CopySample(QStringLiteral("DICOM/P0001/S0001/I0002"), folder.path(), QStringLiteral("CT2"));
    {
        // A DICOM file cut short after its header's first bytes.
        QFile whole(QStringLiteral(VELKA_SAMPLES_DIR "/DICOM/P0001/S0001/I0003"));
        ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
        QFile cut(folder.filePath(QStringLiteral("CUT")));
        ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
        cut.write(whole.read(200));
    }
    Browse(folder.path());
    ASSERT_TRUE(Dialog().HasDicomDir());
    Dialog().OnCheckMedium();
    MediumCheckDialog* check = Dialog().CheckDialog();
    ASSERT_NE(check, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([check] { return check->Finished(); }, 20000));
    const QStringList lines = check->Report().split(u'\n');
    ASSERT_EQ(lines.size(), 3) << check->Report().toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("UNREADABLE %1/CUT: ").arg(folder.path()))) << lines[0].toStdString();
    EXPECT_EQ(lines[1], QStringLiteral("2 images checked, 1 problems"));
}

// Closing the dialog while the check runs stops it and drops its result.
TEST_F(FileCheck, ClosingTheCheckDialogStopsTheCheck)
{
    const SampleCopy sample;
    Browse(sample.Path(QStringLiteral("DICOMDIR")));
    Dialog().OnCheckMedium();
    MediumCheckDialog* check = Dialog().CheckDialog();
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(check->StatusText(), QStringLiteral("Checking images: 0 of 36"));
    check->reject();
    EXPECT_FALSE(check->isVisible());
    EXPECT_EQ(check->StatusText(), QStringLiteral("Check cancelled."));
    EXPECT_FALSE(check->Finished());
    EXPECT_TRUE(check->Report().isEmpty());
    EXPECT_FALSE(check->CopyButton()->isEnabled());
    // A new check starts afresh and finishes.
    Dialog().OnCheckMedium();
    ASSERT_TRUE(QTest::qWaitFor([this] { return Dialog().CheckDialog()->Finished(); }, 20000));
    EXPECT_EQ(Dialog().CheckDialog()->Report(), QStringLiteral("36 images checked, 0 problems\n"));
}

} // namespace
