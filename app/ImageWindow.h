#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QPointF>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include "app/CinePlayer.h"
#include "app/FrameLoader.h"
#include "app/ImageView.h"

class QAction;
class QLabel;
class QMenu;
class QSlider;
class QToolButton;
class UserPrompts;

// The image window: one image of a series at a time, its frames, its window and zoom.
// One window serves every image the user opens; the main dialog stays usable beside it.
// Frames are read, decoded and rendered off the UI thread (FrameLoader); the window keeps
// the last picture until the next one is ready and drops results nobody waits for.
class ImageWindow : public QWidget {
    Q_OBJECT

public:
    explicit ImageWindow(UserPrompts& prompts, QWidget* parent = nullptr);
    ~ImageWindow() override;

    // Shows the series' image at `position` (its first frame), fitted to the window.
    void ShowSeries(const QStringList& paths, int position);

    // Navigation: images of the series and frames of the image, by steps or to a place.
    void StepImage(int steps);
    void ShowImageAt(int position);
    void StepFrame(int steps);
    void ShowFrameAt(int frame);
    // Cine: plays the frames of a multi-frame image at its rate, looping.
    void ToggleCine();
    bool CinePlaying() const { return cine_.Playing(); }
    // Called by the cine timer: shows the frame due now.
    void OnCineTick();
    // The time source of cine, in seconds (tests pass a clock of their own).
    void SetClock(std::function<double()> clock) { clock_ = std::move(clock); }

    // Window and appearance.
    void ChangeWindowBy(int dx, int dy);
    void SetWindow(const DisplayWindow& window);
    void ApplyPreset(int index); // index into Presets(); the last is the full range
    QStringList PresetNames() const;
    void ToggleInvert();
    void ResetView();
    void ToggleOverlay();
    bool SavePicture();
    void CopyPicture();

    // What is shown.
    int ImagePosition() const { return position_; }
    int ImageCount() const { return int(paths_.size()); }
    int Frame() const { return frame_; }
    int FrameCount() const;
    QString CurrentPath() const;
    std::optional<DisplayWindow> ShownWindow() const;
    bool Inverted() const { return invert_; }
    ImageView* View() const { return view_; }
    FrameLoader& Loader() { return *loader_; }
    QSlider* ImageSlider() const { return imageSlider_; }
    QSlider* FrameSlider() const { return frameSlider_; }
    // Waits until the frame asked for last is shown (tests).
    void WaitUntilShown();

    // How far one pixel of right-dragging moves the window: this share of the frame's range.
    static constexpr double WindowDragShare = 1.0 / 1024;
    // A decode that takes longer than this shows the busy indicator.
    static constexpr int BusyDelayMs = 150;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void CreateControls();
    void CreateActions();
    void RequestFrame();
    void OnLoaded(const LoadedFrame& loaded);
    void ShowFailure(const LoadedFrame& loaded);
    void PrefetchNeighbours();
    void UpdateOverlay();
    void UpdateSliders();
    void UpdatePresetMenu();
    // The name of the file's preset this window is, or empty.
    QString PresetOf(const DisplayWindow& window) const;
    void OnHovered(QPointF point);
    QString ValueText() const;
    void SaveGeometry() const;

    UserPrompts& prompts_;
    std::unique_ptr<FrameLoader> loader_;
    ImageView* view_ = nullptr;
    QSlider* imageSlider_ = nullptr;
    QSlider* frameSlider_ = nullptr;
    QLabel* positionLabel_ = nullptr;
    QToolButton* presetButton_ = nullptr;
    QMenu* presetMenu_ = nullptr;
    QAction* playAction_ = nullptr;
    QTimer busyTimer_;
    QTimer cineTimer_;
    CinePlayer cine_;
    std::function<double()> clock_;

    QStringList paths_;
    int position_ = 0;
    int frame_ = 0;
    int direction_ = 1; // the way the user last stepped through the series
    quint64 ticket_ = 0; // of the frame asked for last
    bool shown_ = true; // the frame asked for last has arrived
    std::shared_ptr<const ImageFacts> facts_;
    QString factsPath_;
    std::optional<DisplayWindow> userWindow_; // the window the user chose; none: the file's
    std::optional<DisplayWindow> shownWindow_;
    DisplayWindow fullRange_;
    bool invert_ = false;
    QPointF hover_{-1, -1};
};
