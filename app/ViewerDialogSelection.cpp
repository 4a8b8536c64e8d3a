// The tree selection: the element list and the image preview of the selected node.
#include "app/ViewerDialog.h"

#include <memory>

#include <QCheckBox>

#include "app/ImageWindow.h"
#include "app/PreviewLoader.h"
#include "app/TreeDicomDir.h"
#include "imaging/DicomFile.h"
#include "dicomdir/DicomDir.h"

void CVelkaDICOMDIRViewerDlg::OnTreeSelectionChanged()
{
    ShowTreeItem(tree_->SelectedItem());
}

void CVelkaDICOMDIRViewerDlg::ShowTreeItem(QTreeWidgetItem* item)
{
    if (!dicomDir_)
        return;
    const TreeNodeRecord* node = tree_->NodeOf(item);
    if (node && node->kind == NodeKind::Root) {
        DropPreview();
        ShowPlaceholder();
        FillElementList(dicomDirFile_.get());
        return;
    }
    if (!node || !node->DataSet()) {
        DropPreview();
        ShowPlaceholder();
        FillElementList(nullptr);
        return;
    }
    // The picture is asked for first, so that it is made while the list is filled.
    if (node->kind == NodeKind::Image && node->image && previewOn_) {
        RequestPreview(*node);
    } else {
        DropPreview();
        ShowPlaceholder();
    }
    // A scanned file's record holds its key attributes only: its whole data set is read
    // for the list, and the record listed when the file no longer reads.
    if (node->kind == NodeKind::Image && node->image) {
        if (const std::unique_ptr<CDicomHeader> file = ScannedDataSetOf(*node->image)) {
            FillElementList(file.get());
            return;
        }
    }
    FillElementList(node->DataSet());
}

// The image file is opened anew for every selection; nothing is kept between them. The
// placeholder shows until the picture comes, never the picture of the image before. The
// work gets the path only: the hierarchy may go while it runs.
void CVelkaDICOMDIRViewerDlg::RequestPreview(const TreeNodeRecord& node)
{
    ShowPlaceholder();
    previews_->Request(node.image->GetFilePath());
    if (!previewWait_)
        previewWait_.emplace();
}

// What is being made goes on, but its picture will not be shown.
void CVelkaDICOMDIRViewerDlg::DropPreview()
{
    previews_->Drop();
    previewWait_.reset();
}

void CVelkaDICOMDIRViewerDlg::OnPreviewReady(const QImage& picture)
{
    previewWait_.reset();
    ShowPicture(picture);
}

bool CVelkaDICOMDIRViewerDlg::PreviewPending() const
{
    return previews_->Pending();
}

void CVelkaDICOMDIRViewerDlg::OnShowImagePreview()
{
    previewOn_ = previewCheck_->isChecked();
    if (previewOn_) {
        ShowTreeItem(tree_->SelectedItem()); // refills the list as well
    } else {
        DropPreview();
        ShowPlaceholder(); // the list keeps its rows
    }
}

void CVelkaDICOMDIRViewerDlg::OpenImageWindow(QTreeWidgetItem* item)
{
    const TreeNodeRecord* node = tree_->NodeOf(item);
    if (!node)
        return;
    const SeriesFiles files = SeriesFilesOf(*node);
    if (files.paths.empty())
        return;
    QStringList paths;
    for (const std::u16string& path : files.paths)
        paths.append(QString::fromStdU16String(path));
    if (!imageWindow_)
        imageWindow_ = std::make_unique<ImageWindow>(prompts_);
    imageWindow_->ShowSeries(paths, int(files.position));
    imageWindow_->show();
    imageWindow_->raise();
    imageWindow_->activateWindow();
}
