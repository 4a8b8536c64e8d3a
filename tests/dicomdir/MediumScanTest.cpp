#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

#include "dicomdir/DicomDirTree.h"
#include "dicomdir/MediumCheck.h"
#include "dicomdir/OpenDicomDir.h"
#include "dicomdir/TextExport.h"
#include "platform/CodePage.h"
#include "support/MediumBuilder.h"

namespace {

namespace fs = std::filesystem;

std::string Utf8(const std::u16string& text)
{
    return platform::EncodeCodePage(65001, text).value_or("");
}

std::vector<std::string> TreeLines(const CDicomDir* dicomDir, const CDicomDirImage* select = nullptr, int* selected = nullptr)
{
    DicomDirTree tree;
    tree.Build(dicomDir, TreeWords(), select);
    std::vector<std::string> lines;
    for (const TreeItem& item : tree.Items())
        lines.push_back(std::string(size_t(item.depth) * 2, ' ') + Utf8(item.label));
    if (selected)
        *selected = tree.SelectedItem();
    return lines;
}

// Patients by ID and name, studies and series by UID, series by number, images by
// Instance Number and then path; files that are not DICOM, hidden or too short are
// passed over and counted.
TEST(FolderScan, BuildsTheTreeFromTheFilesOwnAttributes)
{
    TempMedium medium;
    medium.Write("a/x1", ImageBytes(ImageOf("1.1", "3", "10", "1.1.1")));
    medium.Write("a/x2", ImageBytes(ImageOf("1.1", "3", "2", "1.1.2")));
    medium.Write("a/x3", ImageBytes(ImageOf("1.1", "3", "2", "1.1.3")));
    medium.Write("a/x0", ImageBytes(ImageOf("1.1", "3", "", "1.1.4")));
    medium.Write("b/y", ImageBytes(ImageOf("1.2", "1", "1", "1.2.1")));
    SliceFacts other = ImageOf("2.1", "1", "1", "2.1.1");
    other.patientID = "P2";
    other.studyUID = "2";
    other.studyDescription = "CHEST";
    medium.Write("c/z", ImageBytes(other));
    medium.Write(".hidden/h", ImageBytes(ImageOf("3.1", "1", "1", "3.1.1")));
    medium.Write(".h", ImageBytes(ImageOf("3.1", "1", "1", "3.1.2")));
    medium.Write("notes.txt", std::string(200, 'x'));
    medium.Write("empty", "");

    const FolderScan scan = ScanFolder(medium.Folder16());
    EXPECT_EQ(scan.files.size(), 6u);
    EXPECT_EQ(scan.facts.skipped.hidden, 2u);
    EXPECT_EQ(scan.facts.skipped.notDicom, 2u);
    EXPECT_TRUE(scan.facts.unreadable.empty());

    const OpenedMedium opened = OpenMedium(medium.Folder16());
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened.file, nullptr);
    EXPECT_TRUE(opened.hierarchy->scanned);
    const std::string folder = medium.Folder();
    EXPECT_EQ(TreeLines(opened.hierarchy.get()),
        (std::vector<std::string>{"FOLDER (no DICOMDIR: 6 files)", "  Patient 1: DOE^JANE",
            "    Study 1: HEAD (20240304, " + folder + ")", "      Series 1: AXIAL (CT, 1, b\\)", "        Image 0: b\\y",
            "      Series 2: AXIAL (CT, 4, a\\)", "        Image 0: a\\x2", "        Image 1: a\\x3",
            "        Image 2: a\\x1", "        Image 3: a\\x0", "  Patient 2: DOE^JANE",
            "    Study 1: CHEST (20240304, " + folder + ")", "      Series 1: AXIAL (CT, 1, c\\)", "        Image 0: c\\z"}));

