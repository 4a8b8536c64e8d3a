/*
 * Shows the images of one series one frame at a time. It asks the FrameLoader for each render and
 * accepts only the result whose ticket matches the latest request. Every change of image, frame,
 * display window or inversion goes through RequestFrame, which takes a new ticket, clears shown_,
 * arms the busy timer and refreshes the sliders and overlay. OnLoaded then puts the picture into
 * the ImageView, keeps the file's facts and prefetches the neighbours. facts_ is kept with the
 * path it came from, so frame counts, presets, value readouts and overlay lines use it only while
 * factsPath_ equals the current path. Cine playback, keys, the preset menu, dragging and saving
 * all act on the same position_, frame_, userWindow_ and invert_ state.
 */
#include "app/ImageWindow.h"

#include <chrono>
#include <cmath>

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QClipboard>
#include <QCloseEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QSaveFile>
#include <QScreen>
#include <QSettings>
#include <QSlider>
#include <QStandardPaths>
#include <QToolBar>
#include <QToolButton>

#include "app/RecentFiles.h"
#include "app/UserPrompts.h"
#include "app/ViewerResources.h"

namespace {

QString Q(const std::u16string& text)
{
    return QString::fromStdU16String(text);
}

// 8-digit DICOM dates as YYYY-MM-DD; other texts as they are.
QString DateText(const std::u16string& date)
{
    const QString text = Q(date);
    // An 8-character text is split 4-2-2 only when it parses as a positive whole number. Any
    // non-digit, or all zeros, gives 0, and the text is returned as it came.
    if (text.size() == 8 && text.toULongLong() > 0)
        return text.left(4) + u'-' + text.mid(4, 2) + u'-' + text.mid(6, 2);
    return text;
}

// HHMMSS(.ffffff) times as HH:MM:SS.
QString TimeText(const std::u16string& time)
{
    const QString text = Q(time);
    bool digits = false;
    // Only the first six characters must be digits; "123456.78" becomes "12:34:56", and the
    // fraction is dropped.
    text.left(6).toUInt(&digits);
    if (text.size() >= 6 && digits)
        return text.left(2) + u':' + text.mid(2, 2) + u':' + text.mid(4, 2);
    return text;
}

// Numbers of the overlay and the presets: at most one decimal, none when whole.
QString Number(double value)
{
    // Rounded to a tenth: 40.04 gives 40 and 1234.56 gives 1234.6. Format 'g' with 12 digits keeps
    // ordinary values out of exponent notation.
    return QString::number(std::round(value * 10) / 10, 'g', 12);
}

QStringList NonEmpty(const QStringList& lines)
{
    // Lines that are empty or only whitespace are dropped, so missing fields leave no blank lines
    // in the overlay.
    QStringList kept;
    for (const QString& line : lines) {
        if (!line.trimmed().isEmpty())
            kept.append(line);
    }
    return kept;
}

// Name; ID; birth date and sex.
QStringList PatientLines(const ImageFacts& f)
{
    // The birth date and sex share one line. With no ID and no sex, only the name and the birth
    // date lines remain.
    return NonEmpty({Q(f.patientName), f.patientID.empty() ? QString() : QStringLiteral("ID: %1").arg(Q(f.patientID)),
        NonEmpty({DateText(f.birthDate), Q(f.sex)}).join(QStringLiteral(", "))});
}

// Study description; study date and time; modality, series number and description.
QStringList StudyLines(const ImageFacts& f)
{
    const QString series = f.seriesNumber.empty() ? QString() : QStringLiteral("Series %1").arg(Q(f.seriesNumber));
    return NonEmpty({Q(f.studyDescription), NonEmpty({DateText(f.studyDate), TimeText(f.studyTime)}).join(u' '),
        NonEmpty({Q(f.modality), series, Q(f.seriesDescription)}).join(QStringLiteral("  "))});
}

QImage PictureOf(const RenderedFrame& rendered)
{
    // The buffer must hold exactly width x height x 3 bytes, or a null picture is returned. The
    // conversion to RGB32 produces an image of its own, so the result does not point into
    // rendered.bgr.
    if (rendered.bgr.size() != size_t(rendered.width) * rendered.height * 3)
        return {};
    QImage picture(rendered.bgr.data(), int(rendered.width), int(rendered.height), int(rendered.width * 3),
        QImage::Format_BGR888);
    return picture.convertToFormat(QImage::Format_RGB32);
}

double SteadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

QSettings ViewerSettings()
{
    return QSettings(QString::fromLatin1(SettingsOrganization), QCoreApplication::applicationName());
}

const QString GeometryKey = QStringLiteral("Image Window/Geometry");

} // namespace

