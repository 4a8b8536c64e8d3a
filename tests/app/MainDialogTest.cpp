/*
 * Checks the main dialog and the pieces it is built from. Dialog units turn layout rectangles into
 * pixels, and the layout tests compare each control's geometry with those conversions. The
 * remaining tests drive a `ViewerTest` fixture's dialog through Browse, drops, keys and a startup
 * argument. They then read back the window title, the recent-file combo and stored entries, and
 * the errors recorded by `prompts`. Tests that change the current folder restore it before their
 * assertions, so a failing check leaves no changed folder behind for later tests.
 */
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDropEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>

#include "app/DialogLayouts.h"
#include "app/ElementList.h"
#include "app/TreeDicomDir.h"
#include "app/UserPrompts.h"
#include "app/ViewerApp.h"
#include "app/ViewerTestSupport.h"

namespace {

// Expected as the whole title with nothing open, and as the prefix of the title once a DICOMDIR is
// open.
const QString Caption = QStringLiteral("Velka DICOMDIR Viewer");

// One conversion case: the font's base units, a rectangle in dialog units and the pixel rectangle
// it must become.
struct UnitsCase {
    int baseX;
    int baseY;
    DialogRect rect;
    QRect pixels;
};

// Each edge is scaled on its own and rounded to the nearest pixel.
TEST(DialogUnits, ConvertEdgesRoundedToNearest)
{
    // Horizontal edges scale by baseX / 4 and vertical ones by baseY / 8. In the first case the
    // right edge is (7 + 286) x 6 / 4 = 439.5, which rounds to 440, so the width is 440 - 11 =
    // 429. The bottom edge is (39 + 142) x 13 / 8 = 294.125, which rounds to 294, so the height is
    // 294 - 63 = 231.
    const UnitsCase cases[] = {
        {6, 13, {7, 39, 286, 142}, QRect(11, 63, 429, 231)}, // left 10.5 rounds up, top 63.375 down
        {7, 16, {308, 72, 85, 79}, QRect(539, 144, 149, 158)}, {8, 16, {0, 0, 412, 362}, QRect(0, 0, 824, 724)},
        {5, 10, {1, 1, 1, 1}, QRect(1, 1, 2, 2)}, // 1.25 -> 1, 2.5 -> 3: edges, not sizes
    };
    for (const UnitsCase& c : cases) {
        const DialogUnits units(c.baseX, c.baseY);
        // The base units are streamed into the failure message so a failing row can be told apart
        // from the others.
        EXPECT_EQ(units.ToPixels(c.rect), c.pixels) << c.baseX << "," << c.baseY;
    }
}

TEST(DialogUnits, AverageWidthAndHeightOfTheFont)
{
    const QFont font = QApplication::font();
    const DialogUnits units(font);
    const QFontMetrics metrics(font);
    const int alphabet =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // The average advance of the 52 letters is taken per pair of letters and halved with rounding
    // up, all in integer steps. For example, an alphabet 182 pixels wide gives 182 / 26 = 7, then
    // (7 + 1) / 2 = 4.
    EXPECT_EQ(units.BaseX(), (alphabet / 26 + 1) / 2);
    EXPECT_EQ(units.BaseY(), metrics.height());
    // A lower bound that fails if the font's metrics come back degenerate.
    EXPECT_GT(units.BaseX(), 2);
}

using MainDialog = ViewerTest;

// The message boxes carry the program's name, not the executable's, and the text as given.
TEST(MessageBox, IsTitledWithTheProgramsName)
{
    QString title;
    QString text;
    // The zero-time timer fires inside the message box's own modal loop, which is where the box is
    // the active modal widget. Accepting it lets `ShowError` return to the checks below.
    QTimer::singleShot(0, [&title, &text] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            title = box->windowTitle();
            text = box->text();
            box->accept();
        }
    });
    // The trailing spaces show that the text reaches the box unchanged.
    DesktopPrompts().ShowError(nullptr, QStringLiteral("Invalid DICOMDIR file.      "));
    EXPECT_EQ(title, QStringLiteral("Velka DICOMDIR Viewer"));
    EXPECT_EQ(text, QStringLiteral("Invalid DICOMDIR file.      "));
}

TEST_F(MainDialog, ControlsSitWhereTheLayoutPutsThem)
{
    CVelkaDICOMDIRViewerDlg& dialog = Dialog();
    const DialogUnits units(dialog.font());
    namespace Layout = MainDialogLayout;
    // The dialog's size comes from the layout's own width and height, converted with the dialog's
    // font.
    EXPECT_EQ(dialog.size(), units.ToPixels(Layout::Width, Layout::Height));
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize()); // not resizable
    EXPECT_EQ(dialog.Tree()->geometry(), units.ToPixels(Layout::Tree));
    EXPECT_EQ(dialog.Elements()->geometry(), units.ToPixels(Layout::ElementList));
    EXPECT_EQ(dialog.PreviewButton()->geometry(), units.ToPixels(Layout::PreviewButton));
    EXPECT_EQ(dialog.PreviewCheck()->geometry(), units.ToPixels(Layout::PreviewCheck));
    EXPECT_EQ(dialog.BrowseButton()->geometry(), units.ToPixels(Layout::BrowseButton));
    EXPECT_EQ(dialog.CloseButton()->geometry(), units.ToPixels(Layout::CloseButton));
    EXPECT_EQ(dialog.ExportButton()->geometry(), units.ToPixels(Layout::ExportButton));
    // Only the combo's position and width are compared with the layout rectangle.
    EXPECT_EQ(dialog.RecentFileBox()->geometry().topLeft(), units.ToPixels(Layout::RecentFiles).topLeft());
    EXPECT_EQ(dialog.RecentFileBox()->width(), units.ToPixels(Layout::RecentFiles).width());
    EXPECT_EQ(dialog.MakerLink()->pos(), units.ToPixels(Layout::MakerLink).topLeft());
}

