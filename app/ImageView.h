#pragma once

#include <QImage>
#include <QPointF>
#include <QStringList>
#include <QWidget>

// The picture of the image window: the frame as rendered, zoomed and panned, with the
// overlay texts in the corners, the orientation letters on the edges, and a message in
// place of the picture when there is none. It interprets the mouse and leaves what the
// gestures mean for the image (window, stepping) to the window through signals.
class ImageView : public QWidget {
    Q_OBJECT

public:
    explicit ImageView(QWidget* parent = nullptr);

    // A new picture of a frame, `scale` frame pixels across each of its pixels (above 1 for
    // a reduced rendition); the zoom and pan stay unless the frame's size differs (then it
    // fits).
    void SetPicture(const QImage& picture, double scale = 1);
    // The frame's size in its own pixels.
    QSizeF FrameSize() const { return picture_.size() * scale_; }
    const QImage& Picture() const { return picture_; }
    // A message shown in place of the picture (empty: none).
    void SetMessage(const QString& message);
    const QString& Message() const { return message_; }
    void SetBusy(bool busy);
    bool Busy() const { return busy_; }

    // Overlay texts of the four corners, one line each.
    struct Corners {
        QStringList topLeft, topRight, bottomLeft, bottomRight;
    };
    void SetOverlay(const Corners& corners);
    const Corners& Overlay() const { return corners_; }
    // Orientation letters at the left, right, top and bottom edges.
    void SetEdgeLetters(const QStringList& leftRightTopBottom);
    const QStringList& EdgeLetters() const { return edges_; }
    void SetOverlayShown(bool shown);
    bool OverlayShown() const { return overlayShown_; }

    // Zoom: screen pixels per frame pixel.
    double Zoom() const { return zoom_; }
    bool Fitted() const { return fitted_; }
    void FitToView();
    void ZoomTo(double zoom, QPointF around);
    void ZoomBy(double factor);
    void ZoomBy(double factor, QPointF around);
    // The frame's position of a point of the view (may lie outside the frame).
    QPointF PictureAt(QPointF viewPoint) const;
    QPointF Origin() const { return origin_; }

    static constexpr double MinZoom = 1.0 / 64;
    static constexpr double MaxZoom = 64;

signals:
    // The right button dragged by this many pixels since the last report.
    void WindowDragged(int dx, int dy);
    void WindowDragFinished();
    // The wheel without Ctrl: steps forward (+1) or back (-1).
    void Stepped(int steps);
    // The zoom or pan changed.
    void Zoomed();
    // The pointer is over this point of the picture (outside: negative).
    void Hovered(QPointF picturePoint);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void PaintPicture(QPainter& painter);
    void PaintOverlay(QPainter& painter);
    void PaintCentredText(QPainter& painter, const QString& text);
    const QImage& ScaledPicture();

    QImage picture_;
    double scale_ = 1;
    QImage scaled_; // the picture smoothly shrunk to the zoom below 1:1
    double scaledZoom_ = 0;
    QString message_;
    bool busy_ = false;
    Corners corners_;
    QStringList edges_;
    bool overlayShown_ = true;
    double zoom_ = 1;
    bool fitted_ = true;
    QPointF origin_; // where the picture's top left corner is in the view
    Qt::MouseButton dragging_ = Qt::NoButton;
    QPoint lastDrag_;
    int wheelAngle_ = 0; // eighths of a degree not yet stepped
};
