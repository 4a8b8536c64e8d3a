/*
 * Tests saving the DICOMDIR as text from the main dialog. The saved file must equal, byte for
 * byte, what the command-line export writes, and the proposed name and folder follow the medium. A
 * failure gives one message and leaves the DICOMDIR, any folder and the open medium untouched. The
 * save dialog and message boxes are replaced by ViewerTest's `prompts`: a test sets exportAnswer,
 * where empty means cancelled, and afterwards reads exportQuestions, errors and details. Read-only
 * media are made with chmod, and when the test runs as root the effective user becomes nobody so
 * that the modes take effect.
 */
#include <QFileInfo>
#include <QPushButton>

#include <sys/stat.h>
#include <unistd.h>

#include "app/ViewerTestSupport.h"

namespace {

// While it lives: the process's effective user is nobody when it was root (root may write
// into any folder, whatever its mode), and HOME is a folder of its own.
class AsUserWithHome {
public:
    // The old HOME is kept before it is replaced, so the destructor can put it back.
    explicit AsUserWithHome(const QString& home)
        : oldHome_(qgetenv("HOME"))
    {
        qputenv("HOME", QFile::encodeName(home));
        if (geteuid() == 0) {
            // With -1, setresuid leaves the real and saved user IDs unchanged. Because the saved
            // ID stays 0, the destructor can become root again.
            asNobody_ = setresuid(-1, 65534, -1) == 0;
        }
    }
    ~AsUserWithHome()
    {
        if (asNobody_) {
            // Undone in the reverse order of the constructor. If this failed, later tests would
            // keep running as nobody.
            EXPECT_EQ(setresuid(-1, 0, -1), 0);
        }
        qputenv("HOME", oldHome_);
    }

private:
    QByteArray oldHome_;
    bool asNobody_ = false;
};

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    // An unreadable file reads as a marker text rather than an empty array, so a missing file
    // never compares equal to an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

using Export = ViewerTest;

TEST_F(Export, WritesWhatTheCommandLineToolWrites)
{
    QTemporaryDir out;
    for (const QString& medium : {FixtureMedium(), SampleMedium()}) {
        SCOPED_TRACE(medium.toStdString());
        const QString cliText = out.filePath(QStringLiteral("cli.txt"));
        // The command-line tool writes the reference text first.
        ASSERT_TRUE(RunCli({QStringLiteral("export"), medium, cliText}));
        Browse(medium);
        ASSERT_TRUE(Dialog().ExportButton()->isEnabled());
        prompts.exportAnswer = out.filePath(QStringLiteral("viewer.txt"));
        Dialog().ExportButton()->click();

        const QByteArray written = ReadAll(prompts.exportAnswer);
        // FF FE is the byte order mark of UTF-16 little-endian.
        EXPECT_TRUE(written.startsWith("\xFF\xFE"));
        EXPECT_GT(written.size(), 1000);
        EXPECT_EQ(written, ReadAll(cliText));
        EXPECT_TRUE(prompts.errors.isEmpty());
    }
}

TEST_F(Export, ProposesTheNameAndFolderOfTheDicomDir)
{
    Browse(FixtureMedium());
    prompts.exportAnswer.clear(); // cancelled
    Dialog().OnExportToText();
    // Exactly one save question is asked, even when it is cancelled.
    ASSERT_EQ(prompts.exportQuestions.size(), 1u);
    EXPECT_EQ(prompts.exportQuestions[0].fileName, QStringLiteral("DICOMDIR-Text.txt"));
    EXPECT_EQ(prompts.exportQuestions[0].folder, FixtureMediumFolder());
    EXPECT_TRUE(prompts.errors.isEmpty());
}

// A medium this user may not write to (a CD, a read-only mount, a medium taken away):
// the save dialog starts in the documents folder, or at home when there is none, with the
// same file name.
TEST_F(Export, ReadOnlyMediumProposesTheDocumentsFolder)
{
    enum class Medium { ReadOnlyDicomDir, ReadOnlyFolder, Removed };
    for (const Medium medium : {Medium::ReadOnlyDicomDir, Medium::ReadOnlyFolder, Medium::Removed}) {
        for (const bool hasDocuments : {true, false}) {
            SCOPED_TRACE(testing::Message() << int(medium) << " " << hasDocuments);
            QTemporaryDir home;
            // QTemporaryDir makes the folder for its owner only; 0755 lets nobody enter it and
            // find Documents.
            ASSERT_EQ(chmod(QFile::encodeName(home.path()).constData(), 0755), 0); // nobody's home
            if (hasDocuments) {
                ASSERT_TRUE(QDir(home.path()).mkdir(QStringLiteral("Documents")));
            }
            // Each case gets a fresh copy of the sample medium, because each case removes or locks
            // its copy.
            SampleCopy copy(QStringLiteral("CDROM"));
            if (medium == Medium::ReadOnlyFolder)
                copy.Remove(QStringLiteral("DICOMDIR"));
            // Without its DICOMDIR file the folder itself is opened, and the proposed name then
            // comes from the folder, as in CDROM-Text.txt.
            ViewerTest::Browse(medium == Medium::ReadOnlyFolder ? copy.Folder() : copy.Path(QStringLiteral("DICOMDIR")));
            ASSERT_TRUE(Dialog().HasDicomDir());
            if (medium == Medium::Removed) {
                ASSERT_TRUE(QDir(copy.Folder()).removeRecursively());
            } else {
                // 0555 makes the folder unwritable; when running as root, this only takes effect
                // after the switch to nobody.
                ASSERT_EQ(chmod(QFile::encodeName(copy.Folder()).constData(), 0555), 0);
            }

            prompts.exportQuestions.clear();
            prompts.exportAnswer.clear(); // cancelled
            {
                const AsUserWithHome user(home.path());
                // Only the prompt runs as nobody. The scope ends before any assertion, so the
                // test's own clean-up runs as the original user again.
                Dialog().OnExportToText();
            }
            // The folder is made writable again so the copy can be deleted. The result is not
            // checked, since in the Removed case no folder is left.
            chmod(QFile::encodeName(copy.Folder()).constData(), 0755);
            ASSERT_EQ(prompts.exportQuestions.size(), 1u);
            EXPECT_EQ(prompts.exportQuestions[0].folder,
                hasDocuments ? home.filePath(QStringLiteral("Documents")) : home.path());
            EXPECT_EQ(prompts.exportQuestions[0].fileName,
                medium == Medium::ReadOnlyFolder ? QStringLiteral("CDROM-Text.txt") : QStringLiteral("DICOMDIR-Text.txt"));
        }
    }
}

TEST_F(Export, ReplacesAnExistingFile)
{
    QTemporaryDir out;
    const QString cliText = out.filePath(QStringLiteral("cli.txt"));
    ASSERT_TRUE(RunCli({QStringLiteral("export"), FixtureMedium(), cliText}));
    prompts.exportAnswer = out.filePath(QStringLiteral("old.txt"));
    {
        QFile old(prompts.exportAnswer);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(ReadAll(cliText).size() * 2, 'x')); // longer than the export
    }
    Browse(FixtureMedium());
    Dialog().OnExportToText();
    // The shorter export must truncate the old file, so none of the x's may remain.
    EXPECT_EQ(ReadAll(prompts.exportAnswer), ReadAll(cliText));
}

