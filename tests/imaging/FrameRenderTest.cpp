// A frame as the image window and `velka-dicomdir render` show it: window, inversion,
// rescaled windows, scaling and the frame index, with exact pixels.
#include <gtest/gtest.h>

#include <cmath>

#include "imaging/DicomFile.h"
#include "imaging/FrameRender.h"
#include "support/Fixtures.h"
#include "support/ImageFile.h"
#include "support/Jpeg2000Encode.h"
#include "support/JpegEncode.h"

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

struct Agreement {
    double correlation = 0;
    double meanAbsoluteDifference = 0;
};

Agreement Compare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    EXPECT_EQ(a.size(), b.size());
    const size_t n = std::min(a.size(), b.size());
    double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0, diff = 0;
    for (size_t i = 0; i < n; ++i) {
        sa += a[i];
        sb += b[i];
        saa += double(a[i]) * a[i];
        sbb += double(b[i]) * b[i];
        sab += double(a[i]) * b[i];
        diff += std::abs(int(a[i]) - int(b[i]));
    }
    const double covariance = sab / n - (sa / n) * (sb / n);
    const double spread = std::sqrt((saa / n - (sa / n) * (sa / n)) * (sbb / n - (sb / n) * (sb / n)));
    return {spread > 0 ? covariance / spread : 0, diff / n};
}

// The picture shrunk by averaging blocks of side x side pixels (the last ones partial), as
// a lower resolution level of a wavelet holds it.
std::vector<uint8_t> BlockMeans(const RenderedFrame& picture, uint32_t side)
{
    const uint32_t width = (picture.width + side - 1) / side, height = (picture.height + side - 1) / side;
    std::vector<uint8_t> means;
    for (uint32_t by = 0; by < height; ++by)
        for (uint32_t bx = 0; bx < width; ++bx)
            for (uint32_t c = 0; c < 3; ++c) {
                double sum = 0;
                int count = 0;
                for (uint32_t y = by * side; y < std::min(picture.height, (by + 1) * side); ++y)
                    for (uint32_t x = bx * side; x < std::min(picture.width, (bx + 1) * side); ++x, ++count)
                        sum += picture.bgr[(size_t(y) * picture.width + x) * 3 + c];
                means.push_back(uint8_t(std::lround(sum / count)));
            }
    return means;
}

// A reduced rendition of a JPEG 2000 or 8-bit DCT JPEG frame halves each side per level
// left out, rounding up, and shows the same picture as the full frame brought to its size;
// the full frame is neither decoded nor disturbed by it.
TEST(FrameRender, ReducedRenditionAgreesWithTheFullFrame)
{
    for (const char* name : {"grey16s_j2k.dcm", "grey8_j2k.dcm", "rgb8_j2k.dcm", "grey8_jpeg_baseline.dcm",
             "rgb8_jpeg_baseline_rgb.dcm", "rgb8_jpeg_baseline_ybr422.dcm"}) {
        const std::u16string path = FixturePath16(std::string("imaging/") + name);
        CDicomFile file;
        ASSERT_TRUE(file.LoadHeader(path) && file.LoadFull(path)) << name;
        const std::optional<RenderedFrame> reduced = RenderReducedFrame(file, {}, 32); // 127 x 65: one level out
        ASSERT_TRUE(reduced.has_value()) << name;
        EXPECT_EQ(reduced->width, 64u) << name;
        EXPECT_EQ(reduced->height, 33u) << name;
        EXPECT_DOUBLE_EQ(reduced->scale, 127.0 / 64) << name;
        ASSERT_TRUE(file.frameImages.empty() || !file.frameImages[0]) << name;

        const RenderedFrame full = RenderFrame(file, {});
        ASSERT_FALSE(full.failure) << full.failure.text;
        const Agreement agreement = Compare(reduced->bgr, BlockMeans(full, 2));
        // The wavelet's low band is not a box mean, and the reduced frame's own range (the
        // default window) is that of a smoother frame: close, not equal, on these small
        // busy test patterns.
        EXPECT_GE(agreement.correlation, 0.98) << name;
        EXPECT_LE(agreement.meanAbsoluteDifference, 8.0) << name;
        // Once the full frame is decoded there is nothing to gain.
        EXPECT_FALSE(RenderReducedFrame(file, {}, 32).has_value()) << name;
    }
    CDicomFile native;
    const std::u16string path = FixturePath16("imaging/grey16s.dcm");
    ASSERT_TRUE(native.LoadHeader(path) && native.LoadFull(path));
    EXPECT_FALSE(RenderReducedFrame(native, {}, 32).has_value());
}

