/*
 * Tests the text export of a DICOM data set: the default output name, byte-exact output for a
 * small DICOMDIR, the 48-character description column, and replacing or failing to write a file.
 * Expected output is written as UTF-16 text with plain newlines. Utf16File turns it into the exact
 * bytes the file should hold, and ReadFile reads the written file back unchanged for comparison.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "dicom/DicomHeader.h"
#include "dicomdir/TextExport.h"
#include "support/DicomBytes.h"
#include "support/LoadBytes.h"
#include "support/TagBuilders.h"

namespace {

// Reads in binary mode so the UTF-16 bytes and CR LF pairs come back exactly as written. A file
// that cannot be opened gives an empty string.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The expected file: UTF-16LE with a byte-order mark; `text` uses \n for CR LF.
std::string Utf16File(const std::u16string& text)
{
    // Starts with the FF FE byte-order mark, then writes each code unit low byte first. For
    // example, u"A\n" becomes FF FE 41 00 0D 00 0A 00.
    std::string bytes = "\xFF\xFE";
    for (char16_t c : text) {
        if (c == u'\n') {
            // The explicit length of 4 is needed because the literal holds NUL bytes. Without it
            // the string would stop after the CR.
            bytes += std::string("\r\0\n\0", 4);
            continue;
        }
        bytes += char(c & 0xFF);
        bytes += char(c >> 8);
    }
    return bytes;
}

// Pads a description with spaces to the 48-unit column. It is only called with text of at most 48
// units; for example, "Rows" gains 44 spaces.
std::u16string Padded(std::u16string text)
{
    return text.append(48 - text.size(), u' ');
}

// The cases show the last dot and what follows it being dropped before "-Text.txt" is added, while
// a name whose only dot is the first character keeps it.
TEST(TextExport, DefaultFileName)
{
    EXPECT_EQ(DefaultExportFileName(u"DICOMDIR"), u"DICOMDIR-Text.txt");
    EXPECT_EQ(DefaultExportFileName(u"disc.one.dir"), u"disc.one-Text.txt");
    EXPECT_EQ(DefaultExportFileName(u".hidden"), u".hidden-Text.txt");
}

// The expected text shows the format. Each nesting level adds a tab, and item lines sit one tab
// deeper than their sequence. Descriptions over 48 units are cut to 45 plus "...". Binary values
// print their first bytes in hex, separated by commas. The nested sequence's length of 22 is an
// 8-byte item header, an 8-byte element header and the 6-byte padded UID. The Rows bytes 00 02 00
// 01 read little-endian as 512 and 256.
TEST(TextExport, WholeDirectoryByteForByte)
{
    DicomBytes bytes;
    BeginDicomDir(bytes, "DISC")
        .BeginItem(true) // a record with its own character set, undefined length
        .Text(0x0004, 0x1430, "CS", "PATIENT")
        .Text(0x0008, 0x0005, "CS", "ISO_IR 100")
        .Text(0x0010, 0x0010, "PN", "M\xdcLLER")
        .Element(0x0011, 0x1010, "OW", std::string("\x00\x01\xFF\x10\x22\x33", 6)) // a private tag
        .EndItem()
        .BeginItem(false) // a record without, holding a nested sequence
        .Text(0x0004, 0x1430, "CS", "IMAGE")
        .BeginSequence(0x0008, 0x1140, false)
        .BeginItem(false)
        .Text(0x0008, 0x1150, "UI", "1.2.3")
        .EndItem()
        .EndSequence()
        .Element(0x0028, 0x0010, "US", std::string("\x00\x02\x00\x01", 4))
        .EndItem()
        .EndSequence();
    CDicomHeader dicomDir;
    // Load::DicomDir is passed so the bytes are read as a directory file, including the group 0002
    // meta elements that appear first in the expected text.
    ASSERT_TRUE(LoadBytes(dicomDir, bytes, Load::DicomDir));
    TempFile out(".txt");
    ASSERT_TRUE(ExportDataSetText(dicomDir, out.Path()));

    const std::u16string expected = u"(0002,0000)\t" + Padded(u"Group Length") +
        u"\tVR: UL\tLength: 4\t Value: 42 \n"
        u"(0002,0001)\t" +
        Padded(u"File Meta Information Version") +
        u"\tVR: OB\tLength: 2\t Value: 0\n"
        u"(0002,0010)\t" +
        Padded(u"Transfer Syntax UID") +
        u"\tVR: UI\tLength: 20\t Value: 1.2.840.10008.1.2.1\n"
        u"(0004,1130)\t" +
        Padded(u"File-set ID") +
        u"\tVR: CS\tLength: 4\t Value: DISC\n"
        u"(0004,1200)\t" +
        std::u16string(u"Offset of the First Directory Record of the Root Directory Entity").substr(0, 45) +
        u"...\tVR: UL\tLength: 4\t Value: 0 \n"
        u"(0004,1202)\t" +
        std::u16string(u"Offset of the Last Directory Record of the Root Directory Entity").substr(0, 45) +
        u"...\tVR: UL\tLength: 4\t Value: 0 \n"
        u"(0004,1212)\t" +
        Padded(u"File-set Consistency Flag") +
        u"\tVR: US\tLength: 2\t Value: 0 \n"
        u"(0004,1220)\t" +
        Padded(u"Directory Record Sequence") +
        u"\tVR: SQ\tLength: FFFFFFFF\t \n"
        u"\t(FFFE,E000)\t\n"
        u"\t\t(0004,1430)\t" +
        Padded(u"Directory Record Type") +
        u"\tVR: CS\tLength: 8\t Value: PATIENT \n"
        u"\t\t(0008,0005)\t" +
        Padded(u"Specific Character Set") +
        u"\tVR: CS\tLength: 10\t Value: ISO_IR 100\n"
        u"\t\t(0010,0010)\t" +
        Padded(u"Patient's Name") +
        u"\tVR: PN\tLength: 6\t Value: M\u00dcLLER\n"
        u"\t\t(0011,1010)\t" +
        Padded(u"<Unknown Tag>") +
        u"\tVR: OW\tLength: 6\t Value: 0,1,ff,10\n"
        u"\t(FFFE,E000)\t\n"
        u"\t\t(0004,1430)\t" +
        Padded(u"Directory Record Type") +
        u"\tVR: CS\tLength: 6\t Value: IMAGE \n"
        u"\t\t(0008,1140)\t" +
        Padded(u"Referenced Image Sequence") +
        u"\tVR: SQ\tLength: 22\t \n"
        u"\t\t\t(FFFE,E000)\t\n"
        u"\t\t\t\t(0008,1150)\t" +
        Padded(u"Referenced SOP Class UID") +
        u"\tVR: UI\tLength: 6\t Value: 1.2.3\n"
        u"\t\t(0028,0010)\t" +
        Padded(u"Rows") + u"\tVR: US\tLength: 4\t Value: 512 256 \n";
    // Compares whole files, so the byte-order mark, CR LF line ends and every tab and space must
    // match.
    EXPECT_EQ(ReadFile(out.Path()), Utf16File(expected));
}

TEST(TextExport, DescriptionFieldIsFortyEightCharacters)
{
    struct Case {
        std::u16string description;
        std::u16string field;
    };
    const std::u16string of47(47, u'd'), of48(48, u'd');
    // A description of exactly 48 units is also cut to 45 plus "...", so only 47 units fit whole,
    // padded with one space.
    for (const Case& c : {Case{of47, of47 + u" "}, Case{of48, std::u16string(45, u'd') + u"..."}}) {
        auto tag = MakeTag(0x0009, 0x1001, "LO", "V");
        tag->SetDescription(c.description);
        TempFile out;
        platform::OutputFile file;
        ASSERT_TRUE(file.Open(out.Path(), {}));
        {
            // The inner block ends the writer's lifetime before Commit, so its output is complete
            // before the file is committed.
            ExportWriter writer(file);
            // Depth 0 still gives one leading tab in the expected line.
            WriteElementText(writer, *tag, 0, u"");
        }
        ASSERT_TRUE(file.Commit());
        // substr(2) drops the byte-order mark, because writing a single element produces only its
        // line.
        EXPECT_EQ(ReadFile(out.Path()),
            Utf16File(u"\t(0009,1001)\t" + c.field + u"\tVR: LO\tLength: 2\t Value: V \n").substr(2));
    }
}

TEST(TextExport, ReplacesAnExistingFileAndFailsWhereItCannotWrite)
{
    CTagArray dataSet;
    dataSet.Append(MakeTag(0x0008, 0x0060, "CS", "MR"));
    TempFile out(".txt");
    {
        // Pre-fills the target with 1000 bytes so the size check below can tell replacement from
        // writing over the start of the old file.
        std::ofstream(out.Path()) << std::string(1000, 'x');
    }
    ASSERT_TRUE(ExportDataSetText(dataSet, out.Path()));
    const std::string written = ReadFile(out.Path());
    EXPECT_EQ(written.substr(0, 2), "\xFF\xFE");
    EXPECT_LT(written.size(), 1000u);
    // A path inside a folder that does not exist must make the export return false rather than
    // succeed.
    EXPECT_FALSE(ExportDataSetText(dataSet, "/nonexistent-folder/out.txt"));
}

} // namespace
