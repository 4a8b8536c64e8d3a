#pragma once

#include <string>

#include "dicom/DicomHeader.h"
#include "support/DicomBytes.h"

// Test-only: loads bytes made by DicomBytes through one of the four loads.
enum class Load { Header, DicomDir, Full, FirstFrame };

inline bool LoadBytes(CDicomHeader& header, const DicomBytes& bytes, Load how = Load::Full)
{
    TempFile file(".dcm");
    bytes.WriteTo(file.Path());
    switch (how) {
    case Load::Header: return header.LoadHeader(file.Path16());
    case Load::DicomDir: return header.LoadDicomDir(file.Path16());
    case Load::Full: return header.LoadFull(file.Path16());
    case Load::FirstFrame: {
        platform::ReadOnlyFile open(file.Path16());
        return header.LoadFirstFrame(open);
    }
    }
    return false;
}

// Six ordinary elements, enough for a load to accept the data set.
inline DicomBytes& SixElements(DicomBytes& bytes)
{
    return bytes.Text(0x0008, 0x0016, "UI", "1.2.840.10008.5.1.4.1.1.7")
        .Text(0x0008, 0x0018, "UI", "1.2.3.4")
        .Text(0x0008, 0x0060, "CS", "OT")
        .Text(0x0010, 0x0010, "PN", "DOE^JANE")
        .Text(0x0010, 0x0020, "LO", "ID1")
        .Text(0x0020, 0x000D, "UI", "1.2.3.5");
}

// A Part 10 DICOMDIR up to its records: File-set ID, the offsets of the first and last
// root records, the consistency flag, and the Directory Record Sequence (undefined length)
// begun. The caller adds the record items and ends the sequence.
inline DicomBytes& BeginDicomDir(DicomBytes& bytes, std::string_view fileSetID)
{
    return bytes.Part10("1.2.840.10008.1.2.1")
        .Text(0x0004, 0x1130, "CS", fileSetID)
        .UL(0x0004, 0x1200, {0})
        .UL(0x0004, 0x1202, {0})
        .US(0x0004, 0x1212, {0})
        .BeginSequence(0x0004, 0x1220);
}

inline std::string TagValue(const CDicomHeader& header, uint16_t group, uint16_t element)
{
    const CDicomTag* tag = header.FindTag(group, element);
    if (!tag)
        return "<absent>";
    const auto bytes = tag->data.Bytes();
    return std::string(bytes.begin(), bytes.end());
}
