// The command-line tool as scripts call it.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include <QImage>
#include <QString>

#include "imaging/DicomFile.h"
#include "imaging/Preview.h"
#include "dicomdir/TextExport.h"
#include "support/DicomBytes.h"
#include "support/Fixtures.h"
#include "support/CliRun.h"
#include "support/ImageFile.h"
#include "support/MediumBuilder.h"

#include <nlohmann/json.hpp>

namespace {

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// A folder without a DICOMDIR and a single file open as the viewer opens them; the text
// export of a folder holds each image's data set.
TEST(Cli, FoldersAndSingleFiles)
{
    // Two images share series S1 and differ only in their last SOP Instance UID, 1.1.1 and 1.1.2.
    // With no DICOMDIR present, the tool has to build its tree by scanning the folder.
    TempMedium medium;
    medium.Write("S1/I1", ImageBytes(ImageOf("1.1", "1", "1", "1.1.1")));
    medium.Write("S1/I2", ImageBytes(ImageOf("1.1", "1", "2", "1.1.2")));
    // In the folder tree the study line carries the medium's folder. The series line carries its
    // image count 2 and the shared prefix S1\, and file IDs use backslashes as records on a medium
    // do.
    const std::string tree = "FOLDER (no DICOMDIR: 2 files)\n  Patient 1: DOE^JANE\n    Study 1: HEAD (20240304, " +
        medium.Folder() + ")\n      Series 1: AXIAL (CT, 2, S1\\)\n        Image 0: S1\\I1\n        Image 1: S1\\I2\n";
    EXPECT_EQ(Cli("tree " + Quoted(medium.Folder())).output, tree);
    // Naming one file still scans its whole folder, hence "2 files". The root becomes the file's
    // own folder S1/, so the series loses its prefix and the images are named I1 and I2.
    const std::string single = "FOLDER (no DICOMDIR: 2 files)\n  Patient 1: DOE^JANE\n    Study 1: HEAD (20240304, " +
        medium.Folder() + "S1/)\n      Series 1: AXIAL (CT, 2)\n        Image 0: I1\n        Image 1: I2\n";
    EXPECT_EQ(Cli("tree " + Quoted(medium.Path("S1/I2"))).output, single);
    // Not a terminal: no progress bar.
    EXPECT_EQ(Cli("tree " + Quoted(medium.Folder()), true).output, "");

    // Node 0/0/0/1 is patient 0, study 0, series 0, image 1, that is S1/I2. Each row is
    // tab-separated: group, element, name, VR, length, value. The length 6 is "1.1.2" (5
    // characters) padded to even length.
    const CliRun image = Cli("elements " + Quoted(medium.Folder()) + " 0/0/0/1");
    EXPECT_EQ(image.exitCode, 0);
    EXPECT_NE(image.output.find("0008\t0018\tSOP Instance UID\tUI\t6\t1.1.2\n"), std::string::npos) << image.output;
    // The dump must stop before the pixel data element.
    EXPECT_EQ(image.output.find("(7FE0,0010)"), std::string::npos);
    // Without a DICOMDIR the folder itself has no record data set, so elements with no node fails
    // with status 1 and tells the user to name one.
    const CliRun noDicomDir = Cli("elements " + Quoted(medium.Folder()), true);
    EXPECT_EQ(noDicomDir.exitCode, 1);
    EXPECT_EQ(noDicomDir.output, "No DICOMDIR in " + medium.Folder() + ": name a node \"i[/j[/k[/l]]]\" to see its elements.\n");
    // path turns a node into the file's location on disk, joined to the folder with a forward
    // slash.
    EXPECT_EQ(Cli("path " + Quoted(medium.Folder()) + " 0/0/0/1").output, medium.Path("S1/I2") + "\n");

    TempFile out(".txt");
    ASSERT_EQ(Cli("export " + Quoted(medium.Folder()) + " " + Quoted(out.Path())).exitCode, 0);
    const std::string text = ReadFile(out.Path());
    // The export is UTF-16 little-endian text, so each ASCII character of the attribute name is
    // followed by a zero byte. The 16 characters make 32 bytes, which is why the length is passed
    // explicitly.
    EXPECT_NE(text.find(std::string("S\0O\0P\0 \0I\0n\0s\0t\0a\0n\0c\0e\0 \0U\0I\0D\0", 32)), std::string::npos);
}

// Names written by tools of another character set are no UTF-8: the files are found,
// read and checked all the same, and their bytes printed escaped.
TEST(Cli, NamesThatAreNotUtf8)
{
    TempMedium medium;
    // The \xE9 bytes stand alone, which makes both the folder name and the file name invalid
    // UTF-8.
    medium.Write("S\xE9RIE/IMG\xE9", ImageBytes(ImageOf("1.1", "1", "1", "1.1.1")));
    const CliRun tree = Cli("tree " + Quoted(medium.Folder()));
    // The invalid bytes come out as \xE9 escapes in both the tree and path, yet the file is still
    // found and indexed.
    EXPECT_NE(tree.output.find("\n        Image 0: S\\xE9RIE\\IMG\\xE9\n"), std::string::npos) << tree.output;
    EXPECT_EQ(Cli("path " + Quoted(medium.Folder()) + " 0/0/0/0").output, medium.Folder() + "S\\xE9RIE/IMG\\xE9\n");
    // Checking a single file by such a name still opens it and counts it as one checked image.
    const CliRun check = Cli("check --unreferenced " + Quoted(medium.Path("S\xE9RIE/IMG\xE9")));
    EXPECT_EQ(check.exitCode, 0);
    EXPECT_EQ(check.output, "1 images checked, 0 problems\n");
}

// Every kind of problem line, the summary, the exit status and the JSON document.
TEST(Cli, CheckListsEveryProblem)
{
    TempMedium medium;
    // The orphan offset and the unreadable reason depend on how the broken medium was built, so
    // they come back from the builder. The assertion keeps the message comparisons below from
    // passing on an empty reason.
    const BrokenMedium made = MakeBrokenMedium(medium);
    ASSERT_FALSE(made.unreadableReason.empty());
    const std::string images = medium.Folder() + "images/";
    // Problems appear in this order: orphan record, missing file, mismatches and the unreadable
    // file, then the duplicate UID last. IM6 yields two MISMATCH lines, one per differing
    // attribute, so 6 images give 7 problems.
    const std::string problems = "ORPHAN record at offset " + std::to_string(made.orphanOffset) +
        ": STUDY\nMISSING IMAGES\\IM2\nMISMATCH " + images + "IM3: SOP Instance UID record=1.1.3 file=9.9\nUNREADABLE " +
        images + "IM4: " + made.unreadableReason + "\nMISMATCH " + images +
        "IM6: SOP Class UID record=1.2.840.10008.5.1.4.1.1.4 file=1.2.840.10008.5.1.4.1.1.2\nMISMATCH " + images +
        "IM6: Transfer Syntax UID record=1.2.840.10008.1.2 file=1.2.840.10008.1.2.1\nDUPLICATE 1.1.1: " + images + "im1, " +
        images + "IM5.dcm\n";
    const CliRun plain = Cli("check " + Quoted(medium.Path("DICOMDIR")));
    EXPECT_EQ(plain.exitCode, 1);
    EXPECT_EQ(plain.output, problems + "6 images checked, 7 problems\n");
    const CliRun all = Cli("check --unreferenced " + Quoted(medium.Folder()));
    EXPECT_EQ(all.exitCode, 1);
    // --unreferenced adds EXTRA as an unreferenced file after all record problems, giving 8. Any
    // problem at all makes the exit status 1.
    EXPECT_EQ(all.output, problems + "UNREFERENCED " + images + "EXTRA\n6 images checked, 8 problems\n");
    // With the flag set, the run's output is only the skipped tally: one non-DICOM file, the
    // DICOMDIR itself and one unreadable file.
    EXPECT_EQ(Cli("check --unreferenced " + Quoted(medium.Folder()), true).output,
        "skipped: 1 not DICOM, 1 DICOMDIR, 1 unreadable\n");

    // Options are accepted after the path as well as before it.
    const CliRun json = Cli("check " + Quoted(medium.Path("DICOMDIR")) + " --json --unreferenced");
    EXPECT_EQ(json.exitCode, 1);
    // The JSON problems keep the text order, so index 6 is the duplicate and index 7 the
    // unreferenced file. The counts and summary repeat the text summary line.
    const nlohmann::json report = nlohmann::json::parse(json.output);
    EXPECT_EQ(report["imagesChecked"], 6);
    EXPECT_EQ(report["problemCount"], 8);
    EXPECT_EQ(report["summary"], "6 images checked, 8 problems");
    ASSERT_EQ(report["problems"].size(), 8u);
    EXPECT_EQ(report["problems"][0]["kind"], "ORPHAN");
    EXPECT_EQ(report["problems"][0]["offset"], made.orphanOffset);
    EXPECT_EQ(report["problems"][1]["fileID"], "IMAGES\\IM2");
    EXPECT_EQ(report["problems"][2]["attribute"], "SOP Instance UID");
    EXPECT_EQ(report["problems"][2]["record"], "1.1.3");
    EXPECT_EQ(report["problems"][2]["file"], "9.9");
    EXPECT_EQ(report["problems"][3]["reason"], made.unreadableReason);
    EXPECT_EQ(report["problems"][6]["paths"], nlohmann::json::array({images + "im1", images + "IM5.dcm"}));
    EXPECT_EQ(report["problems"][7]["kind"], "UNREFERENCED");
    EXPECT_EQ(report["skipped"]["notDicom"], 1);

    TempMedium clean;
    clean.Write("I1", ImageBytes(ImageOf("1.1", "1", "1", "1.1.1")));
    // A lone valid file checks clean and exits 0.
    const CliRun ok = Cli("check " + Quoted(clean.Path("I1")));
    EXPECT_EQ(ok.exitCode, 0);
    EXPECT_EQ(ok.output, "1 images checked, 0 problems\n");
    // Usage errors, such as no path or an unknown option, exit 2, kept apart from 1 for problems
    // or unreadable input.
    for (const std::string& wrong : {std::string("check"), "check " + Quoted(clean.Folder()) + " --frobnicate"})
        EXPECT_EQ(Cli(wrong).exitCode, 2) << wrong;
    EXPECT_EQ(Cli("check /nonexistent/DICOMDIR").exitCode, 1);
}

TEST(Cli, TreeOfAMedium)
{
    const std::string path = FixturePath("medium/DICOMDIR");
    const CliRun run = Cli("tree " + Quoted(path));
    EXPECT_EQ(run.exitCode, 0);
    const std::string folder = FixturePath("medium/");
    // The fixture's series descriptions are empty, hence two spaces after "Series 1:". Patient 2's
    // name bytes are valid UTF-8, so they pass through unescaped.
    EXPECT_EQ(run.output,
        "DICOMDIR\n"
        "  Patient 1: DOE^JANE\n"
        "    Study 1: Fixture gradient study (20240201, " +
            folder +
            ")\n"
            "      Series 1:  (OT, 2, IMAGES\\)\n"
            "        Image 0: IMAGES\\IM0001\n"
            "        Image 1: IMAGES\\IM0002\n"
            "      Series 2:  (OT, 1, IMAGES\\)\n"
            "        Image 0: IMAGES\\IM0003\n"
            "  Patient 2: STR\xC3\x98M^INGRID\n"
            "    Study 1: Fixture multi-frame study (20240202, " +
            folder +
            ")\n"
            "      Series 1:  (OT, 1, IMAGES\\)\n"
            "        Image 0: IMAGES\\IM0004\n");
}

TEST(Cli, ElementsOfAFileAndOfANode)
{
    // A plain Part 10 file with no node lists its own data set.
    const CliRun file = Cli("elements " + Quoted(FixturePath("explicit_le.dcm")));
    EXPECT_EQ(file.exitCode, 0);
    EXPECT_NE(file.output.find("0010\t0010\tPatient's Name\tPN\t8\tDOE^JANE\n"), std::string::npos);
    EXPECT_EQ(file.output.find("7FE0"), std::string::npos); // reading stops at the pixel data

    const CliRun image = Cli("elements " + Quoted(FixturePath("medium/DICOMDIR")) + " 0/0/0/1");
    EXPECT_EQ(image.exitCode, 0);
    // The record value is 14 bytes: IMAGES\IM0002 is 13 characters plus the trailing pad space,
    // which stays in the printed value.
    EXPECT_NE(image.output.find("0004\t1500\tReferenced File ID\tCS\t14\tIMAGES\\IM0002 \n"), std::string::npos);

    // A one-level node "1" selects the second patient record, whose name is then listed.
    const CliRun patient = Cli("elements " + Quoted(FixturePath("medium/DICOMDIR")) + " 1");
    EXPECT_NE(patient.output.find("\tSTR\xC3\x98M^INGRID\n"), std::string::npos);
}

TEST(Cli, ControlCharactersInCellsAreEscaped)
{
    DicomBytes bytes;
    // The name value is 4 bytes holding a tab and an ESC byte. Its length is given explicitly so
    // the string is built from exactly those bytes.
    bytes.Part10("1.2.840.10008.1.2.1")
        .Text(0x0008, 0x0016, "UI", "1.2")
        .Text(0x0008, 0x0018, "UI", "1.3")
        .Text(0x0008, 0x0060, "CS", "OT")
        .Element(0x0010, 0x0010, "PN", std::string("A\tB\x1B", 4));
    TempFile file(".dcm");
    bytes.WriteTo(file.Path());
    const CliRun run = Cli("elements " + Quoted(file.Path()));
    // Control bytes print as \x09 and \x1B, so a tab inside a value cannot split the tab-separated
    // columns.
    EXPECT_NE(run.output.find("\tA\\x09B\\x1B\n"), std::string::npos) << run.output;
}

TEST(Cli, ExportEqualsTheViewersExport)
{
    TempFile viaCli(".txt"), direct(".txt");
    const std::string path = FixturePath("medium/DICOMDIR");
    EXPECT_EQ(Cli("export " + Quoted(path) + " " + Quoted(viaCli.Path())).exitCode, 0);
    CDicomFile dicomDir;
    // This loads the same DICOMDIR through the library, which takes a UTF-16 path, and exports it
    // directly for comparison.
    ASSERT_TRUE(dicomDir.LoadDicomDir(FixturePath16("medium/DICOMDIR")));
    ASSERT_TRUE(ExportDataSetText(dicomDir, direct.Path()));
    // The two outputs must be equal byte for byte. The size check below keeps two empty files from
    // passing.
    EXPECT_EQ(ReadFile(viaCli.Path()), ReadFile(direct.Path()));
    EXPECT_GT(ReadFile(direct.Path()).size(), 1000u);
}

TEST(Cli, FailuresAndUsage)
{
    // Each case holds its arguments, expected exit status and exact message. An empty message only
    // requires that something was printed.
    struct Case {
        std::string arguments;
        int exitCode;
        std::string stderrText;
    };
    const std::string dicomDir = Quoted(FixturePath("medium/DICOMDIR"));
    const std::string image = Quoted(FixturePath("explicit_le.dcm"));
    const std::string notDicom = Quoted(FixturePath("README.md"));
    // Exit 1 covers unreadable or missing input and nodes out of range, such as image 9 or patient
    // 5. Exit 2 covers malformed nodes, a depth that path or elements rejects, and a missing or
    // unknown command.
    for (const Case& c : {Case{"tree " + notDicom, 1,
                              "Invalid DICOMDIR file. (" + FixturePath("README.md") +
                                  ": not a DICOM file: no valid first element at offset 0)\n"},
             Case{"tree /nonexistent/DICOMDIR", 1,
                 "Invalid DICOMDIR file. (/nonexistent/DICOMDIR: cannot open: No such file or directory)\n"},
             Case{"elements " + notDicom, 1,
                 "Cannot read " + FixturePath("README.md") + " as a DICOM file: not a DICOM file: no valid first element at offset 0\n"},
             Case{"export " + dicomDir + " /nonexistent/out.txt", 1,
                 "I cannot create file!\ncannot write in the folder of /nonexistent/out.txt: No such file or directory.\n"},
             Case{"path " + dicomDir + " 0/0/0", 2, ""}, Case{"path " + dicomDir + " 0/0/0/9", 1, ""},
             Case{"elements " + dicomDir + " 5", 1, ""}, Case{"elements " + dicomDir + " 0/0/0/9", 1, ""},
             Case{"elements " + dicomDir + " 0/x", 2, ""}, Case{"elements " + dicomDir + " 0/0/0/0/0", 2, ""},
             Case{"", 2, ""}, Case{"frobnicate", 2, ""}}) {
        // Runs with the flag set, whose output each case compares to its expected message.
        const CliRun run = Cli(c.arguments, true);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments;
        if (!c.stderrText.empty())
            EXPECT_EQ(run.output, c.stderrText) << c.arguments;
        else
            EXPECT_FALSE(run.output.empty()) << c.arguments;
    }
    // --version prints the VELKA_VERSION macro followed by a newline.
    EXPECT_EQ(Cli("--version").output, VELKA_VERSION "\n");
    const CliRun help = Cli("--help");
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.output.find("velka-dicomdir tree MEDIUM"), std::string::npos);
}

