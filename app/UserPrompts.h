#pragma once

#include <QString>

class QWidget;

// The file dialogs and message boxes of the main dialog, behind one seam so that tests
// can answer them.
class UserPrompts {
public:
    virtual ~UserPrompts() = default;

    // The DICOMDIR to open; empty when the user cancels.
    virtual QString AskDicomDirToOpen(QWidget* owner) = 0;
    // The folder to open as a medium; empty when the user cancels.
    virtual QString AskFolderToOpen(QWidget* owner) = 0;
    // Where to write the text export; empty when the user cancels. The user has already
    // agreed to replace an existing file.
    virtual QString AskExportPath(QWidget* owner, const QString& folder, const QString& fileName) = 0;
    // Where to save a picture as PNG; empty when the user cancels. The user has already
    // agreed to replace an existing file.
    virtual QString AskPicturePath(QWidget* owner, const QString& suggestedPath) = 0;
    // A message box with the error icon; `detail`, when given, says more below the text.
    virtual void ShowError(QWidget* owner, const QString& text, const QString& detail = {}) = 0;
};

// The real dialogs and message boxes.
class DesktopPrompts final : public UserPrompts {
public:
    QString AskDicomDirToOpen(QWidget* owner) override;
    QString AskFolderToOpen(QWidget* owner) override;
    QString AskExportPath(QWidget* owner, const QString& folder, const QString& fileName) override;
    QString AskPicturePath(QWidget* owner, const QString& suggestedPath) override;
    void ShowError(QWidget* owner, const QString& text, const QString& detail = {}) override;
};

// The open dialog's filter: files named DICOMDIR in any case.
inline constexpr char DicomDirFilter[] = "DICOMDIR Files ([Dd][Ii][Cc][Oo][Mm][Dd][Ii][Rr])";
inline constexpr char TextFileFilter[] = "Text Files (*.txt)";
inline constexpr char PngFileFilter[] = "PNG Images (*.png)";
