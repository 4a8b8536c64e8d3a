// The check of the image files after a DICOMDIR opens, and the Check Medium dialog.
#include "app/ViewerDialog.h"

#include <QTimer>

#include "app/MediumCheckDialog.h"
#include "app/TreeDicomDir.h"
#include "dicomdir/DicomDir.h"

// The check holds raw pointers into the hierarchy; the hierarchy is only ever discarded
// after StopFileCheck, which waits for it.
void CVelkaDICOMDIRViewerDlg::StartFileCheck()
{
    checkedImages_ = ImagesOf(*dicomDir_);
    const CDicomDir* dicomDir = dicomDir_.get();
    fileCheck_.Start([dicomDir](ScanControl& control) { return CheckImageFiles(*dicomDir, &control); });
    fileCheckTimer_->start();
}

void CVelkaDICOMDIRViewerDlg::OnFileCheckTick()
{
    if (!fileCheck_.Finished())
        return;
    fileCheckTimer_->stop();
    const bool cancelled = fileCheck_.Cancelled();
    std::vector<ImageFileStatus> statuses = fileCheck_.Take();
    // A cancelled check left the images it did not reach Present: it says nothing.
    if (!cancelled)
        tree_->MarkImageFiles(dicomDir_.get(), checkedImages_, std::move(statuses));
    checkedImages_.clear();
}

void CVelkaDICOMDIRViewerDlg::StopFileCheck()
{
    fileCheckTimer_->stop();
    fileCheck_.Stop();
    checkedImages_.clear();
}

void CVelkaDICOMDIRViewerDlg::OnCheckMedium()
{
    if (!dicomDir_)
        return;
    checkDialog_.reset();
    checkDialog_ = std::make_unique<MediumCheckDialog>(*dicomDir_, scanFacts_, this);
    checkDialog_->show();
    checkDialog_->raise();
    checkDialog_->activateWindow();
}
