// The libjpeg adapters: the build chosen by precision, scanlines into the frame, errors
// and short fragments handled inside the adapter.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include "imaging/codecs/JpegBuilds.h"
#include "imaging/codecs/JpegDecoder.h"
#include "imaging/codecs/CodecFixtures.h"
#include "imaging/codecs/HostileVariants.h"

namespace {

struct JpegCase {
    const char* encoded;
    const char* source;
    int precision;
    int sampleBits; // 8: bytes; 16: 16-bit samples
    int bitsStored;
    bool isSigned;
    int64_t maxError; // 0: lossless
    double minPsnr;
};

void PrintTo(const JpegCase& c, std::ostream* os)
{
    *os << c.encoded;
}

class JpegFixture : public testing::TestWithParam<JpegCase> { };

TEST_P(JpegFixture, DecodesEveryFrameWithinItsBound)
{
    const JpegCase& c = GetParam();
    const EncodedImage image(c.encoded);
    const auto sources = SourceFrames(c.source);
    ASSERT_EQ(image.fragments.size(), sources.size());
    for (size_t k = 0; k < sources.size(); ++k) {
        Bytes frame(image.Layout().expectedSize, 0);
        ASSERT_TRUE(DecodeJpegFragment(image.fragments[k], c.precision, frame)) << "frame " << k;
        const SampleError error = CompareSamples(frame, sources[k], c.sampleBits, c.bitsStored, c.isSigned);
        EXPECT_LE(error.maximum, c.maxError) << "frame " << k;
        if (c.maxError == 0) {
            EXPECT_EQ(frame, sources[k]) << "frame " << k;
        } else {
            EXPECT_GE(error.psnr, c.minPsnr) << "frame " << k;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, JpegFixture,
    testing::Values(JpegCase{"grey8_jpeg_lossless.dcm", "grey8.dcm", 8, 8, 8, false, 0, 0},
        JpegCase{"rgb8_jpeg_lossless.dcm", "rgb8.dcm", 8, 8, 8, false, 0, 0},
        JpegCase{"grey16s_jpeg_lossless.dcm", "grey16s.dcm", 16, 16, 16, true, 0, 0},
        JpegCase{"frames8_jpeg_lossless.dcm", "frames8.dcm", 8, 8, 8, false, 0, 0},
        // Quality 90; measured 8 / 47 dB, 1 / 66 dB, 7 / 43 dB and 27 / 48 dB.
        JpegCase{"grey8_jpeg_baseline.dcm", "grey8.dcm", 8, 8, 8, false, 12, 42},
        JpegCase{"rgb8_jpeg_baseline_rgb.dcm", "rgb8.dcm", 8, 8, 8, false, 4, 55},
        JpegCase{"rgb8_jpeg_baseline_ybr422.dcm", "rgb8.dcm", 8, 8, 8, false, 12, 38},
        JpegCase{"grey12_jpeg_extended.dcm", "grey12.dcm", 12, 16, 12, false, 40, 44}));

Bytes DecodeGrey8Lossless(int precision, bool* decoded)
{
    const EncodedImage image("grey8_jpeg_lossless.dcm");
    Bytes frame(image.Layout().expectedSize, 0);
    *decoded = !image.fragments.empty() && DecodeJpegFragment(image.fragments[0], precision, frame);
    return frame;
}

TEST(JpegDecoder, PrecisionChoosesTheBuild)
{
    struct Case {
        const char* file;
        int precision;
        bool decodes;
    };
    // An 8-bit DCT stream decodes only in the 8-bit build, a 12-bit one only in the
    // 12-bit build; 24 and 32 bits are colour read through the 8-bit build.
    for (const Case& c : {Case{"grey8_jpeg_baseline.dcm", 8, true}, Case{"grey8_jpeg_baseline.dcm", 24, true},
             Case{"grey8_jpeg_baseline.dcm", 32, true}, Case{"grey8_jpeg_baseline.dcm", 12, false},
             Case{"grey8_jpeg_baseline.dcm", 16, false}, Case{"grey12_jpeg_extended.dcm", 12, true},
             Case{"grey12_jpeg_extended.dcm", 8, false}, Case{"grey12_jpeg_extended.dcm", 16, false},
             Case{"grey16s_jpeg_lossless.dcm", 16, true}, Case{"grey16s_jpeg_lossless.dcm", 14, true}}) {
        const EncodedImage image(c.file);
        ASSERT_FALSE(image.fragments.empty()) << c.file;
        Bytes frame(image.Layout().expectedSize * 2, 0);
        EXPECT_EQ(DecodeJpegFragment(image.fragments[0], c.precision, frame), c.decodes)
            << c.file << " at precision " << c.precision;
    }
}

TEST(JpegDecoder, OtherPrecisionsDecodeNothing)
{
    for (int precision : {0, 1, 7, 10, 13, 15, 17, 64, -8}) {
        bool decoded = true;
        const Bytes frame = DecodeGrey8Lossless(precision, &decoded);
        EXPECT_FALSE(decoded) << precision;
        EXPECT_EQ(frame, Bytes(frame.size(), 0)) << precision;
        std::string why;
        Bytes target(frame.size(), 0);
        EXPECT_FALSE(DecodeJpegFragment(EncodedImage("grey8_jpeg_lossless.dcm").fragments.at(0), precision, target, &why));
        EXPECT_EQ(why, "JPEG: no decoder for " + std::to_string(precision) + "-bit samples");
    }
}

TEST(JpegDecoder, ImageLargerThanTheFrameFillsTheFrameOnly)
{
    const EncodedImage image("grey8_jpeg_lossless.dcm");
    const Bytes source = SourceFrames("grey8.dcm").at(0);
    // One and a half rows: the second row is cut, the third has no room.
    Bytes frame(127 + 63);
    ASSERT_TRUE(DecodeJpegFragment(image.fragments.at(0), 8, frame));
    EXPECT_EQ(frame, Bytes(source.begin(), source.begin() + long(frame.size())));
}

// The frame header of a copy of the fragment made to say `width` x `height`.
Bytes WithImageSize(std::span<const uint8_t> fragment, uint16_t width, uint16_t height)
{
    Bytes bytes(fragment.begin(), fragment.end());
    for (size_t i = 0; i + 8 < bytes.size(); ++i) {
        if (bytes[i] == 0xFF && bytes[i + 1] >= 0xC0 && bytes[i + 1] <= 0xC3) {
            bytes[i + 5] = uint8_t(height >> 8);
            bytes[i + 6] = uint8_t(height);
            bytes[i + 7] = uint8_t(width >> 8);
            bytes[i + 8] = uint8_t(width);
            return bytes;
        }
    }
    ADD_FAILURE() << "no frame header";
    return bytes;
}

// A stream of several scans is held whole before its first row comes out: an image that
// its few bytes could not code (40000 x 40000) is refused before anything is decoded.
TEST(JpegDecoder, ImageFarLargerThanItsFrameIsNotDecoded)
{
    const EncodedImage image("grey8_jpeg_baseline.dcm");
    const auto fragment = image.fragments.at(0);
    Bytes frame(127 * 65, 0);
    std::string why;
    EXPECT_FALSE(DecodeJpegFragment(WithImageSize(fragment, 40000, 40000), 8, frame, &why));
    EXPECT_TRUE(why.starts_with("JPEG: the image its header states is larger than the decode budget")) << why;
    EXPECT_EQ(frame, Bytes(frame.size(), 0));
    // Its own size decodes, and so does a larger image within the limit (4000 x 4000).
    EXPECT_TRUE(DecodeJpegFragment(WithImageSize(fragment, 127, 65), 8, frame));
    EXPECT_NE(frame, Bytes(frame.size(), 0));
    EXPECT_TRUE(DecodeJpegFragment(WithImageSize(fragment, 4000, 4000), 8, frame));
}

TEST(JpegDecoder, FrameLargerThanTheImageKeepsItsRest)
{
    const EncodedImage image("grey16s_jpeg_lossless.dcm");
    const Bytes source = SourceFrames("grey16s.dcm").at(0);
    Bytes frame(source.size() + 100, 0xEE);
    ASSERT_TRUE(DecodeJpegFragment(image.fragments.at(0), 16, frame));
    EXPECT_EQ(Bytes(frame.begin(), frame.begin() + long(source.size())), source);
    EXPECT_EQ(Bytes(frame.begin() + long(source.size()), frame.end()), Bytes(100, 0xEE));
}

TEST(JpegDecoder, AShortFragmentEndsTheImageAndKeepsWhatCameBefore)
{
    const EncodedImage image("grey8_jpeg_lossless.dcm");
    const Bytes source = SourceFrames("grey8.dcm").at(0);
    const auto fragment = image.fragments.at(0);
    Bytes frame(source.size(), 0);
    // The library meets the end of the image where the fragment stops and fills in the
    // rest; the frame keeps what decoded, and counts as not decoded whole.
    std::string why;
    EXPECT_FALSE(DecodeJpegFragment(fragment.first(fragment.size() / 2), 8, frame, &why));
    EXPECT_EQ(why, "JPEG: the stream ends before the image does");
    const size_t firstRows = 127 * 16;
    EXPECT_EQ(Bytes(frame.begin(), frame.begin() + firstRows), Bytes(source.begin(), source.begin() + firstRows));
}

TEST(JpegDecoder, StreamsWithoutAnImageFail)
{
    const Bytes startOnly = {0xFF, 0xD8};
    const Bytes startAndEnd = {0xFF, 0xD8, 0xFF, 0xD9};
    const Bytes text = {'n', 'o', 't', ' ', 'a', ' ', 'J', 'P', 'E', 'G'};
    for (const Bytes& fragment : {Bytes{}, startOnly, startAndEnd, text}) {
        for (int precision : {8, 12, 16}) {
            Bytes frame(64, 0);
            EXPECT_FALSE(DecodeJpegFragment(fragment, precision, frame)) << precision;
            EXPECT_EQ(frame, Bytes(64, 0));
        }
    }
}

TEST(JpegDecoder, HeaderOnlyFragmentsFail)
{
    // Everything up to the first byte of the scan: tables and frame header, no data.
    const EncodedImage image("grey8_jpeg_baseline.dcm");
    const auto fragment = image.fragments.at(0);
    const Bytes bytes(fragment.begin(), fragment.end());
    size_t scanStart = 0;
    for (size_t i = 0; i + 1 < bytes.size() && scanStart == 0; ++i) {
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xDA)
            scanStart = i;
    }
    ASSERT_NE(scanStart, 0u);
    Bytes frame(image.Layout().expectedSize, 0);
    std::string why;
    EXPECT_FALSE(DecodeJpegFragment(fragment.first(scanStart), 8, frame, &why));
    // The library's own message: the fake end of image arrives where a scan is due.
    EXPECT_TRUE(why.starts_with("JPEG: ")) << why;
    EXPECT_EQ(why, "JPEG: Invalid JPEG file structure: missing SOS marker");
}

TEST(JpegDecoder, LosslessColourStreamsAreNotColourConverted)
{
    // A JFIF marker makes libjpeg take a three-component stream for YCbCr; a lossless
    // stream still comes out as stored.
    const Bytes jfif = {
        0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00, 0x01, 0x01, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00};
    const EncodedImage image("rgb8_jpeg_lossless.dcm");
    const auto good = image.fragments.at(0);
    Bytes marked(good.begin(), good.begin() + 2);
    marked.insert(marked.end(), jfif.begin(), jfif.end());
    marked.insert(marked.end(), good.begin() + 2, good.end());
    Bytes frame(image.Layout().expectedSize, 0);
    ASSERT_TRUE(DecodeJpegFragment(marked, 8, frame));
    EXPECT_EQ(frame, SourceFrames("rgb8.dcm").at(0));
}

struct HostileCase {
    const char* encoded;
    int precision;
};

void PrintTo(const HostileCase& c, std::ostream* os)
{
    *os << c.encoded;
}

class JpegHostile : public testing::TestWithParam<HostileCase> { };

// Cut and damaged copies of every fixture: each call returns, whatever it reports, and
// the sanitizer build sees no access outside fragment or frame.
TEST_P(JpegHostile, DamagedFragmentsReturn)
{
    const EncodedImage image(GetParam().encoded);
    ASSERT_FALSE(image.fragments.empty());
    size_t decoded = 0;
    for (const Bytes& variant : HostileVariants(image.fragments[0])) {
        Bytes frame(image.Layout().expectedSize);
        decoded += DecodeJpegFragment(variant, GetParam().precision, frame);
    }
    EXPECT_GT(decoded, 0u); // damage after the header still gives an image
}

INSTANTIATE_TEST_SUITE_P(Fixtures, JpegHostile,
    testing::Values(HostileCase{"grey8_jpeg_lossless.dcm", 8}, HostileCase{"rgb8_jpeg_lossless.dcm", 8},
        HostileCase{"grey16s_jpeg_lossless.dcm", 16}, HostileCase{"grey8_jpeg_baseline.dcm", 8},
        HostileCase{"rgb8_jpeg_baseline_ybr422.dcm", 8}, HostileCase{"grey12_jpeg_extended.dcm", 12}));

} // namespace

namespace {

// A stream of many scans costs a pass over the image for each: past the limit it is not
// decoded at all. The scans are counted by the stream's markers, not by stray bytes.
TEST(JpegDecoder, StreamsOfTooManyScansAreNotDecoded)
{
    const EncodedImage image("grey8_jpeg_baseline.dcm");
    const auto fragment = image.fragments.at(0);
    EXPECT_EQ(JpegScanCount(fragment), 1u);
    const Bytes stream(fragment.begin(), fragment.end());
    const uint8_t startOfScan[] = {0xFF, 0xDA};
    const auto scanStart = std::search(stream.begin(), stream.end(), std::begin(startOfScan), std::end(startOfScan));
    ASSERT_NE(scanStart, stream.end());
    const size_t headerLength = (size_t(scanStart[2]) << 8 | scanStart[3]) + 2;
    const Bytes scanHeader(scanStart, scanStart + long(headerLength));
    for (size_t extra : {MaxJpegScans - 1, MaxJpegScans}) {
        // More scan headers, each with a stuffed FF 00 and a restart marker as its data.
        Bytes many(stream.begin(), scanStart);
        for (size_t k = 0; k < extra; ++k) {
            many.insert(many.end(), scanHeader.begin(), scanHeader.end());
            many.insert(many.end(), {0x12, 0xFF, 0x00, 0xFF, 0xD0, 0x34});
        }
        many.insert(many.end(), scanStart, stream.end());
        EXPECT_EQ(JpegScanCount(many), extra + 1);
        Bytes frame(127 * 65, 0xEE);
        if (extra + 1 > MaxJpegScans) {
            std::string why;
            EXPECT_FALSE(DecodeJpegFragment(many, 8, frame, &why));
            EXPECT_EQ(why, "JPEG: more than 100 scans");
            EXPECT_EQ(frame, Bytes(frame.size(), 0xEE)); // not even started
        }
    }
}

} // namespace

namespace {

// 8-bit DCT streams go to libjpeg-turbo, everything else to the IJG build of its precision.
TEST(JpegDecoder, EightBitDctStreamsGoToLibjpegTurbo)
{
    struct Case {
        const char* file;
        int precision;
        JpegLibrary library;
    };
    for (const Case& c : {Case{"grey8_jpeg_baseline.dcm", 8, JpegLibrary::Turbo},
             Case{"rgb8_jpeg_baseline_rgb.dcm", 24, JpegLibrary::Turbo},
             Case{"rgb8_jpeg_baseline_ybr422.dcm", 8, JpegLibrary::Turbo},
             Case{"grey8_jpeg_baseline.dcm", 12, JpegLibrary::Ijg12},
             Case{"grey8_jpeg_lossless.dcm", 8, JpegLibrary::Ijg8},
             Case{"rgb8_jpeg_lossless.dcm", 8, JpegLibrary::Ijg8},
             Case{"grey12_jpeg_extended.dcm", 8, JpegLibrary::Ijg8}, // SOF1 of 12 bits
             Case{"grey12_jpeg_extended.dcm", 12, JpegLibrary::Ijg12},
             Case{"grey16s_jpeg_lossless.dcm", 16, JpegLibrary::Ijg16},
             Case{"grey8_jpeg_baseline.dcm", 10, JpegLibrary::None}}) {
        const EncodedImage image(c.file);
        ASSERT_FALSE(image.fragments.empty()) << c.file;
        EXPECT_EQ(JpegLibraryFor(image.fragments[0], c.precision), c.library) << c.file << " at " << c.precision;
    }
    EXPECT_EQ(JpegLibraryFor({}, 8), JpegLibrary::Ijg8);
}

// libjpeg-turbo decodes the baseline fixtures to the same pixels as the IJG build did
// (the islow IDCT, fancy upsampling of 4:2:2, the same colour space defaults).
TEST(JpegDecoder, LibjpegTurboGivesTheIjgPixels)
{
    for (const char* file : {"grey8_jpeg_baseline.dcm", "rgb8_jpeg_baseline_rgb.dcm", "rgb8_jpeg_baseline_ybr422.dcm"}) {
        const EncodedImage image(file);
        ASSERT_FALSE(image.fragments.empty()) << file;
        Bytes turbo(image.Layout().expectedSize, 0), ijg(image.Layout().expectedSize, 0);
        ASSERT_TRUE(DecodeJpegFragment(image.fragments[0], 8, turbo)) << file;
        std::string why;
        ASSERT_TRUE(DecodeJpegFragment8(image.fragments[0], ijg, &why)) << file << why;
        EXPECT_EQ(turbo, ijg) << file;
    }
}

// DCT scaling: the stream must state the size asked for and be 8-bit DCT; the output is
// each side divided by 2^shift, rounded up, and close to the full frame's block means.
TEST(JpegDecoder, ScaledDecodes)
{
    const EncodedImage image("grey8_jpeg_baseline.dcm"); // 127 x 65
    const auto fragment = image.fragments.at(0);
    Bytes full(127 * 65, 0);
    ASSERT_TRUE(DecodeJpegFragment(fragment, 8, full));
    for (int shift : {1, 2, 3}) {
        const size_t columns = (127 + (1u << shift) - 1) >> shift, rows = (65 + (1u << shift) - 1) >> shift;
        Bytes scaled(columns * rows + 1, 0xEE);
        ASSERT_TRUE(DecodeJpegFragmentScaled(fragment, 127, 65, shift, scaled)) << shift;
        EXPECT_EQ(scaled.back(), 0xEE) << "written past the scaled frame at shift " << shift;
        // The scaled pixel at the centre of a block against the mean of the full block.
        const size_t step = size_t(1) << shift;
        double sum = 0;
        for (size_t y = 0; y < step; ++y)
            for (size_t x = 0; x < step; ++x)
                sum += full[(2 * step + y) * 127 + 2 * step + x];
        EXPECT_NEAR(double(scaled[2 * columns + 2]), sum / double(step * step), 24.0) << shift;
    }
    std::string why;
    Bytes frame(64 * 64, 0);
    EXPECT_FALSE(DecodeJpegFragmentScaled(fragment, 128, 65, 1, frame, &why));
    EXPECT_EQ(why, "JPEG: the stream's image is 127 x 65, not 128 x 65");
    EXPECT_FALSE(DecodeJpegFragmentScaled(fragment, 127, 65, 4, frame, &why));
    EXPECT_FALSE(DecodeJpegFragmentScaled(fragment, 127, 65, 0, frame, &why));
    EXPECT_FALSE(DecodeJpegFragmentScaled(EncodedImage("grey8_jpeg_lossless.dcm").fragments.at(0), 127, 65, 1, frame, &why));
    EXPECT_EQ(why, "JPEG: the stream is not 8-bit Huffman DCT");
    EXPECT_FALSE(DecodeJpegFragmentScaled(fragment.first(fragment.size() / 2), 127, 65, 1, frame, &why));
    EXPECT_EQ(why, "JPEG: the stream ends before the image does");
    for (const Bytes& variant : HostileVariants(fragment)) {
        Bytes target(64 * 33, 0);
        (void)DecodeJpegFragmentScaled(variant, 127, 65, 1, target);
    }
}

// The two libraries stay apart at link time: GDCM's build defines only prefixed symbols,
// and jpeg_* in this program is libjpeg-turbo's.
TEST(JpegDecoder, LibrariesDoNotShareSymbols)
{
    void* gdcm = dlopen("libgdcmjpeg8.so.3.0", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(gdcm, nullptr) << "the program does not link GDCM's 8-bit libjpeg";
    EXPECT_NE(dlsym(gdcm, "gdcmjpeg8_jpeg_CreateDecompress"), nullptr);
    EXPECT_EQ(dlsym(gdcm, "jpeg_CreateDecompress"), nullptr);
    dlclose(gdcm);
    void* turbo = dlsym(RTLD_DEFAULT, "jpeg_CreateDecompress");
    ASSERT_NE(turbo, nullptr);
    Dl_info where{};
    ASSERT_NE(dladdr(turbo, &where), 0);
    EXPECT_NE(std::string(where.dli_fname).find("libjpeg.so.62"), std::string::npos) << where.dli_fname;
}

} // namespace
