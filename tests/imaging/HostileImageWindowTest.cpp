// Hostile media against what the image window reads through: reduced JPEG 2000
// renditions, the shared cache's pointer values and its memory budget.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <fstream>
#include <random>

#include "imaging/DecodedImageCache.h"
#include "imaging/DicomFile.h"
#include "imaging/FrameRender.h"
#include "support/Deflate.h"
#include "support/ImageFile.h"
#include "support/Jpeg2000Encode.h"

namespace {

constexpr const char* Jpeg2000Lossless = "1.2.840.10008.1.2.4.90";

std::vector<int32_t> Noise(size_t count, uint32_t precision, uint32_t seed = 7)
{
    std::mt19937 random(seed);
    std::vector<int32_t> samples(count);
    for (auto& s : samples)
        s = int32_t(random() & ((1u << precision) - 1));
    return samples;
}

// A JPEG 2000 file of one frame whose data set states rows x columns.
ImageFile Jpeg2000File(uint16_t rows, uint16_t columns, const std::string& codestream, uint16_t bits = 8)
{
    ImageFile image;
    image.transferSyntax = Jpeg2000Lossless;
    image.rows = rows;
    image.columns = columns;
    image.bitsAllocated = bits;
    image.fragments = {codestream};
    return image;
}

struct Written {
    explicit Written(const ImageFile& image) { image.Bytes().WriteTo(file.Path()); }
    std::u16string Path() const { return file.Path16(); }
    TempFile file{".dcm"};
};

bool LoadWhole(CDicomFile& file, const std::u16string& path)
{
    return file.LoadHeader(path) && file.LoadFull(path);
}

} // namespace


std::string FromHex(std::string_view hex)
{
    std::string bytes;
    for (size_t k = 0; k + 1 < hex.size(); k += 2)
        bytes += char(std::stoi(std::string(hex.substr(k, 2)), nullptr, 16));
    return bytes;
}

// 64 x 2 pixels coded with one wavelet level (as gdcmconv --j2k codes them), the image
// height in SIZ then set to 1: the full frame decodes to 64 x 1.
constexpr std::string_view OneRowCodestream =
    "ff4fff510029000000000040000000010000000000000000000000400000000200000000000000000001070101ff52000c0000"
    "0001000004040001ff5c00044040ff64002a000143726561746564206279204744434d2f4f70656e4a5045472076657273696f"
    "6e20322e352e30ff90000a00000000009b0001ff93df851491f5a56866d689677013cfb8af184a9e03f87d8e0248f7c8a89ef0"
    "5f4a77f4a07e54bf4558dfb2a1036cca57fe026418c956a907ce719d754c293142a343bd41eedd3df16c0356c648cfc333e6c9"
    "c6364fa952c6a59f3f202bfb362a27cc60d4bd557f606821531dbc5d0777f1daa404a3cfb0d62a01be0155529eb32d9f9ba9ae"
    "dbc6dde0d06f6a8bafffd9";

// A frame the full decode shows must not take the process down on the reduced route:
// a side of one pixel leaves no room for a level to be left out.
TEST(HostileImageWindow, ReducedRenditionOfAFrameOneRowHigh)
{
    const std::string codestream = FromHex(OneRowCodestream);
    ASSERT_EQ(codestream.size(), 266u);
    const Written image(Jpeg2000File(1, 64, codestream));
    DecodedImageCache cache;
    const RenderedFrame full = cache.Render(image.Path(), {});
    ASSERT_FALSE(full.failure) << full.failure.text;
    EXPECT_EQ(full.width, 64u);
    EXPECT_EQ(full.height, 1u);

    // The window asks for frames 2 x 1024 across or more; a test picture of 64 asks for 32.
    // A side of one pixel cannot lose a level: the full route shows it.
    DecodedImageCache fresh;
    EXPECT_FALSE(fresh.RenderReduced(image.Path(), {}, 32).has_value());
    CDicomFile file;
    ASSERT_TRUE(LoadWhole(file, image.Path()));
    // Asked directly, the decoder leaves out nothing rather than fail in OpenJPEG.
    const std::unique_ptr<MCImage> decoded = file.DecodeReducedFrame(0, 1);
    ImageHeader header;
    ASSERT_TRUE(decoded && ReadImageHeader(decoded->buffer, header));
    EXPECT_EQ(header.width, 64u);
    EXPECT_EQ(header.height, 1u);
}

