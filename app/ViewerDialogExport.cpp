// The export of the whole DICOMDIR as a UTF-16 text file.
#include "app/ViewerDialog.h"

#include <QFile>

#include "app/UserPrompts.h"
#include "app/ViewerTexts.h"
#include "app/WaitCursor.h"
#include "imaging/DicomFile.h"
#include "dicomdir/TextExport.h"

void CVelkaDICOMDIRViewerDlg::OnExportToText()
{
    if (!dicomDirFile_)
        return;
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
