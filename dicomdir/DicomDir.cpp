#include "dicomdir/DicomDir.h"

#include <algorithm>
#include <cstring>
#include <new>

#include <tbb/parallel_for.h>

#include "platform/CodePage.h"
#include "platform/ReadOnlyFile.h"

namespace {

constexpr uint16_t DirectoryRecordSequence = 0x1220;
constexpr uint16_t DirectoryRecordType = 0x1430;
constexpr uint16_t ReferencedFileID = 0x1500;

enum class RecordType { Patient, Study, Series, Image, Other };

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

// The type as stored, compared whole: "PATIENT" with one pad blank matches, with two not.
RecordType TypeOf(const CDicomHeader& record)
{
    const CDicomTag* type = record.FindTag(0x0004, DirectoryRecordType);
    if (!type || type->GetLength() == 0)
        return RecordType::Other;
    const auto bytes = type->data.Bytes();
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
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
    if (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    text = text.substr(0, text.find('\0'));
    return platform::DecodeCodePage(0, text).value_or(std::u16string());
}

} // namespace

int SeriesKey(const std::u16string& seriesNumber)
{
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
    : record(source)
    , owner(ownerSeries)
{
    if (const CDicomTag* fileID = record->FindTag(0x0004, ReferencedFileID))
        referencedFileID = FileIDOf(*fileID);
}

std::u16string CDicomDirImage::GetFilePath() const
{
    if (!scannedPath.empty())
        return scannedPath;
    const CDicomDir& dicomDir = *owner->owner->owner->owner;
    return dicomDir.Files().Resolve(dicomDir.folder, SplitFileID(referencedFileID));
}

std::u16string CDicomDirImage::FindFile() const
{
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
    const auto after = std::upper_bound(
        series.begin(), series.end(), key, [](int k, const auto& other) { return k < SeriesKey(other->seriesNumber); });
    series.insert(after, std::move(added));
}

void CDicomDirStudy::SortSeries()
{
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
    if (!folder.empty() && folder.back() != u'/')
        folder += u'/';
    std::vector<uint64_t> offsets; // of each record's item
    std::vector<const CDicomTag*> items;
    if (const CDicomTag* sequence = dicomDir.FindTag(0x0004, DirectoryRecordSequence)) {
        for (const auto& item : sequence->children) {
            if (item->children.empty())
                continue;
            items.push_back(item.get());
            offsets.push_back(item->valueOffset >= 8 ? item->valueOffset - 8 : 0);
        }
    }
    // Each record is made from its own item alone: they are made side by side.
    records.resize(items.size());
    tbb::parallel_for(size_t(0), items.size(), [&](size_t i) {
        auto record = std::make_unique<CDicomHeader>();
        if (borrow)
            record->BorrowRecordItem(*items[i]);
        else
            record->LoadRecordItem(*items[i]);
        records[i] = std::move(record);
    });
    BuildHierarchy(offsets);
}

// Links the records by their order alone. A new patient keeps the current study and
// series, so a record that skips a level joins the most recent node of that level.
void CDicomDir::BuildHierarchy(const std::vector<uint64_t>& offsets)
{
    CDicomDirPatient* patient = nullptr;
    CDicomDirStudy* study = nullptr;
    CDicomDirSeries* series = nullptr;
    for (size_t i = 0; i < records.size(); ++i) {
        const auto& record = records[i];
        const auto orphan = [&](const char16_t* type) { orphans.push_back({offsets[i], type}); };
        switch (TypeOf(*record)) {
        case RecordType::Patient:
            patients.push_back(std::make_unique<CDicomDirPatient>(record.get(), this));
            patient = patients.back().get();
            break;
        case RecordType::Study:
            if (patient) {
                patient->studies.push_back(std::make_unique<CDicomDirStudy>(record.get(), patient));
                study = patient->studies.back().get();
            } else {
                orphan(u"STUDY");
            }
            break;
        case RecordType::Series:
            if (study) {
                // Appended here and sorted once at the end: the same order as adding each
                // in its place, without a quadratic cost on a study of many series.
                study->series.push_back(std::make_unique<CDicomDirSeries>(record.get(), study));
                series = study->series.back().get();
            } else {
                orphan(u"SERIES");
            }
            break;
        case RecordType::Image: {
            const CDicomTag* fileID = record->FindTag(0x0004, ReferencedFileID);
            if (!series) {
                orphan(u"IMAGE");
            } else if (fileID && fileID->GetLength() != 0) {
                series->images.push_back(std::make_unique<CDicomDirImage>(record.get(), series));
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
    try {
        auto file = std::make_unique<CDicomHeader>();
        if (file->LoadHeader(image.scannedPath))
            return file;
    } catch (const std::bad_alloc&) {
    }
    return nullptr;
}
