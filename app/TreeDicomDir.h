#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include <QIcon>
#include <QTreeWidget>

#include "dicomdir/DicomDirTree.h"
#include "dicomdir/MediumCheck.h"

class CDicomDir;

// The DICOMDIR tree: one root item, then patients, studies, series and images, each with
// the icon of its kind. Every item carries its node record, which tells the dialog what
// to list and preview when the item is selected. Items are made as they are first shown:
// the children of an item when it is first expanded (an item whose children are not made
// yet shows the expand control all the same), so that a medium of many images opens at
// once.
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
    // missing or unreadable. Items not made yet get their marks when they are made. Does
    // nothing unless `checked` is the hierarchy shown.
    void MarkImageFiles(const CDicomDir* checked, const std::vector<const CDicomDirImage*>& images,
        std::vector<ImageFileStatus> statuses);
    // Makes every item not made yet, expanding nothing (tests and tools that walk the
    // items).
    void CreateAllItems();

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
    // reaches the dialog's default button. The keys that expand make the children first.
    void keyPressEvent(QKeyEvent* event) override;

private:
    // How many images lie below an item, and how many of them are missing or unreadable.
    struct ImageCounts {
        size_t total = 0;
        size_t missing = 0;
        size_t unreadable = 0;
    };

    void BuildItems(const CDicomDirImage* select);
    void LinkChildren();
    QTreeWidgetItem* MakeItem(size_t index);
    void MakeChildren(size_t index);
    // The item of a node, made with its ancestors' children if need be.
    QTreeWidgetItem* ItemAt(size_t index);
    std::optional<size_t> IndexOf(const QTreeWidgetItem* item) const;
    void ShowMarks(size_t index);
    void CountImagesMissing();
    // True for items that open in the image window.
    bool Opens(const QTreeWidgetItem* item) const;

    const CDicomDir* shown_ = nullptr;
    std::array<QIcon, 5> icons_;
    std::array<QIcon, 2> marks_; // missing, unreadable
    DicomDirTree nodes_;
    // One per node, as nodes_ orders them: the item, null until it is made.
    std::vector<QTreeWidgetItem*> items_;
    // The children of node i are children_[firstChild_[i]] up to firstChild_[i + 1].
    std::vector<size_t> firstChild_;
    std::vector<size_t> children_;
    std::vector<bool> childrenMade_;
    // What the check found: the status of each image that is not present (statusOf_ holds
    // its place in statuses_, or -1), and the counts below each node.
    std::vector<ImageFileStatus> statuses_;
    std::vector<int32_t> statusOf_;
    std::vector<ImageCounts> counts_;
};
