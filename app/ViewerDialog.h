#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QDialog>
#include <QImage>
#include <QList>
#include <QString>

#include "app/BackgroundTask.h"
#include "app/DialogUnits.h"
#include "app/RecentFiles.h"
#include "app/WaitCursor.h"
#include "dicomdir/MediumCheck.h"
#include "dicomdir/OpenDicomDir.h"

class CDicomDir;
class CDicomFile;
class CDicomHeader;
class CTagArray;
class ElementList;
class ImageWindow;
class MCTreeDicomDir;
class MediumCheckDialog;
class PreviewLoader;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTimer;
class QTreeWidgetItem;
class QWidget;
class UserPrompts;
struct TreeNodeRecord;

// The viewer's one window. The user picks a DICOMDIR, a folder or one DICOM file with
// Browse, Open Folder, from the recently opened files or by dropping it on the window; the
// dialog shows its tree and its elements, the elements and preview of the selected node,
// marks the images whose files are missing, checks the medium, and exports it as text.
class CVelkaDICOMDIRViewerDlg : public QDialog {
    Q_OBJECT

public:
    explicit CVelkaDICOMDIRViewerDlg(UserPrompts& prompts, QWidget* parent = nullptr);
    ~CVelkaDICOMDIRViewerDlg() override;

    // Opening (ViewerDialogOpen.cpp).
    void OnBrowse();
    // Asks for a folder and opens it as Browse opens a file.
    void OnOpenFolder();
    // Enters the path into the recently opened files, then opens it.
    void OpenFromBrowse(const QString& path);
    void OnRecentFileSelected(int index);
    void ForgetRecentFile(const QString& path);
    // Discards what is open, then opens the path as a medium (OpenMedium) on a thread of
    // its own, showing its progress once it takes long. Returns once the open has ended:
    // opened, failed (with the message), or cancelled (nothing open, no message).
    void OpenDicomDir(const QString& path);
    // Replaces OpenMedium, for tests that need an open to take its time.
    using MediumOpener = std::function<OpenedMedium(const std::u16string& path, ScanControl* control)>;
    void SetMediumOpener(MediumOpener opener);

    // The check of the image files that follows the open of a DICOMDIR, and the Check
    // Medium dialog (ViewerDialogCheck.cpp).
    bool FileCheckRunning() const { return fileCheck_.Running(); }
    void OnCheckMedium();
    // The Check Medium dialog, once shown for what is open (null before).
    MediumCheckDialog* CheckDialog() const { return checkDialog_.get(); }

    // Selection and preview (ViewerDialogSelection.cpp). A selection lists its node at
    // once; an image's picture is made on a worker thread and follows, the wait cursor
    // showing meanwhile.
    void OnTreeSelectionChanged();
    void ShowTreeItem(QTreeWidgetItem* item);
    void OnShowImagePreview();
    // True while the picture of the selected image is being made.
    bool PreviewPending() const;
    PreviewLoader& Previews() const { return *previews_; }
    // Opens the image window on an image item, or on the first image of a series item.
    void OpenImageWindow(QTreeWidgetItem* item);
    // The image window, once opened (null before).
    ImageWindow* ImageWindowShown() const { return imageWindow_.get(); }

    // Export (ViewerDialogExport.cpp).
    void OnExportToText();

    void ShowAboutBox();

    bool HasDicomDir() const { return dicomDir_ != nullptr; }
    const RecentFileSlots& RecentFiles() const { return recentFiles_; }
    // The picture on the preview button.
    const QImage& PreviewPicture() const { return preview_; }

    MCTreeDicomDir* Tree() const { return tree_; }
    ElementList* Elements() const { return elements_; }
    QComboBox* RecentFileBox() const { return recentFileBox_; }
    QCheckBox* PreviewCheck() const { return previewCheck_; }
    QPushButton* PreviewButton() const { return previewButton_; }
    QPushButton* BrowseButton() const { return browseButton_; }
    QPushButton* ExportButton() const { return exportButton_; }
    QPushButton* CloseButton() const { return closeButton_; }
    QLabel* MakerLink() const { return makerLink_; }
    // The menu of the dialog's background: Open Folder, Check Medium and the about box.
    QList<QAction*> BackgroundActions() const;
    QAction* OpenFolderAction() const { return openFolderAction_; }
    QAction* CheckMediumAction() const { return checkMediumAction_; }

    // Closing the dialog drops the picture being made.
    void done(int result) override;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void CreateControls();
    void CreateFileRow(const DialogUnits& units);
    void CreatePreviewPanel(const DialogUnits& units);
    void CreateBottomRow(const DialogUnits& units);
    void CreateBackgroundActions();
    void AddStaticText(const QString& text, const DialogRect& place, Qt::Alignment alignment);
    void AddStaticFrame(const DialogRect& place);
    void LoadRecentFiles();
    void ListRecentFiles();
    void CloseDicomDir();
    OpenedMedium OpenInBackground(const QString& path);
    void WaitWithProgress(BackgroundTask<OpenedMedium>& opening, const QString& path);
    void ShowOpened(OpenedMedium opened);
    void ExportFolder();
    void StartFileCheck();
    void OnFileCheckTick();
    void StopFileCheck();
    void FillElementList(const CTagArray* dataSet);
    void ShowPicture(const QImage& picture);
    void ShowPlaceholder();
    void RequestPreview(const TreeNodeRecord& node);
    void DropPreview();
    void OnPreviewReady(const QImage& picture);

    UserPrompts& prompts_;
    QImage preview_;
    QString caption_;
    // The hierarchy's records list elements of the DICOMDIR's data set: declared after it,
    // so that it goes first.
    std::unique_ptr<CDicomHeader> dicomDirFile_; // null for a folder that was scanned
    std::unique_ptr<CDicomDir> dicomDir_;
    ScanFacts scanFacts_; // what the scan of a folder could not read or passed over
    // Both read the hierarchy: declared after it, so that they end before it goes.
    BackgroundTask<std::vector<ImageFileStatus>> fileCheck_;
    std::vector<const CDicomDirImage*> checkedImages_; // in the order of the check's statuses
    std::unique_ptr<MediumCheckDialog> checkDialog_;
    std::unique_ptr<ImageWindow> imageWindow_;
    MediumOpener opener_;
    bool opening_ = false;
    RecentFileSlots recentFiles_;
    bool previewOn_ = true;
    std::unique_ptr<PreviewLoader> previews_;
    std::optional<WaitCursor> previewWait_; // while a picture is being made

    ElementList* elements_ = nullptr;
    MCTreeDicomDir* tree_ = nullptr;
    QPushButton* previewButton_ = nullptr;
    QCheckBox* previewCheck_ = nullptr;
    QPushButton* exportButton_ = nullptr;
    QLabel* makerLink_ = nullptr;
    QComboBox* recentFileBox_ = nullptr;
    QPushButton* browseButton_ = nullptr;
    QPushButton* closeButton_ = nullptr;
    QAction* aboutAction_ = nullptr;
    QAction* openFolderAction_ = nullptr;
    QAction* checkMediumAction_ = nullptr;
    QAction* menuSeparator_ = nullptr;
    QTimer* fileCheckTimer_ = nullptr;
    QList<QWidget*> background_; // frames and texts: right-clicking them is the background
};
