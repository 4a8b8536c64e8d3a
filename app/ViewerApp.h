#pragma once

#include <QStringList>

class CVelkaDICOMDIRViewerDlg;

// The application: names the settings, runs the main dialog until the user closes it.
class CVelkaDICOMDIRViewerApp {
public:
    // Runs the program with its command line ("velka-dicomdir-viewer [DICOMDIR | FOLDER |
    // FILE]"); returns the exit code. Needs a QApplication.
    int InitInstance(const QStringList& arguments);
};

// Shows the main dialog, leaving the program's other windows (the image window) usable
// beside it, and ends the program's event loop once the dialog closes.
void ShowMainDialog(CVelkaDICOMDIRViewerDlg& dialog);

// Opens the DICOMDIR, folder or DICOM file named on the command line, if any, as Browse
// would open it.
void OpenStartupArgument(CVelkaDICOMDIRViewerDlg& dialog, const QStringList& arguments);
