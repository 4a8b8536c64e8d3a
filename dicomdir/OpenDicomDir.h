#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dicom/DicomHeader.h"
#include "dicomdir/DicomDir.h"
#include "dicomdir/MediumScan.h"

// The folder part of a path: up to and including its last '/'; empty without one.
std::u16string FolderOf(const std::u16string& path);

// A DICOMDIR opened as the viewer opens one: the parsed file and its hierarchy, whose
// records list the file's elements (the file must outlive the hierarchy).
struct OpenedDicomDir {
    std::unique_ptr<CDicomHeader> file;
    std::unique_ptr<CDicomDir> hierarchy;
    platform::Failure failure; // why the members are null
};

// Reads the whole file; it must parse into at least six elements and hold (0004,1200).
// Null members when it is not a usable DICOMDIR.
OpenedDicomDir OpenDicomDir(const std::u16string& path);

// The DICOMDIR of a folder: a regular file named DICOMDIR in any case, alone or with an
// ISO 9660 version (";1") or a trailing ".", in the folder itself or else in one of its
// folders (the first by name). Empty when there is none.
std::u16string FindDicomDirIn(const std::u16string& folder);

// A medium as the user names it: a DICOMDIR, a folder, or one DICOM file.
struct OpenedMedium {
    // The DICOMDIR, whose elements the hierarchy's records list; null for a folder that was
    // scanned.
    std::unique_ptr<CDicomHeader> file;
    std::unique_ptr<CDicomDir> hierarchy; // null when nothing could be opened
    platform::Failure failure; // why nothing was opened
    std::u16string dicomDirPath; // the DICOMDIR read; empty for a scanned folder
    const CDicomDirImage* selected = nullptr; // the image of the one file named, if any
    ScanFacts scan; // for a scanned folder: what could not be read, what was passed over
    bool cancelled = false; // the scan was cancelled: nothing is open

    explicit operator bool() const { return hierarchy != nullptr; }
};

// A DICOMDIR opens as OpenDicomDir opens it. A folder opens its DICOMDIR (FindDicomDirIn);
// without a usable one, the folder is scanned and the hierarchy built from its files. Any
// other DICOM file opens its folder so, with the file's image selected. Anything else
// fails as an invalid DICOMDIR does.
OpenedMedium OpenMedium(const std::u16string& path, ScanControl* control = nullptr);
