// The preview of large JPEG 2000 and 8-bit DCT JPEG frames decoded only as large as the
// picture needs: which frames are reduced and by how much, that the reduced picture is the
// full one within a tight bound, and that streams that do not fit the reduced route fall
// back to the full one.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <random>

#include "imaging/DicomFile.h"
#include "imaging/Preview.h"
#include "support/ImageFile.h"
#include "support/Jpeg2000Encode.h"
#include "support/JpegEncode.h"

namespace {

// Transfer syntax UIDs written into each test file. The cases below show the syntax decides the
// reduction: up to 4 levels for JPEG 2000, up to 3 for 8-bit DCT JPEG, and none for the lossless,
// JPEG-LS and native syntaxes.
constexpr const char* JpegBaseline = "1.2.840.10008.1.2.4.50";
constexpr const char* JpegExtended = "1.2.840.10008.1.2.4.51";
constexpr const char* JpegProgressive = "1.2.840.10008.1.2.4.55"; // retired, still read
constexpr const char* Jpeg2000Lossless = "1.2.840.10008.1.2.4.90";

// A photograph-like frame: a shaded background, soft-edged discs, and noise from a seeded
// generator (as tools/make_bench_images.sh makes them), `channels` bytes a pixel.
std::string Photograph(uint32_t width, uint32_t height, int channels, uint32_t seed)
{
    // A fixed seed gives the same frame on every run with a given standard library, so the reduced
    // and full previews always compare the same pixels.
    std::mt19937 random(seed);
    // Two draws of 0..7 minus 7 give noise from -7 to +7, most often near 0.
    std::uniform_int_distribution<int> noise(0, 7);
    std::string bytes(size_t(width) * height * size_t(channels), '\0');
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            // dx and dy place the large disc at (0.45 w, 0.5 h) with radii 0.3 w and 0.36 h, so 1
            // - dx² - dy² is positive only inside it.
            const double dx = (x - 0.45 * width) / (0.3 * width), dy = (y - 0.5 * height) / (0.36 * height);
            // Multiplying by 6 before clamping makes a soft rim: the weight is 0 at the edge and
            // reaches 1 once dx² + dy² ≤ 5/6.
            const double disc = std::clamp((1.0 - dx * dx - dy * dy) * 6.0, 0.0, 1.0);
            const double ex = (x - 0.7 * width) / (0.05 * width), ey = (y - 0.3 * height) / (0.05 * height);
            // The small spot sits at (0.7 w, 0.3 h) with radius 0.05 of each side. The factor 3
            // widens its rim, so full weight comes only where ex² + ey² ≤ 2/3.
            const double spot = std::clamp((1.0 - ex * ex - ey * ey) * 3.0, 0.0, 1.0);
            for (int c = 0; c < channels; ++c) {
                // The background climbs 50 levels from left to right, is 20 higher per channel,
                // and adds a vertical sine of amplitude 12.
                const double base = 60 + 50.0 * x / width + 20 * c + 12 * std::sin(3.0 * y / height);
                // Each shape pulls the value toward its own per-channel target. At the disc centre
                // the weight is 1, so the channels become 150, 120 and 90.
                const double value = base + disc * (150 - 30 * c - base) + spot * (30 + 40 * c - base);
                // Samples are pixel-interleaved: channel c of (x, y) sits at (y·w + x)·channels +
                // c. The clamp keeps the noisy value within 0..255.
                bytes[(size_t(y) * width + x) * size_t(channels) + size_t(c)] =
                    char(std::clamp(int(value) + noise(random) + noise(random) - 7, 0, 255));
            }
        }
    return bytes;
}

