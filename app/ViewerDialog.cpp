/*
 * Builds the main viewer dialog at fixed places given in dialog units and wires its controls: tree
 * selection and open requests, the recent-file box, Browse, the preview check box and button,
 * Export and Close. A preview loader owned by the dialog posts finished pictures back through
 * Ready, and a timer polls the check of the image files. The frames and labels are recorded as
 * background, so a right-click on them or on bare dialog shows the menu of background actions. The
 * destructor tears down in order: check dialog, check, tree items, image window, then the preview
 * loader.
 */
#include "app/ViewerDialog.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

#include "app/AboutDialog.h"
#include "app/DialogLayouts.h"
#include "app/ElementList.h"
#include "app/ImageWindow.h"
#include "app/MediumCheckDialog.h"
#include "app/PreviewLoader.h"
#include "app/TreeDicomDir.h"
#include "app/UserPrompts.h"
#include "app/ViewerResources.h"
#include "app/ViewerTexts.h"
#include "imaging/DicomFile.h"
#include "dicomdir/DicomDir.h"
#include "imaging/Preview.h"

namespace {

// Texts are kept as UTF-8 byte strings; each becomes a QString here.
QString Text(const char* text)
{
    return QString::fromUtf8(text);
}

// How often the dialog looks whether the check of the image files has ended.
constexpr int FileCheckTickMs = 100;

// The first local file or folder among dropped URLs, or empty.
QString DroppedFile(const QMimeData* data)
{
    // No data, or data without URLs, gives empty, which dragEnterEvent treats as a refusal.
    if (!data || !data->hasUrls())
        return {};
    // Remote URLs are passed over; only the first local one counts.
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile())
            return url.toLocalFile();
    }
    return {};
}

} // namespace

CVelkaDICOMDIRViewerDlg::CVelkaDICOMDIRViewerDlg(UserPrompts& prompts, QWidget* parent)
    : QDialog(parent,
          Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
              Qt::WindowCloseButtonHint)
    , prompts_(prompts)
    , opener_([](const std::u16string& path, ScanControl* control) { return OpenMedium(path, control); })
    , previews_(std::make_unique<PreviewLoader>())
{
    // The loader has no parent: previews_ alone owns it, so the destructor chooses when it goes.
    connect(previews_.get(), &PreviewLoader::Ready, this, &CVelkaDICOMDIRViewerDlg::OnPreviewReady);
    setWindowTitle(Text(ViewerText::Caption));
    setWindowIcon(ApplicationIcon());
    setAcceptDrops(true);
    CreateControls();

    // The title is read back after being set and kept in caption_.
    caption_ = windowTitle();
    // Until something is loaded, the preview button shows the placeholder and Export is off.
    ShowPlaceholder();
    exportButton_->setEnabled(false);
    LoadRecentFiles();
}

CVelkaDICOMDIRViewerDlg::~CVelkaDICOMDIRViewerDlg()
{
    // The check and its dialog read the hierarchy: both end before it goes.
    checkDialog_.reset();
    // Runs after the check dialog is gone, so nothing still shows the check while it ends.
    StopFileCheck();
    // The tree's records point into the hierarchy: empty the tree before it goes, and
    // let nothing the tree does while it is destroyed reach this half-destroyed dialog.
    tree_->ClearItems();
    disconnect(tree_, nullptr, this, nullptr);
    imageWindow_.reset();
    // Waits for the pictures being made; they read nothing but their paths.
    previews_.reset();
    previewWait_.reset();
}

namespace Layout = MainDialogLayout;

void CVelkaDICOMDIRViewerDlg::CreateControls()
{
    // Dialog units scale with the font, so every place below follows it; the dialog's size is
    // fixed at the layout's size in pixels.
    const DialogUnits units(font());
    setFixedSize(units.ToPixels(Layout::Width, Layout::Height));
    CreateFileRow(units);
    CreatePreviewPanel(units);
    tree_ = new MCTreeDicomDir(this);
    tree_->setGeometry(units.ToPixels(Layout::Tree));
    connect(tree_, &QTreeWidget::itemSelectionChanged, this, &CVelkaDICOMDIRViewerDlg::OnTreeSelectionChanged);
    connect(tree_, &MCTreeDicomDir::OpenRequested, this, &CVelkaDICOMDIRViewerDlg::OpenImageWindow);
    elements_ = new ElementList(this);
    elements_->setGeometry(units.ToPixels(Layout::ElementList));
    CreateBottomRow(units);
    CreateBackgroundActions();

    // Made but not started here; once running it calls OnFileCheckTick every 100 ms.
    fileCheckTimer_ = new QTimer(this);
    fileCheckTimer_->setInterval(FileCheckTickMs);
    connect(fileCheckTimer_, &QTimer::timeout, this, &CVelkaDICOMDIRViewerDlg::OnFileCheckTick);
}

