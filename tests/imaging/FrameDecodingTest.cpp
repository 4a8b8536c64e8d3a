// From pixel data to display images: routes, ranges, windows, stretch, on-demand frames.
#include <gtest/gtest.h>

#include <cstring>

#include "imaging/DicomFile.h"
#include "imaging/Preview.h"
#include "imaging/SampleLayout.h"
#include "imaging/Unpack16.h"
#include "support/Fixtures.h"
#include "support/ImageFile.h"

namespace {

// Pairs the header read from a frame's buffer with the bytes that follow it. Examine fills both,
// or leaves both default when there is nothing to read.
struct Decoded {
    ImageHeader header;
    std::vector<uint8_t> pixels;
};

// Returns a default header and no pixels when the frame is null or its header does not parse.
// Tests that compare pixels therefore fail on a missing frame instead of crashing. Otherwise every
// byte from the header's PixelOffset to the end of the buffer is copied out.
Decoded Examine(const MCImage* image)
{
    Decoded d;
    if (!image || !ReadImageHeader(image->buffer, d.header))
        return d;
    d.pixels.assign(image->buffer.begin() + std::ptrdiff_t(d.header.PixelOffset()), image->buffer.end());
    return d;
}

// The bytes go through a real file because LoadImage takes a UTF-16 path. The temporary file is
// removed when `temp` goes out of scope, so the load must finish inside this call.
bool LoadImageBytes(CDicomFile& file, const DicomBytes& bytes)
{
    TempFile temp(".dcm");
    bytes.WriteTo(temp.Path());
    return file.LoadImage(temp.Path16());
}

// Reads the pixel bytes two at a time in host byte order. memcpy is used so the reads need no
// alignment. An odd trailing byte is dropped by the division. When the header says signed, 0xFFFF
// becomes -1, not 65535.
std::vector<int> Samples16(const Decoded& d)
{
    std::vector<int> samples(d.pixels.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i) {
        uint16_t s;
        std::memcpy(&s, d.pixels.data() + 2 * i, 2);
        samples[i] = d.header.isSigned ? int16_t(s) : s;
    }
    return samples;
}

// An 8-bit frame keeps its bytes as they are, while its range is the whole 0..255. The window is
// centre 127 and width 256. The expected upper limits, 510 and 512, are twice the maximum and
// twice the width.
TEST(FrameDecoding, EightBitMonochromeSpansAllBytes)
{
    ImageFile image;
    image.pixels = "\x01\x02\x03\x04";
    CDicomFile file;
    ASSERT_TRUE(LoadImageBytes(file, image.Bytes()));
    const Decoded d = Examine(file.GetFrame(0));
    EXPECT_EQ(d.header.bitsPerPixel, 8);
    EXPECT_EQ(d.header.minimum, 0);
    EXPECT_EQ(d.header.maximum, 255);
    EXPECT_EQ(d.header.windowCentre, 127);
    EXPECT_EQ(d.header.windowWidth, 256);
    EXPECT_EQ(d.pixels, (std::vector<uint8_t> {1, 2, 3, 4}));
    EXPECT_EQ(file.windowCentreUpperLimit, 510);
    EXPECT_EQ(file.windowWidthUpperLimit, 512);
}

TEST(FrameDecoding, MonochromeOneIsMarkedInverted)
{
    ImageFile image;
    image.photometric = "MONOCHROME1";
    image.pixels = "\x01\x02\x03\x04";
    CDicomFile file;
    ASSERT_TRUE(LoadImageBytes(file, image.Bytes()));
    EXPECT_EQ(Examine(file.GetFrame(0)).header.inverted, 1);
}

TEST(FrameDecoding, PackedTwelveBitSamplesAreUnpacked)
{
    ImageFile image;
    // Three bytes hold two 12-bit samples. The first sample is byte 0 plus the low nibble of byte
    // 1 shifted up by eight: 0x23 | 0x100 = 0x123. The second is byte 2 shifted left four, plus
    // the high nibble of byte 1: 0x450 | 0x6 = 0x456.
    image.bitsAllocated = 12;
    image.rows = 1;
    image.columns = 4;
    // Pairs: (0x123, 0x456) and (0xABC, 0x0DE).
    image.pixels = "\x23\x61\x45\xBC\xEA\x0D";
    CDicomFile file;
    ASSERT_TRUE(LoadImageBytes(file, image.Bytes()));
    const Decoded d = Examine(file.GetFrame(0));
    // Unpacked samples are widened, so the frame reports 16 bits per pixel and two bytes per
    // sample.
    EXPECT_EQ(d.header.bitsPerPixel, 16);
    EXPECT_EQ(Samples16(d), (std::vector<int> {0x123, 0x456, 0xABC, 0x0DE}));
}

TEST(Unpack16, OddPackedFrameTakesTheFirstHalfOfTheLastPair)
{
    const std::vector<uint8_t> frame = {0x23, 0x61, 0x45, 0xBC, 0xEA};
    // Five bytes, three samples. The third sample uses the fourth byte and the low nibble of the
    // fifth: 0xBC | 0xA00 = 0xABC. The fifth byte's high nibble is not read.
    const auto samples = Unpack16(frame, 12, 3);
    ASSERT_TRUE(samples);
    EXPECT_EQ(*samples, (std::vector<uint16_t> {0x123, 0x456, 0xABC}));
    // A width of 10 bits is not one of the accepted layouts, so no result is returned at all, not
    // an empty one.
    EXPECT_FALSE(Unpack16(frame, 10, 3));
    // At 16 bits the samples are little-endian, so 0x23 0x61 gives 0x6123. The second sample has
    // only one byte left and is expected as 0.
    EXPECT_EQ(*Unpack16(std::span<const uint8_t>(frame).first(3), 16, 2), (std::vector<uint16_t> {0x6123, 0}));
}

// A count of zero gives a present but empty result at every width, even though the frame holds
// bytes.
TEST(Unpack16, NoSamplesGiveAnEmptyResult)
{
    const std::vector<uint8_t> frame = {1, 2, 3, 4};
    for (int bits : {8, 12, 16}) {
        const auto samples = Unpack16(frame, bits, 0);
        ASSERT_TRUE(samples) << bits;
        EXPECT_TRUE(samples->empty()) << bits;
    }
}

// A frame read under four columns, whose attributes then say none (a later element may
// change them): the grey bodies make an image without pixels, which previews black.
TEST(FrameDecoding, GreyFrameWithoutColumnsGivesAnImageWithoutPixels)
{
    // Two rows of four columns. At 16 bits that is 16 bytes, at 32 bits 32 bytes, all 0x07.
    for (uint16_t bits : {16, 32}) {
        ImageFile image;
        image.bitsAllocated = bits;
        image.columns = 4;
        image.pixels = std::string(size_t(2) * 4 * bits / 8, '\x07');
        CDicomFile file;
        ASSERT_TRUE(LoadImageBytes(file, image.Bytes())) << bits;
        // Columns are changed after loading, so DecodeAllFrames builds the frame from the new zero
        // width. The height of 2 survives.
        file.columns = 0;
        ASSERT_TRUE(file.DecodeAllFrames()) << bits;
        const Decoded d = Examine(file.GetFrame(0));
        EXPECT_EQ(d.header.width, 0u) << bits;
        EXPECT_EQ(d.header.height, 2u) << bits;
        EXPECT_TRUE(d.pixels.empty()) << bits;
        // A frame with no pixels previews as black; it is not reported as a failure.
        EXPECT_EQ(BuildPreviewPicture(file, file.GetFrame(0)).outcome, PreviewOutcome::Black) << bits;
    }
}

// An empty string leaves the element out of the file. The expected centre and width are in stored
// pixel values, not rescaled units.
struct WindowCase {
    const char* name;
    std::string centre, width, intercept, slope;
    int32_t expectedCentre, expectedWidth;
};

class WindowTest : public testing::TestWithParam<WindowCase> { };

// A frame spanning 0..4095.
TEST_P(WindowTest, FollowsTheStoredWindowInPixelValues)
{
    const WindowCase& c = GetParam();
    ImageFile image;
    image.bitsAllocated = 16;
    image.bitsStored = 12;
    image.pixels = Words16({0, 1000, 2000, 4095});
    image.extra = [&c](DicomBytes& b) {
        // Centre and width are written as a pair, and so are intercept and slope. Only the first
        // of each pair is checked for emptiness.
        if (!c.centre.empty())
            b.Text(0x0028, 0x1050, "DS", c.centre).Text(0x0028, 0x1051, "DS", c.width);
        if (!c.intercept.empty())
            b.Text(0x0028, 0x1052, "DS", c.intercept).Text(0x0028, 0x1053, "DS", c.slope);
    };
    CDicomFile file;
    ASSERT_TRUE(LoadImageBytes(file, image.Bytes()));
    const Decoded d = Examine(file.GetFrame(0));
    EXPECT_EQ(d.header.minimum, 0);
    EXPECT_EQ(d.header.maximum, 4095);
    EXPECT_EQ(d.header.windowCentre, c.expectedCentre);
    EXPECT_EQ(d.header.windowWidth, c.expectedWidth);
}

// Stored value = (value − intercept) / slope, for the centre, and width / slope. For example, (40
// + 1024) / 1 = 1064 and (40 + 1024) / 2 = 532, while 400 / 2 = 200. A width of 10000 exceeds the
// 4096 values of 0..4095 and becomes 4096. A centre of 9000 lies outside the range, so it becomes
// the middle, 2047. With no window the result is 2047 and 4096.
INSTANTIATE_TEST_SUITE_P(Cases, WindowTest,
    testing::Values(WindowCase {"RescaledWindow", "40", "400", "-1024", "1", 1064, 400},
        WindowCase {"TooWideBecomesTheRange", "40", "10000", "-1024", "1", 1064, 4096},
        WindowCase {"SlopeDividesBoth", "40", "400", "-1024", "2", 532, 200},
        WindowCase {"CentreOutsideTheRangeIsTheMiddle", "9000", "400", "", "", 2047, 400},
        WindowCase {"NoWindowIsTheWholeRange", "", "", "", "", 2047, 4096}),
    [](const testing::TestParamInfo<WindowCase>& info) { return std::string(info.param.name); });

TEST(FrameDecoding, AspectRatioStretchesToSquarePixels)
{
    // Ratio "2\1" doubles the height of the 4 × 4 frame to 8 and leaves the width at 4. "1\2"
    // doubles the width instead.
    for (const auto& [ratio, width, height] : {std::tuple {"2\\1", 4u, 8u}, std::tuple {"1\\2", 8u, 4u}}) {
        ImageFile image;
        image.rows = image.columns = 4;
        image.pixels = std::string(16, '\x40');
        image.extra = [ratio](DicomBytes& b) { b.Text(0x0028, 0x0034, "IS", ratio); };
        CDicomFile file;
        ASSERT_TRUE(LoadImageBytes(file, image.Bytes()));
        const Decoded d = Examine(file.GetFrame(0));
        EXPECT_EQ(d.header.width, width) << ratio;
        EXPECT_EQ(d.header.height, height) << ratio;
    }
}

// With planar configuration 1 the red plane is 1..4, green 5..8 and blue 9..12. Interleaving takes
// one byte from each plane per pixel, giving 1, 5, 9, then 2, 6, 10, and so on.
TEST(FrameDecoding, PlanarRgbBecomesInterleaved)
{
    ImageFile image;
    image.photometric = "RGB";
    image.samplesPerPixel = 3;
    image.planarConfiguration = 1;
    image.pixels = std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C", 12);
    CDicomFile file;
    ASSERT_TRUE(LoadImageBytes(file, image.Bytes()));
    const Decoded d = Examine(file.GetFrame(0));
    EXPECT_EQ(d.header.bitsPerPixel, 24);
    EXPECT_EQ(d.pixels, (std::vector<uint8_t> {1, 5, 9, 2, 6, 10, 3, 7, 11, 4, 8, 12}));
}

// Each descriptor {2, 0, 8} states two entries, starting at 0, of 8 bits. The red, green and blue
// tables are 0x10/0x20, 0x30/0x40 and 0x50/0x60.
TEST(FrameDecoding, PaletteColourCarriesItsTable)
{
    ImageFile image;
    image.photometric = "PALETTE COLOR";
    image.pixels = std::string("\x00\x01\x01\x00", 4);
    image.extra = [](DicomBytes& b) {
        for (uint16_t e : {0x1101, 0x1102, 0x1103})
            b.US(0x0028, e, {2, 0, 8});
        b.Element(0x0028, 0x1201, "OW", std::string("\x10\x20", 2))
            .Element(0x0028, 0x1202, "OW", std::string("\x30\x40", 2))
            .Element(0x0028, 0x1203, "OW", std::string("\x50\x60", 2));
    };
    CDicomFile file;
    ASSERT_TRUE(LoadImageBytes(file, image.Bytes()));
    const MCImage* frame = file.GetFrame(0);
    ASSERT_NE(frame, nullptr);
    // A marker of -1 and a four-byte-per-entry table right after the header are what this test
    // expects for palette frames. The four bytes are red, green, blue and 0, as the expected bytes
    // show.
    EXPECT_EQ(frame->paletteMarker, -1);
    const uint8_t* palette = frame->buffer.data() + ImageHeaderSize;
    EXPECT_EQ(std::vector<uint8_t>(palette, palette + 8), (std::vector<uint8_t> {0x10, 0x30, 0x50, 0, 0x20, 0x40, 0x60, 0}));
}

// 2 x 2 bytes of `value` as one PackBits literal run in a one-segment RLE fragment.
std::string RleFragment(uint8_t value)
{
    std::string fragment(64, '\0');
    fragment[0] = 1;
    fragment[4] = 64;
    fragment += '\x03';
    fragment += std::string(4, char(value));
    return fragment;
}

// The transfer syntax is RLE Lossless. Frame k holds the value 10·k, so frame 5 is four bytes of
// 50.
ImageFile RleFrames(int count)
{
    ImageFile image;
    image.transferSyntax = "1.2.840.10008.1.2.5";
    image.frames = count;
    for (int k = 0; k < count; ++k)
        image.fragments.push_back(RleFragment(uint8_t(10 * k)));
    return image;
}

// After LoadImage only slot 0 is decoded. Slot 5 stays null until GetFrame(5) decodes it. Indices
// 6 and -1 lie outside the six frames and give null.
TEST(FrameDecoding, LaterFramesDecodeOnDemand)
{
    CDicomFile file;
    ASSERT_TRUE(LoadImageBytes(file, RleFrames(6).Bytes()));
    ASSERT_EQ(file.frameImages.size(), 6u);
    EXPECT_NE(file.frameImages[0], nullptr);
    EXPECT_EQ(file.frameImages[5], nullptr);
    EXPECT_EQ(Examine(file.GetFrame(5)).pixels, std::vector<uint8_t>(4, 50));
    EXPECT_EQ(file.GetFrame(6), nullptr);
    EXPECT_EQ(file.GetFrame(-1), nullptr);
}

// Three native frames of four bytes each, filled with 1, 2 and 3. LoadImage keeps only the first
// frame.
TEST(FrameDecoding, NativeFramesAfterTheFirstAreNotInMemory)
{
    ImageFile image;
    image.frames = 3;
    image.pixels = std::string("\x01\x01\x01\x01\x02\x02\x02\x02\x03\x03\x03\x03", 12);
    CDicomFile file;
    ASSERT_TRUE(LoadImageBytes(file, image.Bytes()));
    EXPECT_NE(file.GetFrame(0), nullptr);
    EXPECT_EQ(file.GetFrame(2), nullptr);

    // Loaded whole, every frame decodes and the stored pixel bytes are let go.
    CDicomFile whole;
    ASSERT_TRUE(LoadBytes(whole, image.Bytes(), Load::Full));
    ASSERT_TRUE(whole.DecodeAllFrames());
    EXPECT_EQ(Examine(whole.GetFrame(2)).pixels, std::vector<uint8_t>(4, 3));
    // Once every frame has been decoded, the Pixel Data element (7FE0,0010) is dropped from the
    // file.
    EXPECT_EQ(whole.FindTag(0x7FE0, 0x0010), nullptr);
}

TEST(FrameDecoding, AMissingFrameFailsTheVerification)
{
    ImageFile image = RleFrames(1);
    // RLE stores each byte of a 16-bit sample in its own segment, so two segments are needed.
    // RleFragment writes one.
    image.bitsAllocated = 16; // the fragment has one segment, not two
    CDicomFile file;
    // Either the load or the frame may fail; the test only requires that no frame 0 comes out.
    ASSERT_FALSE(LoadImageBytes(file, image.Bytes()) && file.GetFrame(0) != nullptr);
    // After a failed decode the pixel data is kept, and the failure is recorded with frame 0 and
    // its reason.
    EXPECT_FALSE(file.releasePixelData);
    EXPECT_TRUE(file.decodeFailed);
    EXPECT_NE(file.FindTag(0x7FE0, 0x0010), nullptr);
    EXPECT_EQ(file.FailedFrame(), 0);
    EXPECT_EQ(file.DecodeFailure().text, "RLE: 16-bit samples need 2 segments, the header states 1 (frame 0)");
}

// DecodeAllFrames runs to its end whatever fails, and the frame of lowest index that
// failed is reported with its reason; a decoding in which every frame decodes reports none.
TEST(FrameDecoding, AFrameThatDoesNotDecodeIsReportedWithItsReason)
{
    // Frame 1's fragment is empty and frame 2's is a single byte, so both fail. Only the lower
    // index, 1, is reported.
    ImageFile broken = RleFrames(3);
    broken.fragments[1].clear();
    broken.fragments[2] = "x";
    TempFile temp(".dcm");
    broken.Bytes().WriteTo(temp.Path());
    CDicomFile file;
    ASSERT_TRUE(file.LoadFull(temp.Path16()));
    EXPECT_TRUE(file.DecodeAllFrames());
    EXPECT_EQ(file.FailedFrame(), 1);
    EXPECT_EQ(file.DecodeFailure().kind, platform::FailureKind::Decode);
    EXPECT_EQ(file.DecodeFailure().text, "no fragment holds this frame (frame 1)");

    // Reloading a good file into the same object clears the earlier failure. FailedFrame returns
    // to -1 and DecodeFailure becomes false.
    RleFrames(3).Bytes().WriteTo(temp.Path());
    ASSERT_TRUE(file.LoadFull(temp.Path16()));
    EXPECT_TRUE(file.DecodeAllFrames());
    EXPECT_EQ(file.FailedFrame(), -1);
    EXPECT_FALSE(file.DecodeFailure());
}

TEST(FrameDecoding, JpegPreparationCountsTheFramesDecoded)
{
    ImageFile image;
    // The transfer syntax is JPEG Baseline. None of the three fragments is a JPEG stream.
    image.transferSyntax = "1.2.840.10008.1.2.4.50";
    image.frames = 3;
    image.fragments = {"not a jpeg", "nor this", "nor this"};
    CDicomFile file;
    ASSERT_TRUE(LoadImageBytes(file, image.Bytes()));
    // After loading, the count of decoded frames is expected to be 1, and frame 1 is not decoded.
    EXPECT_EQ(file.numberOfFrames, 1);
    // A stream that does not decode still gives a frame: zeros. It counts as failed.
    EXPECT_EQ(Examine(file.GetFrame(0)).pixels, std::vector<uint8_t>(4, 0));
    EXPECT_EQ(file.DecodeFailure().text, "JPEG: Not a JPEG file: starts with 0x6e 0x6f (frame 0)");
    EXPECT_EQ(file.GetFrame(1), nullptr);
}

TEST(FrameDecoding, UnsupportedLayoutsLeaveTheSlotEmpty)
{
    for (const char* photometric : {"RGBA", "HSV"}) {
        ImageFile image;
        image.photometric = photometric;
        // RGBA takes four samples per pixel and HSV three, each over four pixels. The load result
        // is ignored; only the empty slot is checked.
        image.samplesPerPixel = photometric == std::string("RGBA") ? 4 : 3;
        image.pixels = std::string(size_t(4) * image.samplesPerPixel, '\x01');
        CDicomFile file;
        LoadImageBytes(file, image.Bytes());
        EXPECT_EQ(file.GetFrame(0), nullptr) << photometric;
    }
}

// Compressed fixtures decode to their uncompressed source, exactly or within the
// codec's error.
struct CodecCase {
    // The tolerance is the largest absolute difference allowed per sample. 0 also requires the
    // same minimum and maximum as the source.
    const char* compressed;
    const char* source;
    int tolerance;
};

class CodecRoundTrip : public testing::TestWithParam<CodecCase> { };

Decoded DecodeFixture(const std::string& name, CDicomFile& file)
{
    // EXPECT is used instead of ASSERT, so a load that fails still returns, through Examine, a
    // Decoded with no pixels. That case is caught in the test by the size checks.
    EXPECT_TRUE(file.LoadImage(FixturePath16("imaging/" + name))) << name;
    return Examine(file.GetFrame(0));
}

TEST_P(CodecRoundTrip, FrameZeroMatchesTheSource)
{
    const CodecCase& c = GetParam();
    CDicomFile sourceFile, compressedFile;
    const Decoded source = DecodeFixture(std::string(c.source) + ".dcm", sourceFile);
    const Decoded decoded = DecodeFixture(std::string(c.compressed) + ".dcm", compressedFile);
    ASSERT_FALSE(source.pixels.empty());
    ASSERT_EQ(decoded.pixels.size(), source.pixels.size());
    EXPECT_EQ(decoded.header.width, source.header.width);
    EXPECT_EQ(decoded.header.bitsPerPixel, source.header.bitsPerPixel);
    if (c.tolerance == 0) {
        EXPECT_EQ(decoded.pixels, source.pixels);
        EXPECT_EQ(decoded.header.minimum, source.header.minimum);
        EXPECT_EQ(decoded.header.maximum, source.header.maximum);
        return;
    }
    int worst = 0;
    // 16-bit frames are compared per sample, so the tolerance is in sample values. Other frames
    // (8-bit grey and 24-bit RGB) are compared per byte.
    if (source.header.bitsPerPixel == 16) {
        const auto a = Samples16(source), b = Samples16(decoded);
        for (size_t i = 0; i < a.size(); ++i)
            worst = std::max(worst, std::abs(a[i] - b[i]));
    } else {
        for (size_t i = 0; i < source.pixels.size(); ++i)
            worst = std::max(worst, std::abs(int(source.pixels[i]) - int(decoded.pixels[i])));
    }
    EXPECT_LE(worst, c.tolerance);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, CodecRoundTrip,
    testing::Values(CodecCase {"grey8_rle", "grey8", 0}, CodecCase {"grey8_jpeg_lossless", "grey8", 0},
        CodecCase {"grey8_jpegls", "grey8", 0}, CodecCase {"grey8_j2k", "grey8", 0}, CodecCase {"grey8_jp2", "grey8", 0},
        CodecCase {"grey8_jpeg_baseline", "grey8", 24}, CodecCase {"grey12_jpegls", "grey12", 0},
        CodecCase {"grey12_jpegls_near3", "grey12", 3}, CodecCase {"grey12_jpeg_extended", "grey12", 64},
        CodecCase {"grey12_j2k_lossy", "grey12", 256}, CodecCase {"grey16s_rle", "grey16s", 0},
        CodecCase {"grey16s_jpeg_lossless", "grey16s", 0}, CodecCase {"grey16s_jpegls", "grey16s", 0},
        CodecCase {"grey16s_j2k", "grey16s", 0}, CodecCase {"rgb8_rle", "rgb8", 0},
        CodecCase {"rgb8_jpeg_lossless", "rgb8", 0}, CodecCase {"rgb8_jpegls", "rgb8", 0},
        CodecCase {"rgb8_jpegls_planes", "rgb8", 0}, CodecCase {"rgb8_jpegls_near2", "rgb8", 2},
        CodecCase {"rgb8_j2k", "rgb8", 0}, CodecCase {"rgb8_jp2", "rgb8", 0},
        CodecCase {"rgb8_jpeg_baseline_rgb", "rgb8", 48}, CodecCase {"rgb8_jpeg_baseline_ybr422", "rgb8", 64},
        CodecCase {"frames8_rle", "frames8", 0}, CodecCase {"frames8_jpeg_lossless", "frames8", 0},
        CodecCase {"frames8_j2k", "frames8", 0}),
    [](const testing::TestParamInfo<CodecCase>& info) { return std::string(info.param.compressed); });

TEST(FrameDecoding, CompressedMultiFrameDecodesEveryFrameOnDemand)
{
    CDicomFile source;
    // The reference is the native file, loaded whole with every frame decoded. The compressed
    // files are loaded with LoadImage, so frames 1 to 3 decode only when GetFrame asks for them.
    ASSERT_TRUE(source.LoadFull(FixturePath16("imaging/frames8.dcm")));
    ASSERT_TRUE(source.DecodeAllFrames());
    for (const char* name : {"frames8_rle.dcm", "frames8_j2k.dcm"}) {
        CDicomFile file;
        ASSERT_TRUE(file.LoadImage(FixturePath16("imaging/" + std::string(name))));
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(Examine(file.GetFrame(k)).pixels, Examine(source.GetFrame(k)).pixels) << name << " frame " << k;
    }
}

TEST(SampleLayout, PlanesAndInterleavedSamplesConvertBothWays)
{
    const std::vector<uint8_t> planes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 99};
    const std::vector<uint8_t> interleaved = {1, 4, 7, 2, 5, 8, 3, 6, 9, 99};
    std::vector<uint8_t> frame = planes;
    // Three pixels of three samples take the first nine bytes. The trailing 99 lies beyond them
    // and stays where it is in both directions.
    InterleavePlanes(frame, 3, 3);
    EXPECT_EQ(frame, interleaved);
    SplitIntoPlanes(frame, 3, 3);
    EXPECT_EQ(frame, planes);
    // Too short for its pixels: left alone.
    std::vector<uint8_t> shortFrame = {1, 2, 3};
    InterleavePlanes(shortFrame, 3, 3);
    EXPECT_EQ(shortFrame, (std::vector<uint8_t> {1, 2, 3}));
}

