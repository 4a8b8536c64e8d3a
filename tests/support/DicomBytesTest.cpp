/*
 * Checks that DicomBytes writes exact byte layouts, the Part 10 meta group, misuse errors and
 * TempFile cleanup. Hex and Expected turn both the built bytes and a hand-written layout into the
 * same spaced upper-case hex, so a failing EXPECT_EQ shows where the bytes part. The layout cases
 * cover explicit and implicit VRs, both byte orders, text padding, a given length field,
 * back-patched and undefined sequence lengths, and encapsulated pixel data.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/DicomBytes.h"

namespace {

// Bytes as spaced hex pairs, so a mismatch shows where it is.
std::string Hex(std::string_view bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char b : bytes) {
        if (!out.empty())
            out += ' ';
        // The high nibble comes first, so the byte 0x2A prints as "2A".
        out += digits[b >> 4];
        out += digits[b & 0xF];
    }
    return out;
}

// Reads "28 00 'US' 02 00": hex pairs, and quoted text taken as its characters.
std::string Expected(std::string_view text)
{
    std::istringstream in{std::string(text)};
    std::string token, out;
    // Tokens are split on whitespace, so quoted text cannot hold a space. A token starting with a
    // quote keeps what lies between its first and last characters; any other token is read as one
    // hex byte, so "0A" gives the byte 10.
    while (in >> token)
        out +=
            token[0] == '\'' ? token.substr(1, token.size() - 2) : std::string(1, char(std::stoi(token, nullptr, 16)));
    // Returning Hex rather than raw bytes makes both sides of each comparison the same readable
    // form.
    return Hex(out);
}

struct LayoutCase {
    const char* name;
    DicomBytes built;
    const char* expected;
};

TEST(DicomBytes, WritesExactLayouts)
{
    // In the back-patched case the sequence length 0x14 (20) is the 8-byte item header plus the
    // item's 12 bytes: an 8-byte element header and "1.2" padded to 4. That 12 is also the patched
    // item length 0x0C.
    const LayoutCase cases[] = {
        {"explicit US", DicomBytes().US(0x0028, 0x0010, {512}), "28 00 10 00 'US' 02 00 00 02"},
        {"explicit long VR", DicomBytes().Element(0x0009, 0x0010, "UN", "x"), "09 00 10 00 'UN' 00 00 01 00 00 00 'x'"},
        {"implicit", DicomBytes(VrForm::Implicit).Element(0x0010, 0x0010, "PN", "AB"), "10 00 10 00 02 00 00 00 'AB'"},
        {"big endian", DicomBytes(VrForm::Explicit, ByteOrder::Big).UL(0x0028, 0x0010, {0x01020304}),
            "00 28 00 10 'UL' 00 04 01 02 03 04"},
        {"text padding", DicomBytes().Text(0x0008, 0x0016, "UI", "1.2").Text(0x0008, 0x0060, "CS", "MR1"),
            "08 00 16 00 'UI' 04 00 '1.2' 00 08 00 60 00 'CS' 04 00 'MR1' 20"},
        {"lying length", DicomBytes().ElementWithLength(0x0010, 0x0020, "LO", 0x40, "ID"),
            "10 00 20 00 'LO' 40 00 'ID'"},
        {"defined lengths back-patched",
            DicomBytes()
                .BeginSequence(0x0008, 0x1115, false)
                .BeginItem(false)
                .Text(0x0008, 0x1150, "UI", "1.2")
                .EndItem()
                .EndSequence(),
            "08 00 15 11 'SQ' 00 00 14 00 00 00"
            " FE FF 00 E0 0C 00 00 00"
            " 08 00 50 11 'UI' 04 00 '1.2' 00"},
        {"big endian back-patched, item without VR",
            DicomBytes(VrForm::Explicit, ByteOrder::Big)
                .BeginSequence(0x0008, 0x1115, false)
                .BeginItem(false)
                .Raw("ab")
                .EndItem()
                .EndSequence(),
            "00 08 11 15 'SQ' 00 00 00 00 00 0A FF FE E0 00 00 00 00 02 'ab'"},
        {"undefined lengths delimited",
            DicomBytes(VrForm::Implicit).BeginSequence(0x0040, 0xA730).BeginItem().EndItem().EndSequence(),
            "40 00 30 A7 FF FF FF FF FE FF 00 E0 FF FF FF FF FE FF 0D E0 00 00 00 00 FE FF DD E0 00 00 00 00"},
        {"encapsulated pixel data", DicomBytes().EncapsulatedPixelData({"abc", "d"}, std::string(4, '\0')),
            "E0 7F 10 00 'OB' 00 00 FF FF FF FF"
            " FE FF 00 E0 04 00 00 00 00 00 00 00"
            " FE FF 00 E0 03 00 00 00 'abc'"
            " FE FF 00 E0 01 00 00 00 'd'"
            " FE FF DD E0 00 00 00 00"},
        {"encapsulated without delimiter", DicomBytes().EncapsulatedPixelData({}, {}, false),
            "E0 7F 10 00 'OB' 00 00 FF FF FF FF FE FF 00 E0 00 00 00 00"},
    };
    // The case name is streamed into the failure message, so a mismatch names its case.
    for (const auto& c : cases)
        EXPECT_EQ(Hex(c.built.Bytes()), Expected(c.expected)) << c.name;
}

TEST(DicomBytes, Part10MetaIsExplicitLittleEndianWithItsGroupLength)
{
    // The builder's own encoding must not leak into the meta group.
    DicomBytes file(VrForm::Implicit, ByteOrder::Big);
    // The builder is implicit and big-endian, yet the meta group must still come out explicit
    // little-endian; only the US element after it uses the builder's own encoding.
    file.Part10("1.2.840.10008.1.2.2").US(0x0028, 0x0010, {1});

    const std::string& bytes = file.Bytes();
    // The size is 128 bytes of preamble, 4 for "DICM", a 12-byte group length, and 14 for the
    // version (a 12-byte OB header plus 2 bytes). Then come 28 for the transfer syntax (an 8-byte
    // header plus the 19-character UID padded to 20) and 10 for the implicit US. The group length
    // 0x2A (42) is 14 + 28.
    ASSERT_EQ(file.Size(), 128u + 4 + 12 + 14 + 28 + 10);
    EXPECT_EQ(bytes.substr(0, 128), std::string(128, '\0'));
    EXPECT_EQ(Hex(bytes.substr(128)),
        Expected("'DICM' 02 00 00 00 'UL' 04 00 2A 00 00 00"
                 " 02 00 01 00 'OB' 00 00 02 00 00 00 00 01"
                 " 02 00 10 00 'UI' 14 00 '1.2.840.10008.1.2.2' 00"
                 " 00 28 00 10 00 00 00 02 00 01"));
}

TEST(DicomBytes, MisuseThrows)
{
    // Each statement makes one misuse: ending an item that was never begun, ending a sequence
    // while an item is open, ending an item straight inside a sequence, a length of 0x10000 that
    // does not fit a two-byte length field, and a sequence given the VR LO.
    EXPECT_THROW(DicomBytes().EndItem(), std::logic_error);
    EXPECT_THROW(DicomBytes().BeginItem().EndSequence(), std::logic_error);
    EXPECT_THROW(DicomBytes().BeginSequence(0x0008, 0x1115).EndItem(), std::logic_error);
    EXPECT_THROW(DicomBytes().ElementWithLength(0x0010, 0x0010, "PN", 0x10000, ""), std::logic_error);
    EXPECT_THROW(DicomBytes().BeginSequence(0x0008, 0x1115, false, "LO"), std::logic_error);
}

TEST(DicomBytes, TempFileHoldsWrittenBytesUntilDestroyed)
{
    std::string path;
    {
        // The file is removed when TempFile goes out of scope, which the check after the block
        // relies on. Path16 widens each byte of Path into one char16_t.
        TempFile file(".dcm");
        path = file.Path();
        EXPECT_TRUE(path.ends_with(".dcm"));
        EXPECT_EQ(file.Path16(), std::u16string(path.begin(), path.end()));
        DicomBytes().US(0x0028, 0x0010, {7}).WriteTo(path);
        std::ifstream in(path, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), DicomBytes().US(0x0028, 0x0010, {7}).Bytes());
    }
    EXPECT_FALSE(std::filesystem::exists(path));
}

} // namespace