TEST_F(Export, UncreatableFileGivesTheMessageAndKeepsTheDialog)
{
    Browse(FixtureMedium());
    // A path below folders that do not exist cannot be created.
    prompts.exportAnswer = copies.Folder() + QStringLiteral("/no/such/folder/out.txt");
    Dialog().OnExportToText();
    // The message text is compared exactly, trailing spaces included.
    EXPECT_EQ(prompts.errors, QStringList{QStringLiteral("I cannot create file!    ")});
    EXPECT_FALSE(QFile::exists(prompts.exportAnswer));
    EXPECT_TRUE(Dialog().HasDicomDir());
    EXPECT_TRUE(Dialog().ExportButton()->isEnabled());
}

// The user may pick the DICOMDIR itself, by another name, or a folder: the message says
// why, and both stay as they were.
TEST_F(Export, NeverReplacesTheDicomDirOrAFolder)
{
    const QString dicomDir = copies.Path(0);
    const QByteArray before = ReadAll(dicomDir);
    Browse(dicomDir);
    // The DICOMDIR by its own path, by a path with "." naming the same file, and by its folder.
    for (const QString& answer : {dicomDir, QFileInfo(dicomDir).path() + QStringLiteral("/./DICOMDIR"), copies.Folder()}) {
        prompts.errors.clear();
        prompts.details.clear();
        prompts.exportAnswer = answer;
        Dialog().OnExportToText();
        EXPECT_EQ(prompts.errors, QStringList{QStringLiteral("I cannot create file!    ")}) << answer.toStdString();
        // Besides the fixed message, one detail says why the file could not be created.
        ASSERT_EQ(prompts.details.size(), 1);
        EXPECT_FALSE(prompts.details[0].isEmpty());
    }
    EXPECT_EQ(ReadAll(dicomDir), before);
    EXPECT_TRUE(QFileInfo(copies.Folder()).isDir());
}

TEST_F(Export, NothingOpenAsksNothing)
{
    // Export stays disabled until a DICOMDIR is open, and calling the slot anyway asks nothing.
    EXPECT_FALSE(Dialog().ExportButton()->isEnabled());
    Dialog().OnExportToText();
    EXPECT_TRUE(prompts.exportQuestions.empty());
}

} // namespace