void CVelkaDICOMDIRViewerDlg::CreateBackgroundActions()
{
    openFolderAction_ = new QAction(Text(ViewerText::OpenFolderMenuItem), this);
    connect(openFolderAction_, &QAction::triggered, this, &CVelkaDICOMDIRViewerDlg::OnOpenFolder);
    checkMediumAction_ = new QAction(Text(ViewerText::CheckMediumMenuItem), this);
    // Starts disabled.
    checkMediumAction_->setEnabled(false);
    connect(checkMediumAction_, &QAction::triggered, this, &CVelkaDICOMDIRViewerDlg::OnCheckMedium);
    menuSeparator_ = new QAction(this);
    menuSeparator_->setSeparator(true);

    aboutAction_ = new QAction(Text(ViewerText::AboutMenuItem), this);
    aboutAction_->setShortcut(QKeySequence(Qt::Key_F1));
    aboutAction_->setShortcutContext(Qt::WindowShortcut);
    connect(aboutAction_, &QAction::triggered, this, &CVelkaDICOMDIRViewerDlg::ShowAboutBox);
    // Added to the dialog so that its F1 shortcut fires anywhere in the window, not only while the
    // menu is open.
    addAction(aboutAction_);
}

void CVelkaDICOMDIRViewerDlg::CreateFileRow(const DialogUnits& units)
{
    AddStaticFrame(Layout::FileFrame);
    AddStaticText(Text(ViewerText::FileLabel), Layout::FileLabel, Qt::AlignRight | Qt::AlignVCenter);
    recentFileBox_ = new QComboBox(this);
    const QRect recentPlace = units.ToPixels(Layout::RecentFiles);
    // The layout's height includes the open drop-down; the closed box takes its own.
    recentFileBox_->setGeometry(
        recentPlace.x(), recentPlace.y(), recentPlace.width(), recentFileBox_->sizeHint().height());
    // The drop-down shows all eight slots without scrolling.
    recentFileBox_->setMaxVisibleItems(RecentFileSlots::Count);
    // activated fires even when the entry already shown is chosen again, so that entry is opened
    // once more.
    connect(recentFileBox_, &QComboBox::activated, this, &CVelkaDICOMDIRViewerDlg::OnRecentFileSelected);
    browseButton_ = new QPushButton(Text(ViewerText::Browse), this);
    browseButton_->setGeometry(units.ToPixels(Layout::BrowseButton));
    connect(browseButton_, &QPushButton::clicked, this, &CVelkaDICOMDIRViewerDlg::OnBrowse);
}

void CVelkaDICOMDIRViewerDlg::CreatePreviewPanel(const DialogUnits& units)
{
    AddStaticFrame(Layout::PreviewFrame);
    previewCheck_ = new QCheckBox(Text(ViewerText::ShowImagePreview), this);
    previewCheck_->setGeometry(units.ToPixels(Layout::PreviewCheck));
    previewCheck_->setChecked(previewOn_);
    connect(previewCheck_, &QCheckBox::clicked, this, &CVelkaDICOMDIRViewerDlg::OnShowImagePreview);
    previewButton_ = new QPushButton(this);
    previewButton_->setGeometry(units.ToPixels(Layout::PreviewButton));
    previewButton_->setFlat(true);
    previewButton_->setIconSize(QSize(PreviewSize, PreviewSize));
    // A click opens the image window only when the selected item is an image; for a series or any
    // other item it does nothing.
    connect(previewButton_, &QPushButton::clicked, this, [this] {
        const TreeNodeRecord* node = tree_->NodeOf(tree_->SelectedItem());
        if (node && node->kind == NodeKind::Image)
            OpenImageWindow(tree_->SelectedItem());
    });
}

