#include <QFileInfo>
#include <QPushButton>

#include "app/ViewerTestSupport.h"

namespace {

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

using Export = ViewerTest;

TEST_F(Export, WritesWhatTheCommandLineToolWrites)
{
    QTemporaryDir out;
    for (const QString& medium : {FixtureMedium(), SampleMedium()}) {
        SCOPED_TRACE(medium.toStdString());
        const QString cliText = out.filePath(QStringLiteral("cli.txt"));
        ASSERT_TRUE(RunCli({QStringLiteral("export"), medium, cliText}));
        Browse(medium);
        ASSERT_TRUE(Dialog().ExportButton()->isEnabled());
        prompts.exportAnswer = out.filePath(QStringLiteral("viewer.txt"));
        Dialog().ExportButton()->click();

        const QByteArray written = ReadAll(prompts.exportAnswer);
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
    ASSERT_EQ(prompts.exportQuestions.size(), 1u);
    EXPECT_EQ(prompts.exportQuestions[0].fileName, QStringLiteral("DICOMDIR-Text.txt"));
    EXPECT_EQ(prompts.exportQuestions[0].folder, FixtureMediumFolder());
    EXPECT_TRUE(prompts.errors.isEmpty());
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
    EXPECT_EQ(ReadAll(prompts.exportAnswer), ReadAll(cliText));
}

TEST_F(Export, UncreatableFileGivesTheMessageAndKeepsTheDialog)
{
    Browse(FixtureMedium());
    prompts.exportAnswer = copies.Folder() + QStringLiteral("/no/such/folder/out.txt");
    Dialog().OnExportToText();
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
    for (const QString& answer : {dicomDir, QFileInfo(dicomDir).path() + QStringLiteral("/./DICOMDIR"), copies.Folder()}) {
        prompts.errors.clear();
        prompts.details.clear();
        prompts.exportAnswer = answer;
        Dialog().OnExportToText();
        EXPECT_EQ(prompts.errors, QStringList{QStringLiteral("I cannot create file!    ")}) << answer.toStdString();
        ASSERT_EQ(prompts.details.size(), 1);
        EXPECT_FALSE(prompts.details[0].isEmpty());
    }
    EXPECT_EQ(ReadAll(dicomDir), before);
    EXPECT_TRUE(QFileInfo(copies.Folder()).isDir());
}

TEST_F(Export, NothingOpenAsksNothing)
{
    EXPECT_FALSE(Dialog().ExportButton()->isEnabled());
    Dialog().OnExportToText();
    EXPECT_TRUE(prompts.exportQuestions.empty());
}

} // namespace
