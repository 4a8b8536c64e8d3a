// A frame as the image window and `velka-dicomdir render` show it: window, inversion,
// rescaled windows, scaling and the frame index, with exact pixels.
#include <gtest/gtest.h>

#include "imaging/FrameRender.h"
#include "support/ImageFile.h"

namespace {

RenderedFrame Render(const ImageFile& image, const RenderRequest& request)
{
    TempFile file(".dcm");
    image.Bytes().WriteTo(file.Path());
    return RenderImageFile(file.Path16(), request);
}

// The blue bytes of the picture (grey pictures have all three the same).
std::vector<int> Greys(const RenderedFrame& rendered)
{
    std::vector<int> greys;
    for (size_t i = 0; i < rendered.bgr.size(); i += 3) {
        EXPECT_EQ(rendered.bgr[i], rendered.bgr[i + 1]);
        EXPECT_EQ(rendered.bgr[i], rendered.bgr[i + 2]);
        greys.push_back(rendered.bgr[i]);
    }
    return greys;
}

ImageFile Ramp8(const std::string& photometric = "MONOCHROME2")
{
    ImageFile image;
    image.rows = 1;
    image.columns = 4;
    image.photometric = photometric;
    image.pixels = std::string("\x00\x40\x80\xFF", 4);
    return image;
}

// 8-bit grey spans 0..255 as bounds 0..256: v x 255 / 256, rounded.
TEST(FrameRender, GreyMapsThroughTheWindowAndInverts)
{
    struct Case {
        const char* photometric;
        bool invert;
        std::vector<int> greys;
    };
    for (const Case& c : {Case{"MONOCHROME2", false, {0, 64, 128, 254}}, Case{"MONOCHROME2", true, {255, 191, 127, 1}},
             Case{"MONOCHROME1", false, {255, 191, 127, 1}}, Case{"MONOCHROME1", true, {0, 64, 128, 254}}}) {
        RenderRequest request;
        request.invert = c.invert;
        const RenderedFrame rendered = Render(Ramp8(c.photometric), request);
        ASSERT_FALSE(rendered.failure) << rendered.failure.text;
        EXPECT_EQ(rendered.width, 4u);
        EXPECT_EQ(rendered.height, 1u);
        EXPECT_EQ(Greys(rendered), c.greys) << c.photometric << (c.invert ? " inverted" : "");
    }
}

// A window given in the file's units (here after slope 2 and intercept -1000) is brought
// to the stored values: -100..100 is stored 450..550.
TEST(FrameRender, WindowsAreGivenInRescaledUnits)
{
    ImageFile image;
    image.rows = 1;
    image.columns = 3;
    image.bitsAllocated = 16;
    image.extra = [](DicomBytes& bytes) {
        bytes.Text(0x0028, 0x1052, "DS", "-1000").Text(0x0028, 0x1053, "DS", "2");
    };
    image.pixels = Words16({400, 500, 600}); // -200, 0 and 200 in the file's units
    RenderRequest request;
    request.window = DisplayWindow{0, 200};
    const RenderedFrame rendered = Render(image, request);
    ASSERT_FALSE(rendered.failure) << rendered.failure.text;
    const std::vector<int> greys = Greys(rendered);
    ASSERT_EQ(greys.size(), 3u);
    // The bounds are the window's ends plus one (451..551), as for the preview.
    EXPECT_EQ(greys, (std::vector<int>{0, 125, 255}));
}

// Growing twofold or more keeps pixels square; less, or shrinking, is smooth.
TEST(FrameRender, ScalesWithSquarePixelsOnlyWhenGrowingMuch)
{
    ImageFile image;
    image.rows = 2;
    image.columns = 2;
    image.pixels = std::string("\x00\xFF\x00\xFF", 4);
    RenderRequest request;
    request.width = 8;
    request.height = 4;
    const RenderedFrame grown = Render(image, request);
    ASSERT_FALSE(grown.failure) << grown.failure.text;
    const std::vector<int> greys = Greys(grown);
    ASSERT_EQ(greys.size(), 32u);
    for (size_t y = 0; y < 4; ++y) {
        for (size_t x = 0; x < 8; ++x)
            EXPECT_EQ(greys[y * 8 + x], x < 4 ? 0 : 254) << x << "," << y;
    }
    request.width = 3;
    request.height = 2;
    const std::vector<int> smooth = Greys(Render(image, request));
    ASSERT_EQ(smooth.size(), 6u);
    EXPECT_GT(smooth[1], smooth[0]); // a value between the two
    EXPECT_LT(smooth[1], smooth[2]);
}

TEST(FrameRender, TheFrameAskedForIsRendered)
{
    ImageFile image;
    image.rows = 1;
    image.columns = 2;
    image.frames = 3;
    image.pixels = std::string("\x00\x00\x80\x80\xFF\xFF", 6);
    for (int32_t frame : {0, 1, 2}) {
        RenderRequest request;
        request.frame = frame;
        const RenderedFrame rendered = Render(image, request);
        ASSERT_FALSE(rendered.failure) << frame << ": " << rendered.failure.text;
        EXPECT_EQ(Greys(rendered), (std::vector<int>(2, frame == 0 ? 0 : frame == 1 ? 128 : 254))) << frame;
    }
    RenderRequest past;
    past.frame = 5;
    const RenderedFrame none = Render(image, past);
    EXPECT_TRUE(none.bgr.empty());
    EXPECT_EQ(none.failure.text, "no frame 5: the file has 3");
}

TEST(FrameRender, FailuresSayWhy)
{
    RenderRequest request;
    EXPECT_EQ(RenderImageFile(u"/nonexistent.dcm", request).failure.text, "cannot open: No such file or directory");
    request.width = request.height = 100000;
    EXPECT_EQ(Render(Ramp8(), request).failure.kind, platform::FailureKind::TooLarge);

    ImageFile broken;
    broken.transferSyntax = "1.2.840.10008.1.2.5";
    broken.fragments = {""};
    const RenderedFrame undecoded = Render(broken, RenderRequest{});
    EXPECT_EQ(undecoded.failure.kind, platform::FailureKind::Decode);
    EXPECT_EQ(undecoded.failure.text, "no fragment holds this frame");
}

// The window shown is reported in the file's units, with the window of the frame's whole
// range; a window the user chooses replaces the file's VOI LUT.
TEST(FrameRender, ReportsItsWindowAndAChosenWindowReplacesTheVoiLut)
{
    ImageFile image;
    image.rows = 1;
    image.columns = 4;
    image.bitsAllocated = 16;
    image.pixels = Words16({1009, 1010, 1012, 1014});
    image.extra = [](DicomBytes& b) {
        b.Text(0x0028, 0x1052, "DS", "-10").Text(0x0028, 0x1053, "DS", "2");
        b.BeginSequence(0x0028, 0x3010)
            .BeginItem()
            .US(0x0028, 0x3002, {4, 1010, 16})
            .Element(0x0028, 0x3006, "OW", Words16({0, 100, 200, 300}))
            .EndItem()
            .EndSequence();
    };
    const RenderedFrame throughLut = Render(image, {});
    ASSERT_FALSE(throughLut.failure) << throughLut.failure.text;
    EXPECT_EQ(Greys(throughLut), (std::vector<int>{0, 0, 170, 255}));
    EXPECT_FALSE(throughLut.window.has_value());
    EXPECT_EQ(throughLut.fullRange.centre, 2013.0); // stored 1009..1014: (1011.5 x 2) - 10
    EXPECT_EQ(throughLut.fullRange.width, 12.0);    // 6 stored values x 2

    RenderRequest chosen;
    chosen.window = DisplayWindow{2014, 8}; // stored 1012, width 4: bounds 1011..1015
    const RenderedFrame windowed = Render(image, chosen);
    ASSERT_FALSE(windowed.failure) << windowed.failure.text;
    ASSERT_TRUE(windowed.window.has_value());
    EXPECT_EQ(windowed.window->centre, 2014.0);
    EXPECT_EQ(windowed.window->width, 8.0);
    EXPECT_EQ(Greys(windowed), (std::vector<int>{0, 0, 64, 191}));
}

} // namespace