ImageWindow::ImageWindow(UserPrompts& prompts, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , prompts_(prompts)
    , loader_(std::make_unique<FrameLoader>())
    , clock_(SteadySeconds)
{
    setWindowTitle(tr("Image"));
    setWindowIcon(ApplicationIcon());
    CreateControls();
    CreateActions();
    connect(loader_.get(), &FrameLoader::Loaded, this, &ImageWindow::OnLoaded);
    busyTimer_.setSingleShot(true);
    busyTimer_.setInterval(BusyDelayMs);
    // The busy text appears only if the frame has not been shown within BusyDelayMs, so quick
    // renders never flash it.
    connect(&busyTimer_, &QTimer::timeout, this, [this] { view_->SetBusy(!shown_); });
    connect(&cineTimer_, &QTimer::timeout, this, &ImageWindow::OnCineTick);
    // Large, but within the screen: the sliders at the bottom must show.
    const QSize screen = this->screen() ? this->screen()->availableGeometry().size() : QSize(1024, 768);
    // Nine tenths of the available screen, capped at 800 pixels a side. A saved geometry, if there
    // is one, then replaces this.
    resize(std::min(800, screen.width() * 9 / 10), std::min(800, screen.height() * 9 / 10));
    const QByteArray geometry = ViewerSettings().value(GeometryKey).toByteArray();
    if (!geometry.isEmpty())
        restoreGeometry(geometry);
}

ImageWindow::~ImageWindow()
{
    SaveGeometry();
    // The loader's work reports to this window: it ends first.
    disconnect(loader_.get(), nullptr, this, nullptr);
    // Destroying the loader clears and waits for its pool before this window's members go.
    loader_.reset();
}

void ImageWindow::CreateControls()
{
    auto* toolbar = new QToolBar(this);
    view_ = new ImageView(this);
    imageSlider_ = new QSlider(Qt::Horizontal, this);
    frameSlider_ = new QSlider(Qt::Horizontal, this);
    positionLabel_ = new QLabel(this);
    imageSlider_->setToolTip(tr("Image of the series"));
    frameSlider_->setToolTip(tr("Frame of the image"));
    for (QSlider* slider : {imageSlider_, frameSlider_})
        slider->setFocusPolicy(Qt::NoFocus);
    // UpdateSliders blocks these signals, so only user moves arrive here. The comparison skips a
    // request for the image already shown.
    connect(imageSlider_, &QSlider::valueChanged, this, [this](int value) {
        if (value != position_)
            ShowImageAt(value);
    });
    connect(frameSlider_, &QSlider::valueChanged, this, [this](int value) {
        if (value != frame_)
            ShowFrameAt(value);
    });
    connect(view_, &ImageView::WindowDragged, this, &ImageWindow::ChangeWindowBy);
    connect(view_, &ImageView::Stepped, this, &ImageWindow::StepImage);
    connect(view_, &ImageView::Hovered, this, &ImageWindow::OnHovered);
    connect(view_, &ImageView::Zoomed, this, &ImageWindow::UpdateOverlay);

    auto* sliders = new QHBoxLayout;
    sliders->addWidget(imageSlider_, 2);
    sliders->addWidget(frameSlider_, 1);
    sliders->addWidget(positionLabel_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 4);
    layout->setSpacing(2);
    layout->addWidget(toolbar);
    layout->addWidget(view_, 1);
    layout->addLayout(sliders);
    toolbar->setObjectName(QStringLiteral("ImageToolbar"));
    view_->setFocus();
}

void ImageWindow::CreateActions()
{
    // The toolbar is found by the object name given in CreateControls, so CreateActions must run
    // after it.
    auto* toolbar = findChild<QToolBar*>(QStringLiteral("ImageToolbar"));
    // Each toolbar action gets a window-wide shortcut and a tooltip that shows the key in the
    // platform's notation.
    auto add = [this, toolbar](const QString& text, const QKeySequence& key, auto slot) {
        QAction* action = toolbar->addAction(text);
        action->setShortcut(key);
        action->setShortcutContext(Qt::WindowShortcut);
        action->setToolTip(QStringLiteral("%1 (%2)").arg(text, key.toString(QKeySequence::NativeText)));
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    presetMenu_ = new QMenu(this);
    presetButton_ = new QToolButton(this);
    presetButton_->setText(tr("Window"));
    presetButton_->setToolTip(tr("Window presets (Ctrl+1 to Ctrl+9)"));
    presetButton_->setMenu(presetMenu_);
    presetButton_->setPopupMode(QToolButton::InstantPopup);
    toolbar->addWidget(presetButton_);
    add(tr("Invert"), QKeySequence(Qt::Key_I), [this] { ToggleInvert(); });
    add(tr("Reset"), QKeySequence(Qt::Key_R), [this] { ResetView(); });
    add(tr("Fit"), QKeySequence(Qt::Key_F), [this] { view_->FitToView(); });
    add(tr("1:1"), QKeySequence(Qt::Key_1), [this] { view_->ZoomTo(1, QPointF(view_->width() / 2.0, view_->height() / 2.0)); });
    playAction_ = add(tr("Play"), QKeySequence(Qt::Key_Space), [this] { ToggleCine(); });
    add(tr("Overlay"), QKeySequence(Qt::Key_O), [this] { ToggleOverlay(); });
    add(tr("Save PNG..."), QKeySequence::Save, [this] { SavePicture(); });
    add(tr("Copy"), QKeySequence::Copy, [this] { CopyPicture(); });
    // Ctrl+1 to Ctrl+9 apply presets 0 to 8. They are added to the window itself, so they work
    // with no visible button.
    for (int k = 1; k <= 9; ++k) {
        auto* preset = new QAction(this);
        preset->setShortcut(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_0 + k)));
        preset->setShortcutContext(Qt::WindowShortcut);
        connect(preset, &QAction::triggered, this, [this, k] { ApplyPreset(k - 1); });
        addAction(preset);
    }
}