    // A node lists the attributes it was built from; an image its file's data set, without
    // the pixel data.
    const CDicomDirPatient& patient = *opened.hierarchy->patients[0];
    EXPECT_EQ(patient.record->TrimmedValueText(0x0004, 0x1430), u"PATIENT");
    EXPECT_EQ(patient.record->GetPatientID(), u"P1");
    EXPECT_EQ(patient.record->FindTag(0x0020, 0x000D), nullptr);
    const CDicomDirSeries& series = *patient.studies[0]->series[1];
    EXPECT_EQ(series.record->GetSeriesInstanceUID(), u"1.1");
    EXPECT_EQ(series.record->FindTag(0x0010, 0x0010), nullptr);
    // The scan keeps the key attributes of an image; the whole data set is read when asked.
    const CDicomDirImage& image = *series.images[0];
    EXPECT_EQ(image.GetFilePath(), medium.Path16("a/x2"));
    EXPECT_EQ(image.Record()->TrimmedValueText(0x0008, 0x0018), u"1.1.2");
    EXPECT_EQ(image.Record()->FindTag(0x0028, 0x0010), nullptr);
    const std::unique_ptr<CDicomHeader> dataSet = ScannedDataSetOf(image);
    ASSERT_NE(dataSet, nullptr);
    EXPECT_EQ(dataSet->TrimmedValueText(0x0008, 0x0018), u"1.1.2");
    EXPECT_NE(dataSet->FindTag(0x0028, 0x0010), nullptr);
    EXPECT_EQ(dataSet->FindTag(0x7FE0, 0x0010), nullptr);
    EXPECT_EQ(ScannedDataSetOf(*opened.hierarchy->patients[1]->studies[0]->series[0]->images[0])->GetPatientID(), u"P2");
    EXPECT_EQ(SeriesFilesOf({NodeKind::Series, 0, 0, 1, 0, series.record, nullptr, &series}).paths.size(), 4u);
}

// Links are followed only inside the folder, and nothing is visited twice: a loop ends,
// a second way to a file or folder is passed over, a pipe is never opened.
// A key attribute written as a sequence is not kept: the elements nested in it are the
// file's bulk, and 4,000 of them in each file would be held for every file scanned.
TEST(FolderScan, KeyAttributesWrittenAsSequencesAreNotKept)
{
    const SliceFacts facts = ImageOf("1.1", "1", "1", "1.1.1");
    struct Case {
        uint16_t group, element; // the key attribute written as a sequence
    };
    const Case cases[] = {{0x0008, 0x1030}, {0x0010, 0x0010}, {0x0020, 0x0013}};
    for (const Case& c : cases) {
        DicomBytes bytes;
        bytes.Part10(ExplicitLittleEndian)
            .Text(0x0008, 0x0016, "UI", CtImageStorage)
            .Text(0x0008, 0x0018, "UI", facts.sopInstanceUID);
        const auto key = [&](uint16_t group, uint16_t element, std::string_view vr, std::string_view text) {
            if (group != c.group || element != c.element) {
                bytes.Text(group, element, vr, text);
                return;
            }
            bytes.BeginSequence(group, element).BeginItem();
            for (uint16_t i = 0; i < 4000; ++i)
                bytes.Text(0x0009, uint16_t(0x1000 + i), "LO", "x");
            bytes.EndItem().EndSequence();
        };
        key(0x0008, 0x0060, "CS", "CT");
        key(0x0008, 0x1030, "LO", facts.studyDescription);
        key(0x0010, 0x0010, "PN", facts.patientName);
        key(0x0010, 0x0020, "LO", facts.patientID);
        key(0x0020, 0x000D, "UI", facts.studyUID);
        key(0x0020, 0x000E, "UI", facts.seriesUID);
        key(0x0020, 0x0013, "IS", facts.instanceNumber);
        TempMedium medium;
        medium.Write("x", bytes.Bytes());
        const FolderScan scan = ScanFolder(medium.Folder16());
        ASSERT_EQ(scan.files.size(), 1u);
        ASSERT_NE(scan.files[0].keys, nullptr);
        const CDicomHeader& keys = *scan.files[0].keys;
        EXPECT_EQ(keys.FindTag(c.group, c.element), nullptr) << std::hex << c.group << "," << c.element;
        for (const auto& [group, element] : {std::pair{0x0008, 0x0018}, {0x0010, 0x0020}, {0x0020, 0x000E}})
            EXPECT_NE(keys.FindTag(uint16_t(group), uint16_t(element)), nullptr) << std::hex << group << "," << element;
        for (const auto& tag : keys.Tags())
            EXPECT_TRUE(tag->children.empty()) << std::hex << tag->group << "," << tag->element;
    }
}

