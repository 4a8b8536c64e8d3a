/*
 * Builds the Patient, Study, Series and Image tree of a DICOMDIR from its Directory Record
 * Sequence. LoadRecords classifies each non-empty item by its last Directory Record Type and
 * makes, in parallel, a record for every item except image items when borrowing. BuildHierarchy
 * then links the records by their order and notes orphans. Image nodes resolve their files through
 * the medium's file list, and a borrowed image makes its record on first use. Series in each study
 * end up ordered by SeriesKey.
 */
#include "dicomdir/DicomDir.h"

#include <algorithm>
#include <cstring>
#include <new>

#include <tbb/parallel_for.h>

#include "platform/CodePage.h"
#include "platform/ReadOnlyFile.h"

namespace {

// Elements of group 0004 that hold the record sequence, each record's type and its file ID.
constexpr uint16_t DirectoryRecordSequence = 0x1220;
constexpr uint16_t DirectoryRecordType = 0x1430;
constexpr uint16_t ReferencedFileID = 0x1500;

enum class RecordType { Patient, Study, Series, Image, Other };

// Only the stored text is folded to upper case, so the literal must already be upper case: "Study"
// matches "STUDY".
bool EqualsIgnoringCase(std::string_view stored, std::string_view literal)
{
    if (stored.size() != literal.size())
        return false;
    for (size_t i = 0; i < stored.size(); ++i) {
        const char c = stored[i] >= 'a' && stored[i] <= 'z' ? char(stored[i] - 'a' + 'A') : stored[i];
        if (c != literal[i])
            return false;
    }
    return true;
}

// The element of a record item that its record would hold: the last of that tag.
const CDicomTag* LastInItem(const CDicomTag& item, uint16_t group, uint16_t element)
{
    // Every child is visited so that the last of a repeated tag is the one returned.
    const CDicomTag* found = nullptr;
    for (const auto& child : item.children) {
        if (child->IsTag(group, element))
            found = child.get();
    }
    return found;
}

// The type as stored, compared whole: "PATIENT" with one pad blank matches, with two not.
RecordType TypeOf(const CDicomTag* type)
{
    // An absent type or a zero stated length gives Other, which is placed nowhere in the tree.
    if (!type || type->GetLength() == 0)
        return RecordType::Other;
    const auto bytes = type->data.Bytes();
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // Text past a first NUL is dropped before comparing.
    text = text.substr(0, text.find('\0'));
    for (auto [literal, kind] : {std::pair{"PATIENT", RecordType::Patient}, std::pair{"STUDY", RecordType::Study},
             std::pair{"SERIES", RecordType::Series}, std::pair{"IMAGE", RecordType::Image}}) {
        const std::string padded = std::string(literal) + " ";
        if (EqualsIgnoringCase(text, padded) || EqualsIgnoringCase(text, literal))
            return kind;
    }
    return RecordType::Other;
}

// The Referenced File ID as stored, less one pad blank, in the default code page.
std::u16string FileIDOf(const CDicomTag& tag)
{
    const auto bytes = tag.data.Bytes();
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // The blank is removed before the cut at a NUL, so "IMG1 " gives "IMG1"; a failed decode gives
    // an empty ID.
    if (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    text = text.substr(0, text.find('\0'));
    return platform::DecodeCodePage(0, text).value_or(std::u16string());
}

} // namespace

// An item of the Directory Record Sequence, with what the hierarchy needs of it.
struct CDicomDir::RecordItem {
    const CDicomTag* item = nullptr;
    uint64_t offset = 0; // of the item in the DICOMDIR
    RecordType type = RecordType::Other;
    bool later = false; // its record is made on first use
    CDicomHeader* record = nullptr; // made now, or null
};

int SeriesKey(const std::u16string& seriesNumber)
{
    // Parses a leading integer: blanks and control whitespace are skipped, one sign is taken, and
    // digits are clamped at INT32_MAX. So "  -12a" gives -12, "" gives 0 and "99999999999" gives
    // 2147483647.
    size_t i = 0;
    while (
        i < seriesNumber.size() && (seriesNumber[i] == u' ' || (seriesNumber[i] >= u'\t' && seriesNumber[i] <= u'\r')))
        ++i;
    bool negative = false;
    if (i < seriesNumber.size() && (seriesNumber[i] == u'-' || seriesNumber[i] == u'+'))
        negative = seriesNumber[i++] == u'-';
    int64_t value = 0;
    for (; i < seriesNumber.size() && seriesNumber[i] >= u'0' && seriesNumber[i] <= u'9'; ++i)
        value = std::min<int64_t>(value * 10 + (seriesNumber[i] - u'0'), INT32_MAX);
    return int(negative ? -value : value);
}

CDicomDirImage::CDicomDirImage(const CDicomHeader* source, CDicomDirSeries* ownerSeries)
    : owner(ownerSeries)
    , record_(source)
{
    if (const CDicomTag* fileID = record_->FindTag(0x0004, ReferencedFileID))
        referencedFileID = FileIDOf(*fileID);
}

CDicomDirImage::CDicomDirImage(const CDicomTag& item, CDicomDirSeries* ownerSeries)
    : owner(ownerSeries)
    , item_(&item)
{
    // The file ID is taken from the item now, so listing paths needs no record.
    if (const CDicomTag* fileID = LastInItem(item, 0x0004, ReferencedFileID))
        referencedFileID = FileIDOf(*fileID);
}

const CDicomHeader* CDicomDirImage::Record() const
{
    // Without an item, the image was given its record and returns it unchanged.
    if (!item_)
        return record_;
    // call_once makes the record once even when several threads ask together, and its return
    // orders the store to madeRecord_ before the read below.
    std::call_once(made_, [this] {
        auto record = std::make_unique<CDicomHeader>();
        record->BorrowRecordItem(*item_);
        madeRecord_ = std::move(record);
    });
    return madeRecord_.get();
}

// The record made from the item holds the last element of each tag (see
// CDicomHeader::LoadRecordItem); so does this.
std::u16string CDicomDirImage::RecordText(uint16_t group, uint16_t element) const
{
    // An image given its record reads the text through that record.
    if (!item_)
        return record_->TrimmedWholeText(group, element);
    const CDicomTag* tag = LastInItem(*item_, group, element);
    if (!tag)
        return {};
    // The character set comes from the same item, using its last occurrence; without one, an empty
    // text is passed to GetWholeText.
    const CDicomTag* characterSet = LastInItem(*item_, SpecificCharacterSetGroup, SpecificCharacterSetElement);
    return TrimWhiteSpace(tag->GetWholeText(characterSet ? CharacterSetText(*characterSet) : std::u16string()));
}

std::u16string CDicomDirImage::GetFilePath() const
{
    if (!scannedPath.empty())
        return scannedPath;
    // Walks from series to study to patient to the CDicomDir, so every owner along the chain must
    // be set.
    const CDicomDir& dicomDir = *owner->owner->owner->owner;
    return dicomDir.Files().Resolve(dicomDir.folder, SplitFileID(referencedFileID));
}

std::u16string CDicomDirImage::FindFile() const
{
    // A scanned path is returned only while it is still a regular file.
    if (!scannedPath.empty())
        return platform::IsRegularFile(platform::NativePath(scannedPath)) ? scannedPath : std::u16string();
    const CDicomDir& dicomDir = *owner->owner->owner->owner;
    return dicomDir.Files().Find(dicomDir.folder, SplitFileID(referencedFileID));
}

CDicomDirSeries::CDicomDirSeries(CDicomHeader* source, CDicomDirStudy* ownerStudy)
    : record(source)
    , owner(ownerStudy)
    , seriesInstanceUID(source->GetSeriesInstanceUID())
    , seriesNumber(source->GetSeriesNumber())
    , frameOfReferenceUID(source->GetFrameOfReferenceUID())
    , seriesDescription(source->GetSeriesDescription())
    , modality(source->GetModality())
    , characterSet(source->GetCharacterSet())
{
}

CDicomDirStudy::CDicomDirStudy(CDicomHeader* source, CDicomDirPatient* ownerPatient)
    : record(source)
    , owner(ownerPatient)
    , studyDate(source->GetStudyDate())
    , studyID(source->GetStudyID())
    , studyInstanceUID(source->GetStudyInstanceUID())
    , studyDescription(source->GetStudyDescription())
    , characterSet(source->GetCharacterSet())
{
}

// The list stays in ascending key order; a series goes after those with an equal key.
void CDicomDirStudy::AddSeries(std::unique_ptr<CDicomDirSeries> added)
{
    if (!added)
        return;
    const int key = SeriesKey(added->seriesNumber);
    // upper_bound places the series after every equal key, so series with the same number keep the
    // order they were added in; keys 1, 3, 3, 5 take a new 3 after the second 3.
    const auto after = std::upper_bound(
        series.begin(), series.end(), key, [](int k, const auto& other) { return k < SeriesKey(other->seriesNumber); });
    series.insert(after, std::move(added));
}

void CDicomDirStudy::SortSeries()
{
    // A stable sort gives equal keys the same order AddSeries would.
    std::stable_sort(series.begin(), series.end(),
        [](const auto& a, const auto& b) { return SeriesKey(a->seriesNumber) < SeriesKey(b->seriesNumber); });
}

CDicomDirPatient::CDicomDirPatient(CDicomHeader* source, CDicomDir* ownerDir)
    : record(source)
    , owner(ownerDir)
    , patientName(source->GetPatientName())
    , patientID(source->GetPatientID())
    , characterSet(source->GetCharacterSet())
{
}

void CDicomDir::Clear()
{
    patients.clear();
    records.clear();
    orphans.clear();
    scanned = false;
    imageCount = 0;
    files_.Forget();
}

void CDicomDir::Load(const std::u16string& dicomDirFolder, const CDicomHeader& dicomDir)
{
    LoadRecords(dicomDirFolder, dicomDir, false);
}

void CDicomDir::LoadBorrowing(const std::u16string& dicomDirFolder, const CDicomHeader& dicomDir)
{
    LoadRecords(dicomDirFolder, dicomDir, true);
}

void CDicomDir::LoadRecords(const std::u16string& dicomDirFolder, const CDicomHeader& dicomDir, bool borrow)
{
    Clear();
    folder = dicomDirFolder;
    // Image paths are resolved against this folder, so it gets a trailing slash.
    if (!folder.empty() && folder.back() != u'/')
        folder += u'/';
    std::vector<RecordItem> items;
    if (const CDicomTag* sequence = dicomDir.FindTag(0x0004, DirectoryRecordSequence)) {
        for (const auto& item : sequence->children) {
            // An empty item gets neither a record nor a place among the orphans.
            if (item->children.empty())
                continue;
            const RecordType type = TypeOf(LastInItem(*item, 0x0004, DirectoryRecordType));
            // Borrowed image records are made when first asked for (CDicomDirImage::Record).
            const bool later = borrow && type == RecordType::Image;
            // Subtracting 8, the size of an item's tag and length, turns the value offset into the
            // item's own offset; an offset below 8 gives 0.
            items.push_back({item.get(), item->valueOffset >= 8 ? item->valueOffset - 8 : 0, type, later, nullptr});
        }
    }
    std::vector<size_t> made; // the items whose records are made now
    for (size_t i = 0; i < items.size(); ++i) {
        if (!items[i].later)
            made.push_back(i);
    }
    // Each record is made from its own item alone: they are made side by side.
    records.resize(made.size());
    tbb::parallel_for(size_t(0), made.size(), [&](size_t k) {
        auto record = std::make_unique<CDicomHeader>();
        if (borrow)
            record->BorrowRecordItem(*items[made[k]].item);
        else
            record->LoadRecordItem(*items[made[k]].item);
        items[made[k]].record = record.get();
        records[k] = std::move(record);
    });
    // parallel_for returns only after every task has finished, so every made record is set here.
    BuildHierarchy(items);
}

// Links the records by their order alone. A new patient keeps the current study and
// series, so a record that skips a level joins the most recent node of that level.
void CDicomDir::BuildHierarchy(const std::vector<RecordItem>& items)
{
    CDicomDirPatient* patient = nullptr;
    CDicomDirStudy* study = nullptr;
    CDicomDirSeries* series = nullptr;
    for (const RecordItem& item : items) {
        CDicomHeader* record = item.record;
        // An orphan keeps its item offset and type, and its record stays in records.
        const auto orphan = [&](const char16_t* type) { orphans.push_back({item.offset, type}); };
        switch (item.type) {
        case RecordType::Patient:
            patients.push_back(std::make_unique<CDicomDirPatient>(record, this));
            patient = patients.back().get();
            break;
        case RecordType::Study:
            if (patient) {
                patient->studies.push_back(std::make_unique<CDicomDirStudy>(record, patient));
                study = patient->studies.back().get();
            } else {
                orphan(u"STUDY");
            }
            break;
        case RecordType::Series:
            if (study) {
                // Appended here and sorted once at the end: the same order as adding each
                // in its place, without a quadratic cost on a study of many series.
                study->series.push_back(std::make_unique<CDicomDirSeries>(record, study));
                series = study->series.back().get();
            } else {
                orphan(u"SERIES");
            }
            break;
        case RecordType::Image: {
            // A borrowed image has no record yet, so its file ID is read from the item, taking the
            // last of that tag, just as the record would hold it.
            const CDicomTag* fileID = record ? record->FindTag(0x0004, ReferencedFileID)
                                             : LastInItem(*item.item, 0x0004, ReferencedFileID);
            if (!series) {
                orphan(u"IMAGE");
                if (!record) { // kept in the records list as every record left out is
                    records.push_back(std::make_unique<CDicomHeader>());
                    records.back()->BorrowRecordItem(*item.item);
                }
            } else if (fileID && fileID->GetLength() != 0) {
                series->images.push_back(record ? std::make_unique<CDicomDirImage>(record, series)
                                                : std::make_unique<CDicomDirImage>(*item.item, series));
                // imageCount counts only images placed in the tree, and ImagesOf reserves space by
                // it.
                ++imageCount;
            }
            break;
        }
        case RecordType::Other: break;
        }
    }
    for (const auto& p : patients) {
        for (const auto& s : p->studies)
            s->SortSeries();
    }
}

std::vector<const CDicomDirImage*> ImagesOf(const CDicomDir& dicomDir)
{
    std::vector<const CDicomDirImage*> images;
    images.reserve(dicomDir.imageCount);
    // The nested loops give tree order: patients and studies in record order, series by SeriesKey,
    // and images in record order.
    for (const auto& patient : dicomDir.patients) {
        for (const auto& study : patient->studies) {
            for (const auto& series : study->series) {
                for (const auto& image : series->images)
                    images.push_back(image.get());
            }
        }
    }
    return images;
}

std::unique_ptr<CDicomHeader> ScannedDataSetOf(const CDicomDirImage& image)
{
    if (image.scannedPath.empty())
        return nullptr;
    // Only a failed allocation is caught and turned into null. A header that does not load also
    // gives null, and other exceptions pass on.
    try {
        auto file = std::make_unique<CDicomHeader>();
        if (file->LoadHeader(image.scannedPath))
            return file;
    } catch (const std::bad_alloc&) {
    }
    return nullptr;
}
