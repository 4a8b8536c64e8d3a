#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "dicom/DicomHeader.h"
#include "support/DicomBytes.h"

// Test-only: a medium in a fresh temporary folder, removed with it: small DICOM image
// files and a DICOMDIR whose records are written as given.
class TempMedium {
public:
    TempMedium()
    {
        static int counter = 0;
        root_ = std::filesystem::temp_directory_path() /
            ("velka-medium-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_);
    }
    ~TempMedium()
    {
        std::error_code ignored;
        std::filesystem::permissions(root_, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(root_, ignored);
    }
    TempMedium(const TempMedium&) = delete;
    TempMedium& operator=(const TempMedium&) = delete;

    // The folder, ending in '/'.
    std::string Folder() const { return root_.string() + "/"; }
    std::u16string Folder16() const { return root_.u16string() + u"/"; }
    std::string Path(std::string_view relative) const { return Folder() + std::string(relative); }
    std::u16string Path16(std::string_view relative) const { return std::filesystem::path(Path(relative)).u16string(); }

    // Writes the bytes at the relative path, creating its folders.
    std::string Write(std::string_view relative, const std::string& bytes) const
    {
        const std::filesystem::path path = root_ / relative;
        std::filesystem::create_directories(path.parent_path());
        DicomBytes raw;
        raw.Raw(bytes);
        return raw.WriteTo(path.string());
    }

private:
    std::filesystem::path root_;
};

// What an image file says about itself.
struct SliceFacts {
    std::string patientID = "P1";
    std::string patientName = "DOE^JANE";
    std::string studyUID = "1.2.3.1";
    std::string studyDescription = "HEAD";
    std::string seriesUID = "1.2.3.1.1";
    std::string seriesNumber = "1";
    std::string seriesDescription = "AXIAL";
    std::string instanceNumber = "1";
    std::string sopInstanceUID = "1.2.3.1.1.1";
    std::string modality = "CT";
};

inline constexpr char CtImageStorage[] = "1.2.840.10008.5.1.4.1.1.2";
inline constexpr char ExplicitLittleEndian[] = "1.2.840.10008.1.2.1";

// A 2 x 2 CT image file with those facts.
inline std::string ImageBytes(const SliceFacts& facts)
{
    DicomBytes bytes;
    bytes.Part10(ExplicitLittleEndian)
        .Text(0x0008, 0x0016, "UI", CtImageStorage)
        .Text(0x0008, 0x0018, "UI", facts.sopInstanceUID)
        .Text(0x0008, 0x0020, "DA", "20240304")
        .Text(0x0008, 0x0060, "CS", facts.modality)
        .Text(0x0008, 0x1030, "LO", facts.studyDescription)
        .Text(0x0008, 0x103E, "LO", facts.seriesDescription)
        .Text(0x0010, 0x0010, "PN", facts.patientName)
        .Text(0x0010, 0x0020, "LO", facts.patientID)
        .Text(0x0020, 0x000D, "UI", facts.studyUID)
        .Text(0x0020, 0x000E, "UI", facts.seriesUID)
        .Text(0x0020, 0x0011, "IS", facts.seriesNumber)
        .Text(0x0020, 0x0013, "IS", facts.instanceNumber)
        .US(0x0028, 0x0002, {1})
        .Text(0x0028, 0x0004, "CS", "MONOCHROME2")
        .US(0x0028, 0x0010, {2})
        .US(0x0028, 0x0011, {2})
        .US(0x0028, 0x0100, {16})
        .US(0x0028, 0x0101, {16})
        .US(0x0028, 0x0102, {15})
        .US(0x0028, 0x0103, {0})
        .Element(0x7FE0, 0x0010, "OW", std::string(8, '\x10'));
    return bytes.Bytes();
}

inline SliceFacts ImageOf(std::string series, std::string number, std::string instance, std::string uid)
{
    SliceFacts facts;
    facts.seriesUID = std::move(series);
    facts.seriesNumber = std::move(number);
    facts.instanceNumber = std::move(instance);
    facts.sopInstanceUID = std::move(uid);
    return facts;
}

// A DICOMDIR written record by record: each record an item holding its type and elements.
class DicomDirBytes {
public:
    DicomDirBytes()
    {
        bytes_.Part10(ExplicitLittleEndian)
            .Text(0x0004, 0x1130, "CS", "TEST")
            .UL(0x0004, 0x1200, {0})
            .US(0x0004, 0x1212, {0})
            .BeginSequence(0x0004, 0x1220);
    }
    DicomDirBytes& Patient(std::string_view id, std::string_view name)
    {
        Begin("PATIENT ").Text(0x0010, 0x0010, "PN", name).Text(0x0010, 0x0020, "LO", id).EndItem();
        return *this;
    }
    DicomDirBytes& Study(std::string_view uid, std::string_view description)
    {
        Begin("STUDY ")
            .Text(0x0008, 0x0020, "DA", "20240304")
            .Text(0x0008, 0x1030, "LO", description)
            .Text(0x0020, 0x000D, "UI", uid)
            .EndItem();
        return *this;
    }
    DicomDirBytes& Series(std::string_view uid, std::string_view number)
    {
        Begin("SERIES")
            .Text(0x0008, 0x0060, "CS", "CT")
            .Text(0x0020, 0x000E, "UI", uid)
            .Text(0x0020, 0x0011, "IS", number)
            .EndItem();
        return *this;
    }
    // An image record naming the file by `fileID` (backslash-separated) and the UIDs the
    // file should hold.
    DicomDirBytes& Image(std::string_view fileID, std::string_view sopInstanceUID,
        std::string_view sopClassUID = CtImageStorage, std::string_view transferSyntax = ExplicitLittleEndian)
    {
        Begin("IMAGE ")
            .Text(0x0004, 0x1500, "CS", fileID)
            .Text(0x0004, 0x1510, "UI", sopClassUID)
            .Text(0x0004, 0x1511, "UI", sopInstanceUID)
            .Text(0x0004, 0x1512, "UI", transferSyntax)
            .Text(0x0020, 0x0013, "IS", "1")
            .EndItem();
        return *this;
    }
    // The offset at which the next record's item starts.
    size_t NextOffset() const { return bytes_.Size(); }

    std::string Bytes()
    {
        DicomBytes done = bytes_;
        done.EndSequence();
        return done.Bytes();
    }

private:
    DicomBytes& Begin(std::string_view type)
    {
        return bytes_.BeginItem().Text(0x0004, 0x1430, "CS", type);
    }

    DicomBytes bytes_;
};

// A DICOMDIR with one problem of each kind, made in the medium's folder: an orphan
// study record, a missing file, a file whose SOP Instance UID differs from its record's,
// an unreadable (truncated) file, a second file with the first one's SOP Instance UID, a
// file whose SOP Class and Transfer Syntax UIDs differ from its record's, and a DICOM file
// no record names.
struct BrokenMedium {
    size_t orphanOffset = 0;
    std::string unreadableReason;
};

inline BrokenMedium MakeBrokenMedium(const TempMedium& medium)
{
    BrokenMedium made;
    DicomDirBytes dicomDir;
    made.orphanOffset = dicomDir.NextOffset();
    dicomDir.Study("0.1", "NOBODY'S");
    dicomDir.Patient("P1", "DOE^JANE").Study("1.2", "HEAD").Series("1.2.1", "1");
    dicomDir.Image("IMAGES\\IM1", "1.1.1").Image("IMAGES\\IM2", "1.1.2").Image("IMAGES\\IM3", "1.1.3");
    dicomDir.Image("IMAGES\\IM4", "1.1.4").Image("IMAGES\\IM5", "1.1.1");
    dicomDir.Image("IMAGES\\IM6", "1.1.6", "1.2.840.10008.5.1.4.1.1.4", "1.2.840.10008.1.2");
    medium.Write("DICOMDIR", dicomDir.Bytes());
    medium.Write("images/im1", ImageBytes(ImageOf("1.2.1", "1", "1", "1.1.1")));
    medium.Write("images/IM3", ImageBytes(ImageOf("1.2.1", "1", "3", "9.9")));
    const std::string truncated = ImageBytes(ImageOf("1.2.1", "1", "4", "1.1.4")).substr(0, 200);
    medium.Write("images/IM4", truncated);
    medium.Write("images/IM5.dcm", ImageBytes(ImageOf("1.2.1", "1", "5", "1.1.1")));
    medium.Write("images/IM6", ImageBytes(ImageOf("1.2.1", "1", "6", "1.1.6")));
    medium.Write("images/EXTRA", ImageBytes(ImageOf("1.2.1", "1", "7", "1.1.7")));
    medium.Write("images/notes.txt", std::string(100, 'x'));
    CDicomHeader header;
    if (!header.LoadHeader(medium.Path16("images/IM4")))
        made.unreadableReason = header.LastFailure().text;
    return made;
}
