#pragma once

#include <memory>
#include <string>

#include "dicom/DicomHeader.h"
#include "dicomdir/DicomDir.h"

// The folder part of a path: up to and including its last '/'; empty without one.
std::u16string FolderOf(const std::u16string& path);

// A DICOMDIR opened as the viewer opens one: the parsed file and its hierarchy.
struct OpenedDicomDir {
    std::unique_ptr<CDicomHeader> file;
    std::unique_ptr<CDicomDir> hierarchy;
    platform::Failure failure; // why the members are null
};

// Reads the whole file; it must parse into at least six elements and hold (0004,1200).
// Null members when it is not a usable DICOMDIR.
OpenedDicomDir OpenDicomDir(const std::u16string& path);
