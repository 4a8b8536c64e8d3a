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

class QTreeWidgetItem;

#include "app/RecentFiles.h"
#include "app/ViewerDialog.h"
#include "app/ScriptedPrompts.h"

// Test-only helpers for the viewer's tests.

// Failed comparisons show texts as texts.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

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

// A copy of the sample medium (DICOMDIR and DICOM/) in a folder of its own, to take
// files away from or break; in a folder so named inside it when `name` is given.
class SampleCopy {
public:
    explicit SampleCopy(const QString& name = {});
    // The folder, ending in '/'.
    QString Folder() const { return name_.isEmpty() ? root_.path() + u'/' : root_.filePath(name_) + u'/'; }
    // A file or folder below it, as "DICOM/P0001/S0003/I0005".
    QString Path(const QString& relative) const { return Folder() + relative; }
    void Remove(const QString& relative) const { EXPECT_TRUE(QFile::remove(Path(relative))) << relative.toStdString(); }
    // Replaces the file with a few bytes of text.
    void Spoil(const QString& relative) const;

private:
    QTemporaryDir root_;
    QString name_;
};

// Copies `relative` below the samples folder to `folder` (made if missing) under `name`.
void CopySample(const QString& relative, const QString& folder, const QString& name);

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
    // Drops the local file or folder on the dialog as a file manager would; true when the
    // drag was accepted.
    bool Drop(const QString& path);
    // Waits for the check of the image files that follows the open of a DICOMDIR.
    bool WaitForFileCheck();
    // Waits until the picture of the selected image is shown (none is being made).
    bool WaitForPreview();
    // The labels of the tree's items in pre-order, indented by two spaces per level. Every
    // item is made first: those of collapsed series are made when the series is expanded.
    QStringList TreeLabels();
    // The item labelled so (without indent), or null; every item is made first.
    QTreeWidgetItem* TreeItem(const QString& label);

    ScriptedPrompts prompts;
    MediumCopies copies;

    // Destroys the dialog; the next Dialog() makes a new one.
    void EndDialog() { dialog_.reset(); }

private:
    std::unique_ptr<CVelkaDICOMDIRViewerDlg> dialog_;
};

// Runs the command-line tool; true when it exits with 0.
bool RunCli(const QStringList& arguments);
