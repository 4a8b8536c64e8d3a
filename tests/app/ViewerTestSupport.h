#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "app/RecentFiles.h"
#include "app/ViewerDialog.h"
#include "app/ScriptedPrompts.h"

// Test-only helpers for the viewer's tests.

inline QString FixtureMedium()
{
    return QStringLiteral(VELKA_FIXTURES_DIR "/medium/DICOMDIR");
}
inline QString FixtureMediumFolder()
{
    return QStringLiteral(VELKA_FIXTURES_DIR "/medium/");
}
inline QString SampleMedium()
{
    return QStringLiteral(VELKA_SAMPLES_DIR "/DICOMDIR");
}
inline QString SampleMediumFolder()
{
    return QStringLiteral(VELKA_SAMPLES_DIR "/");
}

// The settings the viewer keeps, read and written apart from the dialog.
inline QString StoredEntry(int slot)
{
    QSettings settings(QString::fromLatin1(SettingsOrganization), QStringLiteral("velka-dicomdir-viewer"));
    return settings.value(QStringLiteral("Recent DICOMDIR File/URL%1").arg(slot + 1)).toString();
}
inline void StoreEntry(int slot, const QString& path)
{
    QSettings settings(QString::fromLatin1(SettingsOrganization), QStringLiteral("velka-dicomdir-viewer"));
    settings.setValue(QStringLiteral("Recent DICOMDIR File/URL%1").arg(slot + 1), path);
}
inline void ClearSettings()
{
    QSettings settings(QString::fromLatin1(SettingsOrganization), QStringLiteral("velka-dicomdir-viewer"));
    settings.clear();
}

// Copies of the fixture DICOMDIR (without its images) in folders of their own, so each
// has its own path.
class MediumCopies {
public:
    // Returns the path of copy `index`, making it on first use.
    QString Path(int index)
    {
        const QString folder = root_.filePath(QStringLiteral("medium%1").arg(index));
        const QString path = folder + QStringLiteral("/DICOMDIR");
        if (!QFile::exists(path)) {
            QDir().mkpath(folder);
            EXPECT_TRUE(QFile::copy(FixtureMedium(), path));
        }
        return path;
    }
    // A file that is not a DICOMDIR.
    QString NotADicomDir()
    {
        const QString path = root_.filePath(QStringLiteral("notes/DICOMDIR"));
        QDir().mkpath(root_.filePath(QStringLiteral("notes")));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("This is a text file, not a DICOM file.\n");
        return path;
    }
    QString Folder() const { return root_.path(); }

private:
    QTemporaryDir root_;
};

// A main dialog with scripted prompts, on empty settings.
class ViewerTest : public testing::Test {
protected:
    ViewerTest() { ClearSettings(); }

    CVelkaDICOMDIRViewerDlg& Dialog()
    {
        if (!dialog_)
            dialog_ = std::make_unique<CVelkaDICOMDIRViewerDlg>(prompts);
        return *dialog_;
    }
    void Browse(const QString& path)
    {
        prompts.openAnswer = path;
        Dialog().OnBrowse();
    }
    QStringList ComboItems();
    std::vector<std::vector<QString>> ListRows();

    ScriptedPrompts prompts;
    MediumCopies copies;

private:
    std::unique_ptr<CVelkaDICOMDIRViewerDlg> dialog_;
};

// Runs the command-line tool; true when it exits with 0.
bool RunCli(const QStringList& arguments);
