// The OpenJPEG adapter: formats tried in order, components laid out as the frame bodies
// read them, and nothing read past the fragment or written past the frame.
#include <gtest/gtest.h>

#include "imaging/codecs/Jpeg2000Decoder.h"
#include "imaging/codecs/Jpeg2000Header.h"
#include "imaging/codecs/CodecFixtures.h"
#include "imaging/codecs/HostileVariants.h"

namespace {

struct Jpeg2000Case {
    const char* encoded;
    const char* source;
    Jpeg2000Format format;
    int sampleBits; // 8: bytes; 16: 16-bit samples
    int bitsStored;
    bool isSigned;
    int64_t maxError; // 0: lossless
    double minPsnr;
};

void PrintTo(const Jpeg2000Case& c, std::ostream* os)
{
    *os << c.encoded;
}

class Jpeg2000Fixture : public testing::TestWithParam<Jpeg2000Case> { };

TEST_P(Jpeg2000Fixture, DecodesEveryFrameWithinItsBound)
{
    const Jpeg2000Case& c = GetParam();
    const EncodedImage image(c.encoded);
    const auto sources = SourceFrames(c.source);
    ASSERT_EQ(image.fragments.size(), sources.size());
    for (size_t k = 0; k < sources.size(); ++k) {
        const auto frame = DecodeJpeg2000Fragment(image.fragments[k], image.Layout());
        ASSERT_TRUE(frame.has_value()) << "frame " << k;
        EXPECT_EQ(frame->format, c.format) << "frame " << k;
        ASSERT_EQ(frame->bytes.size(), image.Layout().expectedSize);
        if (c.maxError == 0) {
            EXPECT_EQ(frame->bytes, sources[k]) << "frame " << k;
        } else {
            const SampleError error = CompareSamples(frame->bytes, sources[k], c.sampleBits, c.bitsStored, c.isSigned);
            EXPECT_LE(error.maximum, c.maxError) << "frame " << k;
            EXPECT_GE(error.psnr, c.minPsnr) << "frame " << k;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, Jpeg2000Fixture,
    testing::Values(Jpeg2000Case{"grey8_j2k.dcm", "grey8.dcm", Jpeg2000Format::Codestream, 8, 8, false, 0, 0},
        Jpeg2000Case{"rgb8_j2k.dcm", "rgb8.dcm", Jpeg2000Format::Codestream, 8, 8, false, 0, 0},
        Jpeg2000Case{"grey16s_j2k.dcm", "grey16s.dcm", Jpeg2000Format::Codestream, 16, 16, true, 0, 0},
        Jpeg2000Case{"frames8_j2k.dcm", "frames8.dcm", Jpeg2000Format::Codestream, 8, 8, false, 0, 0},
        Jpeg2000Case{"grey8_jp2.dcm", "grey8.dcm", Jpeg2000Format::Jp2, 8, 8, false, 0, 0},
        Jpeg2000Case{"rgb8_jp2.dcm", "rgb8.dcm", Jpeg2000Format::Jp2, 8, 8, false, 0, 0},
        // Irreversible wavelet at 8:1; measured 33 at most, 55 dB.
        Jpeg2000Case{"grey12_j2k_lossy.dcm", "grey12.dcm", Jpeg2000Format::Codestream, 16, 12, false, 60, 50}));

FrameLayout WithSize(FrameLayout layout, size_t size)
{
    layout.expectedSize = size;
    return layout;
}

TEST(Jpeg2000Decoder, FrameSmallerThanTheImageTakesItsFirstSamples)
{
    struct Case {
        const char* encoded;
        const char* source;
        size_t size;
        size_t unit; // bytes of one sample (one sample per pixel) or of one pixel
    };
    // Sizes that cut a sample or a pixel in two as well as whole ones.
    for (const Case& c : {Case{"grey8_j2k.dcm", "grey8.dcm", 100, 1}, Case{"grey16s_j2k.dcm", "grey16s.dcm", 101, 2},
             Case{"rgb8_j2k.dcm", "rgb8.dcm", 302, 3}, Case{"rgb8_j2k.dcm", "rgb8.dcm", 1, 3}}) {
        const EncodedImage image(c.encoded);
        const Bytes source = SourceFrames(c.source).at(0);
        const auto frame = DecodeJpeg2000Fragment(image.fragments.at(0), WithSize(image.Layout(), c.size));
        ASSERT_TRUE(frame.has_value()) << c.encoded;
        ASSERT_EQ(frame->bytes.size(), c.size) << c.encoded;
        // Whole samples or pixels are the source's; a part left over stays zero.
        const size_t whole = c.size / c.unit * c.unit;
        EXPECT_EQ(Bytes(frame->bytes.begin(), frame->bytes.begin() + long(whole)),
            Bytes(source.begin(), source.begin() + long(whole)))
            << c.encoded;
        EXPECT_EQ(Bytes(frame->bytes.begin() + long(whole), frame->bytes.end()), Bytes(c.size - whole, 0)) << c.encoded;
    }
}

TEST(Jpeg2000Decoder, FrameLargerThanTheImageIsZeroFilled)
{
    const EncodedImage image("grey8_j2k.dcm");
    const Bytes source = SourceFrames("grey8.dcm").at(0);
    const auto frame = DecodeJpeg2000Fragment(image.fragments.at(0), WithSize(image.Layout(), source.size() * 3));
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ(Bytes(frame->bytes.begin(), frame->bytes.begin() + long(source.size())), source);
    EXPECT_EQ(Bytes(frame->bytes.begin() + long(source.size()), frame->bytes.end()), Bytes(source.size() * 2, 0));
}

TEST(Jpeg2000Decoder, OneSampleLayoutsTakeTheLowBitsOfComponentZero)
{
    // The 16-bit signed image read as 8 bits: the low byte of each sample.
    const EncodedImage image("grey16s_j2k.dcm");
    const Bytes source = SourceFrames("grey16s.dcm").at(0);
    FrameLayout layout = image.Layout();
    layout.bitsAllocated = 8;
    layout.expectedSize = source.size() / 2;
    const auto frame = DecodeJpeg2000Fragment(image.fragments.at(0), layout);
    ASSERT_TRUE(frame.has_value());
    for (size_t j = 0; j < layout.expectedSize; ++j)
        ASSERT_EQ(frame->bytes[j], source[2 * j]) << j;
}

TEST(Jpeg2000Decoder, ColourLayoutNeedsThreeComponents)
{
    const EncodedImage image("grey8_j2k.dcm");
    FrameLayout layout = image.Layout();
    layout.samplesPerPixel = 3;
    layout.expectedSize *= 3;
    EXPECT_FALSE(DecodeJpeg2000Fragment(image.fragments.at(0), layout).has_value());
}

TEST(Jpeg2000Decoder, UnreadableFragmentsGiveNothing)
{
    const EncodedImage image("grey8_j2k.dcm");
    const auto good = image.fragments.at(0);
    const Bytes text = {'n', 'o', 't', ' ', 'J', 'P', 'E', 'G', ' ', '2', '0', '0', '0'};
    const Bytes startOnly = {0xFF, 0x4F};
    const Bytes signatureOnly = {0, 0, 0, 12, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
    const Bytes headerOnly(good.begin(), good.begin() + 20);
    struct Case {
        Bytes fragment;
        std::string reason;
    };
    for (const Case& c : {Case{Bytes{}, "JPEG 2000: the fragment is empty"},
             Case{text, "JPEG 2000: "}, Case{startOnly, "JPEG 2000: "}, Case{signatureOnly, "JPEG 2000: "},
             Case{headerOnly, "JPEG 2000: "}}) {
        std::string why;
        EXPECT_FALSE(DecodeJpeg2000Fragment(c.fragment, image.Layout(), &why).has_value()) << c.fragment.size();
        EXPECT_TRUE(why.starts_with(c.reason)) << why;
        EXPECT_GT(why.size(), 12u) << c.fragment.size() << ": a reason, not the prefix alone";
    }
}

// Big-endian words of 16 or 32 bits, as a codestream holds them.
void PutWords(Bytes& out, int bits, std::initializer_list<uint32_t> values)
{
    for (uint32_t v : values)
        for (int shift = bits - 8; shift >= 0; shift -= 8)
            out.push_back(uint8_t(v >> shift));
}

// A codestream of 8-bit components in one tile, without wavelet levels, whose packets
// are all empty: a flat image of any size from a few dozen bytes.
Bytes EmptyCodestream(uint32_t width, uint32_t height, uint16_t components = 1)
{
    // One empty packet (a zero byte) per component and precinct of 2^15 x 2^15.
    const uint32_t packets = components * ((width + 32767) / 32768) * ((height + 32767) / 32768);
    Bytes bytes;
    PutWords(bytes, 16, {0xFF4F, 0xFF51, 38 + 3 * uint32_t(components), 0}); // SOC; SIZ
    PutWords(bytes, 32, {width, height, 0, 0, width, height, 0, 0});
    PutWords(bytes, 16, {components});
    for (uint16_t c = 0; c < components; ++c)
        bytes.insert(bytes.end(), {7, 1, 1}); // unsigned 8-bit, not subsampled
    PutWords(bytes, 16, {0xFF52, 12}); // COD: LRCP, one layer, no levels, 64 x 64 blocks, 5/3
    bytes.insert(bytes.end(), {0, 0, 0, 1, 0, 0, 4, 4, 0, 1});
    PutWords(bytes, 16, {0xFF5C, 4, 0x4040}); // QCD: reversible
    PutWords(bytes, 16, {0xFF90, 10, 0}); // SOT: tile 0, one tile-part
    PutWords(bytes, 32, {12 + 2 + packets});
    PutWords(bytes, 16, {0x0001, 0xFF93}); // part 0 of 1; SOD
    bytes.insert(bytes.end(), packets, 0);
    PutWords(bytes, 16, {0xFFD9}); // EOC
    return bytes;
}

Bytes Box(const char* type, const Bytes& payload)
{
    Bytes box;
    PutWords(box, 32, {uint32_t(8 + payload.size())});
    box.insert(box.end(), type, type + 4);
    box.insert(box.end(), payload.begin(), payload.end());
    return box;
}

// The codestream in JP2 boxes: signature, file type, header (image header, colour), codestream.
Bytes Jp2File(const Bytes& codestream, uint32_t width, uint32_t height, uint16_t components)
{
    Bytes imageHeader;
    PutWords(imageHeader, 32, {height, width});
    PutWords(imageHeader, 16, {components});
    imageHeader.insert(imageHeader.end(), {7, 7, 0, 0});
    const Bytes colour = {1, 0, 0, 0, 0, 0, uint8_t(components < 3 ? 17 : 16)}; // greyscale or sRGB
    Bytes header = Box("ihdr", imageHeader);
    const Bytes colourBox = Box("colr", colour);
    header.insert(header.end(), colourBox.begin(), colourBox.end());
    Bytes file;
    for (const Bytes& box :
        {Box("jP  ", {0x0D, 0x0A, 0x87, 0x0A}), Box("ftyp", {'j', 'p', '2', ' ', 0, 0, 0, 0, 'j', 'p', '2', ' '}),
            Box("jp2h", header), Box("jp2c", codestream)})
        file.insert(file.end(), box.begin(), box.end());
    return file;
}

// OpenJPEG holds every sample at once: an image larger than its frame decodes up to 2^24
// samples (4096 x 4096 here), and one beyond that (40000 x 40000) is refused.
TEST(Jpeg2000Decoder, ImageFarLargerThanItsFrameIsNotDecoded)
{
    FrameLayout layout;
    layout.rows = layout.columns = 64;
    layout.bitsAllocated = 8;
    layout.expectedSize = 64 * 64;
    const auto small = DecodeJpeg2000Fragment(EmptyCodestream(64, 64), layout);
    ASSERT_TRUE(small.has_value());
    EXPECT_EQ(small->bytes, Bytes(64 * 64, 128)); // all zero, level-shifted
    const auto atTheLimit = DecodeJpeg2000Fragment(EmptyCodestream(4096, 4096), layout);
    ASSERT_TRUE(atTheLimit.has_value());
    EXPECT_EQ(atTheLimit->bytes, Bytes(64 * 64, 128));
    for (const auto& [width, height] : {std::pair{4097u, 4096u}, std::pair{40000u, 40000u}}) {
        std::string why;
        EXPECT_FALSE(DecodeJpeg2000Fragment(EmptyCodestream(width, height), layout, &why).has_value());
        EXPECT_NE(why.find("decode budget"), std::string::npos) << why;
    }
}

// OpenJPEG sets up every component of every tile while it reads the header: a stream of
// more components than a frame has samples is refused before it gets there, as a
// codestream and inside JP2 boxes.
TEST(Jpeg2000Decoder, StreamsOfMoreThanFourComponentsAreNotRead)
{
    FrameLayout layout;
    layout.rows = layout.columns = 16;
    layout.samplesPerPixel = 3;
    layout.bitsAllocated = 8;
    layout.expectedSize = 16 * 16 * 3;
    for (uint16_t components : {4, 5}) {
        const Bytes codestream = EmptyCodestream(16, 16, components);
        const auto plain = DecodeJpeg2000Fragment(codestream, layout);
        const auto boxed = DecodeJpeg2000Fragment(Jp2File(codestream, 16, 16, components), layout);
        EXPECT_EQ(plain.has_value(), components == 4) << components;
        EXPECT_EQ(boxed.has_value(), components == 4) << components;
        if (boxed) {
            EXPECT_EQ(boxed->format, Jpeg2000Format::Jp2);
        }
    }
}

// A main header in which OpenJPEG would set up more than the budget before our check of
// the image could run: many tiles, or transform records copied into each tile.
TEST(Jpeg2000Decoder, HeadersThatSetUpTooMuchAreNotRead)
{
    struct Case {
        const char* name;
        uint32_t width, height, tile; // of the image, of its square tiles
        uint16_t components;
        bool transform;
        size_t padding; // bytes before the end, for tiles to have room
        bool read;
    };
    for (const Case& c : {Case{"one tile", 64, 64, 64, 1, false, 0, true},
             Case{"2048 tiles of one component, with room", 512, 256, 8, 1, false, 30000, true},
             Case{"4096 tiles of one component", 512, 512, 8, 1, false, 60000, false},
             Case{"2048 tiles without room for them", 512, 256, 8, 1, false, 0, false},
             Case{"a transform record", 64, 64, 64, 1, true, 0, false},
             Case{"five components", 64, 64, 64, 5, false, 0, false}}) {
        Bytes bytes;
        PutWords(bytes, 16, {0xFF4F, 0xFF51, 38 + 3 * uint32_t(c.components), 0});
        PutWords(bytes, 32, {c.width, c.height, 0, 0, c.tile, c.tile, 0, 0});
        PutWords(bytes, 16, {c.components});
        for (uint16_t k = 0; k < c.components; ++k)
            bytes.insert(bytes.end(), {7, 1, 1});
        PutWords(bytes, 16, {0xFF52, 12});
        bytes.insert(bytes.end(), {0, 0, 0, 1, 0, 0, 4, 4, 0, 1});
        if (c.transform)
            PutWords(bytes, 16, {0xFF74, 8, 0, 0x0300, 0});
        PutWords(bytes, 16, {0xFF90, 10, 0, 0, 0, 0x0001, 0xFF93});
        bytes.insert(bytes.end(), c.padding, 0);
        PutWords(bytes, 16, {0xFFD9});
        EXPECT_EQ(HeaderWithinBudget(bytes), c.read) << c.name;
    }
}

class Jpeg2000Hostile : public testing::TestWithParam<const char*> { };

// Cut and damaged copies: every call returns with a frame of S bytes or none, and the
// sanitizer build sees no access outside fragment or frame.
TEST_P(Jpeg2000Hostile, DamagedFragmentsReturn)
{
    const EncodedImage image(GetParam());
    ASSERT_FALSE(image.fragments.empty());
    const auto variants = HostileVariants(image.fragments[0]);
    size_t decoded = 0;
    for (const Bytes& variant : variants) {
        const auto frame = DecodeJpeg2000Fragment(variant, image.Layout());
        if (frame) {
            EXPECT_EQ(frame->bytes.size(), image.Layout().expectedSize);
            ++decoded;
        }
    }
    EXPECT_LT(decoded, variants.size()); // damage is noticed at least sometimes
}

INSTANTIATE_TEST_SUITE_P(Fixtures, Jpeg2000Hostile,
    testing::Values("grey8_j2k.dcm", "rgb8_jp2.dcm", "grey16s_j2k.dcm", "grey12_j2k_lossy.dcm"));

} // namespace
