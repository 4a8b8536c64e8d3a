#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

// Test-only writer of DICOM byte streams, one small file per test case. It writes exactly
// what it is told, so broken files (odd lengths, lying lengths, missing delimiters) are as
// easy to make as good ones. Misuse by the test author (unbalanced Begin/End, a length
// that does not fit its field) throws std::logic_error, so the test fails even in release
// builds where assert() is compiled out.

enum class VrForm { Explicit, Implicit };
enum class ByteOrder { Little, Big };

class DicomBytes {
public:
    explicit DicomBytes(VrForm form = VrForm::Explicit, ByteOrder order = ByteOrder::Little);

    // 128 zero bytes, "DICM", then a meta group in explicit VR little endian whatever the
    // builder's encoding: (0002,0000) with the right value, (0002,0001) and (0002,0010)
    // holding the UID padded with a zero byte to even length. Call first.
    DicomBytes& Part10(std::string_view transferSyntaxUid);
    // 128 zero bytes and "DICM" only, for meta groups written by hand.
    DicomBytes& Preamble();

    // One element in the current form and byte order. `vr` is two characters (ignored in
    // implicit VR). The value is written as given: no padding, no byte swapping.
    DicomBytes& Element(uint16_t group, uint16_t element, std::string_view vr, std::string_view value);
    // Same, with a length field that need not match the value.
    DicomBytes& ElementWithLength(
        uint16_t group, uint16_t element, std::string_view vr, uint32_t length, std::string_view value);

    // Numbers written in the builder's byte order.
    DicomBytes& US(uint16_t group, uint16_t element, std::initializer_list<uint16_t> values);
    DicomBytes& UL(uint16_t group, uint16_t element, std::initializer_list<uint32_t> values);
    // Text padded to even length with a space, or with a zero byte for UI.
    DicomBytes& Text(uint16_t group, uint16_t element, std::string_view vr, std::string_view text);

    // A sequence header (explicit VR: `vr`, two zero bytes, 4-byte length). An undefined
    // length is closed by a sequence delimiter; a defined one is filled in by EndSequence.
    DicomBytes& BeginSequence(
        uint16_t group, uint16_t element, bool undefinedLength = true, std::string_view vr = "SQ");
    DicomBytes& EndSequence();
    // An item; closed by an item delimiter or by filling in its length, as above.
    DicomBytes& BeginItem(bool undefinedLength = true);
    DicomBytes& EndItem();

    // (7FE0,0010) OB of undefined length: an offset table item holding `offsetTable`, one
    // item per fragment, then a sequence delimiter unless `withDelimiter` is false.
    DicomBytes& EncapsulatedPixelData(
        const std::vector<std::string>& fragments, std::string_view offsetTable = {}, bool withDelimiter = true);

    // Anything odd. Raw16/Raw32 write in the builder's byte order.
    DicomBytes& Raw(std::string_view bytes);
    DicomBytes& Raw16(uint16_t value);
    DicomBytes& Raw32(uint32_t value);

    // Changes the encoding of what is written after this call.
    DicomBytes& SetForm(VrForm form);
    DicomBytes& SetOrder(ByteOrder order);

    // Everything written so far. Sequences and items still open are left as they are
    // (a defined length not yet filled in reads 0), which makes truncated files.
    const std::string& Bytes() const { return bytes_; }
    size_t Size() const { return bytes_.size(); }

    // Writes the bytes to `path` and returns it.
    std::string WriteTo(const std::string& path) const;

private:
    struct Open {
        bool isItem;
        bool undefinedLength;
        size_t lengthAt; // where the 4-byte length field sits
        ByteOrder order; // the order it was written in
    };

    void Tag(uint16_t group, uint16_t element);
    void Header(uint16_t group, uint16_t element, std::string_view vr, uint32_t length);
    void Begin(bool isItem, bool undefinedLength);
    void End(bool isItem);

    std::string bytes_;
    VrForm form_;
    ByteOrder order_;
    std::vector<Open> open_;
};

// A unique empty file in the temporary directory, removed when this goes out of scope.
class TempFile {
public:
    explicit TempFile(std::string_view suffix = "");
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    const std::string& Path() const { return path_; }
    std::u16string Path16() const;

private:
    std::string path_;
};
