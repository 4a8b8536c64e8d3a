#pragma once

#include <QDialog>
#include <QString>

#include "app/DialogUnits.h"

class QLabel;

// The about box: the program's name, its version with the word size, that it is not for
// diagnosis, the maker, and the licences of the libraries it uses.
class CAboutDlg : public QDialog {
    Q_OBJECT

public:
    explicit CAboutDlg(QWidget* parent = nullptr);

    // "Version 1.7 (64 bit)".
    const QString& VersionText() const { return version_; }

private:
    QLabel* AddText(const char* text, const DialogRect& place);

    QString version_;
};
