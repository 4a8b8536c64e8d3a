// Opening a DICOMDIR: Browse, the recently opened files, and the open itself.
#include "app/ViewerDialog.h"

#include <QComboBox>
#include <QPushButton>

#include "app/ElementList.h"
#include "app/TreeDicomDir.h"
#include "app/UserPrompts.h"
#include "app/ViewerTexts.h"
#include "app/WaitCursor.h"
#include "imaging/DicomFile.h"
#include "dicomdir/OpenDicomDir.h"

void CVelkaDICOMDIRViewerDlg::OnBrowse()
{
    const QString path = prompts_.AskDicomDirToOpen(this);
    if (!path.isEmpty())
        OpenFromBrowse(path);
}

// The list keeps the order in which files were first opened: opening a listed file again
// does not move it, and the oldest one falls out when a ninth is added.
void CVelkaDICOMDIRViewerDlg::OpenFromBrowse(const QString& path)
{
    if (const int listed = recentFiles_.IndexOf(path); listed >= 0) {
        recentFileBox_->setCurrentIndex(listed);
    } else if (const int empty = recentFiles_.FirstEmpty(); empty >= 0) {
        recentFiles_.Put(empty, path);
        recentFileBox_->insertItem(empty, path);
        recentFileBox_->setCurrentIndex(empty);
    } else {
        recentFiles_.PushOut(path);
        recentFileBox_->clear();
        for (int slot = 0; slot < RecentFileSlots::Count; ++slot)
            recentFileBox_->addItem(recentFiles_.At(slot));
        recentFileBox_->setCurrentIndex(RecentFileSlots::Count - 1);
    }
    OpenDicomDir(path);
}

void CVelkaDICOMDIRViewerDlg::OnRecentFileSelected(int /*index*/)
{
    // Choosing from the list opens the file but leaves the list as it is.
    if (recentFileBox_->currentIndex() >= 0)
        OpenDicomDir(recentFileBox_->currentText());
}

void CVelkaDICOMDIRViewerDlg::ForgetRecentFile(const QString& path)
{
    recentFiles_.Forget(path);
    ListRecentFiles();
}

void CVelkaDICOMDIRViewerDlg::LoadRecentFiles()
{
    recentFiles_.Load();
    ListRecentFiles();
}

void CVelkaDICOMDIRViewerDlg::ListRecentFiles()
{
    recentFileBox_->clear();
    recentFileBox_->addItems(recentFiles_.Listed());
    recentFileBox_->setCurrentIndex(-1);
}

// Every open first returns to the state with nothing open, so a failed open also
// discards the DICOMDIR that was open before.
void CVelkaDICOMDIRViewerDlg::OpenDicomDir(const QString& path)
{
    CloseDicomDir();
    OpenedDicomDir opened;
    {
        const WaitCursor wait;
        opened = ::OpenDicomDir(path.toStdU16String());
    }
    if (!opened.file) {
        // The specified text, and below it which file and why.
        const QString why = QStringLiteral("%1: %2").arg(path, QString::fromStdString(opened.failure.text));
        prompts_.ShowError(this, QString::fromUtf8(ViewerText::InvalidDicomDir), why);
        ForgetRecentFile(path);
        return;
    }
    dicomDirFile_ = std::move(opened.file);
    dicomDir_ = std::move(opened.hierarchy);
    const QString folder = QString::fromStdU16String(FolderOf(path.toStdU16String()));
    setWindowTitle(QStringLiteral("%1 (%2)").arg(caption_, folder));
    // Filling the tree selects its first series, which lists that record; the list then
    // shows the DICOMDIR's own elements while the tree keeps the series highlighted.
    tree_->ShowDicomDir(dicomDir_.get());
    FillElementList(dicomDirFile_.get());
    exportButton_->setEnabled(true);
    // The arrows and Enter work on the tree at once.
    tree_->setFocus();
}

void CVelkaDICOMDIRViewerDlg::CloseDicomDir()
{
    // The tree's records point into the hierarchy, so the tree is emptied first.
    tree_->ClearItems();
    dicomDir_.reset();
    dicomDirFile_.reset();
    FillElementList(nullptr);
    ShowPlaceholder();
    exportButton_->setEnabled(false);
    setWindowTitle(caption_);
}
