/*
 * Implements the shared helpers the viewer's tests call out of line: copying the sample medium
 * into a temporary folder, dropping a path on the dialog as a drag and drop would, waiting on the
 * dialog's background work, and reading back what the tree, the recent-file box and the element
 * list show. Both tree readers call CreateAllItems first, because the images of a collapsed series
 * have no items until it is expanded. RunCli starts the command-line tool as its own process and
 * reports only whether it ended normally with exit code 0.
 */
#include "app/ViewerTestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QDirIterator>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QProcess>
#include <QTest>
#include <QTreeWidgetItemIterator>
#include <QUrl>

#include "app/ElementList.h"
#include "app/TreeDicomDir.h"

SampleCopy::SampleCopy(const QString& name)
    : name_(name)
{
    // Every file below the samples folder, in any subfolder, is copied to the same relative place
    // under Folder(). Only a README.md at the top is skipped; one in a subfolder has a longer
    // relative path and is copied.
    const QDir samples(QStringLiteral(VELKA_SAMPLES_DIR));
    QDirIterator it(samples.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString from = it.next();
        const QString relative = samples.relativeFilePath(from);
        if (relative == QStringLiteral("README.md"))
            continue;
        const QString to = Folder() + relative;
        // QFile::copy makes no folders, so the target's folder is made first; each relative path
        // keeps its subfolders, as "DICOM/P0001/S0003/I0005".
        QDir().mkpath(QFileInfo(to).path());
        EXPECT_TRUE(QFile::copy(from, to)) << relative.toStdString();
    }
}

void SampleCopy::Spoil(const QString& relative) const
{
    QFile file(Path(relative));
    // Truncate drops every original byte, so the file holds nothing but the line of text written
    // next.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("Not an image any more: this file was overwritten with text.\n");
}

void CopySample(const QString& relative, const QString& folder, const QString& name)
{
    QDir().mkpath(folder);
    EXPECT_TRUE(QFile::copy(QStringLiteral(VELKA_SAMPLES_DIR "/") + relative, QDir(folder).filePath(name)))
        << relative.toStdString();
}

bool ViewerTest::Drop(const QString& path)
{
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // A new event starts out accepted, so acceptance is cleared first; it is then set again only
    // if the dialog's drag-enter handler takes the drag.
    enter.setAccepted(false);
    QApplication::sendEvent(&Dialog(), &enter);
    if (!enter.isAccepted())
        return false;
    // The drop is sent only after the enter was accepted, as a real drag would do.
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&Dialog(), &drop);
    QCoreApplication::processEvents(); // the open waits for the drop to be over
    return true;
}

bool ViewerTest::WaitForFileCheck()
{
    // qWaitFor keeps processing events while it polls, which lets the check finish; it gives false
    // if the check still runs after 20 seconds.
    return QTest::qWaitFor([this] { return !Dialog().FileCheckRunning(); }, 20000);
}

bool ViewerTest::WaitForPreview()
{
    return QTest::qWaitFor([this] { return !Dialog().PreviewPending(); }, 20000);
}

QStringList ViewerTest::TreeLabels()
{
    Dialog().Tree()->CreateAllItems();
    QStringList labels;
    for (QTreeWidgetItemIterator it(Dialog().Tree()); *it; ++it) {
        int depth = 0;
        // Depth is the number of ancestors: 0 for a top-level item, so "DICOMDIR" has no indent
        // and a patient has two spaces.
        for (const QTreeWidgetItem* up = (*it)->parent(); up; up = up->parent())
            ++depth;
        labels.append(QString(depth * 2, u' ') + (*it)->text(0));
    }
    return labels;
}

QTreeWidgetItem* ViewerTest::TreeItem(const QString& label)
{
    Dialog().Tree()->CreateAllItems();
    for (QTreeWidgetItemIterator it(Dialog().Tree()); *it; ++it) {
        if ((*it)->text(0) == label)
            return *it;
    }
    return nullptr;
}

QStringList ViewerTest::ComboItems()
{
    QStringList items;
    QComboBox* box = Dialog().RecentFileBox();
    for (int i = 0; i < box->count(); ++i)
        items.append(box->itemText(i));
    return items;
}

std::vector<std::vector<QString>> ViewerTest::ListRows()
{
    std::vector<std::vector<QString>> rows;
    ElementList* list = Dialog().Elements();
    for (int row = 0; row < list->rowCount(); ++row) {
        std::vector<QString> cells;
        for (int column = 0; column < list->columnCount(); ++column) {
            const QTableWidgetItem* cell = list->item(row, column);
            // The placeholder tells a missing cell item apart from a cell whose text is empty.
            cells.push_back(cell ? cell->text() : QStringLiteral("<no cell>"));
        }
        rows.push_back(cells);
    }
    return rows;
}

bool RunCli(const QStringList& arguments)
{
    QProcess cli;
    cli.start(QStringLiteral(VELKA_CLI_PATH), arguments);
    // waitForFinished gives false both when the tool does not end within 60 seconds and when it
    // cannot be started.
    if (!cli.waitForFinished(60000))
        return false;
    // A crash counts as failure even if an exit code is set.
    return cli.exitStatus() == QProcess::NormalExit && cli.exitCode() == 0;
}