TEST(FolderScan, LinksStayInsideTheFolderAndLoopsEnd)
{
    TempMedium outside;
    outside.Write("secret", ImageBytes(ImageOf("9", "1", "1", "9.9")));
    TempMedium medium;
    medium.Write("a/x1", ImageBytes(ImageOf("1.1", "1", "1", "1.1.1")));
    fs::create_directory_symlink(".", medium.Path("loop"));
    fs::create_directory_symlink("..", medium.Path("a/up"));
    fs::create_directory_symlink(outside.Folder(), medium.Path("out"));
    fs::create_symlink(outside.Path("secret"), medium.Path("secret"));
    fs::create_symlink(medium.Path("a/x1"), medium.Path("again"));
    fs::create_symlink(medium.Path("nowhere"), medium.Path("dangling"));
    fs::create_directory_symlink("a", medium.Path("b"));
    ASSERT_EQ(::mkfifo(medium.Path("pipe").c_str(), 0600), 0);

    const FolderScan scan = ScanFolder(medium.Folder16());
    ASSERT_EQ(scan.files.size(), 1u);
    // "again" comes before "a/x1" in the walk: whichever way is met first is kept.
    EXPECT_EQ(scan.files[0].relative, u"again");
    EXPECT_EQ(scan.facts.skipped.links, 7u);
    EXPECT_EQ(scan.facts.skipped.special, 1u);
    EXPECT_TRUE(scan.facts.unreadable.empty());
}

TEST(FolderScan, FoldersNestedTooDeepAreCountedNotEntered)
{
    TempMedium medium;
    std::string deep;
    for (int i = 0; i < MaxFolderDepth + 2; ++i)
        deep += "d/";
    medium.Write(deep + "x", ImageBytes(ImageOf("1.1", "1", "1", "1.1.1")));
    medium.Write("d/x", ImageBytes(ImageOf("1.1", "1", "2", "1.1.2")));
    const FolderScan scan = ScanFolder(medium.Folder16());
    ASSERT_EQ(scan.files.size(), 1u);
    EXPECT_EQ(scan.files[0].relative, u"d/x");
    EXPECT_EQ(scan.facts.skipped.tooDeep, 1u);
}

TEST(FolderScan, CancelledScanOpensNothing)
{
    TempMedium medium;
    medium.Write("x", ImageBytes(ImageOf("1.1", "1", "1", "1.1.1")));
    ScanControl control;
    control.cancel = true;
    EXPECT_TRUE(ScanFolder(medium.Folder16(), &control).cancelled);
    const OpenedMedium opened = OpenMedium(medium.Folder16(), &control);
    EXPECT_FALSE(opened);
    EXPECT_TRUE(opened.cancelled);
}

// The DICOMDIR of a folder, as media spell it, there or one level below.
TEST(OpenMedium, FolderOpensItsDicomDir)
{
    for (const char* name : {"DICOMDIR", "dicomdir", "DICOMDIR;1", "DICOMDIR.", "CD/DICOMDIR", "cd/DicomDir;1"}) {
        TempMedium medium;
        DicomDirBytes dicomDir;
        dicomDir.Patient("P1", "DOE^JANE").Study("1.2", "HEAD").Series("1.2.1", "1").Image("IM1", "1.2.1.1");
        const std::string path = medium.Write(name, dicomDir.Bytes());
        medium.Write("DICOMDIR.BAK", dicomDir.Bytes());
        EXPECT_EQ(FindDicomDirIn(medium.Folder16()), fs::path(path).u16string()) << name;
        const OpenedMedium opened = OpenMedium(medium.Folder16().substr(0, medium.Folder16().size() - 1));
        ASSERT_TRUE(opened) << name;
        EXPECT_NE(opened.file, nullptr) << name;
        EXPECT_EQ(opened.dicomDirPath, fs::path(path).u16string()) << name;
        EXPECT_EQ(TreeLines(opened.hierarchy.get())[0], "DICOMDIR") << name;
    }
    TempMedium none;
    none.Write("DICOMDIR.BAK", DicomDirBytes().Bytes());
    none.Write("a/b/DICOMDIR", DicomDirBytes().Bytes());
    EXPECT_EQ(FindDicomDirIn(none.Folder16()), u"");
}

