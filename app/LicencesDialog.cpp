/*
 * Builds the licences dialog as one HTML page in a read-only text browser: a table with one row
 * per entry of the component array, then the full licence texts read from a Qt resource.
 * ThirdPartyComponents returns a view of that same array, so other code sees exactly the list the
 * dialog shows. Every string from the array, the intro and the resource is HTML-escaped before it
 * goes into the page, so markup characters show as written.
 */
#include "app/LicencesDialog.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "app/ViewerTexts.h"

namespace {

// Named as the copyright file's paragraphs name them.
constexpr ThirdPartyComponent Components[] = {
    {"Qt 6", "windows, dialogs and pictures of the viewer", "LGPL-3.0-only", "https://www.qt.io/"},
    {"OpenJPEG", "JPEG 2000 images", "BSD-2-Clause", "https://www.openjpeg.org/"},
    {"CharLS", "JPEG-LS images", "BSD-3-Clause", "https://github.com/team-charls/charls"},
    {"IJG libjpeg", "lossless, 12-bit and arithmetic JPEG images (8-, 12- and 16-bit builds from GDCM)",
        "IJG AND BSD-3-Clause", "https://ijg.org/"},
    {"libjpeg-turbo", "8-bit JPEG images", "IJG AND BSD-3-Clause AND Zlib", "https://libjpeg-turbo.org/"},
    {"oneTBB", "work on several cores", "Apache-2.0", "https://github.com/uxlfoundation/oneTBB"},
    {"zlib", "deflated files", "Zlib", "https://zlib.net/"},
    {"libpng", "PNG files of the command-line tool", "libpng-2.0", "https://www.libpng.org/pub/png/libpng.html"},
    {"nlohmann-json", "JSON output of the command-line tool", "MIT", "https://github.com/nlohmann/json"},
    {"GCC runtime libraries", "the C++ standard library", "GPL-3.0-or-later WITH GCC-exception-3.1",
        "https://gcc.gnu.org/"},
    {"GNU C Library", "the C library", "LGPL-2.1-or-later", "https://www.gnu.org/software/libc/"},
};

// Name and use are decoded as UTF-8, licence and site as Latin-1. The site is escaped once and
// fills both %4 slots, the link target and its visible text, because the multi-argument arg
// replaces every occurrence of a placeholder.
QString Row(const ThirdPartyComponent& component)
{
    const QString site = QString::fromLatin1(component.site).toHtmlEscaped();
    return QStringLiteral("<tr><td><b>%1</b></td><td>%2</td><td>%3</td><td><a href=\"%4\">%4</a></td></tr>")
        .arg(QString::fromUtf8(component.name).toHtmlEscaped(), QString::fromUtf8(component.usedFor).toHtmlEscaped(),
            QString::fromLatin1(component.licence).toHtmlEscaped(), site);
}

// The licence texts, as /usr/share/doc/velka-dicomdir/copyright holds them.
QString FullTexts()
{
    // If the resource cannot be opened the result is an empty string, so the dialog still shows
    // the table, followed by an empty pre block.
    QFile file(QStringLiteral(":/res/copyright"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

// The array has static storage, so the span stays valid for the whole run of the program.
std::span<const ThirdPartyComponent> ThirdPartyComponents()
{
    return Components;
}

// These flags ask for a title bar, a system menu and a close button on the dialog frame.
CLicencesDlg::CLicencesDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
    , text_(new QTextBrowser(this))
{
    setWindowTitle(QString::fromUtf8(ViewerText::LicencesCaption));
    setModal(true);
    resize(720, 520);

    QString html = QStringLiteral("<p>%1</p><table cellpadding=\"3\">").arg(QString::fromUtf8(ViewerText::LicencesIntro).toHtmlEscaped());
    html += QStringLiteral("<tr><th align=\"left\">Component</th><th align=\"left\">Used for</th>"
                           "<th align=\"left\">Licence</th><th align=\"left\">Site</th></tr>");
    for (const ThirdPartyComponent& component : Components)
        html += Row(component);
    // The pre-wrap style keeps the line breaks of the licence texts but wraps long lines to the
    // browser's width.
    html += QStringLiteral("</table><pre style=\"white-space: pre-wrap\">%1</pre>").arg(FullTexts().toHtmlEscaped());
    text_->setObjectName(QStringLiteral("licences"));
    // Clicking a site opens it outside the dialog instead of navigating the text browser away from
    // the notices.
    text_->setOpenExternalLinks(true);
    text_->setHtml(html);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text_);
    layout->addWidget(buttons);
}
