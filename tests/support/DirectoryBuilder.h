/*
 * Builds a DICOMDIR data set as a CDicomHeader in memory, with a zeroed UL at (0004,1200) and an
 * undefined-length Directory Record Sequence. Each Record call appends an undefined-length item
 * holding the record type, stored unpadded by MakeRawTag, followed by the given elements. The
 * Patient, Study, Series and Image helpers pass the addresses of their local tags, and Record
 * moves each one into the item. The record types are written with their trailing spaces by hand
 * because raw tags get no padding.
 */
#pragma once

#include <initializer_list>
#include <memory>
#include <string>

#include "dicom/DicomHeader.h"
#include "support/TagBuilders.h"

// Test-only: a DICOMDIR data set made in memory, one record item at a time.
class DirectoryBuilder {
public:
    DirectoryBuilder()
    {
        auto sequence = std::make_unique<CDicomTag>(0x0004, 0x1220);
        // The sequence is appended after the UL, so the header keeps them in that order.
        sequence->data.longLength = UndefinedLength;
        dicomDir.Append(MakeTag(0x0004, 0x1200, "UL", std::string(4, '\0')));
        dicomDir.Append(std::move(sequence));
    }

    // A record: its type as stored, then any further elements.
    DirectoryBuilder& Record(std::string_view type, std::initializer_list<std::unique_ptr<CDicomTag>*> more = {})
    {
        auto item = std::make_unique<CDicomTag>(ItemGroup, ItemElement);
        item->data.longLength = UndefinedLength;
        item->AddChild(MakeRawTag(0x0004, 0x1430, "CS", type));
        // Each pointed-to unique_ptr is moved from, so the caller's tag is empty after this call.
        for (auto* tag : more)
            item->AddChild(std::move(*tag));
        // The sequence is looked up in the header on each call, because the local unique_ptr from
        // the constructor has been moved into dicomDir.
        Sequence()->AddChild(std::move(item));
        return *this;
    }

    DirectoryBuilder& Patient(std::string_view name, std::string_view id = "ID")
    {
        auto n = MakeTag(0x0010, 0x0010, "PN", name);
        auto i = MakeTag(0x0010, 0x0020, "LO", id);
        return Record("PATIENT ", {&n, &i});
    }
    DirectoryBuilder& Study(std::string_view description, std::string_view date = "20240101")
    {
        auto d = MakeTag(0x0008, 0x0020, "DA", date);
        auto s = MakeTag(0x0008, 0x1030, "LO", description);
        return Record("STUDY ", {&d, &s});
    }
    DirectoryBuilder& Series(
        std::string_view description, std::string_view number = "1", std::string_view modality = "CT")
    {
        auto m = MakeTag(0x0008, 0x0060, "CS", modality);
        auto d = MakeTag(0x0008, 0x103E, "LO", description);
        auto n = MakeTag(0x0020, 0x0011, "IS", number);
        return Record("SERIES", {&m, &d, &n});
    }
    DirectoryBuilder& Image(std::string_view fileID)
    {
        auto f = MakeRawTag(0x0004, 0x1500, "CS", fileID);
        return Record("IMAGE ", {&f});
    }

    CDicomTag* Sequence() { return dicomDir.FindTag(0x0004, 0x1220); }

    CDicomHeader dicomDir;
};