TEST_F(MainDialog, CaptionButtonsAndTexts)
{
    CVelkaDICOMDIRViewerDlg& dialog = Dialog();
    EXPECT_EQ(dialog.windowTitle(), Caption);
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(dialog.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(dialog.BrowseButton()->text(), QStringLiteral("&Browse..."));
    EXPECT_EQ(dialog.CloseButton()->text(), QStringLiteral("&Close"));
    EXPECT_TRUE(dialog.CloseButton()->isDefault());
    EXPECT_EQ(dialog.ExportButton()->text(), QStringLiteral("&Export to text file..."));
    EXPECT_EQ(dialog.PreviewCheck()->text(), QStringLiteral("Show Image Preview"));
    EXPECT_TRUE(dialog.MakerLink()->text().contains(QStringLiteral(">Tavenorix</a>")));
    EXPECT_EQ(dialog.MakerLink()->toolTip(), QStringLiteral("Visit Tavenorix site"));
    EXPECT_EQ(dialog.RecentFileBox()->isEditable(), false);
    // Scans every label for the exact text, including its padding spaces.
    bool fileLabel = false;
    for (const QLabel* label : dialog.findChildren<QLabel*>())
        fileLabel = fileLabel || label->text() == QStringLiteral("    File:  ");
    EXPECT_TRUE(fileLabel);
}

TEST_F(MainDialog, TitleCarriesTheFolderOfTheOpenDicomDir)
{
    Browse(copies.Path(4));
    // With an open DICOMDIR the title gains its folder in brackets, here the copy named medium4.
    EXPECT_EQ(Dialog().windowTitle(), QStringLiteral("%1 (%2/medium4/)").arg(Caption, copies.Folder()));
    EXPECT_TRUE(Dialog().ExportButton()->isEnabled());
    Browse(copies.NotADicomDir());
    // Opening a file that is not a DICOMDIR puts the bare caption back.
    EXPECT_EQ(Dialog().windowTitle(), Caption);
}

TEST_F(MainDialog, PathWithoutAFolderGivesEmptyBrackets)
{
    const QString previous = QDir::currentPath();
    // A bare relative name is resolved against the current folder, so the test switches to the
    // sample's folder for the one Browse call.
    ASSERT_TRUE(QDir::setCurrent(QFileInfo(copies.Path(1)).absolutePath()));
    Browse(QStringLiteral("DICOMDIR"));
    QDir::setCurrent(previous);
    // The path as given has no folder part, so the brackets stay empty.
    EXPECT_EQ(Dialog().windowTitle(), Caption + QStringLiteral(" ()"));
    EXPECT_TRUE(Dialog().HasDicomDir());
}

TEST_F(MainDialog, EscapeAndCloseEndTheDialog)
{
    Dialog().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Dialog()));
    QTest::keyClick(&Dialog(), Qt::Key_Escape);
    // Escape hides the dialog without any other step.
    EXPECT_FALSE(Dialog().isVisible());

    Dialog().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Dialog()));
    QTest::mouseClick(Dialog().CloseButton(), Qt::LeftButton);
    EXPECT_FALSE(Dialog().isVisible());
    // Close ends the dialog as accepted.
    EXPECT_EQ(Dialog().result(), QDialog::Accepted);
}

TEST_F(MainDialog, DroppedFileOpensAsBrowseOpensIt)
{
    const QString path = copies.Path(2);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&Dialog(), &enter);
    // The enter event must be accepted for a local file URL, or no drop would follow.
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&Dialog(), &drop);
    // Pending events are processed before checking, so anything the drop queued has run.
    QCoreApplication::processEvents();
    EXPECT_TRUE(Dialog().HasDicomDir());
    // The dropped path is the only recent entry, both in the combo and in storage, just as after
    // Browse.
    EXPECT_EQ(ComboItems(), QStringList{path});
    EXPECT_EQ(StoredEntry(0), path);
}

TEST_F(MainDialog, DropWithoutAFileIsRefused)
{
    QMimeData data;
    data.setText(QStringLiteral("DICOMDIR"));
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // A new event starts out accepted, so it is reset first; the check then shows that the dialog
    // itself refused plain text.
    enter.setAccepted(false);
    QApplication::sendEvent(&Dialog(), &enter);
    EXPECT_FALSE(enter.isAccepted());
}

TEST_F(MainDialog, CommandLineArgumentOpensAtStartWithItsFullPath)
{
    const QString full = copies.Path(5);
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(copies.Folder()));
    // The argument is relative to the current folder, which is restored before the assertions.
    OpenStartupArgument(Dialog(), {QStringLiteral("velka-dicomdir-viewer"), QStringLiteral("medium5/DICOMDIR")});
    QDir::setCurrent(previous);
    EXPECT_TRUE(Dialog().HasDicomDir()) << prompts.errors.join(QStringLiteral("|")).toStdString();
    // The stored entry is the absolute path, not the relative argument.
    EXPECT_EQ(StoredEntry(0), QFileInfo(full).absoluteFilePath());
}

TEST_F(MainDialog, NoCommandLineArgumentOpensNothing)
{
    // Only the program name is passed: nothing opens, no error is reported and the recent list
    // stays empty.
    OpenStartupArgument(Dialog(), {QStringLiteral("velka-dicomdir-viewer")});
    EXPECT_FALSE(Dialog().HasDicomDir());
    EXPECT_TRUE(prompts.errors.isEmpty());
    EXPECT_EQ(ComboItems(), QStringList());
}

} // namespace
