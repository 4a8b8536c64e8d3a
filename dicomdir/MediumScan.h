#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dicom/DicomHeader.h"

// Shared between a scan or check and whoever watches it from another thread: the counts
// as they grow, and the request to stop.
struct ScanControl {
    std::atomic<bool> cancel{false};
    std::atomic<uint64_t> filesFound{0}; // files listed that may be DICOM
    std::atomic<uint64_t> filesRead{0}; // of those, read (DICOM or not)
    std::atomic<uint64_t> dicomFiles{0}; // of those, DICOM
    std::atomic<uint64_t> patients{0}; // distinct patients among them

    bool Cancelled() const { return cancel.load(std::memory_order_relaxed); }
};

// A file or folder that could not be read, and why.
struct UnreadablePath {
    std::u16string path;
    std::string reason;
};

// What a scan passed over without reading, by cause. Unreadable files and folders are
// listed in FolderScan::unreadable and counted here too.
struct SkippedCounts {
    uint64_t notDicom = 0; // read, or too small to be DICOM
    uint64_t hidden = 0; // names starting with '.'
    uint64_t links = 0; // symbolic links leading out of the folder, nowhere, or around in a loop
    uint64_t special = 0; // devices, pipes, sockets
    uint64_t tooDeep = 0; // folders nested deeper than MaxFolderDepth
    uint64_t directories = 0; // DICOMDIR files: they describe a medium, they are not images
    uint64_t unreadable = 0;

    uint64_t Total() const { return notDicom + hidden + links + special + tooDeep + directories + unreadable; }
};

// One DICOM file found by a scan.
struct ScannedFile {
    std::u16string path; // the folder followed by `relative`
    std::u16string relative; // below the folder, '/'-separated
    // The file's key attributes (KeyAttributesOf); null unless kept.
    std::unique_ptr<CDicomHeader> keys;
};

// What a scan could not read and what it passed over.
struct ScanFacts {
    std::vector<UnreadablePath> unreadable; // ordered by path
    SkippedCounts skipped;
};

struct FolderScan {
    std::u16string folder; // as given, ending in '/'
    std::vector<ScannedFile> files; // ordered by relative path
    ScanFacts facts;
    bool cancelled = false;
};

struct ScanOptions {
    bool keepKeys = true; // else only the paths of the DICOM files are kept
};

// The elements of a file's data set that place it in the hierarchy, label it and check it
// (meta group UIDs, character set, SOP, patient, study, series and instance attributes),
// as stored. A scan keeps these, not the whole data set: an element costs about 200 bytes
// in memory, and 100,000 headers of a thousand elements would be some 20 GB.
std::unique_ptr<CDicomHeader> KeyAttributesOf(const CDicomHeader& file);

// Folders below this depth are not entered: no medium nests so deep, and a path that
// long is a trap.
inline constexpr int MaxFolderDepth = 32;
// A file shorter than this holds fewer than six elements: it is not read.
inline constexpr uint64_t MinDicomFileSize = 48;

// Every DICOM file below the folder, its header read in parallel. Hidden names are passed
// over; a symbolic link is followed only when its target lies inside the folder, and no
// folder or file is visited twice (a link loop ends there). Files are opened only when
// they are regular, so a pipe or device never blocks the scan. What cannot be read is
// listed; nothing stops the scan but `control->cancel`.
FolderScan ScanFolder(const std::u16string& folder, ScanControl* control = nullptr, ScanOptions options = {});

// Whether a load failure means the file is a DICOM file that cannot be read (it could
// not be opened, or it carries the DICM mark and still failed), rather than some other
// kind of file.
bool IsUnreadableDicom(const platform::Failure& failure, const std::u16string& path);