void ImageWindow::ShowSeries(const QStringList& paths, int position)
{
    paths_ = paths;
    direction_ = 1;
    userWindow_.reset();
    invert_ = false;
    view_->FitToView();
    // Resetting position_ keeps ShowImageAt from returning early when the new series starts at the
    // index the old one showed.
    position_ = -1; // whatever was shown before, this is a new image
    // An empty list clamps to 0, and ShowImageAt then returns at once.
    ShowImageAt(std::clamp(position, 0, std::max(0, int(paths.size()) - 1)));
}

void ImageWindow::ShowImageAt(int position)
{
    if (paths_.isEmpty())
        return;
    position = std::clamp(position, 0, int(paths_.size()) - 1);
    if (position == position_)
        return; // stepping past an end keeps the frame and the cine
    // The first image of a series counts as forward, because position_ is -1 before it.
    direction_ = position > position_ ? 1 : -1;
    position_ = position;
    frame_ = 0;
    // Cine stops on a change of image, as it was started with the old image's frame count.
    if (cine_.Playing())
        ToggleCine();
    RequestFrame();
}

void ImageWindow::StepImage(int steps)
{
    ShowImageAt(position_ + steps);
}

void ImageWindow::ShowFrameAt(int frame)
{
    // Until the current file's facts arrive FrameCount is 1, so any frame clamps to 0.
    frame_ = std::clamp(frame, 0, std::max(0, FrameCount() - 1));
    RequestFrame();
}

void ImageWindow::StepFrame(int steps)
{
    ShowFrameAt(frame_ + steps);
}

int ImageWindow::FrameCount() const
{
    // Facts from another file do not count, so a newly chosen file has one frame until its result
    // arrives.
    return facts_ && factsPath_ == CurrentPath() ? facts_->frames : 1;
}

QString ImageWindow::CurrentPath() const
{
    return position_ >= 0 && position_ < paths_.size() ? paths_.at(position_) : QString();
}

std::optional<DisplayWindow> ImageWindow::ShownWindow() const
{
    // A window the user chose wins over the one the last render reported.
    return userWindow_ ? userWindow_ : shownWindow_;
}

void ImageWindow::RequestFrame()
{
    RenderRequest request;
    request.frame = frame_;
    // userWindow_ is empty unless the user has dragged, picked a preset or applied the full range
    // since the last reset.
    request.window = userWindow_;
    request.invert = invert_;
    ticket_ = loader_->Request(CurrentPath(), request);
    shown_ = false;
    busyTimer_.start();
    UpdateSliders();
    UpdateOverlay();
}

