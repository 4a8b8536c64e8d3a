/*
 * Entry point: when "--help" or "--version" is the only argument, it prints and exits before any
 * QApplication exists. Otherwise it builds the application and returns the exit code that
 * InitInstance gives for the argument list.
 */
#include <QApplication>

#include <cstdio>
#include <cstring>

#include "app/ViewerApp.h"

namespace {

constexpr char Usage[] = R"(Usage:
  velka-dicomdir-viewer [MEDIUM]         the viewer, with MEDIUM opened in it if given
  velka-dicomdir-viewer --help | --version
A MEDIUM is a DICOMDIR, a folder (its DICOMDIR, or else the DICOM files below it), or
one DICOM file (its folder, so). The standard Qt options (-platform, -style, ...) are
accepted too.
)";

} // namespace

int main(int argc, char** argv)
{
    // Answered before Qt starts, so that they need no display.
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(Usage, stdout);
        return 0;
    }
    // The check only matches when the flag is the sole argument; any other argument list goes on
    // to Qt.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("%s\n", VELKA_VERSION);
        return 0;
    }
    QApplication application(argc, argv);
    CVelkaDICOMDIRViewerApp viewer;
    return viewer.InitInstance(QApplication::arguments());
}
