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

inline std::string TagValue(const CDicomHeader& header, uint16_t group, uint16_t element)
{
    const CDicomTag* tag = header.FindTag(group, element);
    if (!tag)
        return "<absent>";
    const auto bytes = tag->data.Bytes();
    return std::string(bytes.begin(), bytes.end());
}