void ImageWindow::OnLoaded(const LoadedFrame& loaded)
{
    // Facts are kept even from a stale result, since they describe its own file; factsPath_
    // records which file that is.
    if (loaded.facts) {
        facts_ = loaded.facts;
        factsPath_ = loaded.path;
    }
    if (loaded.ticket != ticket_)
        return; // the user has moved on
    if (!loaded.final) {
        if (!loaded.rendered.failure)
            view_->SetPicture(PictureOf(loaded.rendered), loaded.rendered.scale);
        return; // the busy indicator stays until the full frame is shown
    }
    shown_ = true;
    busyTimer_.stop();
    view_->SetBusy(false);
    // Here shown_ becomes true even on failure, so cine ticks and value readouts go on.
    if (loaded.rendered.failure) {
        ShowFailure(loaded);
    } else {
        view_->SetPicture(PictureOf(loaded.rendered), loaded.rendered.scale);
        // The window the render used and the file's full range feed window dragging and the Full
        // range preset.
        shownWindow_ = loaded.rendered.window;
        fullRange_ = loaded.rendered.fullRange;
    }
    setWindowTitle(QFileInfo(loaded.path).fileName() + tr(" - Image"));
    UpdatePresetMenu();
    UpdateSliders();
    UpdateOverlay();
    PrefetchNeighbours();
}

void ImageWindow::ShowFailure(const LoadedFrame& loaded)
{
    const QString reason = QString::fromStdString(loaded.rendered.failure.text);
    // fileRead tells a file that could not be read at all from one whose frame failed to render.
    if (!loaded.rendered.fileRead)
        view_->SetMessage(tr("Cannot read %1 as a DICOM file: %2").arg(loaded.path, reason));
    else
        view_->SetMessage(tr("Frame %1 of %2 cannot be shown: %3").arg(loaded.request.frame + 1).arg(loaded.path, reason));
    shownWindow_.reset();
}

void ImageWindow::PrefetchNeighbours()
{
    QList<QPair<QString, int>> frames;
    // Ahead by one and two in the direction of travel and one behind: at position 5 moving back,
    // positions 4, 3 and 6. Positions outside the series are skipped.
    for (int step : {direction_, 2 * direction_, -direction_}) {
        const int position = position_ + step;
        if (position >= 0 && position < paths_.size())
            frames.append({paths_.at(position), 0});
    }
    if (FrameCount() > 1)
        frames.prepend({CurrentPath(), (frame_ + 1) % FrameCount()});
    loader_->Prefetch(frames);
}

void ImageWindow::ToggleCine()
{
    if (cine_.Playing()) {
        cine_.Stop();
        cineTimer_.stop();
    } else if (FrameCount() > 1 && facts_) {
        cine_.Start(frame_, FrameCount(), facts_->cineRate, clock_());
        // The timer ticks twice per frame, 500 ms over the rate, so 25 frames per second ticks
        // every 20 ms, never faster than every 5 ms. The frame comes from the clock, so a late
        // tick skips frames rather than slowing playback.
        cineTimer_.start(std::max(5, int(500 / facts_->cineRate)));
    }
    playAction_->setText(cine_.Playing() ? tr("Pause") : tr("Play"));
}

void ImageWindow::OnCineTick()
{
    if (!cine_.Playing())
        return;
    const int due = cine_.FrameAt(clock_());
    // A frame still on its way is not asked for again; the next tick catches up.
    if (due != frame_ && shown_) {
        frame_ = due;
        RequestFrame();
    }
}

void ImageWindow::ChangeWindowBy(int dx, int dy)
{
    const std::optional<DisplayWindow> shown = ShownWindow();
    // Without a shown window the drag starts from the full range. Each pixel moves the window by
    // WindowDragShare of the full width (treated as at least 1): rightward widens it and downward
    // raises its centre, and the width never drops below 1.
    DisplayWindow window = shown ? *shown : fullRange_;
    const double step = std::max(fullRange_.width, 1.0) * WindowDragShare;
    window.width = std::max(1.0, window.width + dx * step);
    window.centre += dy * step;
    SetWindow(window);
}

void ImageWindow::SetWindow(const DisplayWindow& window)
{
    userWindow_ = window;
    RequestFrame();
}

QStringList ImageWindow::PresetNames() const
{
    QStringList names;
    if (facts_) {
        for (const WindowPreset& preset : facts_->presets)
            names.append(QStringLiteral("%1 (%2/%3)").arg(Q(preset.name), Number(preset.centre), Number(preset.width)));
    }
    names.append(tr("Full range"));
    return names;
}