// The PNG holds the viewer's picture; a frame that cannot be fitted gives a black PNG, a
// file that is not an image none.
TEST(Cli, PreviewWritesThePictureAsPng)
{
    const std::string image = FixturePath("imaging/rgb8_jpeg_baseline_ybr422.dcm");
    TempFile out(".png");
    ASSERT_EQ(Cli("preview " + Quoted(image) + " " + Quoted(out.Path())).exitCode, 0);
    const QImage png(QString::fromStdString(out.Path()));
    // The preview PNG is PreviewSize pixels square whatever the source size.
    ASSERT_EQ(png.width(), PreviewSize);
    ASSERT_EQ(png.height(), PreviewSize);
    // Widening each byte to one UTF-16 unit gives the right path only while it is ASCII.
    const PreviewResult expected = PreviewImageFile(std::u16string(image.begin(), image.end()));
    ASSERT_EQ(expected.outcome, PreviewOutcome::Picture);
    for (int y = 0; y < PreviewSize; ++y)
        for (int x = 0; x < PreviewSize; ++x) {
            // The expected pixels are row-major with 4 bytes per pixel in B, G, R, X order. For
            // example, x=2, y=1 starts at byte (1*PreviewSize+2)*4.
            const uint8_t* bgrx = expected.pixels.data() + (size_t(y) * PreviewSize + size_t(x)) * 4;
            // Bytes 2, 1 and 0 become red, green and blue, and the fourth byte is ignored.
            ASSERT_EQ(png.pixel(x, y), qRgb(bgrx[2], bgrx[1], bgrx[0])) << x << "," << y;
        }

    // A DICOMDIR has no frame to draw, so the preview fails with exit 1 and a "Cannot preview"
    // message.
    const CliRun notAnImage = Cli("preview " + Quoted(FixturePath("medium/DICOMDIR")) + " " + Quoted(out.Path()), true);
    EXPECT_EQ(notAnImage.exitCode, 1);
    EXPECT_NE(notAnImage.output.find("Cannot preview"), std::string::npos);

    DicomBytes oneRow;
    // This builds a valid 8-bit MONOCHROME2 image one row high and four columns wide. The preview
    // cannot fit it, so the PNG is written all black and the exit is still 0.
    oneRow.Part10("1.2.840.10008.1.2.1")
        .Text(0x0008, 0x0016, "UI", "1.2.840.10008.5.1.4.1.1.7")
        .Text(0x0008, 0x0018, "UI", "1.2.3.4")
        .Text(0x0008, 0x0060, "CS", "OT")
        .Text(0x0010, 0x0010, "PN", "DOE^JANE")
        .Text(0x0010, 0x0020, "LO", "ID1")
        .Text(0x0020, 0x000D, "UI", "1.2.3.5")
        .US(0x0028, 0x0002, {1})
        .Text(0x0028, 0x0004, "CS", "MONOCHROME2")
        .US(0x0028, 0x0010, {1})
        .US(0x0028, 0x0011, {4})
        .US(0x0028, 0x0100, {8})
        .US(0x0028, 0x0101, {8})
        .US(0x0028, 0x0102, {7})
        .US(0x0028, 0x0103, {0})
        .Element(0x7FE0, 0x0010, "OB", "\x10\x20\x30\x40");
    TempFile thin(".dcm");
    oneRow.WriteTo(thin.Path());
    ASSERT_EQ(Cli("preview " + Quoted(thin.Path()) + " " + Quoted(out.Path())).exitCode, 0);
    const QImage black(QString::fromStdString(out.Path()));
    ASSERT_EQ(black.width(), PreviewSize);
    EXPECT_EQ(black.pixel(64, 64), qRgb(0, 0, 0));

    // An output path that cannot be written exits 1.
    EXPECT_EQ(Cli("preview " + Quoted(image) + " /nonexistent/dir/out.png", true).exitCode, 1);
}