// 512 x 384 stripes of values 0..255, 8 bits, as an 8-bit DCT JPEG or a JPEG 2000 stream.
ImageFile Stripes(bool jpeg2000)
{
    const uint32_t width = 512, height = 384;
    ImageFile image;
    image.columns = uint16_t(width);
    image.rows = uint16_t(height);
    if (jpeg2000) {
        Jpeg2000Source source;
        source.width = width;
        source.height = height;
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x)
                source.samples.push_back(int32_t((x / 4) % 256));
        image.transferSyntax = "1.2.840.10008.1.2.4.90";
        image.fragments = {EncodeJpeg2000(source)};
    } else {
        JpegSource source;
        source.width = width;
        source.height = height;
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x)
                source.samples += char((x / 4) % 256);
        image.transferSyntax = "1.2.840.10008.1.2.4.50";
        image.fragments = {EncodeJpeg(source)};
    }
    return image;
}

// The quick rendition stands in for the full frame until it comes: shown at its scale it
// has the full frame's size, and it shows the full frame's colours. A frame of pixels that
// are not square is stretched, and palette indices are not values that average (index 1
// between 0 and 2 is any colour): those frames have no reduced rendition, or a faithful one.
TEST(FrameRender, AReducedRenditionHasTheFullFramesShapeAndColours)
{
    const auto aspect = [](const char* ratio) {
        return [ratio](DicomBytes& b) { b.Text(0x0028, 0x0034, "IS", ratio); };
    };
    // Even indices blue, odd ones red.
    const auto palette = [](DicomBytes& b) {
        std::string odd, even;
        for (int k = 0; k < 256; ++k) {
            odd += k % 2 ? "\xFF\xFF" : std::string(2, '\0');
            even += k % 2 ? std::string(2, '\0') : "\xFF\xFF";
        }
        for (uint16_t e : {0x1101, 0x1102, 0x1103})
            b.US(0x0028, e, {256, 0, 16});
        b.Element(0x0028, 0x1201, "OW", odd)
            .Element(0x0028, 0x1202, "OW", std::string(512, '\0'))
            .Element(0x0028, 0x1203, "OW", even);
    };
    struct Case {
        const char* what;
        bool jpeg2000;
        const char* photometric;
        std::function<void(DicomBytes&)> extra;
        bool reduces = false; // the frames that have a reduced rendition, whatever may change
    };
    const Case cases[] = {
        {"jpeg, square pixels", false, "MONOCHROME2", aspect("1\\1"), true},
        {"j2k, grey", true, "MONOCHROME2", nullptr, true},
        {"jpeg, pixels twice as high as wide", false, "MONOCHROME2", aspect("2\\1")},
        {"jpeg, pixels twice as wide as high", false, "MONOCHROME2", aspect("1\\2")},
        {"j2k, pixels twice as high as wide", true, "MONOCHROME2", aspect("2\\1")},
        {"j2k, palette colour", true, "PALETTE COLOR", palette},
    };
    for (const Case& c : cases) {
        ImageFile image = Stripes(c.jpeg2000);
        image.photometric = c.photometric;
        image.extra = c.extra;
        TempFile temp(".dcm");
        image.Bytes().WriteTo(temp.Path());
        CDicomFile file;
        ASSERT_TRUE(file.LoadHeader(temp.Path16()) && file.LoadFull(temp.Path16())) << c.what;
        const std::optional<RenderedFrame> reduced = RenderReducedFrame(file, {}, 64);
        const RenderedFrame full = RenderFrame(file, {});
        ASSERT_FALSE(full.failure) << c.what << ": " << full.failure.text;
        EXPECT_TRUE(reduced.has_value() || !c.reduces) << c.what;
        if (!reduced)
            continue;
        EXPECT_NEAR(reduced->width * reduced->scale, full.width, 1.0) << c.what;
        EXPECT_NEAR(reduced->height * reduced->scale, full.height, 1.0) << c.what;
        const uint32_t side = uint32_t(std::lround(reduced->scale));
        if (full.width % side == 0 && full.height % side == 0 && full.width / side == reduced->width &&
            full.height / side == reduced->height) {
            EXPECT_LE(Compare(reduced->bgr, BlockMeans(full, side)).meanAbsoluteDifference, 8.0) << c.what;
        }
    }
}

} // namespace
