// The export of the whole DICOMDIR, or of a folder scanned without one, as a UTF-16 text
// file.
#include "app/ViewerDialog.h"

#include <QFile>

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
    const QString folder = QString::fromStdU16String(dicomDirFile_->Folder());
    const QString path = prompts_.AskExportPath(this, folder, fileName);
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
// "FOLDERNAME-Text.txt" in the folder ("FOLDER-Text.txt" for the root).
void CVelkaDICOMDIRViewerDlg::ExportFolder()
{
    QString name = FolderName(dicomDir_->folder);
    if (name.isEmpty())
        name = QStringLiteral("FOLDER");
    const QString fileName = QString::fromStdU16String(DefaultExportFileName(name.toStdU16String()));
    const QString path = prompts_.AskExportPath(this, QString::fromStdU16String(dicomDir_->folder), fileName);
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
