#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dicom/DicomHeader.h"
#include "dicomdir/MediumFiles.h"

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
    CDicomDirImage(const CDicomHeader* record, CDicomDirSeries* owner);

    // The IMAGE record, owned by the CDicomDir like every other record. Records do not
    // change once loaded, so one data set serves both the records list and the image.
    const CDicomHeader* record;
    CDicomDirSeries* owner;
    std::u16string referencedFileID; // components separated by backslashes, as stored

    // The folder of the DICOMDIR followed by the referenced file; on a medium whose names
    // differ in case or carry ISO 9660 decorations, the file that is really there. Never
    // a file outside the DICOMDIR's folder (see MediumFiles::Resolve).
    std::u16string GetFilePath() const;
    // The regular file inside the DICOMDIR's folder that the record refers to; empty when
    // there is none.
    std::u16string FindFile() const;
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

// The hierarchy of a DICOMDIR, built from the order of its directory records.
class CDicomDir {
public:
    std::u16string folder; // the DICOMDIR's folder; ends in '/' unless empty
    std::vector<std::unique_ptr<CDicomDirPatient>> patients;
    std::vector<std::unique_ptr<CDicomHeader>> records; // one per non-empty record item

    CDicomDir() = default;
    CDicomDir(const CDicomDir&) = delete;
    CDicomDir& operator=(const CDicomDir&) = delete;
    virtual ~CDicomDir() { Clear(); }

    // Copies every record out of the Directory Record Sequence and links them.
    void Load(const std::u16string& folder, const CDicomHeader& dicomDir);
    void Clear();

    // The files of the medium, listed folder by folder as image paths are resolved.
    const MediumFiles& Files() const { return files_; }

private:
    void BuildHierarchy();

    MediumFiles files_;
};

// The key that orders series: the series number's leading integer, 0 without one.
int SeriesKey(const std::u16string& seriesNumber);
