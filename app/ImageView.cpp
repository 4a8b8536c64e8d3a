/*
 * Shows a picture with three values: scale (frame pixels per picture pixel), zoom (screen pixels
 * per frame pixel) and origin (the picture's top left in view pixels). Painting multiplies zoom by
 * scale, draws a smoothly shrunk cached copy below 1:1, and scales up with the painter above it.
 * fitted_ is set by FitToView and cleared by any manual zoom or pan; while it is set, resizes and
 * pictures of a new size refit. Mouse input is reported rather than acted on where it concerns the
 * image. Left or middle drag pans, right drag emits WindowDragged, the wheel with Ctrl zooms
 * around the pointer, and the wheel without Ctrl turns whole notches into Stepped.
 */
#include "app/ImageView.h"

#include <algorithm>
#include <cmath>

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

namespace {

constexpr int WheelStepAngle = 120; // one notch, in eighths of a degree
constexpr int TextMargin = 6;
// From this zoom on pixels show as squares; below 1:1 the picture is shrunk smoothly.
constexpr double SquarePixelZoom = 2;

// Light text in a dark outline: readable over black and over white parts of the picture.
void DrawShadowedText(QPainter& painter, const QRect& place, int flags, const QString& text)
{
    painter.setPen(Qt::black);
    // The eight one-pixel neighbours draw the dark outline beneath the light text.
    for (const QPoint offset : {QPoint(-1, -1), QPoint(0, -1), QPoint(1, -1), QPoint(-1, 0), QPoint(1, 0),
             QPoint(-1, 1), QPoint(0, 1), QPoint(1, 1)})
        painter.drawText(place.translated(offset), flags, text);
    painter.setPen(QColor(255, 255, 160));
    painter.drawText(place, flags, text);
}

} // namespace

ImageView::ImageView(QWidget* parent)
    : QWidget(parent)
{
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(160, 120);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ImageView::SetPicture(const QImage& picture, double scale)
{
    // Compares frame sizes, not picture sizes, using the old scale_. A half-size reduced picture
    // with scale 2 equals the full frame, so the zoom and pan survive the swap to the full
    // rendition.
    const bool resized = picture.size() * scale != FrameSize();
    picture_ = picture;
    scale_ = scale > 0 ? scale : 1;
    // Zero never equals a real zoom, so the cached shrunk copy is rebuilt for the new picture.
    scaledZoom_ = 0;
    message_.clear();
    if (resized || fitted_)
        FitToView();
    update();
}

void ImageView::SetMessage(const QString& message)
{
    message_ = message;
    if (!message.isEmpty()) {
        // The picture goes with the message, so later paints show only the message and
        // PaintOverlay leaves out the edge letters.
        picture_ = QImage();
        scaled_ = QImage();
    }
    update();
}

void ImageView::SetBusy(bool busy)
{
    if (busy_ != busy) {
        busy_ = busy;
        update();
    }
}

void ImageView::SetOverlay(const Corners& corners)
{
    corners_ = corners;
    update();
}

void ImageView::SetEdgeLetters(const QStringList& leftRightTopBottom)
{
    edges_ = leftRightTopBottom;
    update();
}

void ImageView::SetOverlayShown(bool shown)
{
    overlayShown_ = shown;
    update();
}

void ImageView::FitToView()
{
    fitted_ = true;
    if (picture_.isNull())
        return;
    const QSizeF frame = FrameSize();
    // With an 800x600 view and a 1000x500 frame, min(0.8, 1.2) = 0.8, and the 800x400 picture is
    // centred at origin (0, 100).
    const double zoom = std::min(width() / frame.width(), height() / frame.height());
    zoom_ = std::clamp(zoom, MinZoom, MaxZoom);
    origin_ = QPointF((width() - frame.width() * zoom_) / 2, (height() - frame.height() * zoom_) / 2);
    update();
    emit Zoomed();
}

void ImageView::ZoomTo(double zoom, QPointF around)
{
    // The frame point under `around` is found with the old zoom, and the origin is moved so that
    // point stays put. With origin (0,0), zoom 1, around (100,100) and new zoom 2, the origin
    // becomes (-100,-100).
    const QPointF fixed = PictureAt(around);
    zoom_ = std::clamp(zoom, MinZoom, MaxZoom);
    origin_ = around - fixed * zoom_;
    fitted_ = false;
    update();
    emit Zoomed();
}

void ImageView::ZoomBy(double factor)
{
    ZoomBy(factor, QPointF(width() / 2.0, height() / 2.0));
}

void ImageView::ZoomBy(double factor, QPointF around)
{
    ZoomTo(zoom_ * factor, around);
}

QPointF ImageView::PictureAt(QPointF viewPoint) const
{
    return (viewPoint - origin_) / zoom_;
}

const QImage& ImageView::ScaledPicture()
{
    // Below 1:1 a shrunk copy is cached per combined zoom; a 2048-pixel-wide picture at 0.25
    // becomes 512 wide. lround and max(1) keep each side at least one pixel.
    const double zoom = zoom_ * scale_; // screen pixels per picture pixel
    if (zoom >= 1)
        return picture_;
    if (scaledZoom_ != zoom) {
        const int w = std::max(1, int(std::lround(picture_.width() * zoom)));
        const int h = std::max(1, int(std::lround(picture_.height() * zoom)));
        scaled_ = picture_.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        scaledZoom_ = zoom;
    }
    return scaled_;
}

void ImageView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (!message_.isEmpty()) {
        PaintCentredText(painter, message_);
    } else if (!picture_.isNull()) {
        PaintPicture(painter);
    }
    if (overlayShown_)
        PaintOverlay(painter);
    if (busy_)
        DrawShadowedText(painter, rect().adjusted(0, TextMargin, 0, 0), Qt::AlignHCenter | Qt::AlignTop, tr("Decoding..."));
}

