#pragma once

#include <array>

#include <QIcon>
#include <QTreeWidget>

#include "dicomdir/DicomDirTree.h"
#include "dicomdir/MediumCheck.h"

class CDicomDir;

// The DICOMDIR tree: one root item, then patients, studies, series and images, each with
// the icon of its kind. Every item carries its node record, which tells the dialog what
// to list and preview when the item is selected.
class MCTreeDicomDir : public QTreeWidget {
    Q_OBJECT

public:
    explicit MCTreeDicomDir(QWidget* parent = nullptr);

    // Fills the tree for the hierarchy (null: empty), expands the root, the patients and
    // the studies, and selects the first series of the first study of the first patient
    // (or that study when it has no series); with `select`, that image instead, its series
    // expanded. Showing the hierarchy already shown does nothing.
    void ShowDicomDir(const CDicomDir* dicomDir, const CDicomDirImage* select = nullptr);
    // Removes every item and forgets the hierarchy, which is about to go.
    void ClearItems();
    // Shows what a check of the image files found: `statuses[i]` is the state of
    // `images[i]`'s file. A missing or unreadable image gets the marked icon of its state
    // and a tooltip saying why; each item above it says how many of its images are
    // missing or unreadable. Does nothing unless `checked` is the hierarchy shown.
    void MarkImageFiles(const CDicomDir* checked, const std::vector<const CDicomDirImage*>& images,
        const std::vector<ImageFileStatus>& statuses);

    // The node record of an item; null for no item or an item of another tree.
    const TreeNodeRecord* NodeOf(const QTreeWidgetItem* item) const;
    // The selected item, or null.
    QTreeWidgetItem* SelectedItem() const;
    const QIcon& IconOf(NodeKind kind) const { return icons_.at(size_t(kind)); }
    // The icon of an image item whose file is missing or unreadable.
    const QIcon& MarkedIconOf(ImageFileState state) const;

signals:
    // Enter or a double-click on an image or series item: the user wants to see it.
    void OpenRequested(QTreeWidgetItem* item);

protected:
    // Enter opens image and series items and expands or collapses the others; it never
    // reaches the dialog's default button.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BuildItems(const CDicomDirImage* select);
    void MarkImage(size_t index, const ImageFileStatus& status);
    void SayImagesMissing(const std::vector<size_t>& images, const std::vector<ImageFileStatus>& states);
    // True for items that open in the image window.
    bool Opens(const QTreeWidgetItem* item) const;

    const CDicomDir* shown_ = nullptr;
    std::array<QIcon, 5> icons_;
    std::array<QIcon, 2> marks_; // missing, unreadable
    DicomDirTree nodes_;
    std::vector<QTreeWidgetItem*> items_; // one per node, as nodes_ orders them
};
