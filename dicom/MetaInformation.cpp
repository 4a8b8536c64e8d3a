// Group 0002 and the transfer syntax: which VR form and byte order the data set uses,
// and the recovery when the file does not say or says wrong.
#include <algorithm>

#include "dicom/DicomHeader.h"
#include "dicom/TransferSyntax.h"

namespace {

constexpr std::string_view DicomUidRoot = "1.2.840.10008";

bool EqualIgnoringCase(std::string_view a, std::string_view b)
{
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
        std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

} // namespace

// Group 0002 of a Part 10 file, always explicit VR little endian.
bool CDicomHeader::ReadMetaGroup()
{
    for (;;) {
        uint16_t group, element;
        if (!ReadTag(group, element))
            return false;
        if (group != 0x0002) {
            source_->position -= 4;
            explicitVR = false;
            return true;
        }
        auto tag = std::make_unique<CDicomTag>(group, element);
        if (!ReadVRAndLength(*tag))
            return false;
        const uint32_t length = tag->GetLength();
        if (!source_->Ensure(length) || (length != 0 && !ReadValue(*tag)))
            return false;
        Append(std::move(tag));
        source_->position += length;
    }
}

void CDicomHeader::ApplyTransferSyntax()
{
    const CDicomTag* syntax = FindTag(0x0002, 0x0010);
    if (!syntax)
        return;
    littleEndian = true;
    // The raw value up to its first zero byte: a UID padded with a blank matches none of
    // the exact names and falls to the root test. A UID has at most 64 characters, and a
    // file may repeat this element many times, so no more than a few times that is looked at.
    constexpr size_t LongestUidLooked = 256;
    const auto bytes = syntax->data.Bytes();
    std::string_view uid(reinterpret_cast<const char*>(bytes.data()), std::min(bytes.size(), LongestUidLooked));
    uid = uid.substr(0, uid.find('\0'));
    if (EqualIgnoringCase(uid, ExplicitVRLittleEndianUid))
        explicitVR = true;
    else if (EqualIgnoringCase(uid, ExplicitVRBigEndianUid)) {
        explicitVR = true;
        littleEndian = false;
    } else if (EqualIgnoringCase(uid, ImplicitVRLittleEndianUid) || EqualIgnoringCase(uid, "1.2.840.10008.1.20"))
        explicitVR = false;
    else
        explicitVR = uid.find(DicomUidRoot) != std::string_view::npos;
}

// Reads the data set; when that fails, tries the other VR form, and when that works,
// records the transfer syntax that did.
bool CDicomHeader::ReadDataSetWithRetry()
{
    const uint64_t start = source_->position;
    const size_t kept = TagCount();
    const bool stated = explicitVR;
    const bool statedLittleEndian = littleEndian;
    // A (0002,0010) met on the way may have switched the flags; each attempt starts afresh.
    auto rewind = [&] {
        source_->position = start;
        TruncateTags(kept);
        littleEndian = statedLittleEndian;
    };

    if (ReadDataSet())
        return true;
    rewind();
    explicitVR = !stated;
    if (ReadDataSet()) {
        RecordTransferSyntax(explicitVR ? ExplicitVRLittleEndianUid : ImplicitVRLittleEndianUid);
        return true;
    }
    rewind();
    explicitVR = stated;
    return ReadDataSet();
}

void CDicomHeader::RecordTransferSyntax(std::string_view uid)
{
    CDicomTag syntax(0x0002, 0x0010);
    syntax.SetValue(reinterpret_cast<const uint8_t*>(uid.data()), uint32_t(uid.size()));
    InsertTag(syntax);
}
