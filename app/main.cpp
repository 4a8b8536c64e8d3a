#include <QApplication>

#include "app/ViewerApp.h"

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    CVelkaDICOMDIRViewerApp viewer;
    return viewer.InitInstance(QApplication::arguments());
}
