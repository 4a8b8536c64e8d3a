#include "app/ViewerApp.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QApplication>
#include <QGuiApplication>
#include <QTimer>

#include "app/RecentFiles.h"
#include "app/UserPrompts.h"
#include "app/ViewerDialog.h"

int CVelkaDICOMDIRViewerApp::InitInstance(const QStringList& arguments)
{
    // The settings live under the organisation and the executable's base name.
    QCoreApplication::setOrganizationName(QString::fromLatin1(SettingsOrganization));
    QCoreApplication::setApplicationName(QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName());
    QGuiApplication::setDesktopFileName(QStringLiteral("com.tavenorix.VelkaDicomdirViewer"));

    DesktopPrompts prompts;
    CVelkaDICOMDIRViewerDlg dialog(prompts);
    ShowMainDialog(dialog);
    // Opened once the window is up, so that a message box has a window to belong to.
    QTimer::singleShot(0, &dialog, [&dialog, arguments] { OpenStartupArgument(dialog, arguments); });
    QApplication::exec();
    return 0;
}

// Not exec(): a dialog run that way blocks the input of every other window of the program.
void ShowMainDialog(CVelkaDICOMDIRViewerDlg& dialog)
{
    dialog.setWindowModality(Qt::NonModal);
    QObject::connect(&dialog, &QDialog::finished, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    dialog.show();
}

void OpenStartupArgument(CVelkaDICOMDIRViewerDlg& dialog, const QStringList& arguments)
{
    if (arguments.size() < 2 || arguments.at(1).isEmpty())
        return;
    // Browse gives full paths, and the recently opened files keep them.
    dialog.OpenFromBrowse(QFileInfo(arguments.at(1)).absoluteFilePath());
}