// A body section of 12-bit values: air, trunk, lungs, a vertebra, soft-edged over 4 pixels
// as tools/make_bench_images.sh paints them (and as the partial volume blurs a scan), with
// noise. Hard edges alias in the full frame's 16-fold point sampling, which the reduced
// frame's low band does not (3.3 levels apart on average).
std::vector<int32_t> Section(uint32_t size, uint32_t seed)
{
    std::mt19937 random(seed);
    // Two draws of 0..31 add 0..62 to every sample, on top of the shapes.
    std::uniform_int_distribution<int> noise(0, 31);
    std::vector<int32_t> samples(size_t(size) * size);
    // Centre and radii are fractions of `size`; `level` is the value the shape paints at full
    // weight.
    struct Shape {
        double cx, cy, rx, ry, level;
    };
    // The order matters because each shape blends over the value left by the earlier ones. The
    // lungs (180) cut into the trunk (1030), and the inner 1250 ellipse overwrites the middle of
    // the 2100 one.
    const Shape shapes[] = {{0.5, 0.52, 0.42, 0.34, 1030}, {0.33, 0.45, 0.12, 0.17, 180}, {0.67, 0.45, 0.12, 0.17, 180},
        {0.5, 0.78, 0.05, 0.045, 2100}, {0.5, 0.78, 0.028, 0.025, 1250}};
    for (uint32_t y = 0; y < size; ++y)
        for (uint32_t x = 0; x < size; ++x) {
            double value = 40;
            for (const Shape& s : shapes) {
                const double dx = (x - s.cx * size) / (s.rx * size), dy = (y - s.cy * size) / (s.ry * size);
                // The weight is about (pixels inside the rim) / 4 along the smaller radius, so it
                // reaches 1 four pixels in. For size 2048, a lung's rx of 0.12 is 245.76 pixels,
                // which gives a sharpness of 30.72.
                const double sharpness = std::min(s.rx, s.ry) * size / 8.0;
                const double weight = std::clamp((1.0 - dx * dx - dy * dy) * sharpness, 0.0, 1.0);
                // Only shapes above level 400 (the trunk and the two vertebra ellipses) get a
                // horizontal sine of amplitude 45; the lungs stay flat.
                value += weight * (s.level + (s.level > 400 ? 45 * std::sin(x * 9.0 / size) : 0) - value);
            }
            // Truncation happens before the noise is added, so air, at 40, is stored as 40..102.
            samples[size_t(y) * size + x] = int32_t(value) + noise(random) + noise(random);
        }
    return samples;
}

// Wraps one encoded stream in a single fragment. The header size comes from the source, and a
// caller may overwrite it afterwards, as the "another size" case does.
ImageFile JpegFile(const JpegSource& source, const char* transferSyntax, const char* photometric)
{
    ImageFile image;
    image.transferSyntax = transferSyntax;
    image.columns = uint16_t(source.width);
    image.rows = uint16_t(source.height);
    image.samplesPerPixel = uint16_t(source.components);
    image.photometric = photometric;
    image.fragments = {EncodeJpeg(source)};
    return image;
}

// `h` and `v` are the sampling factors: (2, 1) gives the 4:2:2 cases and (2, 2) the 4:2:0 one. The
// seed width + height gives each size its own picture.
JpegSource ColourJpeg(uint32_t width, uint32_t height, bool ycbcr, int h, int v, bool progressive)
{
    JpegSource source;
    source.width = width;
    source.height = height;
    source.components = 3;
    source.ycbcr = ycbcr;
    source.horizontalSampling = h;
    source.verticalSampling = v;
    source.progressive = progressive;
    source.samples = Photograph(width, height, 3, width + height);
    return source;
}

// 12-bit samples are stored in 16-bit words. `resolutions` sets how many levels the stream has,
// and the seed is `size`.
ImageFile Grey16Jpeg2000(uint32_t size, int resolutions)
{
    Jpeg2000Source source;
    source.width = source.height = size;
    source.precision = 12;
    source.resolutions = resolutions;
    source.samples = Section(size, size);
    ImageFile image;
    image.transferSyntax = Jpeg2000Lossless;
    image.columns = image.rows = uint16_t(size);
    image.bitsAllocated = 16;
    image.bitsStored = 12;
    image.fragments = {EncodeJpeg2000(source)};
    // A stored window, as CT and MR images have.
    image.extra = [](DicomBytes& b) { b.Text(0x0028, 0x1050, "DS", "1100").Text(0x0028, 0x1051, "DS", "2200"); };
    return image;
}

