#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "dicomdir/DicomDir.h"
#include "dicomdir/OpenDicomDir.h"
#include "support/DicomBytes.h"
#include "support/DirectoryBuilder.h"

namespace {

TEST(DicomDir, RecordTypesMatchWholeIgnoringCase)
{
    DirectoryBuilder dir;
    dir.Record("patient").Record("PATIENT  ").Record("Patient ");
    CDicomDir hierarchy;
    hierarchy.Load(u"/m/", dir.dicomDir);
    EXPECT_EQ(hierarchy.patients.size(), 2u);
    EXPECT_EQ(hierarchy.records.size(), 3u);
}

TEST(DicomDir, OtherRecordTypesFormNoNodes)
{
    DirectoryBuilder dir;
    dir.Record("PRIVATE ").Record("SR DOCUMENT ");
    auto empty = std::make_unique<CDicomTag>(ItemGroup, ItemElement);
    dir.Sequence()->AddChild(std::move(empty)); // an item without elements is no record
    CDicomDir hierarchy;
    hierarchy.Load(u"/m/", dir.dicomDir);
    EXPECT_TRUE(hierarchy.patients.empty());
    EXPECT_EQ(hierarchy.records.size(), 2u);
}

TEST(DicomDir, RecordsWithoutParentsAreDropped)
{
    DirectoryBuilder dir;
    dir.Study("EARLY").Series("ORPHAN").Image("IMAGES\\IM1").Patient("DOE").Study("HEAD");
    CDicomDir hierarchy;
    hierarchy.Load(u"/m/", dir.dicomDir);
    ASSERT_EQ(hierarchy.patients.size(), 1u);
    ASSERT_EQ(hierarchy.patients[0]->studies.size(), 1u);
    EXPECT_EQ(hierarchy.patients[0]->studies[0]->studyDescription, u"HEAD");
    EXPECT_TRUE(hierarchy.patients[0]->studies[0]->series.empty());
}

TEST(DicomDir, CursorsSurviveANewPatient)
{
    DirectoryBuilder dir;
    dir.Patient("A").Study("ONE").Series("X", "1").Patient("B").Series("Y", "2").Image("IMAGES\\IM1");
    CDicomDir hierarchy;
    hierarchy.Load(u"/m/", dir.dicomDir);
    ASSERT_EQ(hierarchy.patients.size(), 2u);
    EXPECT_TRUE(hierarchy.patients[1]->studies.empty());
    const auto& series = hierarchy.patients[0]->studies[0]->series;
    ASSERT_EQ(series.size(), 2u);
    EXPECT_EQ(series[1]->seriesDescription, u"Y");
    EXPECT_EQ(series[1]->images.size(), 1u);
    EXPECT_EQ(series[1]->owner, hierarchy.patients[0]->studies[0].get());
}

TEST(DicomDir, SeriesAreOrderedByTheirNumber)
{
    DirectoryBuilder dir;
    dir.Patient("A").Study("S").Series("TEN", "10").Series("TWO", "2").Series("LETTER", "x").Series("NONE", "");
    CDicomDir hierarchy;
    hierarchy.Load(u"/m/", dir.dicomDir);
    const auto& series = hierarchy.patients[0]->studies[0]->series;
    ASSERT_EQ(series.size(), 4u);
    std::vector<std::u16string> firstTwo{series[0]->seriesDescription, series[1]->seriesDescription};
    std::sort(firstTwo.begin(), firstTwo.end());
    EXPECT_EQ(firstTwo, (std::vector<std::u16string>{u"LETTER", u"NONE"}));
    EXPECT_EQ(series[2]->seriesDescription, u"TWO");
    EXPECT_EQ(series[3]->seriesDescription, u"TEN");

    auto added = std::make_unique<CDicomDirSeries>(series[0]->record, hierarchy.patients[0]->studies[0].get());
    added->seriesNumber = u" 5";
    hierarchy.patients[0]->studies[0]->AddSeries(std::move(added));
    EXPECT_EQ(hierarchy.patients[0]->studies[0]->series[3]->seriesNumber, u" 5");
    hierarchy.patients[0]->studies[0]->AddSeries(nullptr);
    EXPECT_EQ(hierarchy.patients[0]->studies[0]->series.size(), 5u);
}

TEST(DicomDir, SeriesKeyReadsTheLeadingInteger)
{
    EXPECT_EQ(SeriesKey(u"  12abc"), 12);
    EXPECT_EQ(SeriesKey(u"-3"), -3);
    EXPECT_EQ(SeriesKey(u"x1"), 0);
    EXPECT_EQ(SeriesKey(u""), 0);
    EXPECT_EQ(SeriesKey(u"99999999999999999999"), 2147483647);
}

TEST(DicomDir, ImagesNeedAReferencedFile)
{
    DirectoryBuilder dir;
    dir.Patient("A").Study("S").Series("X").Record("IMAGE ").Image("").Image("IMAGES\\IM000001 ");
    CDicomDir hierarchy;
    hierarchy.Load(u"/d", dir.dicomDir);
    const auto& images = hierarchy.patients[0]->studies[0]->series[0]->images;
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0]->referencedFileID, u"IMAGES\\IM000001");
    EXPECT_EQ(hierarchy.folder, u"/d/");
    EXPECT_EQ(images[0]->GetFilePath(), u"/d/IMAGES/IM000001");
    EXPECT_EQ(images[0]->Record()->FindTag(0x0004, 0x1500)->GetLength(), 16u);
}

