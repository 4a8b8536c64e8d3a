/*
 * Appends DICOM elements to one byte string, writing each tag and length in the builder's current
 * VR form and byte order. Sequences and items record where their 4-byte length sits; when closed,
 * they either patch it with the byte count written since or append a delimiter. Part10 first
 * builds the meta elements in a second builder so that the group length is known before anything
 * is written. TempFile makes a unique empty file and deletes it when destroyed.
 */
#include "support/DicomBytes.h"

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <unistd.h>

#include "dicom/DicomVR.h"
#include "platform/CodePage.h"

namespace {

// Items and delimiters live in group FFFE, whose headers carry no VR even in explicit form; a
// length of Undefined marks an undefined length.
constexpr uint16_t DelimiterGroup = 0xFFFE;
constexpr uint16_t ItemElement = 0xE000;
constexpr uint16_t ItemEndElement = 0xE00D;
constexpr uint16_t SequenceEndElement = 0xE0DD;
constexpr uint32_t Undefined = 0xFFFFFFFF;

// A mistake in the test itself; thrown rather than asserted so release builds catch it too.
void Require(bool ok, const char* what)
{
    if (!ok)
        throw std::logic_error(std::string("DicomBytes: ") + what);
}

// VRs whose explicit header is VR, two zero bytes and a 4-byte length, from the reader's
// own table of VR facts.
bool HasLongLength(std::string_view vr)
{
    return vr.size() == 2 && HasLongLengthField(VrCode::FromBytes(uint8_t(vr[0]), uint8_t(vr[1])));
}

std::string Encode16(uint16_t value, ByteOrder order)
{
    const char lo = char(value & 0xFF), hi = char(value >> 8);
    return order == ByteOrder::Little ? std::string{lo, hi} : std::string{hi, lo};
}

std::string Encode32(uint32_t value, ByteOrder order)
{
    // The high half goes first only in big endian: 0x11223344 is 44 33 22 11 in little endian and
    // 11 22 33 44 in big endian.
    const auto high = Encode16(uint16_t(value >> 16), order), low = Encode16(uint16_t(value), order);
    return order == ByteOrder::Little ? low + high : high + low;
}

} // namespace

DicomBytes::DicomBytes(VrForm form, ByteOrder order)
    : form_(form)
    , order_(order)
{
}

DicomBytes& DicomBytes::Preamble()
{
    bytes_.append(128, '\0');
    bytes_ += "DICM";
    return *this;
}

DicomBytes& DicomBytes::Part10(std::string_view transferSyntaxUid)
{
    Require(bytes_.empty(), "Part10 must come first");
    // The meta elements are always explicit VR little endian, whatever this builder's own form and
    // order are.
    DicomBytes meta(VrForm::Explicit, ByteOrder::Little);
    meta.Element(0x0002, 0x0001, "OB", std::string_view("\0\1", 2));
    meta.Text(0x0002, 0x0010, "UI", transferSyntaxUid);

    DicomBytes group(VrForm::Explicit, ByteOrder::Little);
    // The group length counts only the bytes of (0002,0001) and (0002,0010), which the separate
    // builder measures before the group length element is written ahead of them.
    group.UL(0x0002, 0x0000, {uint32_t(meta.Size())});
    Preamble();
    bytes_ += group.Bytes() + meta.Bytes();
    return *this;
}

void DicomBytes::Tag(uint16_t group, uint16_t element)
{
    bytes_ += Encode16(group, order_) + Encode16(element, order_);
}

void DicomBytes::Header(uint16_t group, uint16_t element, std::string_view vr, uint32_t length)
{
    Tag(group, element);
    // Delimiter-group headers skip the VR. Short VRs take a 2-byte length that must fit 65535;
    // long VRs take two zero bytes and then the 4-byte length below, which implicit VR also uses.
    if (form_ == VrForm::Explicit && group != DelimiterGroup) {
        Require(vr.size() == 2, "an explicit VR needs two characters");
        bytes_ += vr;
        if (!HasLongLength(vr)) {
            Require(length <= 0xFFFF, "length does not fit a 2-byte length field");
            bytes_ += Encode16(uint16_t(length), order_);
            return;
        }
        bytes_.append(2, '\0');
    }
    bytes_ += Encode32(length, order_);
}

DicomBytes& DicomBytes::Element(uint16_t group, uint16_t element, std::string_view vr, std::string_view value)
{
    return ElementWithLength(group, element, vr, uint32_t(value.size()), value);
}

DicomBytes& DicomBytes::ElementWithLength(
    uint16_t group, uint16_t element, std::string_view vr, uint32_t length, std::string_view value)
{
    Header(group, element, vr, length);
    bytes_ += value;
    return *this;
}

DicomBytes& DicomBytes::US(uint16_t group, uint16_t element, std::initializer_list<uint16_t> values)
{
    std::string value;
    for (uint16_t v : values)
        value += Encode16(v, order_);
    return Element(group, element, "US", value);
}