// A frame that does not decode still gives its black PNG and exit 0, with the reason as a
// warning; a file that cannot be read gives none, and says why.
TEST(Cli, PreviewSaysWhyAFrameDidNotDecode)
{
    ImageFile image;
    // RLE Lossless transfer syntax, with 16-bit samples set below.
    image.transferSyntax = "1.2.840.10008.1.2.5";
    image.bitsAllocated = 16;
    // The 64-byte RLE header holds the segment count at byte 0 and the first segment's offset at
    // byte 4. Here the offset points just past the header.
    std::string header(64, '\0');
    header[0] = 1; // one segment where 16-bit samples need two
    header[4] = 64;
    image.fragments = {header + std::string("\x03\x01\x02\x03\x04", 5)};
    TempFile dcm(".dcm"), out(".png");
    image.Bytes().WriteTo(dcm.Path());
    // A frame that fails to decode is a warning, not an error: exit 0, with the reason naming the
    // needed and stated segment counts.
    const CliRun run = Cli("preview " + Quoted(dcm.Path()) + " " + Quoted(out.Path()), true);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, "warning: frame 0 of " + dcm.Path() +
            " could not be decoded: RLE: 16-bit samples need 2 segments, the header states 1\n");
    const QImage black(QString::fromStdString(out.Path()));
    ASSERT_EQ(black.width(), PreviewSize);
    EXPECT_EQ(black.pixel(64, 64), qRgb(0, 0, 0));

    const std::string text = FixturePath("README.md");
    // A non-DICOM input fails at the read, before any frame is tried, so there is no PNG and no
    // warning, only the error and exit 1.
    const CliRun unreadable = Cli("preview " + Quoted(text) + " " + Quoted(out.Path()), true);
    EXPECT_EQ(unreadable.exitCode, 1);
    EXPECT_EQ(unreadable.output, "Cannot read " + text + " as a DICOM file: not a DICOM file: no valid first element at offset 0\n");
}

} // namespace