TEST(DicomDir, EmptyFolderGivesRelativePaths)
{
    DirectoryBuilder dir;
    dir.Patient("A").Study("S").Series("X").Image("IMAGES\\IM1 ");
    CDicomDir hierarchy;
    hierarchy.Load(u"", dir.dicomDir);
    EXPECT_EQ(hierarchy.folder, u"");
    EXPECT_EQ(hierarchy.patients[0]->studies[0]->series[0]->images[0]->GetFilePath(), u"IMAGES/IM1");
}

TEST(DicomDir, PatientsAreNeverMerged)
{
    DirectoryBuilder dir;
    dir.Patient("DOE", "SAME").Patient("DOE", "SAME");
    CDicomDir hierarchy;
    hierarchy.Load(u"/m/", dir.dicomDir);
    EXPECT_EQ(hierarchy.patients.size(), 2u);
    EXPECT_EQ(hierarchy.patients[1]->patientID, u"SAME");
}

TEST(DicomDir, RecordsAreCopiesWithTheirOwnCharacterSetAndGroupLengths)
{
    DirectoryBuilder dir;
    auto charset = MakeTag(0x0008, 0x0005, "CS", "ISO_IR 100");
    auto name = MakeTag(0x0010, 0x0010, "PN", "M\xdcLLER");
    dir.Record("PATIENT ", {&charset, &name});
    CDicomDir hierarchy;
    hierarchy.Load(u"/m/", dir.dicomDir);
    ASSERT_EQ(hierarchy.patients.size(), 1u);
    const CDicomDirPatient& patient = *hierarchy.patients[0];
    EXPECT_EQ(patient.patientName, u"M\u00dcLLER");
    EXPECT_EQ(patient.characterSet, u"ISO_IR 100");
    EXPECT_NE(patient.record->FindTag(0x0010, 0x0000), nullptr);
    EXPECT_NE(patient.record->FindTag(0x0004, 0x0000), nullptr);

    dir.dicomDir.Reset(); // nothing refers back to the DICOMDIR data set
    EXPECT_EQ(patient.record->GetPatientName(), u"M\u00dcLLER");
}

} // namespace

