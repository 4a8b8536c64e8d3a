// The hierarchy of a folder without a DICOMDIR, built from its files' own attributes.
#include <algorithm>
#include <climits>
#include <map>
#include <span>
#include <unordered_map>

#include "dicomdir/DicomDir.h"
#include "dicomdir/MediumScan.h"

namespace {

struct TagNumber {
    uint16_t group;
    uint16_t element;
};

// The attributes copied from a file into each new patient, study and series record; tags the file
// lacks are skipped.
constexpr TagNumber PatientKeys[] = {{0x0010, 0x0010}, {0x0010, 0x0020}};
constexpr TagNumber StudyKeys[] = {
    {0x0008, 0x0020}, {0x0008, 0x0030}, {0x0008, 0x0050}, {0x0008, 0x1030}, {0x0020, 0x000D}, {0x0020, 0x0010}};
constexpr TagNumber SeriesKeys[] = {{0x0008, 0x0060}, {0x0008, 0x103E}, {0x0020, 0x000E}, {0x0020, 0x0011}};

// A record as a DICOMDIR holds it: its type, the file's character set and the attributes
// the node was built from, copied as stored in the file (texts keep their encoding).
std::unique_ptr<CDicomHeader> MakeRecord(std::u16string_view type, const CDicomHeader& file, std::span<const TagNumber> keys)
{
    // The record is first assembled as an item tag holding its children, then loaded into a header
    // by LoadRecordItem.
    CDicomTag item(0xFFFE, 0xE000);
    auto typeTag = std::make_unique<CDicomTag>();
    typeTag->SetTextValue(0x0004, 0x1430, type, u"");
    typeTag->SetDictionaryVR();
    typeTag->PadValue();
    item.AddChild(std::move(typeTag));
    // The character set is copied along with the texts, so the record decodes them the same way
    // the file does.
    if (const CDicomTag* characterSet = file.FindTag(0x0008, 0x0005))
        item.AddChild(std::make_unique<CDicomTag>(*characterSet));
    for (const TagNumber key : keys) {
        if (const CDicomTag* tag = file.FindTag(key.group, key.element))
            item.AddChild(std::make_unique<CDicomTag>(*tag));
    }
    auto record = std::make_unique<CDicomHeader>();
    record->LoadRecordItem(item);
    return record;
}

// Instance Number's leading integer; files without one after those with one.
int64_t InstanceKey(const CDicomHeader& file)
{
    const std::u16string number = file.TrimmedValueText(0x0020, 0x0013);
    // Text that does not start with a sign or a digit gets one past INT32_MAX. This key sorts such
    // files after every image whose key fits in 32 bits.
    if (number.empty() || (number.front() != u'-' && number.front() != u'+' && (number.front() < u'0' || number.front() > u'9')))
        return int64_t(INT32_MAX) + 1;
    return SeriesKey(number);
}

} // namespace

void CDicomDir::LoadScan(FolderScan& scan)
{
    // Clear runs first, so a second scan replaces the hierarchy instead of adding to it. Setting
    // scanned makes the tree show the folder root label.
    Clear();
    scanned = true;
    folder = scan.folder;
    // Patients are keyed by ID and name. Studies and series are keyed by their parent's pointer
    // plus their UID, so equal UIDs under different parents give separate nodes.
    std::map<std::pair<std::u16string, std::u16string>, CDicomDirPatient*> patientOf;
    std::map<std::pair<CDicomDirPatient*, std::u16string>, CDicomDirStudy*> studyOf;
    std::map<std::pair<CDicomDirStudy*, std::u16string>, CDicomDirSeries*> seriesOf;
    std::unordered_map<const CDicomDirImage*, int64_t> instanceOf;
    for (ScannedFile& file : scan.files) {
        // Files without keys add no node and are not counted in imageCount.
        if (!file.keys)
            continue;
        const CDicomHeader& header = *file.keys;
        // operator[] inserts a null pointer on first sight, and assigning through this reference
        // stores the new node in the map.
        CDicomDirPatient*& patient = patientOf[{header.GetPatientID(), header.GetPatientName()}];
        if (!patient) {
            // The header is owned by records; the patient only keeps a pointer to records.back().
            records.push_back(MakeRecord(u"PATIENT", header, PatientKeys));
            patients.push_back(std::make_unique<CDicomDirPatient>(records.back().get(), this));
            patient = patients.back().get();
        }
        CDicomDirStudy*& study = studyOf[{patient, header.GetStudyInstanceUID()}];
        if (!study) {
            records.push_back(MakeRecord(u"STUDY", header, StudyKeys));
            patient->studies.push_back(std::make_unique<CDicomDirStudy>(records.back().get(), patient));
            study = patient->studies.back().get();
        }
        CDicomDirSeries*& series = seriesOf[{study, header.GetSeriesInstanceUID()}];
        if (!series) {
            records.push_back(MakeRecord(u"SERIES", header, SeriesKeys));
            study->series.push_back(std::make_unique<CDicomDirSeries>(records.back().get(), study));
            series = study->series.back().get();
        }
        // The file's keys header is moved out of the scan, which is why the scan is taken by
        // non-const reference; afterwards file.keys is empty.
        records.push_back(std::move(file.keys));
        auto image = std::make_unique<CDicomDirImage>(records.back().get(), series);
        image->scannedPath = file.path;
        image->referencedFileID = file.relative;
        // Slashes become backslashes, matching a DICOMDIR Referenced File ID and the backslash
        // that ImageFolderOf looks for.
        std::replace(image->referencedFileID.begin(), image->referencedFileID.end(), u'/', u'\\');
        // The key is the image's pointer, which stays valid when the unique_ptr is moved into the
        // series.
        instanceOf[image.get()] = InstanceKey(*records.back());
        series->images.push_back(std::move(image));
        ++imageCount;
    }
    // Files come in order of their relative paths, so a stable sort by instance number
    // leaves equal numbers in that order.
    for (const auto& patient : patients) {
        for (const auto& study : patient->studies) {
            study->SortSeries();
            for (const auto& series : study->series) {
                std::stable_sort(series->images.begin(), series->images.end(),
                    [&](const auto& a, const auto& b) { return instanceOf.at(a.get()) < instanceOf.at(b.get()); });
            }
        }
    }
}
