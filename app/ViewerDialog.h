#pragma once

#include <memory>

#include <QDialog>
#include <QImage>
#include <QList>
#include <QString>

#include "app/DialogUnits.h"
#include "app/RecentFiles.h"

class CDicomDir;
class CDicomFile;
class CDicomHeader;
class CTagArray;
class ElementList;
class ImageWindow;
class MCTreeDicomDir;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTreeWidgetItem;
class QWidget;
class UserPrompts;
struct TreeNodeRecord;

// The viewer's one window. The user picks a DICOMDIR with Browse, from the recently opened
// files or by dropping it on the window; the dialog shows its tree and its elements, the
// elements and preview of the selected node, and exports the DICOMDIR as text.
class CVelkaDICOMDIRViewerDlg : public QDialog {
    Q_OBJECT

public:
    explicit CVelkaDICOMDIRViewerDlg(UserPrompts& prompts, QWidget* parent = nullptr);
    ~CVelkaDICOMDIRViewerDlg() override;

    // Opening (ViewerDialogOpen.cpp).
    void OnBrowse();
    // Enters the path into the recently opened files, then opens it.
    void OpenFromBrowse(const QString& path);
    void OnRecentFileSelected(int index);
    void ForgetRecentFile(const QString& path);
    // Discards what is open, then opens the path as a DICOMDIR.
    void OpenDicomDir(const QString& path);

    // Selection and preview (ViewerDialogSelection.cpp).
    void OnTreeSelectionChanged();
    void ShowTreeItem(QTreeWidgetItem* item);
    void OnShowImagePreview();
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
    // The menu of the dialog's background, with the about box.
    QList<QAction*> BackgroundActions() const;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void CreateControls();
    void CreateFileRow(const DialogUnits& units);
    void CreatePreviewPanel(const DialogUnits& units);
    void CreateBottomRow(const DialogUnits& units);
    void AddStaticText(const QString& text, const DialogRect& place, Qt::Alignment alignment);
    void AddStaticFrame(const DialogRect& place);
    void LoadRecentFiles();
    void ListRecentFiles();
    void CloseDicomDir();
    void FillElementList(const CTagArray* dataSet);
    void ShowPicture(const QImage& picture);
    void ShowPlaceholder();
    void ShowImagePreview(const TreeNodeRecord& node);

    UserPrompts& prompts_;
    QImage preview_;
    QString caption_;
    std::unique_ptr<CDicomDir> dicomDir_;
    std::unique_ptr<CDicomHeader> dicomDirFile_;
    std::unique_ptr<ImageWindow> imageWindow_;
    RecentFileSlots recentFiles_;
    bool previewOn_ = true;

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
    QList<QWidget*> background_; // frames and texts: right-clicking them is the background
};