// Three resolutions, as the "two levels" fallback case passes, leave fewer levels than a 1000 x
// 700 frame would be reduced by.
ImageFile ColourJpeg2000(uint32_t width, uint32_t height, int resolutions = 6)
{
    Jpeg2000Source source;
    source.resolutions = resolutions;
    source.width = width;
    source.height = height;
    source.components = 3;
    // The encoder takes planar samples, so the interleaved bytes are split into three planes, with
    // channel c starting at c·pixels.
    const std::string interleaved = Photograph(width, height, 3, 7);
    const size_t pixels = size_t(width) * height;
    source.samples.resize(pixels * 3);
    for (size_t c = 0; c < 3; ++c)
        for (size_t j = 0; j < pixels; ++j)
            source.samples[c * pixels + j] = uint8_t(interleaved[3 * j + c]);
    ImageFile image;
    image.transferSyntax = Jpeg2000Lossless;
    image.columns = uint16_t(width);
    image.rows = uint16_t(height);
    image.samplesPerPixel = 3;
    image.photometric = "RGB";
    image.fragments = {EncodeJpeg2000(source)};
    return image;
}

// Per-channel Pearson correlation and mean absolute difference between two previews.
struct Agreement {
    double correlation[3] = {0, 0, 0};
    double meanAbsolute[3] = {0, 0, 0};
};

// Per channel (blue, green, red), over the 128 x 128 pixels.
Agreement Compare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    Agreement agreement;
    // Pixels are 4 bytes each; only the first three are compared.
    const size_t n = size_t(PreviewSize) * PreviewSize;
    for (size_t c = 0; c < 3; ++c) {
        double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0, sad = 0;
        for (size_t j = 0; j < n; ++j) {
            const double x = a[4 * j + c], y = b[4 * j + c];
            sa += x, sb += y, saa += x * x, sbb += y * y, sab += x * y, sad += std::fabs(x - y);
        }
        // These are population covariance and variances from running sums: E[xy] − E[x]·E[y].
        const double cov = sab / n - sa / n * sb / n;
        const double va = saa / n - sa / n * sa / n, vb = sbb / n - sb / n * sb / n;
        // A flat channel has no defined correlation. It counts as 1 only when both variances are
        // equal, for instance both flat, and as 0 otherwise.
        agreement.correlation[c] = va > 0 && vb > 0 ? cov / std::sqrt(va * vb) : (va == vb ? 1 : 0);
        agreement.meanAbsolute[c] = sad / n;
    }
    return agreement;
}

// Holds the reduction PreviewReduction picks, whether DecodeReducedFrame produced a frame at it,
// and the previews from the default and fullDecode routes.
struct Reduced {
    int reduction = 0;
    bool decodesReduced = false;
    PreviewResult reduced;
    PreviewResult full;
};

Reduced PreviewBothWays(const std::u16string& path)
{
    Reduced both;
    CDicomFile file;
    // If the header does not load, `reduction` stays 0 and `decodesReduced` stays false. Both
    // previews are still taken, so their outcomes are still checked.
    if (file.LoadHeader(path)) {
        both.reduction = PreviewReduction(file);
        // DecodeReducedFrame runs only if ReadFirstFrame succeeded; frame 0 is decoded at the
        // chosen reduction.
        both.decodesReduced = file.ReadFirstFrame(path) && file.DecodeReducedFrame(0, both.reduction) != nullptr;
    }
    both.reduced = PreviewImageFile(path);
    // fullDecode forces the whole frame to be decoded; the call before it uses the default route,
    // which may reduce.
    both.full = PreviewImageFile(path, {.fullDecode = true});
    return both;
}

