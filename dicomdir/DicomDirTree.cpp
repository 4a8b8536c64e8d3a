/*
 * Flattens a CDicomDir hierarchy of patients, studies, series and images into a vector of labelled
 * items in pre-order, each holding its parent's index and its depth. Build clears the tree,
 * reserves the exact item count, then walks the four levels and appends each node through Add,
 * which needs the parent to be appended first. While walking, it expands every patient, study and
 * the root, and picks the selection. The remaining helpers build labels, take the folder out of a
 * Referenced File ID and list the files of a node's series.
 */
#include "dicomdir/DicomDirTree.h"

#include <charconv>
#include <iterator>
#include <string_view>

#include "dicomdir/DicomDir.h"

namespace {

void AppendNumber(std::u16string& text, int64_t value)
{
    // An int64_t needs at most 19 digits plus a sign, so 24 chars always hold it and to_chars
    // cannot run out of room.
    char digits[24];
    const auto end = std::to_chars(std::begin(digits), std::end(digits), value).ptr;
    text.append(digits, end);
}

std::u16string Number(int64_t value)
{
    std::u16string text;
    AppendNumber(text, value);
    return text;
}

// "WORD N: " followed by the parts, made in one buffer: a tree holds a label per image.
template <typename... Parts> std::u16string Label(const std::u16string& word, int64_t number, const Parts&... parts)
{
    std::u16string label;
    // The 24 covers the number with its space and ": " separators. The fold sums the parts' sizes,
    // and its trailing 0 keeps an empty pack valid, so the label is built without reallocating.
    label.reserve(word.size() + 24 + (std::u16string_view(parts).size() + ... + 0));
    label += word;
    label += u' ';
    AppendNumber(label, number);
    label += u": ";
    (label.append(parts), ...);
    return label;
}

std::u16string SeriesLabel(const TreeWords& words, int counter, const CDicomDirSeries& series)
{
    // For example "Series 2: Head (CT, 12, A\B\)": the description, the modality and the image
    // count. Only the first image's folder is shown, and it is left out when that ID has no
    // backslash.
    std::u16string label = words.series + u" " + Number(counter) + u": " + series.seriesDescription + u" (" +
        series.modality + u", " + Number(int64_t(series.images.size()));
    if (!series.images.empty()) {
        const std::u16string folder = ImageFolderOf(series.images.front()->referencedFileID);
        if (!folder.empty())
            label += u", " + folder;
    }
    return label + u")";
}

// The items the tree holds for the hierarchy: the root and every node.
size_t ItemCount(const CDicomDir& dicomDir)
{
    // The 1 is the root item, which Build adds before any patient.
    size_t count = 1 + dicomDir.patients.size();
    for (const auto& patient : dicomDir.patients) {
        count += patient->studies.size();
        for (const auto& study : patient->studies) {
            count += study->series.size();
            for (const auto& series : study->series)
                count += series->images.size();
        }
    }
    return count;
}

} // namespace

std::u16string ImageFolderOf(const std::u16string& referencedFileID)
{
    // "A\B\IM1" gives "A\B\", and an ID with no backslash gives an empty string.
    const size_t backslash = referencedFileID.rfind(u'\\');
    return backslash == std::u16string::npos ? std::u16string() : referencedFileID.substr(0, backslash + 1);
}

const CTagArray* TreeNodeRecord::DataSet() const
{
    // Image items carry no record of their own, so their data set comes from the image. For other
    // items it is the record field, which is null for the root.
    return image ? image->Record() : record;
}

void DicomDirTree::Clear()
{
    items_.clear();
    selected_ = -1;
}

int DicomDirTree::Add(const TreeNodeRecord& node, std::u16string label, int parent)
{
    // The parent's depth is read before the new item is appended, so the parent index must already
    // be in items_. A negative parent makes a depth-0 root.
    items_.push_back({node, std::move(label), parent, parent < 0 ? 0 : items_[size_t(parent)].depth + 1, false});
    return int(items_.size() - 1);
}

void DicomDirTree::Build(const CDicomDir* dicomDir, const TreeWords& words, const CDicomDirImage* select)
{
    Clear();
    if (!dicomDir)
        return;
    // A scanned folder shows its image count, as in "FOLDER (no DICOMDIR: 5 files)". Otherwise the
    // empty-root word is used when there are no patients.
    const std::u16string rootLabel = dicomDir->scanned
        ? words.folderRoot + Number(int64_t(dicomDir->imageCount)) + words.folderRootEnd
        : (dicomDir->patients.empty() ? words.emptyRoot : words.root);
    // Reserving the exact count means no push_back in Add reallocates items_.
    items_.reserve(ItemCount(*dicomDir));
    const int root = Add({}, rootLabel, -1);
    int selectedImage = -1;
    for (size_t i = 0; i < dicomDir->patients.size(); ++i) {
        const CDicomDirPatient& patient = *dicomDir->patients[i];
        const int32_t p = int32_t(i);
        const int patientItem =
            Add({NodeKind::Patient, p, 0, 0, 0, patient.record}, Label(words.patient, p + 1, patient.patientName), root);
        for (size_t j = 0; j < patient.studies.size(); ++j) {
            const CDicomDirStudy& study = *patient.studies[j];
            const int32_t s = int32_t(j);
            const int studyItem = Add({NodeKind::Study, p, s, 0, 0, study.record},
                words.study + u" " + Number(s + 1) + u": " + study.studyDescription + u" (" + study.studyDate + u", " +
                    dicomDir->folder + u")",
                patientItem);
            // The default selection is the first study of the first patient. Its first series, if
            // any, replaces it, and a matching `select` image replaces both.
            if (i == 0 && j == 0)
                selected_ = studyItem;
            for (size_t k = 0; k < study.series.size(); ++k) {
                const CDicomDirSeries& series = *study.series[k];
                const int32_t r = int32_t(k);
                const int seriesItem =
                    Add({NodeKind::Series, p, s, r, 0, series.record, nullptr, &series}, SeriesLabel(words, r + 1, series), studyItem);
                if (i == 0 && j == 0 && k == 0)
                    selected_ = seriesItem;
                for (size_t l = 0; l < series.images.size(); ++l) {
                    const CDicomDirImage& image = *series.images[l];
                    const int imageItem = Add({NodeKind::Image, p, s, r, int32_t(l), nullptr, &image, &series},
                        Label(words.image, int64_t(l), image.referencedFileID), seriesItem);
                    if (&image == select) {
                        selectedImage = imageItem;
                        // Only the series holding the selected image is expanded; every other
                        // series stays collapsed.
                        items_[size_t(seriesItem)].expanded = true;
                    }
                }
            }
            // Studies and patients are expanded after their children are added, whether or not
            // they hold any.
            items_[size_t(studyItem)].expanded = true;
        }
        items_[size_t(patientItem)].expanded = true;
    }
    items_[size_t(root)].expanded = true;
    // If `select` matched no image, the study or series default is kept.
    if (selectedImage >= 0)
        selected_ = selectedImage;
}

SeriesFiles SeriesFilesOf(const TreeNodeRecord& node)
{
    SeriesFiles files;
    const CDicomDirSeries* series = node.series;
    // Only series and image nodes with a series pointer give files; any other node gets an empty
    // list at position 0.
    if (!series || (node.kind != NodeKind::Image && node.kind != NodeKind::Series))
        return files;
    files.paths.reserve(series->images.size());
    for (const auto& image : series->images) {
        // A series node has no image, so position stays 0. The same happens for an image that is
        // not in the series.
        if (image.get() == node.image)
            files.position = files.paths.size();
        files.paths.push_back(image->GetFilePath());
    }
    return files;
}
