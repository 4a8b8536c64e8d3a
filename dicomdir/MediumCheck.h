#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dicomdir/MediumScan.h"

class CDicomDir;
class CDicomDirImage;

// The state of an image's file, as a check found it.
enum class ImageFileState : uint8_t { Present, Missing, Unreadable };

struct ImageFileStatus {
    ImageFileState state = ImageFileState::Present;
    std::u16string path; // the file read; for a missing one the path it was looked for at
    std::string reason; // why an unreadable file could not be read
};

// Resolves every image's file (each folder listed once) and reads its header, in
// parallel; the result follows ImagesOf order. `control->filesRead` counts the images
// done; a cancelled pass leaves the rest Present.
std::vector<ImageFileStatus> CheckImageFiles(const CDicomDir& dicomDir, ScanControl* control = nullptr);

enum class ProblemKind { Missing, Unreadable, Mismatch, Orphan, Duplicate, Unreferenced };

struct MediumProblem {
    ProblemKind kind = ProblemKind::Missing;
    // Missing: the Referenced File ID; Unreadable, Mismatch, Unreferenced: the file;
    // Orphan: the record type; Duplicate: the SOP Instance UID.
    std::u16string subject;
    std::string reason; // Unreadable
    std::u16string attribute, recordValue, fileValue; // Mismatch
    uint64_t offset = 0; // Orphan
    std::vector<std::u16string> paths; // Duplicate
};

struct MediumReport {
    uint64_t imagesChecked = 0;
    std::vector<MediumProblem> problems;
    SkippedCounts skipped; // by the scans of the folder
    bool cancelled = false;
};

struct CheckOptions {
    bool unreferenced = false; // also list DICOM files on the medium no record names
};

// Checks an opened medium: orphan records, then each image's file in tree order (missing,
// unreadable, or its SOP Instance, SOP Class and Transfer Syntax UIDs differing from its
// record's (0004,1511), (0004,1510), (0004,1512)), then SOP Instance UIDs held by more
// than one file, then unreadable files and folders met by a scan, then, when asked,
// unreferenced files. A scanned folder's images are its files: they have no record to
// differ from, and none is unreferenced; `scan` is what its scan met.
MediumReport CheckMedium(
    const CDicomDir& dicomDir, const ScanFacts& scan, CheckOptions options = {}, ScanControl* control = nullptr);

// "MISSING <file id>", "UNREADABLE <path>: reason", "MISMATCH <path>: <attribute>
// record=<value> file=<value>", "ORPHAN record at offset N: <type>", "DUPLICATE <uid>:
// <path>, <path>", "UNREFERENCED <path>".
std::u16string ProblemLine(const MediumProblem& problem);
// The word that starts the problem's line.
const char* ProblemWord(ProblemKind kind);
// "N images checked, M problems".
std::u16string SummaryLine(const MediumReport& report);
// The problem lines, then the summary line, each ending in '\n'.
std::u16string ReportText(const MediumReport& report);