void ExpectCloseToFull(const Reduced& both, const std::string& name)
{
    ASSERT_EQ(both.full.outcome, PreviewOutcome::Picture) << name;
    ASSERT_EQ(both.reduced.outcome, PreviewOutcome::Picture) << name;
    // When nothing is reduced, both routes must give byte-identical pixels.
    if (both.reduction == 0) {
        EXPECT_EQ(both.reduced.pixels, both.full.pixels) << name;
        return;
    }
    EXPECT_TRUE(both.decodesReduced) << name;
    // A reduced picture must come without failure text, so a silent fallback to the full route
    // with an error would be caught.
    EXPECT_TRUE(both.reduced.failure.text.empty()) << name << ": " << both.reduced.failure.text;
    // The bounds below are a correlation of at least 0.98 and a mean difference of at most 3
    // levels, for each of the three channels.
    const Agreement agreement = Compare(both.reduced.pixels, both.full.pixels);
    for (int c = 0; c < 3; ++c) {
        EXPECT_GE(agreement.correlation[c], 0.98) << name << " channel " << c;
        EXPECT_LE(agreement.meanAbsolute[c], 3.0) << name << " channel " << c;
    }
    // Prints the measured agreement, so the test log shows how far each case stays inside the
    // bounds.
    std::cout << name << ": reduction " << both.reduction << ", correlation " << agreement.correlation[0] << " "
              << agreement.correlation[1] << " " << agreement.correlation[2] << ", mean difference "
              << agreement.meanAbsolute[0] << " " << agreement.meanAbsolute[1] << " " << agreement.meanAbsolute[2]
              << "\n";
}

// `name` gives both the test-name suffix and the printed parameter. `make` builds the file only
// when its test runs.
struct MadeCase {
    const char* name;
    std::function<ImageFile()> make;
};

// Lets gtest print a parameter by its name rather than as raw bytes.
void PrintTo(const MadeCase& c, std::ostream* os)
{
    *os << c.name;
}

class ReducedPreview : public testing::TestWithParam<MadeCase> { };

TEST_P(ReducedPreview, MatchesTheFullDecode)
{
    TempFile temp(".dcm");
    GetParam().make().Bytes().WriteTo(temp.Path());
    const Reduced both = PreviewBothWays(temp.Path16());
    // Every made case must be picked for reduction, so the comparison exercises the reduced
    // decoder and not the identical-pixels branch.
    EXPECT_GT(both.reduction, 0);
    ExpectCloseToFull(both, GetParam().name);
}

// The name generator turns each `name` into the test name, so the names must stay valid and
// unique.
INSTANTIATE_TEST_SUITE_P(Made, ReducedPreview,
    testing::Values(
        MadeCase{"rgb1024x768_baseline_422",
            [] { return JpegFile(ColourJpeg(1024, 768, true, 2, 1, false), JpegBaseline, "YBR_FULL_422"); }},
        MadeCase{"rgb1024x768_baseline_420",
            [] { return JpegFile(ColourJpeg(1024, 768, true, 2, 2, false), JpegBaseline, "YBR_FULL_422"); }},
        MadeCase{"rgb1024x768_baseline_rgb",
            [] { return JpegFile(ColourJpeg(1024, 768, false, 1, 1, false), JpegBaseline, "RGB"); }},
        MadeCase{"rgb768x1024_progressive",
            [] { return JpegFile(ColourJpeg(768, 1024, true, 2, 1, true), JpegProgressive, "YBR_FULL_422"); }},
        MadeCase{"grey1500x1000_extended",
            [] {
                JpegSource source;
                source.width = 1500;
                source.height = 1000;
                source.samples = Photograph(1500, 1000, 1, 3);
                return JpegFile(source, JpegExtended, "MONOCHROME2");
            }},
        MadeCase{"rgb1000x700_jpeg2000", [] { return ColourJpeg2000(1000, 700); }},
        MadeCase{"grey2048_12_bit_jpeg2000", [] { return Grey16Jpeg2000(2048, 6); }},
        MadeCase{"grey1024_12_bit_jpeg2000_without_window",
            [] {
                ImageFile image = Grey16Jpeg2000(1024, 6);
                // Dropping `extra` removes the stored window, so this case is a 12-bit frame with
                // no window at all.
                image.extra = nullptr;
                return image;
            }}),
    [](const testing::TestParamInfo<MadeCase>& info) { return std::string(info.param.name); });

