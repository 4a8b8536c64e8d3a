// The export of the whole DICOMDIR, or of a folder scanned without one, as a UTF-16 text
// file.
#include "app/ViewerDialog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <fcntl.h>
#include <unistd.h>

#include "app/UserPrompts.h"
#include "app/ViewerTexts.h"
#include "app/WaitCursor.h"
#include "imaging/DicomFile.h"
#include "dicomdir/DicomDir.h"
#include "dicomdir/TextExport.h"

namespace {

// The last component of a folder ending in '/': "/media/cdrom/" gives "cdrom".
QString FolderName(const std::u16string& folder)
{
    QString name = QString::fromStdU16String(folder);
    while (name.endsWith(u'/'))
        name.chop(1);
    return name.mid(name.lastIndexOf(u'/') + 1);
}

// Where the save dialog starts: the medium's folder when this user may write there (a
// disk, a stick), else the documents folder (a CD, a read-only mount, a medium gone),
// else the home folder.
QString ExportStartFolder(const std::u16string& mediumFolder)
{
    const QByteArray native = QFile::encodeName(QString::fromStdU16String(mediumFolder));
    if (!native.isEmpty() && faccessat(AT_FDCWD, native.constData(), W_OK | X_OK, AT_EACCESS) == 0)
        return QString::fromStdU16String(mediumFolder);
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return documents;
    return QDir::homePath();
}

} // namespace

void CVelkaDICOMDIRViewerDlg::OnExportToText()
{
    if (!dicomDir_)
        return;
    if (!dicomDirFile_) {
        ExportFolder();
        return;
    }
    const QString fileName = QString::fromStdU16String(DefaultExportFileName(dicomDirFile_->FileName()));
    const QString path = prompts_.AskExportPath(this, ExportStartFolder(dicomDirFile_->Folder()), fileName);
    if (path.isEmpty())
        return;
    ExportResult result;
    {
        const WaitCursor wait;
        const std::string source = QFile::encodeName(QString::fromStdU16String(dicomDirFile_->FilePath())).toStdString();
        result = ExportDataSetText(*dicomDirFile_, QFile::encodeName(path).toStdString(), source);
    }
    if (!result)
        prompts_.ShowError(this, QString::fromUtf8(ViewerText::CannotCreateFile), QString::fromStdString(result.reason));
}

// A folder without a DICOMDIR: its records and its files' data sets, proposed as
// "FOLDERNAME-Text.txt" ("FOLDER-Text.txt" for the root).
void CVelkaDICOMDIRViewerDlg::ExportFolder()
{
    QString name = FolderName(dicomDir_->folder);
    if (name.isEmpty())
        name = QStringLiteral("FOLDER");
    const QString fileName = QString::fromStdU16String(DefaultExportFileName(name.toStdU16String()));
    const QString path = prompts_.AskExportPath(this, ExportStartFolder(dicomDir_->folder), fileName);
    if (path.isEmpty())
        return;
    ExportResult result;
    {
        const WaitCursor wait;
        result = ExportFolderText(*dicomDir_, QFile::encodeName(path).toStdString());
    }
    if (!result)
        prompts_.ShowError(this, QString::fromUtf8(ViewerText::CannotCreateFile), QString::fromStdString(result.reason));
}
