// The file layout: preamble and "DICM", the meta group, the transfer syntax and the
// recovery when the file does not say or says wrong; deflated data sets.
#include "dicom/DataSetParser.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <zlib.h>

#include "dicom/DicomHeader.h"
#include "dicom/TransferSyntax.h"

using platform::FailureKind;

namespace {

constexpr uint64_t PreambleSize = 128;
constexpr uint64_t Part10PrefixSize = 132; // preamble + "DICM"
constexpr std::string_view DicomUidRoot = "1.2.840.10008";
constexpr std::string_view DeflatedExplicitVRLittleEndianUid = "1.2.840.10008.1.2.1.99";
// Offsets past the meta group of a deflated file count the bytes of the inflated data set.
constexpr const char* InflatedOffsets = " of the inflated data set";

bool StartsWithPapyrus(const uint8_t* bytes)
{
    static constexpr char papyrus[] = "PAPYRUS";
    for (size_t i = 0; i < 7; ++i) {
        const char c = char(bytes[i]);
        if ((c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c) != papyrus[i])
            return false;
    }
    return true;
}

bool IsVRCode(uint8_t first, uint8_t second)
{
    const VrFacts* facts = FactsOf(VrCode::FromBytes(first, second));
    return facts != nullptr;
}

bool EqualIgnoringCase(std::string_view a, std::string_view b)
{
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
        std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

// The raw value of (0002,0010) up to its first zero byte: a UID padded with a blank matches
// none of the exact names and falls to the root test. A UID has at most 64 characters, and
// a file may repeat this element many times, so no more than a few times that is looked at.
std::string_view TransferSyntaxValue(const CDicomTag& syntax)
{
    constexpr size_t LongestUidLooked = 256;
    const auto bytes = syntax.data.Bytes();
    std::string_view uid(reinterpret_cast<const char*>(bytes.data()), std::min(bytes.size(), LongestUidLooked));
    return uid.substr(0, uid.find('\0'));
}

} // namespace

std::string TagText(uint16_t group, uint16_t element)
{
    char text[16];
    std::snprintf(text, sizeof text, "(%04X,%04X)", unsigned(group), unsigned(element));
    return text;
}

bool DataSetParser::Fail(FailureKind kind, std::string text, uint64_t offset)
{
    if (!failure_) {
        failure_ = platform::FailureAt(kind, std::move(text), offset);
        if (inflated_ && offset != platform::Failure::NoOffset)
            failure_.text += InflatedOffsets;
    }
    return false;
}

bool DataSetParser::Truncated(const std::string& what, uint64_t needed, uint64_t at)
{
    const uint64_t remain = at < source_.FileSize() ? source_.FileSize() - at : 0;
    if (!failure_) {
        failure_ = {FailureKind::Truncated,
            "truncated: " + what + " needs " + std::to_string(needed) + " bytes at offset " + std::to_string(at) +
                (inflated_ ? InflatedOffsets : "") + ", " + std::to_string(remain) + " remain",
            at};
    }
    return false;
}

bool DataSetParser::CopyFailed(uint64_t at)
{
    return Fail(FailureKind::CannotOpen, "read error", at);
}

bool DataSetParser::Parse()
{
    if (source_.FileSize() < Part10PrefixSize) {
        header_.hasPart10Header = false;
        header_.explicitVR = false;
        if (!ProbeByteOrder())
            return Fail(FailureKind::NotDicom, "not a DICOM file: no valid first element", 0);
        return ReadDataSetWithRetry();
    }
    uint8_t prefix[Part10PrefixSize];
    if (!source_.CopyAt(0, prefix, Part10PrefixSize))
        return CopyFailed(0);
    auto& origin = header_.MutableOrigin();
    std::memcpy(origin.preamble.data(), prefix, PreambleSize);
    std::memcpy(origin.magic.data(), prefix + PreambleSize, origin.magic.size());
    if (StartsWithPapyrus(prefix))
        return Fail(FailureKind::Unsupported, "a PAPYRUS file, not a DICOM file", 0);

    if (std::memcmp(origin.magic.data(), "DICM", 4) == 0) {
        header_.hasPart10Header = true;
        source_.position = Part10PrefixSize;
        if (!ProbeByteOrder())
            return Fail(FailureKind::NotDicom, "not a DICOM file: no valid first element after \"DICM\"");
        if (!ReadMetaGroup())
            return false;
        ApplyTransferSyntax();
        if (!InflateDataSet())
            return false;
    } else {
        header_.hasPart10Header = false;
        source_.position = 0;
        header_.explicitVR = IsVRCode(prefix[4], prefix[5]);
        if (!ProbeByteOrder())
            return Fail(FailureKind::NotDicom, "not a DICOM file: no valid first element", 0);
    }
    return ReadDataSetWithRetry();
}

bool DataSetParser::Probe(bool little)
{
    uint8_t bytes[4];
    if (!source_.Ensure(4) || !source_.CopyAt(source_.position, bytes, 4))
        return false;
    const checked::Order order = little ? checked::Order::Little : checked::Order::Big;
    return checked::Load16(bytes, order) <= 0x0028 && checked::Load16(bytes + 2, order) <= 0x0028;
}

// The first tag tells the byte order: its group and element are small numbers.
bool DataSetParser::ProbeByteOrder()
{
    header_.littleEndian = Probe(true);
    return header_.littleEndian || Probe(false);
}

// Group 0002 of a Part 10 file: explicit VR, in the byte order its first tag showed
// (little endian, unless the file is broken).
bool DataSetParser::ReadMetaGroup()
{
    UseDataSetEncoding();
    for (;;) {
        uint16_t group, element;
        if (!ReadTag(group, element))
            return false;
        if (group != 0x0002) {
            source_.position -= 4;
            header_.explicitVR = false;
            return true;
        }
        auto tag = std::make_unique<CDicomTag>(group, element);
        if (!ReadVRAndLength(*tag))
            return false;
        const uint32_t length = tag->GetLength();
        if (!EnsureValue(*tag, length) || (length != 0 && !ReadValue(*tag)))
            return false;
        header_.Append(std::move(tag));
        source_.position += length;
    }
}

void DataSetParser::ApplyTransferSyntax()
{
    const CDicomTag* syntax = header_.FindTag(0x0002, 0x0010);
    if (!syntax)
        return;
    header_.littleEndian = true;
    const std::string_view uid = TransferSyntaxValue(*syntax);
    if (EqualIgnoringCase(uid, ExplicitVRLittleEndianUid))
        header_.explicitVR = true;
    else if (EqualIgnoringCase(uid, ExplicitVRBigEndianUid)) {
        header_.explicitVR = true;
        header_.littleEndian = false;
    } else if (EqualIgnoringCase(uid, ImplicitVRLittleEndianUid) || EqualIgnoringCase(uid, "1.2.840.10008.1.20"))
        header_.explicitVR = false;
    else
        header_.explicitVR = uid.find(DicomUidRoot) != std::string_view::npos;
    UseDataSetEncoding();
}

void DataSetParser::UseDataSetEncoding()
{
    encoding_ = {header_.explicitVR, header_.littleEndian};
}

// A deflated data set (raw deflate after the meta group) is inflated into memory and read
// from there as explicit VR little endian. What it may inflate to is bounded by the size
// of the stream, so a small bomb fails instead of filling the memory.
bool DataSetParser::InflateDataSet()
{
    const CDicomTag* syntax = header_.FindTag(0x0002, 0x0010);
    if (!syntax || !EqualIgnoringCase(TransferSyntaxValue(*syntax), DeflatedExplicitVRLittleEndianUid))
        return true;
    const uint64_t start = source_.position;
    const uint64_t deflated = source_.Remaining();
    const uint64_t limit =
        std::min(MaxInflatedBytes, std::max(MinInflatedLimit, checked::SaturatingMultiply(deflated, MaxInflationRatio)));

    std::vector<uint8_t> bytes(static_cast<size_t>(start));
    if (!source_.CopyAt(0, bytes.data(), bytes.size()))
        return CopyFailed(0);
    // Reserved at once (pages are only taken as they are written): growing by doubling
    // would hold the old and the new buffer, up to twice the limit, while it copies.
    bytes.reserve(size_t(start + limit));
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        return Fail(FailureKind::OutOfMemory, "deflated data set: zlib does not start", start);
    constexpr size_t Chunk = size_t(1) << 16;
    std::vector<uint8_t> input(Chunk);
    uint64_t consumed = 0;
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        if (stream.avail_in == 0) {
            const size_t count = size_t(std::min<uint64_t>(Chunk, deflated - consumed));
            if (count == 0)
                break;
            if (!source_.CopyAt(start + consumed, input.data(), count)) {
                inflateEnd(&stream);
                return CopyFailed(start + consumed);
            }
            consumed += count;
            stream.next_in = input.data();
            stream.avail_in = uInt(count);
        }
        const size_t before = bytes.size();
        if (before - start >= limit) {
            inflateEnd(&stream);
            return Fail(FailureKind::TooLarge,
                "deflated data set inflates to more than " + std::to_string(limit) + " bytes", start);
        }
        const size_t room = size_t(std::min<uint64_t>(Chunk, limit - (before - start)));
        bytes.resize(before + room);
        stream.next_out = bytes.data() + before;
        stream.avail_out = uInt(room);
        status = inflate(&stream, Z_NO_FLUSH);
        bytes.resize(before + room - stream.avail_out);
        if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
            const std::string message = stream.msg ? stream.msg : "zlib error " + std::to_string(status);
            inflateEnd(&stream);
            return Fail(FailureKind::Inflate, "deflated data set does not inflate: " + message,
                start + consumed - stream.avail_in);
        }
        if (status == Z_BUF_ERROR && stream.avail_in == 0 && consumed == deflated)
            break;
    }
    inflateEnd(&stream);
    if (status != Z_STREAM_END) {
        return Fail(FailureKind::Inflate,
            "deflated data set ends early: " + std::to_string(consumed) + " bytes inflate to " +
                std::to_string(bytes.size() - start) + " and no end of stream",
            start + consumed);
    }
    source_.AttachBytes(std::move(bytes));
    inflated_ = true;
    elementLimit_ = std::max(MinElementLimit, checked::SaturatingMultiply(deflated, MaxElementsPerDeflatedByte));
    elementsLeft_ = elementLimit_;
    return true;
}