// A DICOMDIR reached through a link is the folder's only when the link stays inside it: a
// link out (to the DICOMDIR itself or to a folder holding one) would show another
// medium's patients as this one's, and resolve its images outside the folder.
TEST(OpenMedium, DicomDirThroughALinkOutOfTheFolderIsNotTheFolders)
{
    struct Case {
        const char* name;
        bool linkToFolder; // else a link to the DICOMDIR
        bool inside; // the link leads to the medium's own "real" folder
        const char* found; // relative to the medium, "" for none
    };
    const Case cases[] = {
        {"DICOMDIR", false, false, ""},
        {"CD", true, false, ""},
        {"DICOMDIR", false, true, "DICOMDIR"},
        {"CD", true, true, "CD/DICOMDIR"},
    };
    for (const Case& c : cases) {
        TempMedium outside;
        TempMedium medium;
        DicomDirBytes dicomDir;
        dicomDir.Patient("P9", "ELSEWHERE^ALICE").Study("9.2", "HEAD").Series("9.2.1", "1").Image("IM1", "9.2.1.1");
        const TempMedium& holder = c.inside ? medium : outside;
        holder.Write("real/DICOMDIR", dicomDir.Bytes());
        holder.Write("real/im1", ImageBytes(ImageOf("9.2.1", "1", "1", "9.2.1.1")));
        if (c.linkToFolder)
            fs::create_directory_symlink(holder.Path("real"), medium.Path(c.name));
        else
            fs::create_symlink(holder.Path("real/DICOMDIR"), medium.Path(c.name));
        const std::string expected = *c.found ? medium.Path(c.found) : std::string();
        EXPECT_EQ(Utf8(FindDicomDirIn(medium.Folder16())), expected) << c.name << (c.inside ? " inside" : " outside");
        const OpenedMedium opened = OpenMedium(medium.Folder16());
        ASSERT_TRUE(opened) << c.name;
        EXPECT_EQ(opened.file != nullptr, *c.found != 0) << c.name << (c.inside ? " inside" : " outside");
    }
}

// One file opens its folder with the file's image selected and its series expanded.
TEST(OpenMedium, SingleFileOpensItsFolderWithTheFileSelected)
{
    {
        TempMedium medium;
        medium.Write("x1", ImageBytes(ImageOf("1.1", "1", "1", "1.1.1")));
        medium.Write("x2", ImageBytes(ImageOf("1.1", "1", "2", "1.1.2")));
        const OpenedMedium opened = OpenMedium(medium.Path16("x2"));
        ASSERT_TRUE(opened);
        ASSERT_NE(opened.selected, nullptr);
        EXPECT_EQ(opened.selected->GetFilePath(), medium.Path16("x2"));
        int selected = -1;
        const auto lines = TreeLines(opened.hierarchy.get(), opened.selected, &selected);
        ASSERT_GE(selected, 0);
        EXPECT_EQ(lines[size_t(selected)], "        Image 1: x2");
    }
    {
        // Beside a DICOMDIR: the DICOMDIR opens, and the record naming the file (in
        // another case) is selected.
        TempMedium medium;
        DicomDirBytes dicomDir;
        dicomDir.Patient("P1", "DOE^JANE").Study("1.2", "HEAD").Series("1.2.1", "1");
        dicomDir.Image("IM1", "1.1.1").Image("IM2", "1.1.2");
        medium.Write("DICOMDIR", dicomDir.Bytes());
        medium.Write("im1", ImageBytes(ImageOf("1.1", "1", "1", "1.1.1")));
        medium.Write("im2", ImageBytes(ImageOf("1.1", "1", "2", "1.1.2")));
        const OpenedMedium opened = OpenMedium(medium.Path16("im2"));
        ASSERT_TRUE(opened);
        EXPECT_NE(opened.file, nullptr);
        ASSERT_NE(opened.selected, nullptr);
        EXPECT_EQ(opened.selected->referencedFileID, u"IM2");
    }
    // Neither a DICOM file nor a folder: the failure of an invalid DICOMDIR.
    TempMedium medium;
    const OpenedMedium text = OpenMedium(fs::path(medium.Write("notes.txt", std::string(100, 'x'))).u16string());
    EXPECT_FALSE(text);
    EXPECT_EQ(text.failure.kind, platform::FailureKind::NotDicom);
}