// A fragment of a few hundred bytes stating 4867 samples per pixel would have made a
// 48 MB frame of planes, then interleaved it at a stride of 4867: RLE holds at most 15
// segments, so the frame is refused before its buffer is made.
TEST(FrameDecoding, RleFrameOfMoreSegmentsThanAFragmentHoldsIsRefused)
{
    ImageFile image;
    image.transferSyntax = "1.2.840.10008.1.2.5";
    image.rows = 100;
    image.columns = 100;
    image.samplesPerPixel = 4867;
    std::string fragment = RleFragment(7);
    fragment += std::string(256, '\x80'); // no-op control bytes: the stream may claim this many pixels
    image.fragments = {fragment};
    CDicomFile file;
    // For 8-bit samples each sample needs its own segment, so 4867 segments are needed, against
    // the 15 that the RLE header can list. The load succeeds, but frame 0 is refused.
    ASSERT_TRUE(LoadImageBytes(file, image.Bytes()));
    EXPECT_EQ(file.GetFrame(0), nullptr);
    EXPECT_EQ(file.FailedFrame(), 0);
    EXPECT_EQ(file.FailedFrameReason(),
        "RLE: 4867 samples per pixel of 8 bits need 4867 segments, more than the 15 a fragment holds");
}

// Rows and columns stated as UL may each be near 2^31: the frame size must not wrap to
// something small.
TEST(FrameDecoding, FrameSizeThatPassesSixtyFourBitsIsRefused)
{
    ImageFile image;
    image.transferSyntax = "1.2.840.10008.1.2.5";
    image.fragments = {RleFragment(1)};
    DicomBytes bytes = image.Bytes();
    CDicomFile file;
    ASSERT_TRUE(LoadBytes(file, bytes, Load::Full));
    // Two rows by two columns at one byte each give 4 bytes.
    EXPECT_EQ(file.ExpectedFrameSize(), 4u);
    // rows × columns here is exactly 2^58 + 1, since (2^29 − 32767)(2^29 + 32769) = 2^58 + 1. With
    // eight samples per pixel, ExpectedFrameSize is expected to return 0 instead of a wrapped
    // value.
    file.rows = 536838145;
    file.columns = 536903681;
    file.samplesPerPixel = 8;
    EXPECT_EQ(file.ExpectedFrameSize(), 0u);
    // The result of DecodeAllFrames is not checked. Only the absence of frame 0 matters.
    file.DecodeAllFrames();
    EXPECT_EQ(file.GetFrame(0), nullptr);
}

} // namespace
