// The export of the whole DICOMDIR as a UTF-16 text file.
#include "app/ViewerDialog.h"

#include <QFile>

#include "app/UserPrompts.h"
#include "app/ViewerTexts.h"
#include "app/WaitCursor.h"
#include "dicom/DicomFile.h"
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
    bool written = false;
    {
        const WaitCursor wait;
        written = ExportDataSetText(*dicomDirFile_, QFile::encodeName(path).toStdString());
    }
    if (!written)
        prompts_.ShowError(this, QString::fromUtf8(ViewerText::CannotCreateFile));
}
