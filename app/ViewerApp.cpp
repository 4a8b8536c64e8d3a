#include "app/ViewerApp.h"

#include <QCoreApplication>
#include <QFileInfo>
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
    QGuiApplication::setDesktopFileName(QStringLiteral("velka-dicomdir-viewer"));

    DesktopPrompts prompts;
    CVelkaDICOMDIRViewerDlg dialog(prompts);
    // Opened once the window is up, so that a message box has a window to belong to.
    QTimer::singleShot(0, &dialog, [&dialog, arguments] { OpenStartupArgument(dialog, arguments); });
    dialog.exec();
    return 0;
}

void OpenStartupArgument(CVelkaDICOMDIRViewerDlg& dialog, const QStringList& arguments)
{
    if (arguments.size() < 2 || arguments.at(1).isEmpty())
        return;
    // Browse gives full paths, and the recently opened files keep them.
    dialog.OpenFromBrowse(QFileInfo(arguments.at(1)).absoluteFilePath());
}
