#include "app/UserPrompts.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QTextDocument>

#include "app/ViewerTexts.h"

QString DesktopPrompts::AskDicomDirToOpen(QWidget* owner)
{
    QFileDialog dialog(owner);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Several files may be chosen; the first one is opened.
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setNameFilter(QString::fromLatin1(DicomDirFilter));
    // The letter-by-letter pattern is for matching, not for reading.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

QString DesktopPrompts::AskFolderToOpen(QWidget* owner)
{
    return QFileDialog::getExistingDirectory(owner, QString::fromUtf8(ViewerText::OpenFolderCaption));
}

QString DesktopPrompts::AskExportPath(QWidget* owner, const QString& folder, const QString& fileName)
{
    QFileDialog dialog(owner);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(QString::fromLatin1(TextFileFilter));
    dialog.setDirectory(folder);
    dialog.selectFile(fileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

QString DesktopPrompts::AskPicturePath(QWidget* owner, const QString& suggestedPath)
{
    QFileDialog dialog(owner);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(QString::fromLatin1(PngFileFilter));
    dialog.setDefaultSuffix(QStringLiteral("png"));
    dialog.selectFile(suggestedPath);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

void DesktopPrompts::ShowError(QWidget* owner, const QString& text, const QString& detail)
{
    // Titled with the program's name: the application name is the executable's, for the
    // settings.
    QMessageBox box(QMessageBox::Critical, QString::fromUtf8(ViewerText::Caption), text, QMessageBox::Ok, owner);
    // Paths and reasons come from the medium: shown as plain text, never as markup.
    box.setInformativeText(detail.isEmpty() ? QString() : Qt::convertFromPlainText(detail));
    box.exec();
}