DicomBytes& DicomBytes::UL(uint16_t group, uint16_t element, std::initializer_list<uint32_t> values)
{
    std::string value;
    for (uint32_t v : values)
        value += Encode32(v, order_);
    return Element(group, element, "UL", value);
}

DicomBytes& DicomBytes::Text(uint16_t group, uint16_t element, std::string_view vr, std::string_view text)
{
    std::string value(text);
    if (value.size() % 2 != 0)
        value += vr == "UI" ? '\0' : ' ';
    return Element(group, element, vr, value);
}

void DicomBytes::Begin(bool isItem, bool undefinedLength)
{
    // The header just written ends with its 4-byte length field, so that field starts 4 bytes
    // before the end; the order is kept because SetOrder may change it before End.
    open_.push_back({isItem, undefinedLength, bytes_.size() - 4, order_});
}

void DicomBytes::End(bool isItem)
{
    Require(!open_.empty() && open_.back().isItem == isItem,
        isItem ? "EndItem without a matching BeginItem" : "EndSequence without a matching BeginSequence");
    const Open open = open_.back();
    open_.pop_back();
    // Undefined length: append an item or sequence delimiter with a zero length, written in the
    // current byte order.
    if (open.undefinedLength) {
        Tag(DelimiterGroup, isItem ? ItemEndElement : SequenceEndElement);
        bytes_ += Encode32(0, order_);
        return;
    }
    // Defined length: everything after the length field, so an item holding one 10-byte element
    // gets 10; Undefined itself is not allowed as a value.
    const size_t length = bytes_.size() - (open.lengthAt + 4);
    Require(length < Undefined, "defined length too large");
    bytes_.replace(open.lengthAt, 4, Encode32(uint32_t(length), open.order));
}

DicomBytes& DicomBytes::BeginSequence(uint16_t group, uint16_t element, bool undefinedLength, std::string_view vr)
{
    // The length is patched in place later, so it must be the 4-byte field.
    Require(form_ == VrForm::Implicit || HasLongLength(vr), "a sequence needs a VR with a 4-byte length");
    Header(group, element, vr, undefinedLength ? Undefined : 0);
    Begin(false, undefinedLength);
    return *this;
}

DicomBytes& DicomBytes::EndSequence()
{
    End(false);
    return *this;
}

DicomBytes& DicomBytes::BeginItem(bool undefinedLength)
{
    Header(DelimiterGroup, ItemElement, {}, undefinedLength ? Undefined : 0);
    Begin(true, undefinedLength);
    return *this;
}

DicomBytes& DicomBytes::EndItem()
{
    End(true);
    return *this;
}

DicomBytes& DicomBytes::EncapsulatedPixelData(
    const std::vector<std::string>& fragments, std::string_view offsetTable, bool withDelimiter)
{
    Header(0x7FE0, 0x0010, "OB", Undefined);
    // The offset table item comes first, possibly empty; the fragments follow as items holding
    // exactly their bytes, with no padding.
    ElementWithLength(DelimiterGroup, ItemElement, {}, uint32_t(offsetTable.size()), offsetTable);
    for (const auto& fragment : fragments)
        ElementWithLength(DelimiterGroup, ItemElement, {}, uint32_t(fragment.size()), fragment);
    if (withDelimiter)
        Header(DelimiterGroup, SequenceEndElement, {}, 0);
    return *this;
}

DicomBytes& DicomBytes::Raw(std::string_view bytes)
{
    bytes_ += bytes;
    return *this;
}

DicomBytes& DicomBytes::Raw16(uint16_t value)
{
    bytes_ += Encode16(value, order_);
    return *this;
}

DicomBytes& DicomBytes::Raw32(uint32_t value)
{
    bytes_ += Encode32(value, order_);
    return *this;
}

DicomBytes& DicomBytes::SetForm(VrForm form)
{
    form_ = form;
    return *this;
}

DicomBytes& DicomBytes::SetOrder(ByteOrder order)
{
    order_ = order;
    return *this;
}

std::string DicomBytes::WriteTo(const std::string& path) const
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes_.data(), std::streamsize(bytes_.size()));
    Require(bool(out.flush()), "cannot write the file");
    return path;
}

TempFile::TempFile(std::string_view suffix)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "velka-XXXXXX").string();
    pattern += suffix;
    // mkstemps replaces the XXXXXX and keeps the last suffix.size() characters, so the suffix
    // survives; the descriptor is closed at once, leaving an empty file.
    const int fd = mkstemps(pattern.data(), int(suffix.size()));
    Require(fd >= 0, "cannot create a temporary file");
    close(fd);
    path_ = pattern;
}

TempFile::~TempFile()
{
    // The error_code form keeps the destructor from throwing, even when the file is already gone.
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
}

std::u16string TempFile::Path16() const
{
    return platform::DecodeCodePage(65001, path_).value();
}
