#include <QApplication>
#include <QFile>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTextBrowser>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <map>

#include "app/AboutDialog.h"
#include "app/LicencesDialog.h"
#include "app/TreeDicomDir.h"
#include "app/ViewerResources.h"
#include "app/ViewerTestSupport.h"

namespace {

// Collects the text of every QLabel below the widget, at any depth, so a test can look for a line
// without knowing the layout or the labels' object names.
QStringList Texts(const QWidget& widget)
{
    QStringList texts;
    for (const QLabel* label : widget.findChildren<QLabel*>())
        texts.append(label->text());
    return texts;
}

TEST(AboutBox, ShowsNameVersionWordSizeAndMaker)
{
    CAboutDlg about;
    EXPECT_EQ(about.windowTitle(), QStringLiteral("About Velka DICOMDIR Viewer"));
    EXPECT_EQ(about.VersionText(), QStringLiteral("Version " VELKA_VERSION " (64 bit)"));
    const QLabel* version = about.findChild<QLabel*>(QStringLiteral("version"));
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->text(), QStringLiteral("Version " VELKA_VERSION " (64 bit)"));
    const QStringList texts = Texts(about);
    EXPECT_TRUE(texts.contains(QStringLiteral("Velka DICOMDIR Viewer")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Copyright \u00A9 2026 Tavenorix")));
    EXPECT_TRUE(texts.contains(QStringLiteral("https://www.tavenorix.example/")));
    EXPECT_TRUE(texts.contains(QStringLiteral("info@tavenorix.example")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Not intended for diagnosis.")));
    const QLabel* icon = about.findChild<QLabel*>(QStringLiteral("icon"));
    ASSERT_NE(icon, nullptr);
    // The icon label shows the 32 x 32 pixmap, while the application icon itself must offer all
    // seven sizes from 16 to 256 pixels.
    EXPECT_EQ(icon->pixmap().size(), QSize(32, 32));
    EXPECT_EQ(ApplicationIcon().availableSizes(), (QList<QSize>{QSize(16, 16), QSize(24, 24), QSize(32, 32),
                                                      QSize(48, 48), QSize(64, 64), QSize(128, 128), QSize(256, 256)}));
    // Modal, so the main dialog cannot be used until the box is closed.
    EXPECT_TRUE(about.isModal());
}

TEST(AboutBox, OkCloses)
{
    CAboutDlg about;
    QPushButton* ok = about.findChild<QPushButton*>(QStringLiteral("ok"));
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->text(), QStringLiteral("OK"));
    // As the default button, OK is also what Enter presses.
    EXPECT_TRUE(ok->isDefault());
    about.show();
    ok->click();
    EXPECT_FALSE(about.isVisible());
    // Clicking OK hides the box and leaves the result Accepted.
    EXPECT_EQ(about.result(), QDialog::Accepted);
}

// Every line and button shows its whole text in the place the layout gives it.
TEST(AboutBox, TextsFitTheirPlaces)
{
    CAboutDlg about;
    about.show();
    for (const QWidget* widget : about.findChildren<QWidget*>()) {
        SCOPED_TRACE(widget->objectName().toStdString());
        // Labels holding a pixmap, such as the icon, are skipped, because their size hint comes
        // from the picture rather than from text.
        if (const auto* label = qobject_cast<const QLabel*>(widget); label && label->pixmap().isNull()) {
            EXPECT_LE(label->sizeHint().width(), label->width()) << label->text().toStdString();
        }
        if (const auto* button = qobject_cast<const QPushButton*>(widget)) {
            // The & only marks a mnemonic and is not drawn, so it is removed before measuring;
            // left in, the button would be asked for room for one more glyph.
            EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text().remove(u'&')), button->width());
        }
        // No child may reach outside the dialog's own rectangle.
        EXPECT_TRUE(about.rect().contains(widget->geometry()));
    }
}

// "Licences..." lists every library with its licence and site, then the full texts.
TEST(AboutBox, LicencesButtonListsTheLibraries)
{
    CAboutDlg about;
    auto* button = about.findChild<QPushButton*>(QStringLiteral("licences"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("&Licences..."));
    // Licences is not the default button, so Enter still closes the box through OK.
    EXPECT_FALSE(button->isDefault());
    QString shown;
    QString title;
    // Queued before the click. The licences dialog runs modally, so click() does not return until
    // that dialog closes. This callback runs inside the dialog's event loop, reads its title and
    // text, and accepts it. If no CLicencesDlg is the active modal widget, title and text stay
    // empty and the checks below fail.
    QTimer::singleShot(0, [&shown, &title] {
        if (auto* licences = qobject_cast<CLicencesDlg*>(QApplication::activeModalWidget())) {
            title = licences->windowTitle();
            shown = licences->Text()->toPlainText();
            licences->accept();
        }
    });
    button->click();
    EXPECT_EQ(title, QStringLiteral("Licences"));
    // The libraries are spelled out here as well as taken from the table, so one dropped from the
    // table still fails the test.
    const QStringList expected{QStringLiteral("Qt 6"), QStringLiteral("OpenJPEG"), QStringLiteral("CharLS"),
        QStringLiteral("IJG libjpeg"), QStringLiteral("libjpeg-turbo"), QStringLiteral("oneTBB"), QStringLiteral("zlib"),
        QStringLiteral("libpng"), QStringLiteral("nlohmann-json")};
    for (const QString& name : expected)
        EXPECT_TRUE(shown.contains(name)) << name.toStdString();
    for (const ThirdPartyComponent& component : ThirdPartyComponents()) {
        EXPECT_TRUE(shown.contains(QString::fromUtf8(component.licence))) << component.name;
        EXPECT_TRUE(shown.contains(QString::fromUtf8(component.site))) << component.name;
    }
    // The full texts are the package's copyright file, with the notice the IJG licence asks
    // of a program shipped without its source.
    EXPECT_TRUE(shown.contains(QStringLiteral("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/")));
    EXPECT_TRUE(shown.contains(QStringLiteral("based in part on the work of the Independent JPEG Group")));
}

// The dialog's table and the copyright file name the same libraries: each paragraph of a
// linked library ("Files: usr/...") names one component of the table in its comment, and
// each component has its paragraph.
TEST(AboutBox, LicencesTableAndCopyrightFileAgree)
{
    QFile file(QStringLiteral(":/res/copyright"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList paragraphs = QString::fromUtf8(file.readAll()).split(QStringLiteral("\n\n"));
    std::map<std::string, int> paragraphsOf;
    // Every component starts at zero, so a component that has no paragraph shows up below as a
    // count of 0.
    for (const ThirdPartyComponent& component : ThirdPartyComponents())
        paragraphsOf[component.name] = 0;
    for (const QString& paragraph : paragraphs) {
        if (!paragraph.startsWith(QStringLiteral("Files: usr/")))
            continue;
        // The library's name follows the "Comment: " field; a linked library's paragraph without
        // that field fails at once.
        const qsizetype comment = paragraph.indexOf(QStringLiteral("\nComment: "));
        ASSERT_GE(comment, 0) << paragraph.toStdString();
        QString named = paragraph.mid(comment + 10);
        // 10 is the length of "\nComment: ", so `named` begins at the comment's first word. For
        // example, "The zlib ..." becomes "zlib ..." once the leading "The " is dropped.
        if (named.startsWith(QStringLiteral("The ")))
            named.remove(0, 4);
        bool found = false;
        // Every component whose name begins the comment is counted, so a paragraph that matches
        // two names raises both counts.
        for (auto& [name, count] : paragraphsOf) {
            if (named.startsWith(QString::fromStdString(name))) {
                ++count;
                found = true;
            }
        }
        EXPECT_TRUE(found) << paragraph.toStdString();
    }
    // Exactly one paragraph per component: a count of zero means the paragraph is missing, and two
    // means a duplicate or an ambiguous name.
    for (const auto& [name, count] : paragraphsOf)
        EXPECT_EQ(count, 1) << name;
}

// Closes the about box once it runs modally; returns its version line through `seen`.
void CloseAboutBoxWhenShown(QString& seen)
{
    // The callback fires inside the about box's modal event loop, so it must be queued before the
    // key or action that opens the box. reject() ends that loop, which lets the opening call
    // return.
    QTimer::singleShot(0, [&seen] {
        if (auto* about = qobject_cast<CAboutDlg*>(QApplication::activeModalWidget())) {
            seen = about->VersionText();
            about->reject();
        }
    });
}

using AboutFromMainDialog = ViewerTest;

TEST_F(AboutFromMainDialog, F1OpensTheAboutBox)
{
    Dialog().show();
    Dialog().activateWindow();
    // The dialog is made active first, so F1 reaches it as it would from the user.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Dialog()));
    QString seen;
    CloseAboutBoxWhenShown(seen);
    QTest::keyClick(&Dialog(), Qt::Key_F1);
    EXPECT_EQ(seen, QStringLiteral("Version " VELKA_VERSION " (64 bit)"));
    // Closing the about box leaves the main dialog open.
    EXPECT_TRUE(Dialog().isVisible());
}

TEST_F(AboutFromMainDialog, BackgroundMenuHoldsTheAboutItem)
{
    Dialog().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Dialog()));
    QStringList menuItems;
    // The same pattern for the context menu: the menu's exec runs its own loop, and this callback,
    // running inside that loop, records the item texts and closes the menu.
    QTimer::singleShot(0, [&menuItems] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (const QAction* action : menu->actions())
                menuItems.append(action->text());
            menu->close();
        }
    });
    const QPoint background(2, 2); // the dialog's margin, outside every control
    // If a control covered this point, the event would not stand for a click on the background.
    ASSERT_EQ(Dialog().childAt(background), nullptr);
    QContextMenuEvent onBackground(QContextMenuEvent::Mouse, background, Dialog().mapToGlobal(background));
    // The event is sent to the dialog itself, the widget that receives it when no child lies under
    // the point.
    QApplication::sendEvent(&Dialog(), &onBackground);
    // Open Folder and Check Medium, a separator, then the about box.
    EXPECT_EQ(menuItems, (QStringList{QStringLiteral("Open &Folder..."), QStringLiteral("Check &Medium..."), QString(),
                             QStringLiteral("&About Velka DICOMDIR Viewer...")}));

    QString seen;
    CloseAboutBoxWhenShown(seen);
    // The about item is the last background action; triggering it directly opens the box without
    // going through the menu.
    Dialog().BackgroundActions().constLast()->trigger();
    EXPECT_EQ(seen, QStringLiteral("Version " VELKA_VERSION " (64 bit)"));
}

TEST_F(AboutFromMainDialog, NoBackgroundMenuOverControls)
{
    Dialog().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Dialog()));
    bool menuShown = false;
    QTimer::singleShot(0, [&menuShown] {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            menuShown = true;
            popup->close();
        }
    });
    // Geometry is relative to the tree's parent, which this test takes to be the dialog, so the
    // point lies over the tree.
    const QPoint onTree = Dialog().Tree()->geometry().center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, onTree, Dialog().mapToGlobal(onTree));
    QApplication::sendEvent(&Dialog(), &event);
    // processEvents lets the queued timer run even when no menu starts an event loop, so menuShown
    // is read only after the check has taken place.
    QCoreApplication::processEvents();
    EXPECT_FALSE(menuShown);
}

} // namespace