namespace {

std::vector<std::string> ElementsOf(const CTagArray& record)
{
    std::vector<std::string> elements;
    for (const auto& tag : record.Tags()) {
        char key[16];
        std::snprintf(key, sizeof key, "%04X,%04X=", unsigned(tag->group), unsigned(tag->element));
        const auto bytes = tag->data.Bytes();
        elements.push_back(key + std::string(bytes.begin(), bytes.end()));
    }
    return elements;
}

// A record in tag order, with a later element of one tag and a nested group length: the
// data set is the one InsertTagCopy of each element in turn makes.
TEST(DicomDir, RecordsHoldWhatInsertingTheirElementsOneByOneGives)
{
    DirectoryBuilder dir;
    auto charset = MakeTag(0x0008, 0x0005, "CS", "ISO_IR 100");
    auto name = MakeTag(0x0010, 0x0010, "PN", "FIRST");
    auto again = MakeTag(0x0010, 0x0010, "PN", "SECOND");
    auto id = MakeTag(0x0010, 0x0020, "LO", "ID");
    auto sequence = std::make_unique<CDicomTag>(0x0010, 0x1002);
    sequence->SetVR(u"SQ");
    auto item = std::make_unique<CDicomTag>(ItemGroup, ItemElement);
    item->data.longLength = UndefinedLength;
    item->AddChild(MakeTag(0x0010, 0x0000, "UL", std::string(4, '\0')));
    item->AddChild(MakeTag(0x0010, 0x0020, "LO", "OTHER"));
    sequence->AddChild(std::move(item));
    dir.Record("PATIENT ", {&charset, &name, &id, &again, &sequence});

    CDicomDir hierarchy;
    hierarchy.Load(u"/m/", dir.dicomDir);
    ASSERT_EQ(hierarchy.records.size(), 1u);
    CDicomHeader oneByOne;
    for (const auto& element : dir.Sequence()->children[0]->children)
        oneByOne.InsertTagCopy(*element);
    EXPECT_EQ(ElementsOf(*hierarchy.records[0]), ElementsOf(oneByOne));
    EXPECT_EQ(hierarchy.patients[0]->patientName, u"SECOND");
    auto nestedLength = [](const CDicomHeader& record) {
        return record.FindTag(0x0010, 0x1002)->children[0]->children[0]->GetValueText(u"");
    };
    EXPECT_EQ(nestedLength(*hierarchy.records[0]), u"14 "); // (0010,0020) "OTHER ": 8 + 6 bytes
    EXPECT_EQ(nestedLength(*hierarchy.records[0]), nestedLength(oneByOne));

    // Borrowing, the record holds the same, lists the item's plain elements themselves, and
    // copies the sequence whose group lengths it sets: the DICOMDIR's own item keeps what
    // it stored.
    CDicomDir borrowing;
    borrowing.LoadBorrowing(u"/m/", dir.dicomDir);
    ASSERT_EQ(borrowing.records.size(), 1u);
    EXPECT_EQ(ElementsOf(*borrowing.records[0]), ElementsOf(oneByOne));
    EXPECT_EQ(nestedLength(*borrowing.records[0]), u"14 ");
    const CDicomTag& stored = *dir.Sequence()->children[0];
    ASSERT_TRUE(stored.children[3]->IsTag(0x0010, 0x0020) && stored.children[5]->IsTag(0x0010, 0x1002));
    EXPECT_EQ(borrowing.records[0]->FindTag(0x0010, 0x0020), stored.children[3]);
    EXPECT_NE(borrowing.records[0]->FindTag(0x0010, 0x1002), stored.children[5]);
    EXPECT_EQ(stored.children[5]->children[0]->children[0]->GetValueText(u""), u"0 ");
}

// Opened by borrowing, an image's record is made when first asked for, from any number of
// threads at once, and holds what the copied record holds; an image left out of the
// hierarchy keeps its record in the list, where the check looks for the files records name.
TEST(DicomDir, BorrowedImageRecordsAreMadeOnFirstUseAndEqualCopies)
{
    DirectoryBuilder dir;
    dir.Image("IMAGES\\LOST").Patient("DOE").Study("HEAD").Series("S1").Image("IMAGES\\IM1").Image("IMAGES\\IM2");
    CDicomDir copied;
    copied.Load(u"/m/", dir.dicomDir);
    CDicomDir borrowing;
    borrowing.LoadBorrowing(u"/m/", dir.dicomDir);
    EXPECT_EQ(copied.records.size(), 6u);
    EXPECT_EQ(borrowing.records.size(), 4u); // patient, study, series and the orphan image
    EXPECT_EQ(borrowing.orphans.size(), 1u);
    EXPECT_EQ(ElementsOf(*borrowing.records[3]), ElementsOf(*copied.records[0]));

    const std::vector<const CDicomDirImage*> images = ImagesOf(borrowing);
    const std::vector<const CDicomDirImage*> copies = ImagesOf(copied);
    ASSERT_EQ(images.size(), 2u);
    ASSERT_EQ(copies.size(), 2u);
    for (size_t i = 0; i < images.size(); ++i) {
        EXPECT_TRUE(images[i]->RecordMadeOnUse());
        EXPECT_FALSE(copies[i]->RecordMadeOnUse());
        EXPECT_EQ(images[i]->referencedFileID, copies[i]->referencedFileID);
        std::vector<const CDicomHeader*> asked(8);
        std::vector<std::thread> threads;
        for (size_t t = 0; t < asked.size(); ++t)
            threads.emplace_back([&, t] { asked[t] = images[i]->Record(); });
        for (std::thread& thread : threads)
            thread.join();
        ASSERT_NE(asked[0], nullptr);
        EXPECT_TRUE(std::all_of(asked.begin(), asked.end(), [&](const CDicomHeader* r) { return r == asked[0]; }));
        EXPECT_EQ(ElementsOf(*asked[0]), ElementsOf(*copies[i]->Record()));
    }
}

// What tree --json asks of every image is read from the DICOMDIR's item without making
// the record, and is what the record made from it would give: the last element of a tag,
// decoded with the item's character set.
TEST(DicomDir, ImageRecordTextsAreReadFromTheItemAsTheRecordHoldsThem)
{
    DirectoryBuilder dir;
    auto charset = MakeTag(0x0008, 0x0005, "CS", "ISO_IR 100");
    auto fileID = MakeTag(0x0004, 0x1500, "CS", "IMAGES\\IM1");
    auto first = MakeTag(0x0020, 0x0013, "IS", "1");
    auto comment = MakeRawTag(0x0020, 0x4000, "LT", "Gr\xF6\xDF" "e ");
    auto again = MakeTag(0x0020, 0x0013, "IS", "2");
    // Whole, however long: not the element list's "(Long Size Data)".
    auto protocol = MakeRawTag(0x0018, 0x1030, "LO", std::string(150, '\xE4'));
    dir.Patient("DOE").Study("HEAD").Series("S1").Record("IMAGE ", {&charset, &fileID, &first, &comment, &again, &protocol});
    CDicomDir borrowing;
    borrowing.LoadBorrowing(u"/m/", dir.dicomDir);
    const std::vector<const CDicomDirImage*> images = ImagesOf(borrowing);
    ASSERT_EQ(images.size(), 1u);
    ASSERT_TRUE(images[0]->RecordMadeOnUse());
    EXPECT_EQ(images[0]->RecordText(0x0020, 0x0013), u"2");
    EXPECT_EQ(images[0]->RecordText(0x0020, 0x4000), u"Gr\u00F6\u00DFe");
    EXPECT_EQ(images[0]->RecordText(0x0008, 0x0018), u"");
    EXPECT_EQ(images[0]->RecordText(0x0018, 0x1030), std::u16string(150, u'\u00E4'));
    for (const auto& [group, element] : {std::pair<uint16_t, uint16_t>{0x0020, 0x0013}, {0x0020, 0x4000}, {0x0018, 0x1030}})
        EXPECT_EQ(images[0]->RecordText(group, element), images[0]->Record()->TrimmedWholeText(group, element));
}

// Texts stored before (0008,0005) are already in the record's character set: they are
// kept as stored, not decoded in the default one and encoded again.
TEST(DicomDir, RecordTextsStayAsStoredWhereverTheCharacterSetStands)
{
    DirectoryBuilder dir;
    auto name = MakeRawTag(0x0010, 0x0010, "PN", "M\xC3\xBCller");
    auto charset = MakeTag(0x0008, 0x0005, "CS", "ISO_IR 192");
    dir.Record("PATIENT ", {&name, &charset});
    CDicomDir hierarchy;
    hierarchy.Load(u"/m/", dir.dicomDir);
    ASSERT_EQ(hierarchy.patients.size(), 1u);
    EXPECT_EQ(hierarchy.patients[0]->patientName, u"M\u00FCller");
}

} // namespace

