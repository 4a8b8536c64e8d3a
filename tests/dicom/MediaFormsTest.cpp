// Forms that real media hold and every mainstream toolkit reads. Each file is read
// through the four loads, lists its rows, and, being an image, gives its picture.
#include <gtest/gtest.h>

#include <functional>

#include "dicomdir/ElementRows.h"
#include "imaging/Preview.h"
#include "support/Deflate.h"
#include "support/LoadBytes.h"

namespace {

constexpr char DeflatedSyntax[] = "1.2.840.10008.1.2.1.99";

// Everything after the meta group deflated: its length sits at offset 140.
std::string DeflateDataSet(const std::string& file)
{
    const size_t metaEnd = 144 + (uint8_t(file[140]) | uint8_t(file[141]) << 8 | uint8_t(file[142]) << 16);
    return file.substr(0, metaEnd) + RawDeflate(std::string_view(file).substr(metaEnd));
}

struct RampImage {
    std::string syntax = "1.2.840.10008.1.2.1";
    ByteOrder order = ByteOrder::Little;
    std::string characterSet; // none when empty
    // Elements between the pixel module and the pixel data.
    std::function<void(DicomBytes&)> extra;

    // A 4 x 4 ramp of 8-bit grey.
    DicomBytes Bytes() const
    {
        DicomBytes bytes(VrForm::Explicit, order);
        bytes.Part10(syntax);
        if (!characterSet.empty())
            bytes.Text(0x0008, 0x0005, "CS", characterSet);
        SixElements(bytes)
            .US(0x0028, 0x0002, {1})
            .Text(0x0028, 0x0004, "CS", "MONOCHROME2")
            .US(0x0028, 0x0010, {4})
            .US(0x0028, 0x0011, {4})
            .US(0x0028, 0x0100, {8})
            .US(0x0028, 0x0101, {8})
            .US(0x0028, 0x0102, {7})
            .US(0x0028, 0x0103, {0});
        if (extra)
            extra(bytes);
        const std::string ramp("\x00\x10\x20\x30\x40\x50\x60\x70\x80\x90\xA0\xB0\xC0\xD0\xE0\xF0", 16);
        return bytes.Element(0x7FE0, 0x0010, "OB", ramp);
    }
};

// Explicit VR little endian: tag, VR, two reserved zero bytes, a 32-bit length. Written
// here byte for byte rather than by the byte builder, whose VR table is the reader's.
std::string LongFormElement(uint16_t element, std::string_view vr, std::string_view value)
{
    std::string bytes("\x09\x00", 2);
    bytes += char(element & 0xFF);
    bytes += char(element >> 8);
    bytes += vr;
    bytes += std::string("\0\0", 2);
    for (int shift = 0; shift < 32; shift += 8)
        bytes += char((value.size() >> shift) & 0xFF);
    return bytes + std::string(value);
}

constexpr const char* LongFormVRs[] = {"OB", "OD", "OF", "OL", "OV", "OW", "SQ", "SV", "UC", "UN", "UR", "UT", "UV"};

struct FormCase {
    const char* name;
    std::string bytes;
    std::u16string rowValue; // a value cell the rows must show
};

// The item of a UN of undefined length, in implicit VR little endian: one element
// (0009,1021) "ABCD", then the item and sequence delimiters.
const std::string ImplicitUNContent = std::string("\xFE\xFF\x00\xE0\xFF\xFF\xFF\xFF", 8) +
    std::string("\x09\x00\x21\x10\x04\x00\x00\x00" "ABCD", 12) + std::string("\xFE\xFF\x0D\xE0\0\0\0\0", 8) +
    std::string("\xFE\xFF\xDD\xE0\0\0\0\0", 8);

std::vector<FormCase> FormCases()
{
    std::vector<FormCase> cases;

    // Every VR with a 32-bit length in explicit VR, one private element each, then one
    // element more that must be read where they end.
    RampImage longForms;
    longForms.extra = [](DicomBytes& bytes) {
        uint16_t element = 0x1010;
        for (const char* vr : LongFormVRs)
            bytes.Raw(LongFormElement(element++, vr, std::string_view(vr) == "SQ" ? "" : "ABCDEFGH"));
        bytes.Text(0x0009, 0x1100, "LO", "AFTER");
    };
    cases.push_back({"32-bit lengths", longForms.Bytes().Bytes(), u"AFTER"});

    // A UN of undefined length holds implicit VR little endian, whatever the data set's
    // encoding: here explicit VR little endian, and big endian.
    for (ByteOrder order : {ByteOrder::Little, ByteOrder::Big}) {
        RampImage un;
        un.order = order;
        un.syntax = order == ByteOrder::Big ? "1.2.840.10008.1.2.2" : "1.2.840.10008.1.2.1";
        un.extra = [](DicomBytes& bytes) {
            bytes.ElementWithLength(0x0009, 0x1020, "UN", 0xFFFFFFFF, ImplicitUNContent)
                .Text(0x0009, 0x1100, "LO", "AFTER");
        };
        cases.push_back({order == ByteOrder::Big ? "UN of undefined length, big endian" : "UN of undefined length",
            un.Bytes().Bytes(), u"AFTER"});
    }

    // Some writers put what a UN of undefined length holds in the data set's own encoding.
    RampImage explicitUN;
    explicitUN.extra = [](DicomBytes& bytes) {
        bytes.BeginSequence(0x0009, 0x1020, true, "UN")
            .BeginItem()
            .Text(0x0009, 0x1021, "LO", "INSIDE")
            .EndItem()
            .EndSequence()
            .Text(0x0009, 0x1100, "LO", "AFTER");
    };
    cases.push_back({"UN of undefined length holding explicit VR", explicitUN.Bytes().Bytes(), u"AFTER"});

    // Zeros after the pixel data, up to a sector and beyond.
    cases.push_back({"a megabyte of zeros after the data set",
        RampImage().Bytes().Bytes() + std::string(size_t(1) << 20, '\0'), u"OT"});

    // Deflated explicit VR little endian.
    RampImage deflated;
    deflated.syntax = DeflatedSyntax;
    cases.push_back({"deflated", DeflateDataSet(deflated.Bytes().Bytes()), u"DOE^JANE"});

    // 김희중 under ISO 2022 IR 149, closed by ESC ( B as Korean writers do.
    RampImage korean;
    korean.characterSet = "\\ISO 2022 IR 149";
    korean.extra = [](DicomBytes& bytes) {
        bytes.Element(0x0009, 0x1030, "PN", "\x1B$)C\xB1\xE8\xC8\xF1\xC1\xDF\x1B(B");
    };
    cases.push_back({"Korean name ending in ESC ( B", korean.Bytes().Bytes(), u"\uAE40\uD76C\uC911"});
    return cases;
}

bool RowsShow(const CTagArray& dataSet, const std::u16string& value)
{
    for (const ElementRow& row : ElementRowsOf(&dataSet)) {
        if (row[5] == value || row[5] == value + u" ")
            return true;
    }
    return false;
}

TEST(MediaForms, ReadThroughEveryLoadWithRowsAndPicture)
{
    for (const FormCase& c : FormCases()) {
        SCOPED_TRACE(c.name);
        DicomBytes bytes;
        bytes.Raw(c.bytes);
        for (Load how : {Load::Header, Load::DicomDir, Load::Full, Load::FirstFrame}) {
            CDicomHeader header;
            ASSERT_TRUE(LoadBytes(header, bytes, how)) << int(how) << ": " << header.LastFailure().text;
            EXPECT_FALSE(header.LastFailure());
            EXPECT_TRUE(RowsShow(header, c.rowValue)) << int(how);
        }
        TempFile file(".dcm");
        bytes.WriteTo(file.Path());
        const PreviewResult preview = PreviewImageFile(file.Path16());
        EXPECT_EQ(preview.outcome, PreviewOutcome::Picture) << preview.failure.text;
        EXPECT_FALSE(preview.failure);
    }
}

TEST(MediaForms, LongFormValuesKeepTheirBytesAndMeasureTwelveByteHeaders)
{
    RampImage image;
    image.extra = [](DicomBytes& b) {
        b.Raw(LongFormElement(0x1010, "OF", "ABCDEFGH")).Raw(LongFormElement(0x1011, "UC", "UCTEXT"));
    };
    const DicomBytes bytes = image.Bytes();
    CDicomHeader header;
    ASSERT_TRUE(LoadBytes(header, bytes));
    EXPECT_EQ(TagValue(header, 0x0009, 0x1010), "ABCDEFGH");
    EXPECT_EQ(TagValue(header, 0x0009, 0x1011), "UCTEXT");
    EXPECT_EQ(header.EncodedSize(*header.FindTag(0x0009, 0x1010)), 12u + 8u);
    EXPECT_EQ(header.EncodedSize(*header.FindTag(0x0009, 0x1011)), 12u + 6u);
}

// The tolerance for writers that put a 16-bit length after the older long-form VRs stays;
// after the newer ones the reserved field is not a length.
TEST(MediaForms, ReservedFieldIsALengthOnlyAfterTheOlderLongFormVRs)
{
    const std::string shortOB("\x09\x00\x10\x10OB\x04\x00" "ABCD", 12);
    const std::string reservedOF("\x09\x00\x11\x10OF\x04\x00\x04\x00\x00\x00" "EFGH", 16);
    RampImage image;
    image.extra = [&](DicomBytes& b) { b.Raw(shortOB).Raw(reservedOF); };
    const DicomBytes bytes = image.Bytes();
    CDicomHeader header;
    ASSERT_TRUE(LoadBytes(header, bytes)) << header.LastFailure().text;
    EXPECT_EQ(TagValue(header, 0x0009, 0x1010), "ABCD");
    EXPECT_EQ(TagValue(header, 0x0009, 0x1011), "EFGH");
}

// What a UN of undefined length holds is read, and measured, as implicit VR.
TEST(MediaForms, UndefinedLengthUNIsMeasuredAsImplicit)
{
    RampImage image;
    image.extra = [](DicomBytes& b) { b.ElementWithLength(0x0009, 0x1020, "UN", 0xFFFFFFFF, ImplicitUNContent); };
    const DicomBytes bytes = image.Bytes();
    CDicomHeader header;
    ASSERT_TRUE(LoadBytes(header, bytes));
    CDicomTag* un = header.FindTag(0x0009, 0x1020);
    ASSERT_NE(un, nullptr);
    ASSERT_EQ(un->children.size(), 1u);
    ASSERT_EQ(un->children[0]->children.size(), 1u);
    EXPECT_EQ(un->children[0]->children[0]->data.Bytes().size(), 4u);
    EXPECT_EQ(header.EncodedSize(*un), 12u + ImplicitUNContent.size());
}

} // namespace