void CVelkaDICOMDIRViewerDlg::CreateBottomRow(const DialogUnits& units)
{
    closeButton_ = new QPushButton(Text(ViewerText::Close), this);
    closeButton_->setGeometry(units.ToPixels(Layout::CloseButton));
    // Enter outside the tree closes the dialog; the tree takes Enter itself.
    closeButton_->setDefault(true);
    // accept ends in done, which drops the preview first.
    connect(closeButton_, &QPushButton::clicked, this, &QDialog::accept);
    exportButton_ = new QPushButton(Text(ViewerText::ExportToText), this);
    exportButton_->setGeometry(units.ToPixels(Layout::ExportButton));
    connect(exportButton_, &QPushButton::clicked, this, &CVelkaDICOMDIRViewerDlg::OnExportToText);

    AddStaticText(Text(ViewerText::MakerNotice), Layout::MakerNotice, Qt::AlignRight | Qt::AlignVCenter);
    makerLink_ = new QLabel(this);
    makerLink_->setText(
        QStringLiteral("<a href=\"%1\">%2</a>").arg(Text(ViewerText::MakerSite), Text(ViewerText::Maker)));
    makerLink_->setTextFormat(Qt::RichText);
    makerLink_->setOpenExternalLinks(true);
    makerLink_->setToolTip(Text(ViewerText::MakerLinkTip));
    makerLink_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Sized to fit its text across; its height and place are the layout's.
    QRect linkPlace = units.ToPixels(Layout::MakerLink);
    // The label is only as wide as its text, so the space beside the link is not clickable.
    linkPlace.setWidth(makerLink_->sizeHint().width());
    makerLink_->setGeometry(linkPlace);
}

void CVelkaDICOMDIRViewerDlg::AddStaticText(const QString& text, const DialogRect& place, Qt::Alignment alignment)
{
    auto* label = new QLabel(text, this);
    label->setAlignment(alignment);
    label->setGeometry(DialogUnits(font()).ToPixels(place));
    // Recorded so that a right-click on the label counts as the background.
    background_.append(label);
}

void CVelkaDICOMDIRViewerDlg::AddStaticFrame(const DialogRect& place)
{
    auto* frame = new QFrame(this);
    frame->setFrameStyle(QFrame::Box | QFrame::Sunken); // etched
    frame->setGeometry(DialogUnits(font()).ToPixels(place));
    // lower() sends the frame under the other children, so it never covers the controls drawn
    // inside it.
    frame->lower();
    background_.append(frame);
}

void CVelkaDICOMDIRViewerDlg::done(int result)
{
    // Every way of closing ends here (Close, Escape, the window's close button), so the preview
    // asked for is dropped whichever is used.
    DropPreview();
    QDialog::done(result);
}

QList<QAction*> CVelkaDICOMDIRViewerDlg::BackgroundActions() const
{
    // The separator keeps About apart from the medium actions.
    return {openFolderAction_, checkMediumAction_, menuSeparator_, aboutAction_};
}

void CVelkaDICOMDIRViewerDlg::ShowAboutBox()
{
    CAboutDlg about(this);
    about.exec();
}

void CVelkaDICOMDIRViewerDlg::contextMenuEvent(QContextMenuEvent* event)
{
    // childAt gives the deepest child under the pointer, or null over the dialog's own surface.
    QWidget* under = childAt(event->pos());
    if (under && !background_.contains(under)) {
        // A right-click over a working control gets no menu from the dialog.
        event->ignore();
        return;
    }
    QMenu menu(this);
    menu.addActions(BackgroundActions());
    menu.exec(event->globalPos());
}

void CVelkaDICOMDIRViewerDlg::dragEnterEvent(QDragEnterEvent* event)
{
    // Only drags carrying a local file are accepted; any other drag is refused.
    if (!DroppedFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void CVelkaDICOMDIRViewerDlg::dropEvent(QDropEvent* event)
{
    const QString path = DroppedFile(event->mimeData());
    if (path.isEmpty())
        return;
    // The path is copied into the queued call, so the drop's data is not needed later.
    event->acceptProposedAction();
    // Opened once the drop is over, so that a message box does not hold up the drag source.
    QMetaObject::invokeMethod(
        this, [this, path] { OpenFromBrowse(path); }, Qt::QueuedConnection);
}

void CVelkaDICOMDIRViewerDlg::FillElementList(const CTagArray* dataSet)
{
    elements_->ShowRows(ElementRowsOf(dataSet));
}

void CVelkaDICOMDIRViewerDlg::ShowPicture(const QImage& picture)
{
    // preview_ keeps the picture at full size alongside the icon made from it.
    preview_ = picture;
    previewButton_->setIcon(QIcon(QPixmap::fromImage(preview_)));
}

void CVelkaDICOMDIRViewerDlg::ShowPlaceholder()
{
    // Goes through ShowPicture, so preview_ holds the placeholder too.
    ShowPicture(PlaceholderPicture());
}
