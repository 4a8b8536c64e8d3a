#pragma once

#include <QDialog>
#include <QString>

#include <span>

class QTextBrowser;

// A library the programs use, as the licences dialog names it.
struct ThirdPartyComponent {
    const char* name;
    const char* usedFor;
    const char* licence; // SPDX identifiers
    const char* site;
};

// Every library the viewer and the command-line tool link, with its licence.
std::span<const ThirdPartyComponent> ThirdPartyComponents();

// The notices of the libraries: a table of the components, then the full licence texts
// as the package installs them.
class CLicencesDlg : public QDialog {
    Q_OBJECT

public:
    explicit CLicencesDlg(QWidget* parent = nullptr);

    QTextBrowser* Text() const { return text_; }

private:
    QTextBrowser* text_;
};
