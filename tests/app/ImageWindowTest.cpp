// The image window, headless: opened from the tree, window/level, stepping, cine on a clock
// of the test's own, the overlay, failures, saving and the stale results it drops.
#include <QApplication>
#include <QClipboard>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "app/ImageWindow.h"
#include "app/TreeDicomDir.h"
#include "app/ViewerApp.h"
#include "imaging/FrameRender.h"
#include "support/CtSlice.h"
#include "support/ImageFile.h"
#include "app/ViewerTestSupport.h"

namespace {

// Every item is made first: those of collapsed series are made when the series is expanded.
QTreeWidgetItem* ItemLabelled(MCTreeDicomDir* tree, const QString& label)
{
    tree->CreateAllItems();
    const QList<QTreeWidgetItem*> found = tree->findItems(label, Qt::MatchExactly | Qt::MatchRecursive);
    // Returns the first exact match anywhere in the tree, or null, which callers check with
    // `ASSERT_NE`.
    return found.isEmpty() ? nullptr : found.constFirst();
}

// Five 8-bit frames of 4 x 4 pixels, each frame one grey, shown at 10 frames a second.
ImageFile Cine()
{
    // Each frame is 16 bytes of the grey `frame * 50`, so the frames read 0, 50, 100, 150 and 200.
    // A test can tell which frame is shown from a single pixel.
    ImageFile image;
    image.rows = image.columns = 4;
    image.frames = 5;
    for (int frame = 0; frame < 5; ++frame)
        image.pixels += std::string(16, char(frame * 50));
    // The extra element carries the 100 that the cine test treats as the frame time in
    // milliseconds.
    image.extra = [](DicomBytes& b) { b.Text(0x0018, 0x1063, "DS", "100"); };
    return image;
}

QImage Expected(const QString& path, const RenderRequest& request)
{
    // The file is rendered directly with the same request, independently of the window, to give
    // the picture the window must show.
    const RenderedFrame rendered = RenderImageFile(path.toStdU16String(), request);
    EXPECT_FALSE(rendered.failure) << rendered.failure.text;
    // This QImage only wraps the rendered BGR bytes, with rows `width * 3` bytes long. The
    // conversion to RGB32 makes an image with its own data, so it outlives `rendered` and has the
    // same format as the view's picture.
    QImage picture(rendered.bgr.data(), int(rendered.width), int(rendered.height), int(rendered.width * 3),
        QImage::Format_BGR888);
    return picture.convertToFormat(QImage::Format_RGB32);
}

// Sends the event synchronously to the widget, with no event loop needed. For a move during a
// drag, `button` is `NoButton` and `held` carries the button being dragged with.
void SendMouse(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held)
{
    QMouseEvent event(type, QPointF(at), QPointF(widget->mapToGlobal(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// `angle` is the vertical angle delta, where 120 is one notch. Negative values turn the wheel
// towards the user. The default position lies inside the view.
void Wheel(QWidget* widget, int angle, Qt::KeyboardModifiers modifiers = Qt::NoModifier, QPoint at = {20, 20})
{
    QWheelEvent event(QPointF(at), QPointF(widget->mapToGlobal(at)), QPoint(), QPoint(0, angle), Qt::NoButton,
        modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
}

// `prompts` comes from `ViewerTest` and is handed to every window made here, so the tests can
// script its answers and read what it recorded.
class ImageWindowTest : public ViewerTest {
protected:
    QString Write(const QString& name, const DicomBytes& bytes)
    {
        // The file lands in this test's own temporary folder, which QTemporaryDir removes when the
        // fixture ends.
        const QString path = folder_.filePath(name);
        bytes.WriteTo(path.toStdString());
        return path;
    }
    // A window on these files, showing the first, shown and waited for.
    ImageWindow& Window(const QStringList& paths, int position = 0)
    {
        // Any earlier window is destroyed here. The fixed 400 x 400 size before `show` keeps zoom
        // and pixel positions the same from run to run.
        window_ = std::make_unique<ImageWindow>(prompts);
        window_->resize(400, 400);
        window_->show();
        window_->ShowSeries(paths, position);
        // Waits until the requested picture is on screen, so `Picture` and `ShownWindow` hold this
        // file's values when the caller checks them.
        window_->WaitUntilShown();
        return *window_;
    }

    QTemporaryDir folder_;
    // Owned by the fixture so the window outlives the reference that `Window` returns for the
    // whole test.
    std::unique_ptr<ImageWindow> window_;
};

TEST_F(ImageWindowTest, OpensFromTheTreeByEnterDoubleClickAndThePreview)
{
    Browse(SampleMedium());
    Dialog().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Dialog()));
    MCTreeDicomDir* tree = Dialog().Tree();
    QTreeWidgetItem* image = ItemLabelled(tree, QStringLiteral("Image 1: DICOM\\P0001\\S0001\\I0002"));
    ASSERT_NE(image, nullptr);
    tree->setCurrentItem(image);
    tree->setFocus();
    QTest::keyClick(tree, Qt::Key_Return);
    ImageWindow* window = Dialog().ImageWindowShown();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(Dialog().isVisible()); // Enter no longer ends the program
    // I0002 is the second of the series' four images, so its position is 1.
    EXPECT_EQ(window->ImagePosition(), 1);
    EXPECT_EQ(window->ImageCount(), 4);
    EXPECT_TRUE(window->CurrentPath().endsWith(QStringLiteral("DICOM/P0001/S0001/I0002"))) << window->CurrentPath().toStdString();
    window->WaitUntilShown();
    EXPECT_EQ(window->View()->Picture().size(), QSize(256, 256));

    // Enter on other items expands or collapses them, and opens nothing.
    QTreeWidgetItem* patient = image->parent()->parent()->parent();
    ASSERT_TRUE(patient->isExpanded());
    tree->setCurrentItem(patient);
    // The keypad's Enter is used here, while the image above was opened with Return.
    QTest::keyClick(tree, Qt::Key_Enter);
    EXPECT_FALSE(patient->isExpanded());
    EXPECT_TRUE(window->CurrentPath().endsWith(QStringLiteral("I0002")));
    EXPECT_TRUE(Dialog().isVisible());

    // A double-click on a series opens its first image in the same window.
    QTreeWidgetItem* series = ItemLabelled(tree, QStringLiteral("Series 2:  (XA, 1, DICOM\\P0002\\S0002\\)"));
    ASSERT_NE(series, nullptr);
    tree->scrollToItem(series);
    // Recorded so the test can show that the double-click below leaves the series' expansion as it
    // was.
    const bool expanded = series->isExpanded();
    const QRect place = tree->visualItemRect(series);
    // Aims 40 pixels into the row, clamped to stay two pixels inside the viewport's width.
    const QPoint onLabel(std::min(place.left() + 40, tree->viewport()->width() - 2), place.center().y());
    // A single click comes first, as a real double-click starts with a press and release of its
    // own.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, onLabel);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, onLabel);
    // The same window is reused; no second one opens.
    EXPECT_EQ(Dialog().ImageWindowShown(), window);
    EXPECT_TRUE(window->CurrentPath().endsWith(QStringLiteral("DICOM/P0002/S0002/I0001")));
    EXPECT_EQ(series->isExpanded(), expanded);

    // A click on the preview opens the selected image.
    QTreeWidgetItem* knee = ItemLabelled(tree, QStringLiteral("Image 0: DICOM\\P0001\\S0002\\I0001"));
    ASSERT_NE(knee, nullptr);
    tree->setCurrentItem(knee);
    QTest::mouseClick(Dialog().PreviewButton(), Qt::LeftButton);
    EXPECT_TRUE(window->CurrentPath().endsWith(QStringLiteral("DICOM/P0001/S0002/I0001")));
    window->WaitUntilShown();
}

// The slice's range is 1024 stored values: one pixel of dragging moves the window by 1 HU.
TEST_F(ImageWindowTest, RightDragMovesTheWindowByItsShareOfTheRange)
{
    const QString path = Write(QStringLiteral("ct.dcm"), CtSlice());
    ImageWindow& window = Window({path});
    ASSERT_TRUE(window.ShownWindow().has_value());
    EXPECT_EQ(window.ShownWindow()->centre, 40);
    EXPECT_EQ(window.ShownWindow()->width, 400);

    QWidget* view = window.View();
    // The drag moves 50 pixels right and 25 down in total, across two moves. The width grows by 50
    // and the centre by 25, so the sum of the moves counts at one HU per pixel.
    SendMouse(view, QEvent::MouseButtonPress, {100, 100}, Qt::RightButton, Qt::RightButton);
    SendMouse(view, QEvent::MouseMove, {130, 110}, Qt::NoButton, Qt::RightButton);
    SendMouse(view, QEvent::MouseMove, {150, 125}, Qt::NoButton, Qt::RightButton);
    SendMouse(view, QEvent::MouseButtonRelease, {150, 125}, Qt::RightButton, Qt::NoButton);
    window.WaitUntilShown();
    ASSERT_TRUE(window.ShownWindow().has_value());
    EXPECT_EQ(window.ShownWindow()->width, 400 + 50);
    EXPECT_EQ(window.ShownWindow()->centre, 40 + 25);
    RenderRequest request;
    request.window = DisplayWindow{65, 450};
    // 65/450 is 40/400 after the drag, rendered independently.
    EXPECT_EQ(window.View()->Picture(), Expected(path, request));

    // A left drag pans and leaves the window alone.
    const QPointF origin = window.View()->Origin();
    SendMouse(view, QEvent::MouseButtonPress, {100, 100}, Qt::LeftButton, Qt::LeftButton);
    SendMouse(view, QEvent::MouseMove, {110, 95}, Qt::NoButton, Qt::LeftButton);
    SendMouse(view, QEvent::MouseButtonRelease, {110, 95}, Qt::LeftButton, Qt::NoButton);
    // Panning moves the origin by exactly the drag, (10, -5).
    EXPECT_EQ(window.View()->Origin(), origin + QPointF(10, -5));
    EXPECT_EQ(window.ShownWindow()->width, 450);

    // R resets window, zoom and pan.
    QTest::keyClick(&window, Qt::Key_R);
    window.WaitUntilShown();
    EXPECT_EQ(window.ShownWindow()->centre, 40);
    EXPECT_TRUE(window.View()->Fitted());
    // After the reset the picture equals a default render, the one made with the stored 40/400
    // window.
    EXPECT_EQ(window.View()->Picture(), Expected(path, {}));
}

TEST_F(ImageWindowTest, PresetsAndInversion)
{
    const QString path = Write(QStringLiteral("ct.dcm"), CtSlice());
    ImageWindow& window = Window({path});
    const QStringList names = window.PresetNames();
    ASSERT_EQ(names.size(), 9); // the stored window, the seven CT windows, the full range
    EXPECT_EQ(names.first(), QStringLiteral("Window 1 (40/400)"));
    EXPECT_EQ(names.at(3), QStringLiteral("Lung (-600/1500)"));
    EXPECT_EQ(names.last(), QStringLiteral("Full range"));

    // Ctrl+4 picks index 3 of the names, so the number keys count from 1 while `ApplyPreset`
    // counts from 0.
    QTest::keyClick(&window, Qt::Key_4, Qt::ControlModifier);
    window.WaitUntilShown();
    EXPECT_EQ(window.ShownWindow()->centre, -600);
    EXPECT_EQ(window.ShownWindow()->width, 1500);
    window.ApplyPreset(8);
    window.WaitUntilShown();
    // Full range spans the 1024 stored values 0 to 1023, shifted by -1024: the centre is 1023 / 2
    // - 1024 = -512.5.
    EXPECT_EQ(window.ShownWindow()->centre, 511.5 - 1024);
    EXPECT_EQ(window.ShownWindow()->width, 1024);

    QTest::keyClick(&window, Qt::Key_I);
    window.WaitUntilShown();
    RenderRequest request;
    request.window = DisplayWindow{511.5 - 1024, 1024};
    request.invert = true;
    EXPECT_TRUE(window.Inverted());
    // Inversion is applied on top of the full-range window, which stays in place.
    EXPECT_EQ(window.View()->Picture(), Expected(path, request));
}

TEST_F(ImageWindowTest, WheelKeysAndSlidersStepThroughTheSeriesAndFrames)
{
    const QStringList paths{Write(QStringLiteral("a.dcm"), CtSlice(0)), Write(QStringLiteral("b.dcm"), CtSlice(100)),
        Write(QStringLiteral("c.dcm"), CtSlice(200))};
    ImageWindow& window = Window(paths);
    // A single-frame file needs no frame slider; a series of three needs an image slider.
    EXPECT_FALSE(window.FrameSlider()->isVisible());
    EXPECT_TRUE(window.ImageSlider()->isVisible());
    Wheel(window.View(), -120); // towards the user: the next image
    EXPECT_EQ(window.ImagePosition(), 1);
    struct Step {
        Qt::Key key;
        int position;
    };
    // Down at the last image stays at 2, so stepping is clamped and does not wrap. PageUp, Home,
    // End and Up then move as listed.
    for (const Step& step : {Step{Qt::Key_Down, 2}, Step{Qt::Key_Down, 2}, Step{Qt::Key_PageUp, 1},
             Step{Qt::Key_Home, 0}, Step{Qt::Key_End, 2}, Step{Qt::Key_Up, 1}}) {
        QTest::keyClick(&window, step.key);
        // The key is named in the failure message so the failing step can be found.
        EXPECT_EQ(window.ImagePosition(), step.position) << QTest::toString(QKeySequence(step.key));
    }
    // Setting the slider moves the window to that image.
    window.ImageSlider()->setValue(0);
    EXPECT_EQ(window.ImagePosition(), 0);
    // Several steps at once: only the last image asked for is shown.
    window.StepImage(1);
    // Both steps are asked for before any waiting, going from 0 to 1 to 2; the picture must then
    // be image 2's own render.
    window.StepImage(1);
    window.WaitUntilShown();
    EXPECT_EQ(window.ImagePosition(), 2);
    EXPECT_EQ(window.View()->Picture(), Expected(paths.at(2), {}));
    EXPECT_EQ(window.ImageSlider()->value(), 2);

    const QString cine = Write(QStringLiteral("cine.dcm"), Cine().Bytes());
    // The same window takes a new, single-file series.
    window.ShowSeries({cine}, 0);
    window.WaitUntilShown();
    EXPECT_EQ(window.FrameCount(), 5);
    EXPECT_TRUE(window.FrameSlider()->isVisible());
    QTest::keyClick(&window, Qt::Key_Right);
    QTest::keyClick(&window, Qt::Key_Right);
    window.WaitUntilShown();
    EXPECT_EQ(window.Frame(), 2);
    // The shown grey is compared with the blue byte of the reference pixel; both are grey, so all
    // channels are equal. The request's first member is 2, matching `Frame()` 2.
    EXPECT_EQ(qGray(window.View()->Picture().pixel(0, 0)), Expected(cine, RenderRequest{2, {}, false, 0, 0}).pixel(0, 0) & 0xFF);
    QTest::keyClick(&window, Qt::Key_Left);
    EXPECT_EQ(window.Frame(), 1);
    QTest::keyClick(&window, Qt::Key_End); // one image: the last frame
    EXPECT_EQ(window.Frame(), 4);
    window.WaitUntilShown();
}

// Frame Time 100 ms: ten frames a second from the frame cine started on, looping.
TEST_F(ImageWindowTest, CineAdvancesFramesAtTheFileRateOnItsClock)
{
    const QString cine = Write(QStringLiteral("cine.dcm"), Cine().Bytes());
    ImageWindow& window = Window({cine});
    double now = 1000;
    // The window reads time in seconds from this lambda, which sees `now` by reference. Moving
    // `now` and calling `OnCineTick` by hand makes each tick deterministic.
    window.SetClock([&now] { return now; });
    QTest::keyClick(&window, Qt::Key_Space);
    ASSERT_TRUE(window.CinePlaying());
    struct Tick {
        double seconds;
        int frame;
    };
    // The frame is floor(elapsed x 10) modulo 5 from frame 0. So 0.35 s gives 3, 0.52 s gives 5
    // mod 5 = 0, and 1.71 s gives 17 mod 5 = 2.
    for (const Tick& tick : {Tick{0.05, 0}, Tick{0.35, 3}, Tick{0.49, 4}, Tick{0.52, 0}, Tick{1.71, 2}}) {
        now = 1000 + tick.seconds;
        window.OnCineTick();
        window.WaitUntilShown();
        EXPECT_EQ(window.Frame(), tick.frame) << tick.seconds;
    }
    // The last tick left frame 2 on screen.
    EXPECT_EQ(window.View()->Picture().pixel(1, 1), Expected(cine, RenderRequest{2, {}, false, 0, 0}).pixel(1, 1));
    // Stepping past the end of a series of one image keeps the frame and the cine.
    QTest::keyClick(&window, Qt::Key_Down);
    EXPECT_TRUE(window.CinePlaying());
    EXPECT_EQ(window.Frame(), 2);
    QTest::keyClick(&window, Qt::Key_Space);
    EXPECT_FALSE(window.CinePlaying());
    // After stopping, a tick half a second later must not move the frame.
    now += 0.5;
    window.OnCineTick();
    EXPECT_EQ(window.Frame(), 2);
}

TEST_F(ImageWindowTest, OverlayNamesPatientStudySeriesPlaceAndTheValueUnderThePointer)
{
    const QString path = Write(QStringLiteral("ct.dcm"), CtSlice());
    ImageWindow& window = Window({path});
    const ImageView::Corners& corners = window.View()->Overlay();
    EXPECT_EQ(corners.topLeft, (QStringList{QStringLiteral("MÜLLER^ANNA"), QStringLiteral("ID: SMP2"),
                                   QStringLiteral("1972-08-30, F")}));
    EXPECT_EQ(corners.topRight, (QStringList{QStringLiteral("Schädel"), QStringLiteral("2024-03-04 10:15:00"),
                                    QStringLiteral("CT  Series 3  Axial")}));
    EXPECT_EQ(corners.bottomLeft, QStringList{QStringLiteral("Image 1 of 1")});
    ASSERT_GE(corners.bottomRight.size(), 2);
    // The stored window is named in brackets when the shown window matches it.
    EXPECT_EQ(corners.bottomRight.at(0), QStringLiteral("Centre 40, width 400 (Window 1)"));
    EXPECT_TRUE(corners.bottomRight.at(1).startsWith(QStringLiteral("Zoom "))) << corners.bottomRight.at(1).toStdString();
    EXPECT_EQ(window.View()->EdgeLetters(),
        (QStringList{QStringLiteral("R"), QStringLiteral("L"), QStringLiteral("A"), QStringLiteral("P")}));

    // Pixel (5, 2) holds stored value (2 x 16 + 5) x 4 = 148: -876 HU.
    const ImageView* view = window.View();
    // The centre of picture pixel (5, 2) is (5.5, 2.5). It maps to the widget by zoom and then by
    // origin.
    const QPointF at = view->Origin() + QPointF(5.5, 2.5) * view->Zoom();
    SendMouse(window.View(), QEvent::MouseMove, at.toPoint(), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(window.View()->Overlay().bottomRight.last(), QStringLiteral("Value 148 = -876 HU"));

    // Windows show at most one decimal, and the preset's name when they are one.
    window.SetWindow({33.456, 987.91});
    window.WaitUntilShown();
    EXPECT_EQ(window.View()->Overlay().bottomRight.at(0), QStringLiteral("Centre 33.5, width 987.9"));
    window.ApplyPreset(3);
    window.WaitUntilShown();
    EXPECT_EQ(window.View()->Overlay().bottomRight.at(0), QStringLiteral("Centre -600, width 1500 (Lung)"));

    // O switches the overlay off and on again.
    QTest::keyClick(&window, Qt::Key_O);
    EXPECT_FALSE(window.View()->OverlayShown());
    QTest::keyClick(&window, Qt::Key_O);
    EXPECT_TRUE(window.View()->OverlayShown());
}

TEST_F(ImageWindowTest, ZoomKeepsThePointUnderThePointerAndKeysSetIt)
{
    const QString path = Write(QStringLiteral("ct.dcm"), CtSlice());
    ImageWindow& window = Window({path});
    ImageView* view = window.View();
    EXPECT_TRUE(view->Fitted());
    const QPoint pointer(120, 90);
    // The picture coordinate under the pointer before zooming; the zoom must keep it in place.
    const QPointF under = view->PictureAt(pointer);
    // A positive delta with Ctrl held zooms in around the pointer.
    Wheel(view, 120, Qt::ControlModifier, pointer);
    EXPECT_FALSE(view->Fitted());
    EXPECT_NEAR(view->PictureAt(pointer).x(), under.x(), 1e-9);
    EXPECT_NEAR(view->PictureAt(pointer).y(), under.y(), 1e-9);
    EXPECT_EQ(window.ImagePosition(), 0); // Ctrl+wheel zooms, it does not step
    QTest::keyClick(&window, Qt::Key_1);
    // Key 1 sets 100%, which the overlay's second line shows.
    EXPECT_EQ(view->Zoom(), 1.0);
    EXPECT_EQ(view->Overlay().bottomRight.at(1), QStringLiteral("Zoom 100%"));
    QTest::keyClick(&window, Qt::Key_Plus);
    // One Plus from 100% gives 1.25.
    EXPECT_EQ(view->Zoom(), 1.25);
    QTest::keyClick(&window, Qt::Key_F);
    EXPECT_TRUE(view->Fitted());
}

TEST_F(ImageWindowTest, FilesThatCannotBeShownSayWhereAndWhy)
{
    // Never created, so reading it fails with the system's "No such file" reason.
    const QString missing = folder_.filePath(QStringLiteral("gone"));
    const QString text = Write(QStringLiteral("notes"), DicomBytes());
    {
        // The file `Write` made is overwritten with plain text.
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("plain text, not DICOM\n");
    }
    ImageWindow& window = Window({missing, text});
    // A failed file leaves no picture, only the message.
    EXPECT_TRUE(window.View()->Picture().isNull());
    EXPECT_TRUE(window.View()->Message().startsWith(QStringLiteral("Cannot read %1 as a DICOM file: ").arg(missing)))
        << window.View()->Message().toStdString();
    EXPECT_TRUE(window.View()->Message().contains(QStringLiteral("No such file")));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("gone - Image"));
    // Stepping still works after a failure and reports the next file's own failure.
    window.StepImage(1);
    window.WaitUntilShown();
    EXPECT_TRUE(window.View()->Message().startsWith(QStringLiteral("Cannot read %1 as a DICOM file: ").arg(text)))
        << window.View()->Message().toStdString();
}

TEST_F(ImageWindowTest, SavesTheFrameAsShownAtItsOwnSizeAndCopiesIt)
{
    const QString path = Write(QStringLiteral("ct.dcm"), CtSlice());
    ImageWindow& window = Window({path});
    window.SetWindow({100, 300});
    window.ToggleInvert();
    window.WaitUntilShown();
    QTest::keyClick(&window, Qt::Key_Plus); // the zoom does not change what is saved

    const QString png = folder_.filePath(QStringLiteral("saved.png"));
    // The scripted prompt returns this path when asked where to save.
    prompts.pictureAnswer = png;
    ASSERT_TRUE(window.SavePicture());
    ASSERT_EQ(prompts.pictureQuestions.size(), 1);
    // The suggested name is the DICOM file's own name with `.png` added.
    EXPECT_TRUE(prompts.pictureQuestions.first().endsWith(QStringLiteral("/ct.dcm.png")));
    RenderRequest request;
    request.window = DisplayWindow{100, 300};
    request.invert = true;
    const QImage expected = Expected(path, request);
    // The saved PNG, read back, equals the render at the frame's own size with the window and
    // inversion applied.
    EXPECT_EQ(QImage(png).convertToFormat(QImage::Format_RGB32), expected);

    // A folder that does not exist: an error, and nothing claimed.
    prompts.pictureAnswer = folder_.filePath(QStringLiteral("no/such/folder/x.png"));
    // A path into missing folders makes `SavePicture` return false and report exactly one error.
    EXPECT_FALSE(window.SavePicture());
    EXPECT_EQ(prompts.errors.size(), 1);

    window.CopyPicture();
    // The clipboard gets the same picture that was saved.
    EXPECT_EQ(QApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32), expected);
}

TEST_F(ImageWindowTest, RemembersItsGeometry)
{
    const QString path = Write(QStringLiteral("ct.dcm"), CtSlice());
    {
        ImageWindow& window = Window({path});
        window.resize(520, 430);
        window.close();
    }
    // The window is destroyed first, so its size is left behind before a new one is made.
    window_.reset();
    ImageWindow again(prompts);
    // A new window, never shown, starts at the size the last one had.
    EXPECT_EQ(again.size(), QSize(520, 430));
}

// A JPEG 2000 frame large enough shows a reduced rendition first, in the frame's place
// and size, then the full one.
TEST_F(ImageWindowTest, LargeJpeg2000FramesShowReducedFirst)
{
    const QString path = QStringLiteral(VELKA_FIXTURES_DIR "/imaging/grey16s_j2k.dcm"); // 127 x 65
    window_ = std::make_unique<ImageWindow>(prompts);
    // Lowering this setting makes the small fixture qualify for a reduced rendition.
    window_->Loader().SetReducedRenditionSide(32);
    std::vector<std::pair<bool, QSize>> arrived;
    std::vector<QSizeF> frameSizes;
    // Connected before showing, so every delivery is recorded. `FrameSize` is noted at each
    // arrival.
    QObject::connect(&window_->Loader(), &FrameLoader::Loaded, window_.get(), [&](const LoadedFrame& loaded) {
        arrived.push_back({loaded.final, QSize(int(loaded.rendered.width), int(loaded.rendered.height))});
        frameSizes.push_back(window_->View()->FrameSize());
    });
    window_->show();
    window_->ShowSeries({path}, 0);
    window_->WaitUntilShown();
    ASSERT_EQ(arrived.size(), 2u);
    // The reduced picture is 64 x 33: 127 / 2 and 65 / 2, each rounded up.
    EXPECT_EQ(arrived[0], std::make_pair(false, QSize(64, 33)));
    EXPECT_EQ(arrived[1], std::make_pair(true, QSize(127, 65)));
    EXPECT_EQ(window_->View()->Picture().size(), QSize(127, 65));
    EXPECT_EQ(window_->View()->FrameSize(), QSizeF(127, 65));
    // The reduced picture was shown across the frame's own size (its sides rounded up).
    EXPECT_DOUBLE_EQ(frameSizes[0].width(), 127);
    // Only the height is allowed within 1, as 33 rows scaled back need not give 65 exactly.
    EXPECT_NEAR(frameSizes[0].height(), 65, 1);

    // The same frame again, now decoded: no reduced rendition.
    arrived.clear();
    // Inverting renders the same frame again; since it is already decoded, only the final picture
    // arrives.
    window_->ToggleInvert();
    window_->WaitUntilShown();
    ASSERT_EQ(arrived.size(), 1u);
    EXPECT_TRUE(arrived[0].first);
}

// The program shows its dialog without blocking its other windows: the image window takes
// input while the dialog runs, and closing the dialog ends the program.
TEST_F(ImageWindowTest, TheDialogRunsWithoutBlockingTheImageWindow)
{
    // Shown without a modal loop, so no widget is modal afterwards.
    ShowMainDialog(Dialog());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Dialog()));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    Browse(SampleMedium());
    QTest::keyClick(Dialog().Tree(), Qt::Key_Return);
    ImageWindow* window = Dialog().ImageWindowShown();
    ASSERT_NE(window, nullptr);
    window->WaitUntilShown();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    // If the program has not ended within ten seconds, the loop exits with 99, so a hang fails the
    // test instead of blocking it.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    watchdog.start(10000);
    // The zero-time timer clicks Close once `exec` is running its event loop.
    QTimer::singleShot(0, Dialog().CloseButton(), &QPushButton::click);
    // An exit code of 0 shows that closing the dialog ended the program.
    EXPECT_EQ(QApplication::exec(), 0);
}

} // namespace
