/*
 * Builds the about box at a fixed size, placing the icon, the text lines and two buttons by
 * absolute geometry rather than by a layout. Each rectangle is in dialog units and is converted
 * for the dialog's own font. OK accepts the box, and Licences opens the licences dialog modally on
 * top of it. The version label's text, once the word-size suffix is added, is also kept in
 * version_ for VersionText.
 */
#include "app/AboutDialog.h"

#include <QLabel>
#include <QPushButton>

#include "app/DialogLayouts.h"
#include "app/LicencesDialog.h"
#include "app/ViewerResources.h"
#include "app/ViewerTexts.h"

namespace {

constexpr int IconPixels = 32;

} // namespace

CAboutDlg::CAboutDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    namespace Layout = AboutDialogLayout;
    // Measured once from the dialog's font. Every size and rectangle below goes through it, so the
    // box grows or shrinks with the desktop font.
    const DialogUnits units(font());
    setWindowTitle(QString::fromUtf8(ViewerText::AboutCaption));
    setFixedSize(units.ToPixels(Layout::Width, Layout::Height));
    setModal(true);

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("icon"));
    icon->setPixmap(ApplicationIcon().pixmap(IconPixels, IconPixels));
    icon->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    icon->setGeometry(units.ToPixels(Layout::Icon));
    AddText(ViewerText::Caption, Layout::ProductName);
    QLabel* version = AddText(ViewerText::Version, Layout::Version);
    version->setObjectName(QStringLiteral("version"));
    AddText(ViewerText::NotForDiagnosis, Layout::NotForDiagnosis);
    AddText(ViewerText::MakerAboutNotice, Layout::MakerNotice);
    AddText(ViewerText::MakerSite, Layout::MakerSite);
    AddText(ViewerText::MakerMail, Layout::MakerMail);

    // OK is the default button, so Enter accepts the box.
    auto* ok = new QPushButton(QString::fromLatin1(ViewerText::Ok), this);
    ok->setObjectName(QStringLiteral("ok"));
    ok->setGeometry(units.ToPixels(Layout::OkButton));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* licences = new QPushButton(QString::fromUtf8(ViewerText::LicencesButton), this);
    licences->setObjectName(QStringLiteral("licences"));
    licences->setGeometry(units.ToPixels(Layout::LicencesButton));
    // With auto-default off, focusing Licences does not take the default role from OK.
    licences->setAutoDefault(false);
    // The licences dialog lives on the stack for the length of its modal exec. The about box stays
    // open underneath and gets control back when it closes.
    connect(licences, &QPushButton::clicked, this, [this] { CLicencesDlg(this).exec(); });

    // The version line reads the template's text and adds the word size of this build.
    version_ = version->text() + QString::fromLatin1(ViewerText::Bitness);
    version->setText(version_);
}

QLabel* CAboutDlg::AddText(const char* text, const DialogRect& place)
{
    auto* label = new QLabel(QString::fromUtf8(text), this);
    // A fresh DialogUnits built from the same font() gives the same conversion as the
    // constructor's.
    label->setGeometry(DialogUnits(font()).ToPixels(place));
    return label;
}
