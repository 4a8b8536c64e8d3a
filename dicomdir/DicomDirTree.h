#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CDicomDir;
class CDicomDirImage;
class CDicomDirSeries;
class CTagArray;

enum class NodeKind : int32_t { Root = 0, Patient = 1, Study = 2, Series = 3, Image = 4 };

// What a tree item stands for: its kind, its position and its ancestors' positions in
// the hierarchy (0 below its own level), and the data set it lists.
struct TreeNodeRecord {
    NodeKind kind = NodeKind::Root;
    int32_t patientIndex = 0;
    int32_t studyIndex = 0;
    int32_t seriesIndex = 0;
    int32_t imageIndex = 0;
    const CTagArray* record = nullptr; // of a patient, study or series; null for the root and images
    const CDicomDirImage* image = nullptr; // the image node, for an image item
    const CDicomDirSeries* series = nullptr; // the series, for a series or image item

    // What the node lists: its record, or its image's (made when first asked for); null
    // for the root.
    const CTagArray* DataSet() const;
};

struct TreeItem {
    TreeNodeRecord node;
    std::u16string label;
    int parent = -1; // index of the parent item; -1 for the root
    int depth = 0;
    bool expanded = false;
};

// The words of the labels.
struct TreeWords {
    std::u16string patient = u"Patient";
    std::u16string study = u"Study";
    std::u16string series = u"Series";
    std::u16string image = u"Image";
    std::u16string root = u"DICOMDIR";
    std::u16string emptyRoot = u"DICOMDIR (empty)";
    // A folder without a DICOMDIR: "FOLDER (no DICOMDIR: N files)".
    std::u16string folderRoot = u"FOLDER (no DICOMDIR: ";
    std::u16string folderRootEnd = u" files)";
};

// The items of the DICOMDIR tree in pre-order, with their labels, which of them are
// expanded, and which one is selected once the tree is filled. A view shows it as is.
class DicomDirTree {
public:
    // Fills the tree for the hierarchy; null leaves it empty. With `select`, that image's
    // item is the one selected, its series expanded.
    void Build(const CDicomDir* dicomDir, const TreeWords& words = TreeWords(), const CDicomDirImage* select = nullptr);
    void Clear();

    const std::vector<TreeItem>& Items() const { return items_; }
    // The item selected after filling, or -1.
    int SelectedItem() const { return selected_; }

private:
    int Add(const TreeNodeRecord& node, std::u16string label, int parent);

    std::vector<TreeItem> items_;
    int selected_ = -1;
};

// The image files of the series a node belongs to, in the tree's order, and the position
// of the node's own image among them (0 for a series node). Empty for other nodes.
struct SeriesFiles {
    std::vector<std::u16string> paths;
    size_t position = 0;
};
SeriesFiles SeriesFilesOf(const TreeNodeRecord& node);

// The folder part of a Referenced File ID: up to and including its last backslash.
std::u16string ImageFolderOf(const std::u16string& referencedFileID);