void ImageView::PaintPicture(QPainter& painter)
{
    const double zoom = zoom_ * scale_;
    if (zoom < 1) {
        const QImage& scaled = ScaledPicture();
        // The shrunk copy is already at screen size, so it is drawn unscaled at the origin.
        painter.drawImage(QRectF(origin_, QSizeF(scaled.size())), scaled);
        return;
    }
    // Between 1:1 and SquarePixelZoom the enlargement is smoothed; from there on, pixels stay
    // hard-edged.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, zoom < SquarePixelZoom);
    // A reduced picture with scale 2 at zoom 1 is drawn at twice its own size, filling the frame's
    // full extent.
    painter.drawImage(QRectF(origin_, QSizeF(picture_.size()) * zoom), picture_);
}

void ImageView::PaintOverlay(QPainter& painter)
{
    const QRect area = rect().adjusted(TextMargin, TextMargin, -TextMargin, -TextMargin);
    DrawShadowedText(painter, area, Qt::AlignLeft | Qt::AlignTop, corners_.topLeft.join(u'\n'));
    DrawShadowedText(painter, area, Qt::AlignRight | Qt::AlignTop, corners_.topRight.join(u'\n'));
    DrawShadowedText(painter, area, Qt::AlignLeft | Qt::AlignBottom, corners_.bottomLeft.join(u'\n'));
    DrawShadowedText(painter, area, Qt::AlignRight | Qt::AlignBottom, corners_.bottomRight.join(u'\n'));
    // Edge letters are drawn only when all four are given and a picture is shown.
    if (edges_.size() != 4 || picture_.isNull())
        return;
    DrawShadowedText(painter, area, Qt::AlignLeft | Qt::AlignVCenter, edges_[0]);
    DrawShadowedText(painter, area, Qt::AlignRight | Qt::AlignVCenter, edges_[1]);
    DrawShadowedText(painter, area, Qt::AlignHCenter | Qt::AlignTop, edges_[2]);
    DrawShadowedText(painter, area, Qt::AlignHCenter | Qt::AlignBottom, edges_[3]);
}

void ImageView::PaintCentredText(QPainter& painter, const QString& text)
{
    painter.setPen(Qt::white);
    painter.drawText(rect().adjusted(2 * TextMargin, 0, -2 * TextMargin, 0),
        Qt::AlignCenter | Qt::TextWordWrap, text);
}

void ImageView::resizeEvent(QResizeEvent*)
{
    if (fitted_)
        FitToView();
}

void ImageView::mousePressEvent(QMouseEvent* event)
{
    const Qt::MouseButton button = event->button();
    // Buttons other than these three go to the base class and start no drag.
    if (button != Qt::LeftButton && button != Qt::MiddleButton && button != Qt::RightButton)
        return QWidget::mousePressEvent(event);
    dragging_ = button;
    lastDrag_ = event->position().toPoint();
    event->accept();
}

void ImageView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    // Hovered fires on every move, dragging or not, in frame coordinates.
    emit Hovered(PictureAt(event->position()));
    if (dragging_ == Qt::NoButton)
        return;
    // The motion is measured from the previous event, so each WindowDragged carries only the
    // increment since then.
    const QPoint moved = at - lastDrag_;
    lastDrag_ = at;
    if (dragging_ == Qt::RightButton) {
        emit WindowDragged(moved.x(), moved.y());
    } else {
        // Left and middle drags pan by moving the origin, which ends the fitted state.
        origin_ += moved;
        fitted_ = false;
        update();
    }
}

void ImageView::mouseReleaseEvent(QMouseEvent* event)
{
    // Releasing any button other than the one that started the drag leaves the drag going.
    if (event->button() != dragging_)
        return;
    if (dragging_ == Qt::RightButton)
        emit WindowDragFinished();
    dragging_ = Qt::NoButton;
}

void ImageView::wheelEvent(QWheelEvent* event)
{
    const int angle = event->angleDelta().y();
    if (event->modifiers() & Qt::ControlModifier) {
        // Each notch zooms by 1.25, with fractions for fine-grained wheels: half a notch (60)
        // gives 1.25^0.5, about 1.118.
        ZoomBy(std::pow(1.25, angle / double(WheelStepAngle)), event->position());
    } else {
        wheelAngle_ += angle;
        // Partial notches are kept until they add up. Three events of 40 make one step, and
        // integer division truncates towards zero, so the remainder keeps its sign for backward
        // rolls.
        const int steps = wheelAngle_ / WheelStepAngle;
        wheelAngle_ -= steps * WheelStepAngle;
        // Rolling the wheel towards the user goes on to the next image.
        if (steps != 0)
            emit Stepped(-steps);
    }
    event->accept();
}

void ImageView::leaveEvent(QEvent*)
{
    // (-1,-1) is the outside point that ValueText treats as no value to show.
    emit Hovered(QPointF(-1, -1));
}
