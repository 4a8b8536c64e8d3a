#pragma once

#include <string>

#include "platform/OutputFile.h"

class CDicomDir;
class CDicomTag;
class CTagArray;

// "DICOMDIR" gives "DICOMDIR-Text.txt"; "A.DIR" gives "A-Text.txt".
std::u16string DefaultExportFileName(const std::u16string& fileName);

// Whether an export was written, and why not.
struct ExportResult {
    bool written = false;
    std::string reason;
    explicit operator bool() const { return written; }
};

// Writes the whole data set, every sequence item included, as indented UTF-16LE text with
// a byte-order mark and CR LF line ends. An existing regular file is replaced once the
// text is complete; `source`, the file the data set was read from, never is (see
// platform::OutputFile for what else is refused).
ExportResult ExportDataSetText(const CTagArray& dataSet, const std::string& path, const std::string& source = {});

// A folder scanned without a DICOMDIR, in the same form: a Directory Record Sequence whose
// items are its patient, study and series records and, in place of each image record,
// the image file's own data set (read again, one file at a time), in tree order.
ExportResult ExportFolderText(const CDicomDir& folder, const std::string& path);

// Collects the UTF-16 text and writes it out in large pieces.
class ExportWriter {
public:
    explicit ExportWriter(platform::OutputFile& file)
        : file_(file)
    {
    }
    ~ExportWriter() { Flush(); }
    ExportWriter(const ExportWriter&) = delete;
    ExportWriter& operator=(const ExportWriter&) = delete;

    void Write(std::u16string_view text);
    void Flush();

private:
    platform::OutputFile& file_;
    std::u16string pending_;
};

// One element and, recursively, everything below it. `depth` is the level of the caller,
// -1 for the top level; `characterSet` the Specific Character Set of the element's level.
void WriteElementText(ExportWriter& out, const CDicomTag& tag, int depth, const std::u16string& characterSet);
