/*
 * Writes a data set, or a scanned folder's hierarchy, as indented text, one element per line: its
 * tag, a description padded or cut to a fixed width, VR, length and value, then its children one
 * tab deeper. ExportWriter holds UTF-16 in memory and writes it as little-endian byte pairs
 * whenever FlushSize is reached and when it is destroyed, so each export closes its writer's scope
 * before OutputFile::Commit. The Specific Character Set of a level is passed down to its elements,
 * and an item's own (0008,0005) replaces it for the level below. Binary numbers are printed from
 * their bytes instead of through the value text.
 */
#include "dicomdir/TextExport.h"

#include <cstdio>
#include <cstring>

#include "dicom/DicomNumbers.h"
#include "dicom/TagArray.h"
#include "dicomdir/DicomDir.h"
#include "dicomdir/ElementRows.h"
#include "platform/CheckedNumbers.h"
#include "platform/ReadOnlyFile.h"

namespace {

// Descriptions are padded with spaces to this width so the VR column lines up; one of 48 or more
// characters becomes its first 45 and "...".
constexpr size_t DescriptionWidth = 48;
// Counted in UTF-16 units, not bytes: 32768 units flush as 65536 bytes.
constexpr size_t FlushSize = 32768;

std::u16string Widen(std::string_view ascii)
{
    // Each byte becomes the code unit of the same value, which holds for the ASCII texts passed
    // here.
    return std::u16string(ascii.begin(), ascii.end());
}

std::u16string TagText(const CDicomTag& tag)
{
    char text[16];
    std::snprintf(text, sizeof text, "(%04X,%04X)\t", unsigned(tag.group), unsigned(tag.element));
    return Widen(text);
}

std::u16string DescriptionField(std::u16string description)
{
    if (description.empty())
        description = u"<Unknown Tag>";
    if (description.size() >= DescriptionWidth)
        return description.substr(0, DescriptionWidth - 3) + u"...";
    description.resize(DescriptionWidth, u' ');
    return description;
}

// One binary number as the export prints it.
std::string NumberText(VrCode vr, const uint8_t* p)
{
    // US and SS share one 16-bit load; bytes FF FF print 65535 as US and -1 as SS.
    if (vr == vr::US || vr == vr::SS) {
        const uint16_t v = checked::LoadLE16(p);
        return std::to_string(vr == vr::US ? int(v) : int(int16_t(v)));
    }
    if (vr == vr::UL || vr == vr::SL || vr == vr::FL) {
        const uint32_t v = checked::LoadLE32(p);
        if (vr == vr::UL)
            return std::to_string(v);
        if (vr == vr::SL)
            return std::to_string(int32_t(v));
        // FL reuses the 32-bit load and copies its bits into a float.
        float f;
        std::memcpy(&f, &v, sizeof f);
        return FormatFixed6(f);
    }
    // Only FD reaches here, since ValueText sends just these six VRs.
    const uint64_t v = checked::LoadLE64(p);
    double d;
    std::memcpy(&d, &v, sizeof d);
    return FormatFixed6(d);
}

// Binary values as the export prints them; the count is what the held bytes give. Like the
// element list, the export shows no more than MaxValueTextLength characters of one value
// ("..." marks the cut): a value of 8-byte numbers printed whole would make a text file
// eighty times the size of the DICOMDIR.
std::string NumbersText(VrCode vr, std::span<const uint8_t> bytes)
{
    // The loop takes whole numbers only, so a 5-byte UL value prints one number and its last byte
    // is dropped.
    const size_t size = (vr == vr::US || vr == vr::SS) ? 2 : (vr == vr::FD ? 8 : 4);
    std::string text;
    for (size_t i = 0; i + size <= bytes.size(); i += size) {
        // Checked before each number, so the text may run past the limit by one number before
        // "..." is added, and "..." appears only when numbers remain.
        if (text.size() > MaxValueTextLength)
            return text + "...";
        text += NumberText(vr, bytes.data() + i) + " ";
    }
    return text;
}

// An OW value shows its first four bytes; a shorter one what it has.
std::string FirstBytesText(std::span<const uint8_t> bytes)
{
    std::string text;
    for (size_t i = 0; i < bytes.size() && i < 4; ++i) {
        char hex[4];
        // Lower-case hex without padding: bytes 0A 00 print "a,0".
        std::snprintf(hex, sizeof hex, "%x", unsigned(bytes[i]));
        text += (i ? "," : "") + std::string(hex);
    }
    return text;
}

std::u16string ValueText(const CDicomTag& tag, const std::u16string& characterSet)
{
    const VrCode vr = tag.EffectiveVR();
    const auto bytes = tag.data.Bytes();
    if (vr == vr::OW)
        return u"Value: " + Widen(FirstBytesText(bytes));
    if (vr == vr::US || vr == vr::SS || vr == vr::UL || vr == vr::SL || vr == vr::FL || vr == vr::FD)
        return u"Value: " + Widen(NumbersText(vr, bytes));
    // Any other VR is decoded with its level's character set; an empty result prints no "Value:"
    // label at all.
    const std::u16string text = tag.GetValueText(characterSet);
    return text.empty() ? std::u16string() : u"Value: " + text;
}

// The character set of the level below: a direct child (0008,0005), not inherited.
std::u16string ChildCharacterSet(const CDicomTag& tag)
{
    // Only direct children are searched; when none holds (0008,0005), the level below gets an
    // empty set, not this one's.
    for (const auto& child : tag.children) {
        if (child->IsTag(0x0008, 0x0005))
            return CharacterSetText(*child);
    }
    return {};
}

} // namespace

