// The 128 x 128 picture: fitting, window bounds, tables, VOI LUT, padding, inversion.
#include <gtest/gtest.h>

#include "imaging/DicomFile.h"
#include "imaging/Preview.h"
#include "imaging/PreviewRender.h"
#include "support/ImageFile.h"

namespace {

// Holds the preview outcome and its PreviewSize² pixels of 4 bytes each.
struct Picture {
    PreviewOutcome outcome;
    std::vector<uint8_t> pixels;
    // The grey level of a pixel (blue, green and red must agree).
    int Grey(int x, int y) const
    {
        const uint8_t* p = pixels.data() + (size_t(y) * PreviewSize + size_t(x)) * 4;
        // Returns -1 for a pixel whose channels differ, so an expected grey level cannot match a
        // coloured pixel.
        return p[0] == p[1] && p[1] == p[2] ? p[0] : -1;
    }
};

// PreviewImageFile takes a path, so the image is written to a temporary file first and previewed
// by the default route.
Picture PreviewOf(const ImageFile& image)
{
    TempFile temp(".dcm");
    image.Bytes().WriteTo(temp.Path());
    PreviewResult result = PreviewImageFile(temp.Path16());
    return {result.outcome, std::move(result.pixels)};
}

// Makes one 8-bit sample per pixel in row-major order, with `value(x, y)` giving each sample.
ImageFile Grey8(uint16_t columns, uint16_t rows, const std::function<uint8_t(int, int)>& value)
{
    ImageFile image;
    image.columns = columns;
    image.rows = rows;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x)
            image.pixels += char(value(x, y));
    return image;
}

// Makes a PreviewSize square, so the preview needs no resampling; each value is stored as one
// 16-bit word.
ImageFile Grey16(const std::function<int(int, int)>& value)
{
    ImageFile image;
    image.columns = image.rows = PreviewSize;
    image.bitsAllocated = 16;
    for (int y = 0; y < PreviewSize; ++y)
        for (int x = 0; x < PreviewSize; ++x)
            image.pixels += Words16({value(x, y)});
    return image;
}

TEST(PreviewWindow, BoundsFromCentreAndWidth)
{
    ImageHeader header;
    header.minimum = 0;
    header.maximum = 255;
    header.windowCentre = 128;
    header.windowWidth = 256;
    // Both bounds sit one above centre ∓ half the width: 128 − 128 + 1 = 1 and 128 + 128 + 1 =
    // 257.
    EXPECT_EQ(PreviewWindowBounds(header).low, 1);
    EXPECT_EQ(PreviewWindowBounds(header).high, 257);
    // A zero width gives a window one value wide.
    header.windowCentre = 100;
    header.windowWidth = 0;
    EXPECT_EQ(PreviewWindowBounds(header).low, 101);
    EXPECT_EQ(PreviewWindowBounds(header).high, 102);
}

TEST(PreviewWindow, TablesScaleRoundAndClamp)
{
    const WindowBounds bounds {1, 257};
    // Values are scaled over 256 steps from `low`: 129 → 128 · 255 / 256 = 127.5, which rounds to
    // 128; 255 → 254 · 255 / 256 = 253. Inverting gives 255 − 253 = 2, and values below `low`
    // clamp to 0.
    EXPECT_EQ(MapByte256(1, bounds, false), 0);
    EXPECT_EQ(MapByte256(0, bounds, false), 0);
    EXPECT_EQ(MapByte256(129, bounds, false), 128);
    EXPECT_EQ(MapByte256(255, bounds, false), 253);
    EXPECT_EQ(MapByte256(255, bounds, true), 2);
    // Values past either bound clamp: 5000 → 255, and −7 → 0, which inverts to 255.
    EXPECT_EQ(MapByteRange(5000, {0, 4095}, false), 255);
    EXPECT_EQ(MapByteRange(-7, {0, 4095}, true), 255);
    EXPECT_EQ(MapByteRange(300, {7, 7}, false), 255); // equal bounds keep the value
}

TEST(Preview, EightBitWindowMapsEveryPixel)
{
    // x + 2y wraps as uint8_t: (125, 2) is 129, which maps to 128, and (127, 64) is 255, which
    // maps to 253.
    ImageFile image = Grey8(PreviewSize, PreviewSize, [](int x, int y) { return uint8_t(x + 2 * y); });
    image.extra = [](DicomBytes& b) { b.Text(0x0028, 0x1050, "DS", "128").Text(0x0028, 0x1051, "DS", "256"); };
    const Picture picture = PreviewOf(image);
    ASSERT_EQ(picture.outcome, PreviewOutcome::Picture);
    EXPECT_EQ(picture.Grey(0, 0), 0);
    EXPECT_EQ(picture.Grey(1, 0), 0);
    EXPECT_EQ(picture.Grey(125, 2), 128);
    EXPECT_EQ(picture.Grey(127, 64), 253);

    // MONOCHROME1 inverts the mapped level: 255 − 128 = 127 and 255 − 253 = 2.
    image.photometric = "MONOCHROME1";
    const Picture inverted = PreviewOf(image);
    EXPECT_EQ(inverted.Grey(0, 0), 255);
    EXPECT_EQ(inverted.Grey(125, 2), 127);
    EXPECT_EQ(inverted.Grey(127, 64), 2);
}