std::vector<std::string> ReportLines(const MediumReport& report)
{
    std::vector<std::string> lines;
    for (const MediumProblem& problem : report.problems)
        lines.push_back(Utf8(ProblemLine(problem)));
    lines.push_back(Utf8(SummaryLine(report)));
    return lines;
}

TEST(MediumCheck, ReportsEveryKindOfProblem)
{
    TempMedium medium;
    const BrokenMedium made = MakeBrokenMedium(medium);
    ASSERT_FALSE(made.unreadableReason.empty());
    const OpenedMedium opened = OpenMedium(medium.Path16("DICOMDIR"));
    ASSERT_TRUE(opened);
    const std::string images = medium.Folder() + "images/";
    const std::vector<std::string> expected{
        "ORPHAN record at offset " + std::to_string(made.orphanOffset) + ": STUDY",
        "MISSING IMAGES\\IM2",
        "MISMATCH " + images + "IM3: SOP Instance UID record=1.1.3 file=9.9",
        "UNREADABLE " + images + "IM4: " + made.unreadableReason,
        "MISMATCH " + images + "IM6: SOP Class UID record=1.2.840.10008.5.1.4.1.1.4 file=" + CtImageStorage,
        "MISMATCH " + images + "IM6: Transfer Syntax UID record=1.2.840.10008.1.2 file=" + ExplicitLittleEndian,
        "DUPLICATE 1.1.1: " + images + "im1, " + images + "IM5.dcm",
    };
    std::vector<std::string> plain = expected;
    plain.push_back("6 images checked, 7 problems");
    EXPECT_EQ(ReportLines(CheckMedium(*opened.hierarchy, opened.scan)), plain);

    std::vector<std::string> all = expected;
    all.push_back("UNREFERENCED " + images + "EXTRA");
    all.push_back("6 images checked, 8 problems");
    const MediumReport report = CheckMedium(*opened.hierarchy, opened.scan, {.unreferenced = true});
    EXPECT_EQ(ReportLines(report), all);
    EXPECT_EQ(report.skipped.notDicom, 1u); // notes.txt; the DICOMDIR is counted apart
    EXPECT_EQ(report.skipped.directories, 1u);

    // The same states, image by image, for the viewer.
    const std::vector<ImageFileStatus> statuses = CheckImageFiles(*opened.hierarchy);
    ASSERT_EQ(statuses.size(), 6u);
    EXPECT_EQ(statuses[0].state, ImageFileState::Present);
    EXPECT_EQ(statuses[1].state, ImageFileState::Missing);
    EXPECT_EQ(Utf8(statuses[1].path), medium.Folder() + "IMAGES/IM2");
    EXPECT_EQ(statuses[3].state, ImageFileState::Unreadable);
    EXPECT_EQ(statuses[3].reason, made.unreadableReason);
}