// The benchmark images of tools/make_bench_images.sh, when they have been made.
TEST(ReducedPreview, BenchmarkImagesMatchTheFullDecode)
{
    // The folder comes from a compile-time definition.
    const std::filesystem::path folder = VELKA_BENCH_IMAGES_DIR;
    int compared = 0;
    for (const char* name : {"grey512-jpeg2000.dcm", "grey2048-jpeg2000.dcm", "rgb4000x3000-jpeg2000.dcm",
             "rgb4000x3000-jpeg-baseline.dcm"}) {
        const std::filesystem::path path = folder / name;
        // Missing images are skipped one by one; the test is skipped only if none of the four
        // exists.
        if (!std::filesystem::exists(path))
            continue;
        const std::string text = path.string();
        // Each byte of the path is widened to one char16_t.
        ExpectCloseToFull(PreviewBothWays(std::u16string(text.begin(), text.end())), name);
        ++compared;
    }
    if (compared == 0)
        GTEST_SKIP() << "no benchmark images in " << folder << " (tools/make_bench_images.sh makes them)";
}

ImageFile Header(const char* transferSyntax, uint16_t columns, uint16_t rows, uint16_t bits = 8)
{
    ImageFile image;
    image.transferSyntax = transferSyntax;
    image.columns = columns;
    image.rows = rows;
    image.bitsAllocated = bits;
    // A 16-byte zero fragment is enough, because only the header is loaded and PreviewReduction
    // decides from it.
    image.fragments = {std::string(16, '\0')};
    return image;
}

TEST(PreviewReduction, LeavesOutWhatThePictureDoesNotNeed)
{
    struct Case {
        const char* what;
        ImageFile image;
        int reduction;
    };
    ImageFile palette = Header(Jpeg2000Lossless, 4000, 3000);
    palette.photometric = "PALETTE COLOR";
    ImageFile stretched = Header(Jpeg2000Lossless, 4000, 3000);
    // A pixel aspect ratio of 1\2, which the cases expect to turn reduction off.
    stretched.extra = [](DicomBytes& b) { b.Text(0x0028, 0x0034, "IS", "1\\2"); };
    ImageFile deep = Header(Jpeg2000Lossless, 4000, 3000, 16);
    ImageFile deepWindowed = deep;
    deepWindowed.extra = [](DicomBytes& b) { b.Text(0x0028, 0x1050, "DS", "40").Text(0x0028, 0x1051, "DS", "400"); };
    // The JPEG 2000 pairs bracket the boundary: 2033 / 16 rounds up to 128, but 2032 / 16 is 127,
    // so only 3 levels fit. Likewise 255 / 2 rounds up to 128, but 254 / 2 is 127. For DCT JPEG,
    // 300 x 200 fits 128 x 85; halving gives 150 x 100, which still covers it, while a quarter
    // gives 75, which does not.
    const Case cases[] = {
        {"j2k 16-bit", deep, 1}, // one level at most
        {"j2k 16-bit with a window", deepWindowed, 1},
        // 4000 x 3000 is fitted to 128 x 96: 250 x 188 covers it, 125 x 94 does not.
        {"j2k 4000x3000", Header(Jpeg2000Lossless, 4000, 3000), 4},
        {"j2k 2048x2048", Header(Jpeg2000Lossless, 2048, 2048), 4},
        {"j2k 2033x2033", Header(Jpeg2000Lossless, 2033, 2033), 4},
        {"j2k 2032x2032", Header(Jpeg2000Lossless, 2032, 2032), 3},
        {"j2k 255x255", Header(Jpeg2000Lossless, 255, 255), 1},
        {"j2k 254x254", Header(Jpeg2000Lossless, 254, 254), 0},
        {"j2k 127x65", Header(Jpeg2000Lossless, 127, 65), 0},
        {"j2k 40000x300", Header(Jpeg2000Lossless, 40000, 300), 0}, // fitted to 128 x 1
        {"j2k 1x4000", Header(Jpeg2000Lossless, 1, 4000), 0},
        {"jpeg 4000x3000", Header(JpegBaseline, 4000, 3000), 3}, // DCT scaling stops at 1/8
        {"jpeg 1024x768", Header(JpegBaseline, 1024, 768), 3},
        {"jpeg 300x200", Header(JpegBaseline, 300, 200), 1},
        {"jpeg 12-bit", Header(JpegExtended, 4000, 3000, 16), 0},
        {"jpeg lossless", Header("1.2.840.10008.1.2.4.70", 4000, 3000), 0},
        {"jpeg-ls", Header("1.2.840.10008.1.2.4.80", 4000, 3000), 0},
        {"native", Header("1.2.840.10008.1.2.1", 4000, 3000), 0},
        {"palette", palette, 0},
        {"non-square pixels", stretched, 0},
    };
    // Each case goes through a real file, and only its header is loaded before PreviewReduction is
    // asked.
    for (const Case& c : cases) {
        TempFile temp(".dcm");
        c.image.Bytes().WriteTo(temp.Path());
        CDicomFile file;
        ASSERT_TRUE(file.LoadHeader(temp.Path16())) << c.what;
        EXPECT_EQ(PreviewReduction(file), c.reduction) << c.what;
    }
}

