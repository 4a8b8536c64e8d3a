#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "dicom/DicomHeader.h"
#include "dicomdir/MediumFiles.h"

struct FolderScan;

class CDicomDir;
class CDicomDirPatient;
class CDicomDirStudy;
class CDicomDirSeries;

// Any node of the Patient / Study / Series / Image hierarchy.
class CDicomDirContent {
public:
    virtual ~CDicomDirContent() = default;
};

class CDicomDirImage : public CDicomDirContent {
public:
    // An image of the record given, owned by the CDicomDir like every other record.
    CDicomDirImage(const CDicomHeader* record, CDicomDirSeries* owner);
    // An image whose record is made from its item of the DICOMDIR's data set, which must
    // outlive it, the first time it is asked for.
    CDicomDirImage(const CDicomTag& item, CDicomDirSeries* owner);

    // The IMAGE record. Records do not change once made, so one data set serves both the
    // records list and the image. For a scanned file: its key attributes (see
    // ScannedDataSetOf for the whole data set). Made on first use when opened from a
    // DICOMDIR, so that listing a tree of 100,000 images makes none; any thread may ask.
    const CDicomHeader* Record() const;
    // True when the record is the image's own, made on first use (not in the records list).
    bool RecordMadeOnUse() const { return item_ != nullptr; }
    // The trimmed text of an element of the record, decoded whole with the record's
    // character set; read straight from the DICOMDIR's item when the record is made on
    // use, so that asking for a few attributes of every image makes no record.
    std::u16string RecordText(uint16_t group, uint16_t element) const;
    CDicomDirSeries* owner;
    std::u16string referencedFileID; // components separated by backslashes, as stored
    // The file itself, for an image found by scanning a folder (its record is the file's
    // own data set); empty for a DICOMDIR's image, which is found through its file ID.
    std::u16string scannedPath;

    // The folder of the DICOMDIR followed by the referenced file; on a medium whose names
    // differ in case or carry ISO 9660 decorations, the file that is really there. Never
    // a file outside the DICOMDIR's folder (see MediumFiles::Resolve).
    std::u16string GetFilePath() const;
    // The regular file inside the DICOMDIR's folder that the record refers to; empty when
    // there is none.
    std::u16string FindFile() const;

private:
    const CDicomHeader* record_ = nullptr;
    const CDicomTag* item_ = nullptr; // whose record is made on first use
    mutable std::once_flag made_;
    mutable std::unique_ptr<CDicomHeader> madeRecord_;
};

class CDicomDirSeries : public CDicomDirContent {
public:
    CDicomDirSeries(CDicomHeader* record, CDicomDirStudy* owner);

    CDicomHeader* record; // owned by the CDicomDir
    CDicomDirStudy* owner;
    std::u16string seriesInstanceUID;
    std::u16string seriesNumber;
    std::u16string frameOfReferenceUID;
    std::u16string seriesDescription;
    std::u16string modality;
    std::u16string characterSet;
    std::vector<std::unique_ptr<CDicomDirImage>> images;
};

class CDicomDirStudy : public CDicomDirContent {
public:
    CDicomDirStudy(CDicomHeader* record, CDicomDirPatient* owner);

    CDicomHeader* record; // owned by the CDicomDir
    CDicomDirPatient* owner;
    std::vector<std::unique_ptr<CDicomDirSeries>> series; // ascending series number
    std::u16string studyDate;
    std::u16string studyID;
    std::u16string studyInstanceUID;
    std::u16string studyDescription;
    std::u16string characterSet;

    // Adds the series in its place by series number.
    void AddSeries(std::unique_ptr<CDicomDirSeries> added);
    // Restores the order by series number after series were appended.
    void SortSeries();
};

class CDicomDirPatient : public CDicomDirContent {
public:
    CDicomDirPatient(CDicomHeader* record, CDicomDir* owner);

    CDicomHeader* record; // owned by the CDicomDir
    CDicomDir* owner;
    std::vector<std::unique_ptr<CDicomDirStudy>> studies;
    std::u16string patientName;
    std::u16string patientID;
    std::u16string characterSet;
};

// A directory record left out of the hierarchy because no record of the level above it
// came before it.
struct OrphanRecord {
    uint64_t offset = 0; // of its item in the DICOMDIR
    std::u16string type; // "STUDY", "SERIES" or "IMAGE"
};

// The hierarchy of a DICOMDIR, built from the order of its directory records; or of a
// folder without one, built from the attributes of the files found in it.
class CDicomDir {
public:
    std::u16string folder; // the DICOMDIR's folder; ends in '/' unless empty
    std::vector<std::unique_ptr<CDicomDirPatient>> patients;
    // One per non-empty record item; those of images opened by LoadBorrowing are their
    // images' own, made on first use (CDicomDirImage::Record).
    std::vector<std::unique_ptr<CDicomHeader>> records;
    std::vector<OrphanRecord> orphans;
    bool scanned = false; // built by LoadScan
    size_t imageCount = 0;

    CDicomDir() = default;
    CDicomDir(const CDicomDir&) = delete;
    CDicomDir& operator=(const CDicomDir&) = delete;
    virtual ~CDicomDir() { Clear(); }

    // Copies every record out of the Directory Record Sequence and links them.
    void Load(const std::u16string& folder, const CDicomHeader& dicomDir);
    // As Load, but the records list the items' own elements instead of copies wherever a
    // copy would hold the same (see CDicomHeader::BorrowRecordItem): a DICOMDIR of 100,000
    // images then costs little more than its data set. The data set must outlive the
    // hierarchy; OpenDicomDir keeps the two together.
    void LoadBorrowing(const std::u16string& folder, const CDicomHeader& dicomDir);
    // Builds the hierarchy from the files a folder scan found, taking their key attributes:
    // patients by Patient ID and Patient's Name, studies by Study Instance UID, series by
    // Series Instance UID (ordered by series number as for a DICOMDIR), images by Instance
    // Number, then relative path. Patient, study and series get records made of the
    // attributes they were built from; an image's record is its file's key attributes.
    void LoadScan(FolderScan& scan);
    void Clear();

    // The files of the medium, listed folder by folder as image paths are resolved.
    const MediumFiles& Files() const { return files_; }

private:
    void LoadRecords(const std::u16string& folder, const CDicomHeader& dicomDir, bool borrow);
    struct RecordItem;
    void BuildHierarchy(const std::vector<RecordItem>& items);

    MediumFiles files_;
};

// The key that orders series: the series number's leading integer, 0 without one.
int SeriesKey(const std::u16string& seriesNumber);

// The data set an image node lists: for a scanned file, the file's own elements before
// the pixel data, read now (null when it no longer reads); else null, the record being it.
std::unique_ptr<CDicomHeader> ScannedDataSetOf(const CDicomDirImage& image);

// Every image of the hierarchy in tree order.
std::vector<const CDicomDirImage*> ImagesOf(const CDicomDir& dicomDir);