TEST(MediumCheck, CleanMediumAndScannedFolder)
{
    TempMedium clean;
    DicomDirBytes dicomDir;
    dicomDir.Patient("P1", "DOE^JANE").Study("1.2", "HEAD").Series("1.2.1", "1").Image("IM1", "1.1.1");
    clean.Write("DICOMDIR", dicomDir.Bytes());
    clean.Write("IM1", ImageBytes(ImageOf("1.2.1", "1", "1", "1.1.1")));
    const OpenedMedium opened = OpenMedium(clean.Folder16());
    ASSERT_TRUE(opened);
    EXPECT_EQ(ReportLines(CheckMedium(*opened.hierarchy, opened.scan, {.unreferenced = true})),
        std::vector<std::string>{"1 images checked, 0 problems"});

    // A folder's images are its files: only unreadable files and duplicates can be wrong.
    TempMedium folder;
    folder.Write("a", ImageBytes(ImageOf("1.2.1", "1", "1", "1.1.1")));
    folder.Write("b", ImageBytes(ImageOf("1.2.1", "1", "2", "1.1.1")));
    folder.Write("c", ImageBytes(ImageOf("1.2.1", "1", "3", "1.1.3")).substr(0, 150));
    const OpenedMedium scanned = OpenMedium(folder.Folder16());
    ASSERT_TRUE(scanned);
    const std::vector<std::string> lines = ReportLines(CheckMedium(*scanned.hierarchy, scanned.scan, {.unreferenced = true}));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "DUPLICATE 1.1.1: " + folder.Folder() + "a, " + folder.Folder() + "b");
    EXPECT_EQ(lines[1].rfind("UNREADABLE " + folder.Folder() + "c: ", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2], "2 images checked, 2 problems");
}

// A file is one file however many records name it, in whatever spelling, and through a
// hard link: only distinct files holding one SOP Instance UID are duplicates. Each file
// read once: a DICOMDIR of many records naming one large file costs one reading.
TEST(MediumCheck, RecordsNamingOneFileAreNoDuplicate)
{
    struct Case {
        const char* what;
        std::vector<std::string> fileIDs; // records of SOP Instance UID 1.1.1
        std::string expected; // the DUPLICATE line less its "DUPLICATE 1.1.1: ", paths below the folder
    };
    const Case cases[] = {
        {"one ID twice", {"IM1", "IM1"}, ""},
        {"two spellings", {"IM1", "im1", "Im1"}, ""},
        {"a hard link", {"IM1", "LINKED"}, ""},
        {"a second file", {"IM1", "IM1", "OTHER", "im1"}, "im1, OTHER"},
        {"many records", std::vector<std::string>(300, "IM1"), ""},
    };
    for (const Case& c : cases) {
        TempMedium medium;
        DicomDirBytes dicomDir;
        dicomDir.Patient("P1", "DOE^JANE").Study("1.2", "HEAD").Series("1.2.1", "1");
        for (const std::string& id : c.fileIDs)
            dicomDir.Image(id, "1.1.1");
        medium.Write("DICOMDIR", dicomDir.Bytes());
        medium.Write("im1", ImageBytes(ImageOf("1.2.1", "1", "1", "1.1.1")));
        medium.Write("OTHER", ImageBytes(ImageOf("1.2.1", "1", "2", "1.1.1")));
        fs::create_hard_link(medium.Path("im1"), medium.Path("LINKED"));
        const OpenedMedium opened = OpenMedium(medium.Folder16());
        ASSERT_TRUE(opened) << c.what;
        std::vector<std::string> expected;
        if (!c.expected.empty()) {
            std::string line = "DUPLICATE 1.1.1: " + c.expected;
            for (size_t at = line.find(", "); at != std::string::npos; at = line.find(", ", at + 2))
                line.insert(at + 2, medium.Folder());
            line.insert(std::string("DUPLICATE 1.1.1: ").size(), medium.Folder());
            expected.push_back(line);
        }
        expected.push_back(std::to_string(c.fileIDs.size()) + " images checked, " + std::to_string(expected.size()) + " problems");
        ScanControl control;
        EXPECT_EQ(ReportLines(CheckMedium(*opened.hierarchy, opened.scan, {}, &control)), expected) << c.what;
        EXPECT_EQ(control.filesRead.load(), c.fileIDs.size()) << c.what;
    }
}