QString ImageWindow::PresetOf(const DisplayWindow& window) const
{
    // Only exact matches of both centre and width name a preset, and only from the current file's
    // facts.
    if (!facts_ || factsPath_ != CurrentPath())
        return {};
    for (const WindowPreset& preset : facts_->presets) {
        if (preset.centre == window.centre && preset.width == window.width)
            return Q(preset.name);
    }
    return {};
}

void ImageWindow::ApplyPreset(int index)
{
    const int stored = facts_ ? int(facts_->presets.size()) : 0;
    // The index equal to the preset count is the Full range entry, the last of PresetNames; a key
    // beyond that does nothing.
    if (index < 0 || index > stored)
        return;
    if (index == stored)
        SetWindow(fullRange_);
    else
        SetWindow({facts_->presets[size_t(index)].centre, facts_->presets[size_t(index)].width});
}

void ImageWindow::UpdatePresetMenu()
{
    presetMenu_->clear();
    const QStringList names = PresetNames();
    for (int k = 0; k < names.size(); ++k) {
        // The window's own Ctrl+digit actions apply the first nine; the menu only shows the key.
        const QString key = k < 9 ? u'\t' + QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + k)).toString(QKeySequence::NativeText) : QString();
        // The tab separates the name from the key text, which the menu shows right-aligned.
        presetMenu_->addAction(names.at(k) + key, this, [this, k] { ApplyPreset(k); });
    }
}

void ImageWindow::ToggleInvert()
{
    invert_ = !invert_;
    RequestFrame();
}

void ImageWindow::ResetView()
{
    userWindow_.reset();
    invert_ = false;
    view_->FitToView();
    RequestFrame();
}

void ImageWindow::ToggleOverlay()
{
    view_->SetOverlayShown(!view_->OverlayShown());
}

void ImageWindow::UpdateSliders()
{
    // With signals blocked, setting the range and value does not feed back into ShowImageAt or
    // ShowFrameAt.
    const QSignalBlocker imageBlock(imageSlider_);
    const QSignalBlocker frameBlock(frameSlider_);
    imageSlider_->setRange(0, std::max(0, int(paths_.size()) - 1));
    imageSlider_->setValue(position_);
    // The image slider shows only for a series of several images, and the frame slider only for a
    // multi-frame image.
    imageSlider_->setVisible(paths_.size() > 1);
    frameSlider_->setRange(0, FrameCount() - 1);
    frameSlider_->setValue(frame_);
    frameSlider_->setVisible(FrameCount() > 1);
    positionLabel_->setText(tr("Image %1/%2  Frame %3/%4")
                                .arg(position_ + 1)
                                .arg(paths_.size())
                                .arg(frame_ + 1)
                                .arg(FrameCount()));
}

void ImageWindow::UpdateOverlay()
{
    ImageView::Corners corners;
    const bool known = facts_ && factsPath_ == CurrentPath();
    if (known) {
        const ImageFacts& f = *facts_;
        corners.topLeft = PatientLines(f);
        corners.topRight = StudyLines(f);
        const EdgeLetters& e = f.letters;
        // Edge letters are shown only with the current file's facts; otherwise the list is emptied
        // and none are drawn.
        view_->SetEdgeLetters({Q(e.left), Q(e.right), Q(e.top), Q(e.bottom)});
    } else {
        view_->SetEdgeLetters({});
    }
    corners.bottomLeft.append(tr("Image %1 of %2").arg(position_ + 1).arg(paths_.size()));
    if (FrameCount() > 1)
        corners.bottomLeft.append(tr("Frame %1 of %2").arg(frame_ + 1).arg(FrameCount()));
    if (const std::optional<DisplayWindow> window = ShownWindow()) {
        QString line = tr("Centre %1, width %2").arg(Number(window->centre), Number(window->width));
        const QString preset = PresetOf(*window);
        corners.bottomRight.append(preset.isEmpty() ? line : line + QStringLiteral(" (%1)").arg(preset));
    }
    // Zoom as a percentage to a tenth: a zoom of 0.8 reads 80%, and 1/64 reads 1.6%.
    corners.bottomRight.append(tr("Zoom %1%").arg(Number(std::round(view_->Zoom() * 1000) / 10)));
    const QString value = ValueText();
    if (!value.isEmpty())
        corners.bottomRight.append(value);
    view_->SetOverlay(corners);
}

void ImageWindow::OnHovered(QPointF point)
{
    hover_ = point;
    UpdateOverlay();
}