// Reads the data set; when that fails, tries the other VR form, and when that works,
// records the transfer syntax that did.
bool DataSetParser::ReadDataSetWithRetry()
{
    const uint64_t start = source_.position;
    const size_t kept = header_.TagCount();
    const bool stated = header_.explicitVR;
    const bool statedLittleEndian = header_.littleEndian;
    // A (0002,0010) met on the way may have switched the flags; each attempt starts afresh.
    const uint64_t elementsLeft = elementsLeft_;
    auto rewind = [&] {
        source_.position = start;
        header_.TruncateTags(kept);
        header_.littleEndian = statedLittleEndian;
        elementsLeft_ = elementsLeft;
        failure_.Clear();
    };

    if (ReadDataSet())
        return true;
    // An inflated data set is explicit VR little endian by its transfer syntax; read in
    // another form, bytes it does not hold would pass for elements.
    if (inflated_)
        return false;
    rewind();
    header_.explicitVR = !stated;
    if (ReadDataSet()) {
        RecordTransferSyntax(header_.explicitVR ? ExplicitVRLittleEndianUid : ImplicitVRLittleEndianUid);
        return true;
    }
    rewind();
    header_.explicitVR = stated;
    return ReadDataSet();
}

void DataSetParser::RecordTransferSyntax(std::string_view uid)
{
    CDicomTag syntax(0x0002, 0x0010);
    syntax.SetValue(reinterpret_cast<const uint8_t*>(uid.data()), uint32_t(uid.size()));
    header_.InsertTag(syntax);
}