void ExportWriter::Write(std::u16string_view text)
{
    pending_.append(text);
    if (pending_.size() >= FlushSize)
        Flush();
}

void ExportWriter::Flush()
{
    // Low byte first: U+00E9 is written E9 00, and the mark FEFF becomes FF FE.
    if (pending_.empty())
        return;
    std::string bytes(pending_.size() * 2, '\0');
    for (size_t i = 0; i < pending_.size(); ++i) {
        bytes[2 * i] = char(pending_[i] & 0xFF);
        bytes[2 * i + 1] = char(pending_[i] >> 8);
    }
    file_.Write(bytes.data(), bytes.size());
    pending_.clear();
}

void WriteElementText(ExportWriter& out, const CDicomTag& tag, int depth, const std::u16string& characterSet)
{
    // ExportDataSetText passes -1, so top-level elements start at column zero; record items pass
    // 1, placing their elements two tabs in, under the one-tab item line.
    const int level = depth + 1;
    out.Write(std::u16string(size_t(level), u'\t'));
    out.Write(TagText(tag));
    // Item and delimiter tags of group FFFE print only their tag, but their children still follow.
    if (tag.group != 0xFFFE) {
        out.Write(DescriptionField(tag.GetDescription()));
        out.Write(u"\t");
        out.Write(u"VR: " + tag.vr.GetCode() + u"\t");
        out.Write(u"Length: " + LengthText(tag.GetLength()) + u"\t ");
        if (tag.data.HasValue())
            out.Write(ValueText(tag, characterSet));
    }
    out.Write(u"\r\n");
    const std::u16string childCharacterSet = ChildCharacterSet(tag);
    for (const auto& child : tag.children)
        WriteElementText(out, *child, level, childCharacterSet);
}

std::u16string DefaultExportFileName(const std::u16string& fileName)
{
    // A dot at position 0 is kept: ".hidden" gives ".hidden-Text.txt".
    const size_t dot = fileName.rfind(u'.');
    const std::u16string stem = (dot == std::u16string::npos || dot == 0) ? fileName : fileName.substr(0, dot);
    return stem + u"-Text.txt";
}

namespace {

void WriteRecordItem(ExportWriter& out, const CTagArray& record)
{
    out.Write(u"\t(FFFE,E000)\t\r\n");
    // Each record decodes with its own character set, not the one of the record above it.
    const std::u16string characterSet = record.GetCharacterSet();
    for (const auto& tag : record.Tags())
        WriteElementText(out, *tag, 1, characterSet);
}

} // namespace

ExportResult ExportFolderText(const CDicomDir& folder, const std::string& path)
{
    // None of the files that were read may be replaced by the text.
    std::vector<std::string> inputs;
    for (const CDicomDirImage* image : ImagesOf(folder))
        inputs.push_back(platform::NativePath(image->GetFilePath()));
    platform::OutputFile file;
    if (!file.Open(path, inputs))
        return {false, file.Reason()};
    {
        // The writer's destructor flushes the last pending text, so its scope must end before
        // Commit.
        ExportWriter out(file);
        out.Write(u"\uFEFF");
        // The sequence line is built here because the folder's records come from CDicomDir, not
        // from a read element; the dictionary VR supplies its description and its length prints as
        // undefined.
        CDicomTag sequence(0x0004, 0x1220);
        sequence.SetDictionaryVR();
        out.Write(TagText(sequence) + DescriptionField(sequence.GetDescription()) + u"\tVR: SQ\tLength: " +
            LengthText(0xFFFFFFFF) + u"\t \r\n");
        for (const auto& patient : folder.patients) {
            WriteRecordItem(out, *patient->record);
            for (const auto& study : patient->studies) {
                WriteRecordItem(out, *study->record);
                for (const auto& series : study->series) {
                    WriteRecordItem(out, *series->record);
                    for (const auto& image : series->images) {
                        // The file as it reads now; its key attributes when it no longer reads.
                        const std::unique_ptr<CDicomHeader> dataSet = ScannedDataSetOf(*image);
                        WriteRecordItem(out, dataSet ? *dataSet : *image->Record());
                    }
                }
            }
        }
    }
    // The target is replaced only when Commit succeeds; either failure returns OutputFile's
    // reason.
    if (!file.Commit())
        return {false, file.Reason()};
    return {true, {}};
}

ExportResult ExportDataSetText(const CTagArray& dataSet, const std::string& path, const std::string& source)
{
    platform::OutputFile file;
    if (!file.Open(path, {source}))
        return {false, file.Reason()};
    {
        // As in ExportFolderText, this scope ends before Commit so that the writer's destructor
        // flushes the last text.
        ExportWriter out(file);
        out.Write(u"\uFEFF");
        const std::u16string characterSet = dataSet.GetCharacterSet();
        for (const auto& tag : dataSet.Tags())
            WriteElementText(out, *tag, -1, characterSet);
    }
    if (!file.Commit())
        return {false, file.Reason()};
    return {true, {}};
}