QString ImageWindow::ValueText() const
{
    // There is no value while the pointer is outside, there is no picture, or the full frame is
    // not yet shown, so a reduced rendition never gives a reading.
    if (hover_.x() < 0 || hover_.y() < 0 || view_->Picture().isNull() || !shown_)
        return {};
    const auto x = uint32_t(hover_.x());
    const auto y = uint32_t(hover_.y());
    // The point is truncated to a whole frame pixel and checked against the frame's size, not that
    // of a reduced picture.
    if (x >= uint32_t(view_->FrameSize().width()) || y >= uint32_t(view_->FrameSize().height()))
        return {};
    const std::u16string path = CurrentPath().toStdU16String();
    const std::optional<PixelValue> value = loader_->Cache().ValueAt(path, frame_, x, y);
    if (!value)
        return {};
    if (value->colour)
        return tr("RGB %1, %2, %3").arg(value->red).arg(value->green).arg(value->blue);
    QString text = tr("Value %1").arg(value->stored);
    // A rescaled value is added only when the file says it rescales or names a unit.
    if (facts_ && factsPath_ == CurrentPath() && (facts_->rescaled || !facts_->unit.empty())) {
        if (const std::optional<double> rescaled = loader_->Cache().Rescaled(path, value->stored))
            text += QStringLiteral(" = ") + Number(*rescaled) + (facts_->unit.empty() ? QString() : u' ' + Q(facts_->unit));
    }
    return text;
}

bool ImageWindow::SavePicture()
{
    const QImage picture = view_->Picture();
    if (picture.isNull())
        return false;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // The suggestion is the file's name in the pictures folder, with the frame added for
    // multi-frame images: file "CT1" at frame 3 gives "CT1-frame3.png".
    const QString suggested = documents + u'/' + QFileInfo(CurrentPath()).fileName() +
        (FrameCount() > 1 ? QStringLiteral("-frame%1").arg(frame_ + 1) : QString()) + QStringLiteral(".png");
    const QString path = prompts_.AskPicturePath(this, suggested);
    if (path.isEmpty())
        return false;
    // Written beside the target and moved over it once complete: a failed save leaves
    // the file that was there.
    QSaveFile file(path);
    // The first step that fails stops the chain, and the file's error text goes with the message.
    if (!file.open(QIODevice::WriteOnly) || !picture.save(&file, "PNG") || !file.commit()) {
        prompts_.ShowError(this, tr("Cannot save the picture as %1.").arg(path), file.errorString());
        return false;
    }
    return true;
}

void ImageWindow::CopyPicture()
{
    if (!view_->Picture().isNull())
        QApplication::clipboard()->setImage(view_->Picture());
}

void ImageWindow::WaitUntilShown()
{
    // Loops until a final result for the latest ticket has been handled. Each pass lets the loader
    // finish its work and then delivers the queued results.
    while (!shown_) {
        loader_->WaitForIdle();
        QCoreApplication::processEvents();
    }
}

void ImageWindow::keyPressEvent(QKeyEvent* event)
{
    const bool multiFrame = FrameCount() > 1;
    switch (event->key()) {
    case Qt::Key_PageDown:
    case Qt::Key_Down: StepImage(1); break;
    case Qt::Key_PageUp:
    case Qt::Key_Up: StepImage(-1); break;
    case Qt::Key_Right: StepFrame(1); break;
    case Qt::Key_Left: StepFrame(-1); break;
    // Home and End move between images when the series has several images or the image has one
    // frame. For a lone multi-frame image they move between frames.
    case Qt::Key_Home: paths_.size() > 1 || !multiFrame ? ShowImageAt(0) : ShowFrameAt(0); break;
    case Qt::Key_End: paths_.size() > 1 || !multiFrame ? ShowImageAt(int(paths_.size()) - 1) : ShowFrameAt(FrameCount() - 1); break;
    case Qt::Key_Plus:
    case Qt::Key_Equal: view_->ZoomBy(1.25); break;
    case Qt::Key_Minus: view_->ZoomBy(1 / 1.25); break;
    case Qt::Key_Escape: close(); break;
    default: QWidget::keyPressEvent(event); return;
    }
    event->accept();
}

void ImageWindow::closeEvent(QCloseEvent* event)
{
    // Cine stops on close so its timer does not keep requesting frames for a hidden window.
    if (cine_.Playing())
        ToggleCine();
    SaveGeometry();
    QWidget::closeEvent(event);
}

void ImageWindow::SaveGeometry() const
{
    ViewerSettings().setValue(GeometryKey, saveGeometry());
}
