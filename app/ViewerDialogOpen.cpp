// Opening a medium: Browse, Open Folder, the recently opened files, and the open itself.
#include "app/ViewerDialog.h"

#include <chrono>

#include <QAction>
#include <QComboBox>
#include <QEventLoop>
#include <QProgressDialog>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTimer>

#include "app/ElementList.h"
#include "app/MediumCheckDialog.h"
#include "app/TreeDicomDir.h"
#include "app/UserPrompts.h"
#include "app/ViewerTexts.h"
#include "app/WaitCursor.h"
#include "imaging/DicomFile.h"
#include "dicomdir/OpenDicomDir.h"

namespace {

// An open that ends within this time shows no progress: the wait cursor is enough.
constexpr std::chrono::milliseconds ProgressDelay(500);
// How often the progress shows the counts.
constexpr int ProgressTickMs = 100;
// How often the wait looks whether the open has ended: the medium is shown, and the dialog
// answers, this long at most after it has been read.
constexpr int EndTickMs = 10;

QString Text(const char* text)
{
    return QString::fromUtf8(text);
}

} // namespace

void CVelkaDICOMDIRViewerDlg::OnBrowse()
{
    const QString path = prompts_.AskDicomDirToOpen(this);
    if (!path.isEmpty())
        OpenFromBrowse(path);
}

void CVelkaDICOMDIRViewerDlg::OnOpenFolder()
{
    const QString path = prompts_.AskFolderToOpen(this);
    if (!path.isEmpty())
        OpenFromBrowse(path);
}

// The list keeps the order in which files were first opened: opening a listed file again
// does not move it, and the oldest one falls out when a ninth is added. Folders are listed
// as files are.
void CVelkaDICOMDIRViewerDlg::OpenFromBrowse(const QString& path)
{
    if (opening_)
        return; // one open at a time; the progress keeps the dialog from asking for more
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
    if (recentFileBox_->currentIndex() >= 0 && !opening_)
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

void CVelkaDICOMDIRViewerDlg::SetMediumOpener(MediumOpener opener)
{
    opener_ = std::move(opener);
}

// Every open first returns to the state with nothing open, so a failed open also
// discards the DICOMDIR that was open before.
void CVelkaDICOMDIRViewerDlg::OpenDicomDir(const QString& path)
{
    if (opening_)
        return;
    CloseDicomDir();
    OpenedMedium opened = OpenInBackground(path);
    if (opened.cancelled) {
        recentFileBox_->setCurrentIndex(-1); // the path stays listed: it may well open
        return;
    }
    if (!opened) {
        // The specified text, and below it which file and why.
        const QString why = QStringLiteral("%1: %2").arg(path, QString::fromStdString(opened.failure.text));
        prompts_.ShowError(this, Text(ViewerText::InvalidDicomDir), why);
        ForgetRecentFile(path);
        return;
    }
    ShowOpened(std::move(opened));
}

namespace {

QString PatientsText(uint64_t patients)
{
    return patients == 1 ? Text(ViewerText::OnePatient) : Text(ViewerText::Patients).arg(patients);
}

} // namespace

// The open runs on a thread of its own, so that a large folder being scanned leaves the
// window drawn and the open can be cancelled. A cancelled open gives nothing, even when
// the work had already ended.
OpenedMedium CVelkaDICOMDIRViewerDlg::OpenInBackground(const QString& path)
{
    const QScopedValueRollback busy(opening_, true);
    BackgroundTask<OpenedMedium> opening;
    opening.Start([opener = opener_, path = path.toStdU16String()](ScanControl& control) {
        return opener(path, &control);
    });
    bool ended = false;
    {
        const WaitCursor wait;
        ended = opening.WaitFor(ProgressDelay);
    }
    if (!ended)
        WaitWithProgress(opening, path);
    const bool cancelled = opening.Cancelled();
    OpenedMedium opened = opening.Take();
    if (cancelled) {
        opened = OpenedMedium();
        opened.cancelled = true;
    }
    return opened;
}

// A progress dialog with the counts of the open and Cancel, until the open ends. It keeps
// the dialog's own input blocked, so that nothing opens, closes or exports meanwhile.
void CVelkaDICOMDIRViewerDlg::WaitWithProgress(BackgroundTask<OpenedMedium>& opening, const QString& path)
{
    QProgressDialog progress(this);
    progress.setWindowTitle(Text(ViewerText::OpeningCaption));
    progress.setWindowModality(Qt::WindowModal);
    progress.setCancelButtonText(Text(ViewerText::Cancel));
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    progress.setRange(0, 0); // how many files there are is not known before the end
    QEventLoop loop;
    const auto showCounts = [&] {
        if (opening.Finished()) {
            loop.quit();
            return;
        }
        const ScanControl& counts = opening.Control();
        progress.setLabelText(opening.Cancelled() ? Text(ViewerText::Stopping)
                                                  : Text(ViewerText::OpeningProgress)
                                                        .arg(path)
                                                        .arg(counts.filesRead.load())
                                                        .arg(PatientsText(counts.patients.load())));
    };
    connect(&progress, &QProgressDialog::canceled, &loop, [&] {
        opening.Cancel();
        showCounts();
    });
    QTimer tick;
    tick.setInterval(ProgressTickMs);
    connect(&tick, &QTimer::timeout, &loop, showCounts);
    QTimer end;
    end.setInterval(EndTickMs);
    connect(&end, &QTimer::timeout, &loop, [&] {
        if (opening.Finished())
            loop.quit();
    });
    showCounts();
    progress.show();
    tick.start();
    end.start();
    loop.exec();
}

void CVelkaDICOMDIRViewerDlg::ShowOpened(OpenedMedium opened)
{
    dicomDirFile_ = std::move(opened.file);
    dicomDir_ = std::move(opened.hierarchy);
    scanFacts_ = std::move(opened.scan);
    // The folder of the DICOMDIR, or the folder scanned.
    setWindowTitle(QStringLiteral("%1 (%2)").arg(caption_, QString::fromStdU16String(dicomDir_->folder)));
    // Filling the tree selects its first series (or the image of the file named), which
    // lists that record; the list then shows the DICOMDIR's own elements while the tree
    // keeps the series highlighted. A folder without a DICOMDIR has no elements of its
    // own, and a file named keeps its image listed.
    tree_->ShowDicomDir(dicomDir_.get(), opened.selected);
    if (dicomDirFile_ && !opened.selected)
        FillElementList(dicomDirFile_.get());
    exportButton_->setEnabled(true);
    checkMediumAction_->setEnabled(true);
    // The arrows and Enter work on the tree at once.
    tree_->setFocus();
    // A scanned folder's files were read moments ago; a DICOMDIR's are looked at now.
    if (!dicomDir_->scanned)
        StartFileCheck();
}

void CVelkaDICOMDIRViewerDlg::CloseDicomDir()
{
    // The check and its dialog read the hierarchy, and the tree's records point into it:
    // all of them go first.
    checkDialog_.reset();
    StopFileCheck();
    DropPreview();
    tree_->ClearItems();
    dicomDir_.reset();
    dicomDirFile_.reset();
    scanFacts_ = ScanFacts();
    FillElementList(nullptr);
    ShowPlaceholder();
    exportButton_->setEnabled(false);
    checkMediumAction_->setEnabled(false);
    setWindowTitle(caption_);
}