// A white frame on a black canvas. Resampled 8-bit images take the window 128 / 256 of a
// new buffer, which maps 255 to 253.
TEST(Preview, OblongFramesAreFittedAndCentred)
{
    // 512 x 256 fits to 128 x 64, centred vertically on rows 32..95. The tall frame mirrors this
    // on columns 32..95.
    const Picture wide = PreviewOf(Grey8(512, 256, [](int, int) { return 255; }));
    ASSERT_EQ(wide.outcome, PreviewOutcome::Picture);
    EXPECT_EQ(wide.Grey(64, 31), 0);
    EXPECT_EQ(wide.Grey(64, 32), 253);
    EXPECT_EQ(wide.Grey(0, 95), 253);
    EXPECT_EQ(wide.Grey(64, 96), 0);

    const Picture tall = PreviewOf(Grey8(256, 512, [](int, int) { return 255; }));
    EXPECT_EQ(tall.Grey(31, 64), 0);
    EXPECT_EQ(tall.Grey(32, 64), 253);
    EXPECT_EQ(tall.Grey(95, 0), 253);
    EXPECT_EQ(tall.Grey(96, 64), 0);
}

TEST(Preview, PaddingShowsBlackThroughAnInvertedWindow)
{
    // Values 0..1000 with padding 500 in the middle of the range.
    ImageFile image = Grey16([](int x, int) { return x == 64 ? 500 : x < 64 ? 0 : 1000; });
    image.photometric = "MONOCHROME1";
    image.extra = [](DicomBytes& b) { b.US(0x0028, 0x0120, {500}); };
    const Picture picture = PreviewOf(image);
    ASSERT_EQ(picture.outcome, PreviewOutcome::Picture);
    EXPECT_EQ(picture.Grey(64, 10), 0);
    EXPECT_EQ(picture.Grey(0, 10), 255);
    EXPECT_EQ(picture.Grey(127, 10), 0);
}

TEST(Preview, VoiLutReplacesTheWindow)
{
    // The descriptor {4, 10, 16} gives 4 entries starting at value 10, with 16-bit entries. Values
    // below 10 take the first entry and values above 13 the last. The output spans the table's
    // 0..300 range, so 100 → 85 and 200 → 170.
    ImageFile image = Grey16([](int x, int) { return 9 + x % 6; }); // 9..14
    image.extra = [](DicomBytes& b) {
        b.BeginSequence(0x0028, 0x3010)
            .BeginItem()
            .US(0x0028, 0x3002, {4, 10, 16})
            .Element(0x0028, 0x3006, "OW", Words16({0, 100, 200, 300}))
            .EndItem()
            .EndSequence();
    };
    const Picture picture = PreviewOf(image);
    ASSERT_EQ(picture.outcome, PreviewOutcome::Picture);
    const int expected[6] = {0, 0, 85, 170, 255, 255}; // values 9..14 -> LUT entries 0,0,100,200,300,300
    for (int x = 0; x < 6; ++x)
        EXPECT_EQ(picture.Grey(x, 0), expected[x]) << "value " << 9 + x;
}

TEST(Preview, PlaceholderAndBlackSquare)
{
    // An unreadable file gives the placeholder outcome with no pixels at all.
    EXPECT_EQ(PreviewImageFile(u"/nonexistent/file.dcm").outcome, PreviewOutcome::Placeholder);
    EXPECT_TRUE(PreviewImageFile(u"/nonexistent/file.dcm").pixels.empty());

    CDicomFile file;
    // With no frame, the result is a Black outcome whose buffer is fully zero, including every
    // fourth byte.
    const PreviewResult black = BuildPreviewPicture(file, nullptr);
    EXPECT_EQ(black.outcome, PreviewOutcome::Black);
    EXPECT_EQ(black.pixels, std::vector<uint8_t>(size_t(PreviewSize) * PreviewSize * 4, 0));

    // A single row cannot be resampled: black, not the placeholder.
    EXPECT_EQ(PreviewOf(Grey8(300, 1, [](int x, int) { return uint8_t(x); })).outcome, PreviewOutcome::Black);
}

TEST(Preview, ColourKeepsItsChannels)
{
    ImageFile image;
    image.photometric = "RGB";
    image.samplesPerPixel = 3;
    image.columns = image.rows = PreviewSize;
    // Each pixel stores red 255, green 0 and blue 128, and no window is stated.
    image.pixels = Repeat(std::string("\xFF\x00\x80", 3), size_t(PreviewSize) * PreviewSize);
    const Picture picture = PreviewOf(image);
    ASSERT_EQ(picture.outcome, PreviewOutcome::Picture);
    // Window 127 / 256: 255 -> 254, 0 -> 0, 128 -> 128; stored blue, green, red.
    EXPECT_EQ(picture.pixels[0], 128);
    EXPECT_EQ(picture.pixels[1], 0);
    EXPECT_EQ(picture.pixels[2], 254);
}

} // namespace