namespace {

// An item of defined length is measured from its elements in the encoding of the data set
// that holds it, not by the length it was stored with: a record read from an implicit VR
// DICOMDIR gets the group length the same record has when read from an explicit one.
TEST(DicomDir, RecordGroupLengthsMeasureItemsInTheRecordsEncoding)
{
    for (VrForm form : {VrForm::Implicit, VrForm::Explicit}) {
        DicomBytes bytes(form);
        bytes.Part10(form == VrForm::Implicit ? "1.2.840.10008.1.2" : "1.2.840.10008.1.2.1")
            .Text(0x0004, 0x1130, "CS", "ICONS")
            .UL(0x0004, 0x1200, {0})
            .UL(0x0004, 0x1202, {0})
            .US(0x0004, 0x1212, {0})
            .BeginSequence(0x0004, 0x1220)
            .BeginItem()
            .Text(0x0004, 0x1430, "CS", "PATIENT")
            .Text(0x0010, 0x0010, "PN", "ICON^PATIENT")
            .BeginSequence(0x0088, 0x0200, false)
            .BeginItem(false)
            .US(0x0028, 0x0010, {1})
            .US(0x0028, 0x0011, {2})
            .Element(0x7FE0, 0x0010, "OW", std::string("\1\2\3\4", 4))
            .EndItem()
            .EndSequence()
            .EndItem()
            .EndSequence();
        TempFile file("DICOMDIR");
        bytes.WriteTo(file.Path());
        const OpenedDicomDir opened = OpenDicomDir(file.Path16());
        ASSERT_NE(opened.file, nullptr) << opened.failure.text;
        const CDicomTag* length = opened.hierarchy->records[0]->FindTag(0x0088, 0x0000);
        ASSERT_NE(length, nullptr);
        // SQ header 12, item header 8, two US of 8 + 2, OW of 12 + 4.
        EXPECT_EQ(length->GetValueText(u""), u"56 ") << (form == VrForm::Implicit ? "implicit" : "explicit");
    }
}

} // namespace