// Streams the reduced route cannot take give the picture and the failure of the full
// route, byte for byte: a JPEG stream of another size than the data set states, a cut
// one, a J2K stream of fewer levels than asked (what it has is left out), frames one
// pixel high.
TEST(ReducedPreview, StreamsThatDoNotFitFallBackToTheFullDecode)
{
    // The stream is 1024 x 768, but the header claims 1000 x 800.
    ImageFile otherSize = JpegFile(ColourJpeg(1024, 768, true, 2, 1, false), JpegBaseline, "YBR_FULL_422");
    otherSize.columns = 1000;
    otherSize.rows = 800;
    ImageFile cut = JpegFile(ColourJpeg(1024, 768, true, 2, 1, false), JpegBaseline, "YBR_FULL_422");
    // Keeps only the first half of the baseline stream.
    cut.fragments[0].resize(cut.fragments[0].size() / 2);
    ImageFile cutProgressive = JpegFile(ColourJpeg(1024, 768, true, 2, 2, true), JpegProgressive, "YBR_FULL_422");
    // Keeps only the first two thirds of the progressive 4:2:0 stream.
    cutProgressive.fragments[0].resize(cutProgressive.fragments[0].size() * 2 / 3);
    JpegSource thin;
    thin.width = 4000;
    thin.height = 1;
    // One row of 4000 flat samples at 0x80.
    thin.samples = std::string(4000, '\x80');
    // Copies `thin`'s settings, then sets a 2000 x 64 photograph-like frame.
    JpegSource twoRows = thin;
    twoRows.height = 64;
    twoRows.width = 2000;
    twoRows.samples = Photograph(2000, 64, 1, 5);
    struct Case {
        const char* what;
        ImageFile image;
        bool sameAsFull;
    };
    // When `sameAsFull` is true, the pixels must match byte for byte. When it is false, the
    // reduced picture only has to stay within a mean difference of 3 on channel 0.
    const Case cases[] = {
        {"jpeg of another size", otherSize, true},
        {"cut jpeg", cut, true},
        {"cut progressive jpeg", cutProgressive, true},
        {"one row", JpegFile(thin, JpegBaseline, "MONOCHROME2"), true},
        {"wide and low", JpegFile(twoRows, JpegBaseline, "MONOCHROME2"), false},
        {"j2k of two levels", ColourJpeg2000(1000, 700, 3), false},
    };
    for (const Case& c : cases) {
        TempFile temp(".dcm");
        c.image.Bytes().WriteTo(temp.Path());
        const PreviewResult reduced = PreviewImageFile(temp.Path16());
        const PreviewResult full = PreviewImageFile(temp.Path16(), {.fullDecode = true});
        // Outcome and failure text must match the full route in every case, including failing
        // ones.
        EXPECT_EQ(reduced.outcome, full.outcome) << c.what;
        EXPECT_EQ(reduced.failure.text, full.failure.text) << c.what;
        if (c.sameAsFull) {
            EXPECT_EQ(reduced.pixels, full.pixels) << c.what;
        } else {
            // An ASSERT failure here ends the whole test, so any remaining cases are not checked.
            ASSERT_EQ(full.outcome, PreviewOutcome::Picture) << c.what;
            const Agreement agreement = Compare(reduced.pixels, full.pixels);
            EXPECT_LE(agreement.meanAbsolute[0], 3.0) << c.what;
        }
    }
}

} // namespace