// A stream without wavelet levels has nothing to leave out: the "quick" rendition would be
// the full decode, made twice.
TEST(HostileImageWindow, NoReducedRenditionFromAStreamWithoutLevels)
{
    Jpeg2000Source source;
    source.width = source.height = 128;
    source.resolutions = 1;
    source.samples = Noise(128 * 128, 8);
    const std::string codestream = EncodeJpeg2000(source);
    ASSERT_FALSE(codestream.empty());
    const Written image(Jpeg2000File(128, 128, codestream));
    CDicomFile file;
    ASSERT_TRUE(LoadWhole(file, image.Path()));
    EXPECT_FALSE(RenderReducedFrame(file, {}, 32).has_value());
    // The same picture with levels to leave out does give one.
    source.resolutions = 3;
    const Written levelled(Jpeg2000File(128, 128, EncodeJpeg2000(source)));
    CDicomFile other;
    ASSERT_TRUE(LoadWhole(other, levelled.Path()));
    const std::optional<RenderedFrame> reduced = RenderReducedFrame(other, {}, 32);
    ASSERT_TRUE(reduced.has_value());
    EXPECT_EQ(reduced->width, 32u); // two levels out: 128 / 4
}

// A deflated data set holds up to 100 times its size on disk once inflated: the budget
// counts what it holds.
TEST(HostileImageWindow, DeflatedFilesStayWithinTheBudget)
{
    const uint64_t budget = uint64_t(8) << 20;
    DecodedImageCache cache(budget);
    std::vector<std::unique_ptr<TempFile>> files;
    std::vector<std::u16string> paths;
    for (int k = 0; k < 8; ++k) {
        ImageFile image;
        image.transferSyntax = "1.2.840.10008.1.2.1.99";
        image.pixels = std::string(4, char(k));
        image.extra = [](DicomBytes& bytes) {
            bytes.Text(0x0029, 0x0010, "LO", "VELKA TEST").Element(0x0029, 0x1010, "OB", std::string(size_t(3) << 20, '\0'));
        };
        const std::string plain = image.Bytes().Bytes();
        const size_t metaEnd = 144 + (uint8_t(plain[140]) | uint8_t(plain[141]) << 8 | uint8_t(plain[142]) << 16);
        files.push_back(std::make_unique<TempFile>(".dcm"));
        std::ofstream(files.back()->Path(), std::ios::binary)
            << plain.substr(0, metaEnd) + RawDeflate(std::string_view(plain).substr(metaEnd));
        paths.push_back(files.back()->Path16());
        const RenderedFrame rendered = cache.Render(paths.back(), {});
        ASSERT_FALSE(rendered.failure) << rendered.failure.text;
    }
    int held = 0;
    for (const auto& path : paths)
        held += cache.Holds(path) ? 1 : 0;
    // Each file held keeps its inflated data set of more than 3 MiB.
    EXPECT_GE(held, 1);
    EXPECT_LE(uint64_t(held) * (uint64_t(3) << 20), budget)
        << held << " files held, " << cache.HeldBytes() << " bytes counted";
}

// Windows of no, negative, infinite or undefined width, in a file whose slope is huge, go
// through the render as any other.
TEST(HostileImageWindow, WindowsOfAnyWidthRender)
{
    ImageFile image;
    image.rows = image.columns = 3;
    image.bitsAllocated = 16;
    image.pixelRepresentation = 1;
    image.pixels = Words16({0x8000, 0xFFFF, 0, 1, 2, 0x7FFF, 100, 200, 300});
    image.extra = [](DicomBytes& bytes) {
        bytes.Text(0x0028, 0x1052, "DS", "-1e300").Text(0x0028, 0x1053, "DS", "1e300");
    };
    const Written file(image);
    DecodedImageCache cache;
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const DisplayWindow window : {DisplayWindow{0, 0}, DisplayWindow{40, -5}, DisplayWindow{nan, nan},
             DisplayWindow{inf, inf}, DisplayWindow{-inf, 1e308}, DisplayWindow{1e308, 1e-308}}) {
        RenderRequest request;
        request.window = window;
        const RenderedFrame rendered = cache.Render(file.Path(), request);
        ASSERT_FALSE(rendered.failure) << rendered.failure.text;
        EXPECT_EQ(rendered.bgr.size(), 27u);
        EXPECT_FALSE(std::isnan(rendered.fullRange.centre) || std::isnan(rendered.fullRange.width));
    }
}
