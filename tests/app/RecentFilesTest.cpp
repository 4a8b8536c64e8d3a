/*
 * Tests the dialog's list of recent DICOMDIR files, driven through Browse, the combo box and
 * ForgetRecentFile. Each test compares what the combo box lists with what StoredEntry reads back
 * from each settings slot. StoreEntry also writes slots behind the dialog, which shows whether the
 * dialog rewrites only the slot it changes. Error texts go to the scripted prompts, whose
 * whileErrorShows hook lets a test look at the list while the message would be up.
 */
#include <QComboBox>
#include <QPushButton>
#include <QTreeWidget>

#include "app/ElementList.h"
#include "app/TreeDicomDir.h"
#include "app/ViewerTestSupport.h"

namespace {

// Compared verbatim with the text ShowError receives, trailing spaces included.
const QString InvalidDicomDir = QStringLiteral("Invalid DICOMDIR file.      ");
const QString Caption = QStringLiteral("Velka DICOMDIR Viewer");

// Reads every slot in order, empty ones too, so comparisons see gaps and always get Count entries.
QStringList StoredEntries()
{
    QStringList entries;
    for (int slot = 0; slot < RecentFileSlots::Count; ++slot)
        entries.append(StoredEntry(slot));
    return entries;
}

using RecentFiles = ViewerTest;

TEST_F(RecentFiles, StartWithEmptySettingsShowsNothing)
{
    CVelkaDICOMDIRViewerDlg& dialog = Dialog();
    EXPECT_EQ(dialog.RecentFileBox()->count(), 0);
    EXPECT_EQ(dialog.RecentFileBox()->currentIndex(), -1);
    EXPECT_FALSE(dialog.HasDicomDir());
    EXPECT_FALSE(dialog.ExportButton()->isEnabled());
    EXPECT_EQ(dialog.windowTitle(), Caption);
    EXPECT_EQ(dialog.Tree()->topLevelItemCount(), 0);
    EXPECT_EQ(dialog.Elements()->rowCount(), 0);
    EXPECT_EQ(StoredEntries(), QStringList(8, QString())); // reading writes nothing
}

TEST_F(RecentFiles, StartListsTheStoredSlotsInOrderAndOpensNone)
{
    StoreEntry(0, copies.Path(1));
    StoreEntry(2, copies.Path(3)); // slot 1 is empty
    StoreEntry(7, copies.Path(8));
    // The combo box lists only the filled slots, in slot order; the empty slot 1 leaves no blank
    // item.
    EXPECT_EQ(ComboItems(), (QStringList{copies.Path(1), copies.Path(3), copies.Path(8)}));
    EXPECT_EQ(Dialog().RecentFileBox()->currentIndex(), -1);
    EXPECT_FALSE(Dialog().HasDicomDir());
}

TEST_F(RecentFiles, BrowseTakesTheFirstEmptySlotAndWritesOnlyItsEntry)
{
    Browse(copies.Path(1));
    Browse(copies.Path(2));
    StoreEntry(0, QStringLiteral("/changed/behind/the/dialog")); // a rewrite of all entries would undo this
    Browse(copies.Path(3));

    // The combo box still shows path 1 because the dialog does not read slot 0 again; path 3 went
    // into slot 2, the first empty one.
    EXPECT_EQ(ComboItems(), (QStringList{copies.Path(1), copies.Path(2), copies.Path(3)}));
    EXPECT_EQ(Dialog().RecentFileBox()->currentIndex(), 2);
    EXPECT_EQ(StoredEntry(0), QStringLiteral("/changed/behind/the/dialog"));
    EXPECT_EQ(StoredEntry(1), copies.Path(2));
    EXPECT_EQ(StoredEntry(2), copies.Path(3));
    EXPECT_EQ(StoredEntry(3), QString());
    EXPECT_TRUE(Dialog().HasDicomDir());
    EXPECT_TRUE(prompts.errors.isEmpty());
}

TEST_F(RecentFiles, BrowseToTheFileInSlot3SelectsItWithoutWriting)
{
    // Paths 0 to 4 fill slots 0 to 4, so path 3 sits in slot 3 and browsing it again only selects
    // that index.
    for (int i = 0; i < 5; ++i)
        Browse(copies.Path(i));
    const QStringList before = ComboItems();
    StoreEntry(7, QStringLiteral("/written/behind/the/dialog"));

    Browse(copies.Path(3));
    EXPECT_EQ(ComboItems(), before);
    EXPECT_EQ(Dialog().RecentFileBox()->currentIndex(), 3);
    EXPECT_EQ(Dialog().RecentFileBox()->currentText(), copies.Path(3));
    EXPECT_EQ(StoredEntry(7), QStringLiteral("/written/behind/the/dialog"));
    EXPECT_EQ(StoredEntry(3), copies.Path(3));
    EXPECT_EQ(Dialog().windowTitle(), Caption + QStringLiteral(" (%1/medium3/)").arg(copies.Folder()));
}

TEST_F(RecentFiles, NinthFilePushesTheFirstOut)
{
    // Nine paths for eight slots: path 1 drops out and the rest move down one, so slots 0 to 7
    // hold paths 2 to 9 and the newest is at index 7.
    for (int i = 1; i <= 9; ++i)
        Browse(copies.Path(i));
    QStringList expected;
    for (int i = 2; i <= 9; ++i)
        expected.append(copies.Path(i));
    EXPECT_EQ(ComboItems(), expected);
    EXPECT_EQ(Dialog().RecentFileBox()->currentIndex(), 7);
    EXPECT_EQ(StoredEntries(), expected);
    EXPECT_EQ(Dialog().RecentFiles().IndexOf(copies.Path(1)), -1);
}

TEST_F(RecentFiles, InvalidFileIsAddedThenRemovedAndNothingIsSelected)
{
    Browse(copies.Path(1));
    Browse(copies.Path(2));
    ASSERT_TRUE(Dialog().HasDicomDir());
    const QString invalid = copies.NotADicomDir();
    QStringList listedWhileMessageShows;
    QString storedWhileMessageShows;
    // Captures the list and slot 2 at the moment the message appears, before the invalid path is
    // removed again.
    prompts.whileErrorShows = [&] {
        listedWhileMessageShows = ComboItems();
        storedWhileMessageShows = StoredEntry(2);
    };

    Browse(invalid);
    EXPECT_EQ(prompts.errors, QStringList{InvalidDicomDir});
    // The detail is the path followed by the reader's reason for refusing the file.
    EXPECT_EQ(prompts.details, QStringList{invalid + ": not a DICOM file: no valid first element at offset 0"});
    EXPECT_EQ(listedWhileMessageShows, (QStringList{copies.Path(1), copies.Path(2), invalid}));
    EXPECT_EQ(storedWhileMessageShows, invalid);

    EXPECT_EQ(ComboItems(), (QStringList{copies.Path(1), copies.Path(2)}));
    EXPECT_EQ(Dialog().RecentFileBox()->currentIndex(), -1);
    EXPECT_EQ(StoredEntries(), (QStringList{copies.Path(1), copies.Path(2), "", "", "", "", "", ""}));
    // The DICOMDIR open before is gone too.
    EXPECT_FALSE(Dialog().HasDicomDir());
    EXPECT_EQ(Dialog().windowTitle(), Caption);
    EXPECT_FALSE(Dialog().ExportButton()->isEnabled());
    EXPECT_EQ(Dialog().Tree()->topLevelItemCount(), 0);
    EXPECT_EQ(Dialog().Elements()->rowCount(), 0);
}

TEST_F(RecentFiles, ChoosingAListedFileOpensItAndKeepsTheList)
{
    Browse(copies.Path(1));
    Browse(copies.Path(2));
    StoreEntry(7, QStringLiteral("/written/behind/the/dialog"));
    QComboBox* box = Dialog().RecentFileBox();
    box->setCurrentIndex(0);
    // QComboBox::setCurrentIndex does not emit activated, so the signal is emitted by hand to act
    // as the user's choice.
    emit box->activated(0);

    EXPECT_EQ(Dialog().windowTitle(), Caption + QStringLiteral(" (%1/medium1/)").arg(copies.Folder()));
    EXPECT_EQ(ComboItems(), (QStringList{copies.Path(1), copies.Path(2)}));
    EXPECT_EQ(box->currentIndex(), 0);
    EXPECT_EQ(StoredEntry(7), QStringLiteral("/written/behind/the/dialog"));
}

TEST_F(RecentFiles, ListedFileThatNoLongerOpensIsForgotten)
{
    Browse(copies.Path(1));
    Browse(copies.Path(2));
    Browse(copies.Path(3));
    // The listed path no longer opens, so choosing it forgets slot 1 and slot 2 moves down into
    // it.
    ASSERT_TRUE(QFile::remove(copies.Path(2)));
    QComboBox* box = Dialog().RecentFileBox();
    box->setCurrentIndex(1);
    emit box->activated(1);

    EXPECT_EQ(prompts.errors, QStringList{InvalidDicomDir});
    EXPECT_EQ(ComboItems(), (QStringList{copies.Path(1), copies.Path(3)}));
    EXPECT_EQ(box->currentIndex(), -1);
    EXPECT_EQ(StoredEntries(), (QStringList{copies.Path(1), copies.Path(3), "", "", "", "", "", ""}));
}

TEST_F(RecentFiles, CancelledBrowseChangesNothing)
{
    Browse(copies.Path(1));
    // An empty answer stands for a cancelled question: the count of two shows both questions were
    // asked, yet the open DICOMDIR and the list are kept.
    Browse(QString());
    EXPECT_EQ(prompts.openQuestions, 2);
    EXPECT_TRUE(Dialog().HasDicomDir());
    EXPECT_EQ(ComboItems(), QStringList{copies.Path(1)});
    EXPECT_EQ(Dialog().RecentFileBox()->currentIndex(), 0);
}

TEST_F(RecentFiles, SlotsAreCaseSensitive)
{
    Browse(copies.Path(1));
    // The folder name differs from path 1's only in letter case, and the two paths take two slots.
    const QString other = copies.Folder() + QStringLiteral("/MEDIUM1/DICOMDIR");
    QDir().mkpath(copies.Folder() + QStringLiteral("/MEDIUM1"));
    ASSERT_TRUE(QFile::copy(FixtureMedium(), other));
    Browse(other);
    EXPECT_EQ(ComboItems(), (QStringList{copies.Path(1), other}));
}

// Removal moves the later slots down; the path that moves into the freed slot is not
// looked at again, so of two equal neighbours only the first goes.
struct ForgetCase {
    const char* name;
    QStringList before;
    QString forgotten;
    QStringList after;
};

// Runs each ForgetCase in a fresh ViewerTest fixture.
class ForgetRecentFile : public ViewerTest, public testing::WithParamInterface<ForgetCase> { };

TEST_P(ForgetRecentFile, MovesLaterSlotsDown)
{
    const ForgetCase& c = GetParam();
    // Writes the slots directly, so the dialog only learns of them through what ForgetRecentFile
    // reads.
    for (int slot = 0; slot < c.before.size(); ++slot)
        StoreEntry(slot, c.before[slot]);
    Dialog().ForgetRecentFile(c.forgotten);
    QStringList expected = c.after;
    // Pads the expected slots with empty strings up to Count, since StoredEntries always returns
    // every slot.
    while (expected.size() < RecentFileSlots::Count)
        expected.append(QString());
    EXPECT_EQ(StoredEntries(), expected);
    // After forgetting, the combo box mirrors the filled slots and has nothing selected.
    EXPECT_EQ(ComboItems(), Dialog().RecentFiles().Listed());
    EXPECT_EQ(Dialog().RecentFileBox()->currentIndex(), -1);
}

// Traced example: EqualNeighbours starts with /a, /a, /b; removing slot 0 moves the second /a into
// it unchecked, leaving /a, /b. In EqualApart both copies of /a go, leaving /b. GapClosed moves
// the empty slot down rather than dropping it.
INSTANTIATE_TEST_SUITE_P(Slots, ForgetRecentFile,
    testing::Values(ForgetCase{"Middle", {"/a", "/b", "/c"}, "/b", {"/a", "/c"}},
        ForgetCase{"First", {"/a", "/b", "/c"}, "/a", {"/b", "/c"}},
        ForgetCase{
            "Last", {"/a", "/b", "/c", "/d", "/e", "/f", "/g", "/h"}, "/h", {"/a", "/b", "/c", "/d", "/e", "/f", "/g"}},
        ForgetCase{"Absent", {"/a", "/b"}, "/x", {"/a", "/b"}},
        ForgetCase{"EqualNeighbours", {"/a", "/a", "/b"}, "/a", {"/a", "/b"}},
        ForgetCase{"EqualApart", {"/a", "/b", "/a"}, "/a", {"/b"}},
        ForgetCase{"GapClosed", {"/a", "", "/b"}, "/a", {"", "/b"}}),
    [](const testing::TestParamInfo<ForgetCase>& info) { return std::string(info.param.name); });

} // namespace