// A file is referenced when its record names it by any of its names: the scan keeps one
// name of a hard-linked file (the first in the walk), which need not be the record's.
TEST(MediumCheck, UnreferencedComparesFilesNotNames)
{
    struct Case {
        const char* what;
        bool hardLink; // "A" is a second name of the referenced "B", else a file of its own
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"a hard link", true, {"1 images checked, 0 problems"}},
        {"a file of its own", false, {"UNREFERENCED A", "1 images checked, 1 problems"}},
    };
    for (const Case& c : cases) {
        TempMedium medium;
        DicomDirBytes dicomDir;
        dicomDir.Patient("P1", "DOE^JANE").Study("1.2", "HEAD").Series("1.2.1", "1").Image("B", "1.1.1");
        medium.Write("DICOMDIR", dicomDir.Bytes());
        medium.Write("B", ImageBytes(ImageOf("1.2.1", "1", "1", "1.1.1")));
        if (c.hardLink)
            fs::create_hard_link(medium.Path("B"), medium.Path("A"));
        else
            medium.Write("A", ImageBytes(ImageOf("1.2.1", "1", "2", "1.1.2")));
        const OpenedMedium opened = OpenMedium(medium.Folder16());
        ASSERT_TRUE(opened) << c.what;
        std::vector<std::string> expected = c.expected;
        if (expected.size() == 2)
            expected[0] = "UNREFERENCED " + medium.Path("A");
        EXPECT_EQ(ReportLines(CheckMedium(*opened.hierarchy, opened.scan, {.unreferenced = true})), expected) << c.what;
    }
}

std::string ReadUtf16(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::u16string text;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        text += char16_t(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8);
    return Utf8(text);
}

// A folder exports as a DICOMDIR would: one item per record, each image's data set in
// place of its record.
TEST(FolderExport, WritesRecordsAndImageDataSets)
{
    TempMedium medium;
    medium.Write("x1", ImageBytes(ImageOf("1.1", "1", "1", "1.1.1")));
    const OpenedMedium opened = OpenMedium(medium.Folder16());
    ASSERT_TRUE(opened);
    TempFile out(".txt");
    ASSERT_TRUE(ExportFolderText(*opened.hierarchy, out.Path()));
    const std::string text = ReadUtf16(out.Path());
    const auto line = [&](size_t at) {
        size_t start = 0;
        for (size_t i = 0; i < at; ++i)
            start = text.find("\r\n", start) + 2;
        return text.substr(start, text.find("\r\n", start) - start);
    };
    EXPECT_EQ(line(0), "\xEF\xBB\xBF(0004,1220)\tDirectory Record Sequence                       \tVR: SQ\tLength: FFFFFFFF\t ");
    EXPECT_EQ(line(1), "\t(FFFE,E000)\t");
    EXPECT_EQ(line(2).rfind("\t\t(0004,0000)\tGroup Length ", 0), 0u) << line(2);
    EXPECT_NE(text.find("Value: PATIENT "), std::string::npos);
    EXPECT_NE(text.find("Value: STUDY "), std::string::npos);
    EXPECT_NE(text.find("Value: SERIES"), std::string::npos);
    EXPECT_NE(text.find("\t\t(0008,0018)\tSOP Instance UID"), std::string::npos);
    EXPECT_NE(text.find("\t\t(0028,0010)\tRows"), std::string::npos);
    EXPECT_EQ(text.find("(7FE0,0010)"), std::string::npos);
    // Never over one of the files it read.
    EXPECT_FALSE(ExportFolderText(*opened.hierarchy, medium.Path("x1")));
    EXPECT_EQ(fs::file_size(medium.Path("x1")), ImageBytes(ImageOf("1.1", "1", "1", "1.1.1")).size());
}

} // namespace