namespace {

// `render` writes the frame as the image window shows it; its options are checked whole.
TEST(Cli, RenderWritesTheFrameAtTheSizeAsked)
{
    const std::string image = Quoted(FixturePath("explicit_le.dcm"));
    TempFile out(".png");
    ASSERT_EQ(Cli("render " + image + " " + Quoted(out.Path())).exitCode, 0);
    // With no options, this fixture renders at 16x12.
    EXPECT_EQ(QImage(QString::fromStdString(out.Path())).size(), QSize(16, 12));
    // --size sets the output dimensions even when combined with the window and invert options.
    ASSERT_EQ(Cli("render " + image + " " + Quoted(out.Path()) + " --size 64x48 --window 756,1512 --invert").exitCode, 0);
    EXPECT_EQ(QImage(QString::fromStdString(out.Path())).size(), QSize(64, 48));

    // Each malformed option exits 2 before any rendering happens. The list covers a missing frame
    // value, a negative or non-numeric frame, a window that is not two numbers or has a negative
    // second value, a zero or wrongly shaped size, and an unknown flag.
    for (const char* options : {"--frame", "--frame -1", "--frame x", "--window 1", "--window 1,-2", "--size 0x4",
             "--size 4", "--size 4x4x4", "--bogus"}) {
        EXPECT_EQ(Cli("render " + image + " " + Quoted(out.Path()) + " " + options).exitCode, 2) << options;
    }
    // --frame 3 is well-formed, so it exits 1 rather than 2. The message gives the file's actual
    // frame count, 1.
    const CliRun past = Cli("render " + image + " " + Quoted(out.Path()) + " --frame 3", true);
    EXPECT_EQ(past.exitCode, 1);
    EXPECT_EQ(past.output, "Cannot render " + FixturePath("explicit_le.dcm") + ": no frame 3: the file has 1\n");
    // render reports an unreadable file with the same message that elements and preview use.
    const CliRun unreadable = Cli("render " + Quoted(FixturePath("README.md")) + " " + Quoted(out.Path()), true);
    EXPECT_EQ(unreadable.exitCode, 1);
    EXPECT_EQ(unreadable.output,
        "Cannot read " + FixturePath("README.md") + " as a DICOM file: not a DICOM file: no valid first element at offset 0\n");
}

} // namespace
