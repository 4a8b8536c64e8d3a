// The DICOM RLE decoder: PackBits segments into frames laid out as the frame bodies read
// them, and nothing past the fragment or the frame whatever the header says.
#include <gtest/gtest.h>

#include "imaging/codecs/RleDecoder.h"
#include "imaging/codecs/CodecFixtures.h"

namespace {

FrameLayout Layout(int32_t rows, int32_t columns, int32_t samples, int32_t bits)
{
    FrameLayout layout;
    layout.rows = rows;
    layout.columns = columns;
    layout.samplesPerPixel = samples;
    layout.bitsAllocated = bits;
    layout.expectedSize = size_t(rows) * size_t(columns) * size_t(samples) * size_t(bits) / 8;
    return layout;
}

void Put32(Bytes& bytes, size_t at, uint32_t value)
{
    for (size_t i = 0; i < 4; ++i)
        bytes[at + i] = uint8_t(value >> (8 * i));
}

// A 64-byte header with this segment count and these offsets (the rest zero).
Bytes Header(uint32_t segmentCount, std::initializer_list<uint32_t> offsets)
{
    Bytes header(64, 0);
    Put32(header, 0, segmentCount);
    size_t at = 4;
    for (uint32_t offset : offsets) {
        Put32(header, at, offset);
        at += 4;
    }
    return header;
}

// A well-formed fragment: the header naming each segment, then the segments.
Bytes Fragment(const std::vector<Bytes>& segments)
{
    Bytes fragment(64, 0);
    Put32(fragment, 0, uint32_t(segments.size()));
    for (size_t i = 0; i < segments.size(); ++i) {
        Put32(fragment, 4 * (i + 1), uint32_t(fragment.size()));
        fragment.insert(fragment.end(), segments[i].begin(), segments[i].end());
    }
    return fragment;
}

Bytes Concat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes Text(std::string_view text)
{
    return Bytes(text.begin(), text.end());
}

// --- the fixtures that dcmtk compressed ----------------------------------------------------

struct FixtureCase {
    const char* encoded;
    const char* source;
    bool planes; // several samples per pixel come out one plane per segment
};

class RleFixture : public testing::TestWithParam<FixtureCase> { };

TEST_P(RleFixture, DecodesEveryFrameToItsSource)
{
    const EncodedImage image(GetParam().encoded);
    const auto sources = SourceFrames(GetParam().source);
    ASSERT_EQ(image.fragments.size(), sources.size());
    const FrameLayout layout = image.Layout();
    for (size_t k = 0; k < sources.size(); ++k) {
        std::string why;
        const auto frame = DecodeRleFragment(image.fragments[k], layout, &why);
        ASSERT_TRUE(frame.has_value()) << "frame " << k;
        EXPECT_EQ(why, "") << "frame " << k;
        const Bytes expected = GetParam().planes ? ToPlanes(sources[k], size_t(layout.samplesPerPixel)) : sources[k];
        EXPECT_EQ(*frame, expected) << "frame " << k;
        // In place (16-bit samples and several samples per pixel), in either layout, over a
        // frame that held other bytes: every byte written.
        const bool inPlaceDone = layout.bitsAllocated == 16 || layout.samplesPerPixel > 1;
        for (const bool planes : {false, true}) {
            Bytes inPlace(layout.expectedSize, 0xCD);
            why = "unchanged";
            ASSERT_EQ(DecodeRleFragmentInPlace(image.fragments[k], layout, planes, inPlace, &why), inPlaceDone)
                << "frame " << k;
            if (!inPlaceDone)
                continue;
            EXPECT_EQ(why, "unchanged") << "frame " << k;
            const bool manyPlanes = layout.samplesPerPixel > 1 && planes;
            EXPECT_EQ(inPlace, manyPlanes ? ToPlanes(sources[k], size_t(layout.samplesPerPixel)) : sources[k])
                << "frame " << k << (planes ? " as planes" : " interleaved");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, RleFixture,
    testing::Values(FixtureCase{"grey8_rle.dcm", "grey8.dcm", false}, FixtureCase{"rgb8_rle.dcm", "rgb8.dcm", true},
        FixtureCase{"grey16s_rle.dcm", "grey16s.dcm", false}, FixtureCase{"frames8_rle.dcm", "frames8.dcm", false}));

// --- PackBits and the segment layouts -------------------------------------------------------

TEST(RleDecoder, LiteralsRunsAndTheNoOpControlByte)
{
    // 2: three literals; -2 (0xFE): a run of three; -128 (0x80): skipped; 0: one literal.
    const Bytes segment = {0x02, 'a', 'b', 'c', 0xFE, 'x', 0x80, 0x00, 'z'};
    const auto frame = DecodeRleFragment(Fragment({segment}), Layout(1, 7, 1, 8));
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ(*frame, Text("abcxxxz"));
}

TEST(RleDecoder, SixteenBitsInterleaveLowAndHighSegmentsLittleEndian)
{
    const Bytes high = {0x01, 0x12, 0xAB}; // samples 0x1234 and 0xABCD
    const Bytes low = {0x01, 0x34, 0xCD};
    const auto frame = DecodeRleFragment(Fragment({high, low}), Layout(1, 2, 1, 16));
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ(*frame, (Bytes{0x34, 0x12, 0xCD, 0xAB}));
}

TEST(RleDecoder, SixteenBitsWithoutExactlyTwoSegmentsGiveNoFrame)
{
    const Bytes segment = {0x01, 0x12, 0xAB};
    for (size_t count : {1u, 3u, 4u}) {
        const std::vector<Bytes> segments(count, segment);
        std::string why;
        EXPECT_FALSE(DecodeRleFragment(Fragment(segments), Layout(1, 2, 1, 16), &why).has_value()) << count;
        EXPECT_EQ(why, "RLE: 16-bit samples need 2 segments, the header states " + std::to_string(count));
    }
}

TEST(RleDecoder, ThreeSamplesWithOffsetsGiveOnePlanePerSegment)
{
    const Bytes red = {0xFD, 'r'}, green = {0x02, 'g', 'h', 'i', 0x00, 'j'}, blue = {0xFD, 'b'};
    const auto frame = DecodeRleFragment(Fragment({red, green, blue}), Layout(2, 2, 3, 8));
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ(*frame, Text("rrrrghijbbbb"));
}

TEST(RleDecoder, ThreeSamplesWithoutSecondAndThirdOffsetsAreOneStream)
{
    // One segment holds all twelve bytes; offsets 2 and 3 are zero.
    const Bytes stream = {0x0B, '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'A', 'B'};
    const auto frame = DecodeRleFragment(Concat(Header(1, {64}), stream), Layout(2, 2, 3, 8));
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ(*frame, Text("0123456789AB"));
}

TEST(RleDecoder, AShortResultIsDecodedAgainFromTheFirstByte)
{
    // No header at all: offset 1 reads as "defg", far outside, which produces nothing, so
    // the whole fragment is taken as one PackBits stream.
    const auto frame = DecodeRleFragment(Text("\x07"
                                              "abcdefgh"),
        Layout(1, 8, 1, 8));
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ(*frame, Text("abcdefgh"));
}

// What the segments do not fill reads as zeros, and the frame is reported as not whole
// (the byte count is that of the larger reading: the segments, or the whole fragment as
// one stream).
TEST(RleDecoder, SegmentsThatDoNotFillTheFrameAreReported)
{
    std::string why;
    const auto bytes = DecodeRleFragment(Fragment({{0x02, 'a', 'b', 'c'}}), Layout(16, 16, 1, 8), &why);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_TRUE(why.starts_with("RLE: the segments give ")) << why;
    EXPECT_TRUE(why.ends_with(" of the frame's 256 bytes")) << why;

    why.clear();
    const auto words = DecodeRleFragment(Fragment({{0x01, 0x12, 0xAB}, {0x00, 0x34}}), Layout(1, 2, 1, 16), &why);
    ASSERT_TRUE(words.has_value());
    EXPECT_EQ(why, "RLE: the segments give 2 of the frame's 4 bytes");
    EXPECT_EQ(*words, (Bytes{0x34, 0x12, 0x00, 0xAB})); // the second low byte is missing
}

TEST(RleDecoder, ARunLongerThanTheFrameFillsTheFrameOnly)
{
    const Bytes segment = {0x81, 'q'}; // -127: 128 copies
    const auto frame = DecodeRleFragment(Fragment({segment}), Layout(2, 5, 1, 8));
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ(*frame, Bytes(10, 'q'));
}

TEST(RleDecoder, AnEmptyFragmentGivesNoFrame)
{
    for (int bits : {8, 16}) {
        std::string why;
        EXPECT_FALSE(DecodeRleFragment({}, Layout(4, 4, 1, bits), &why).has_value());
        EXPECT_EQ(why, "RLE: the fragment is empty");
    }
}

// --- hostile fragments: each gives a frame of S bytes or none, and reads and writes
// nothing outside (the sanitizer build checks that) ------------------------------------------

struct HostileCase {
    const char* name;
    Bytes fragment;
    FrameLayout layout;
    bool givesFrame;
};

std::vector<HostileCase> HostileCases()
{
    const Bytes run = {0x81, 0x55};
    const Bytes truncatedLiteral = {0x7F, 1, 2, 3};
    return {
        {"offset past the end", Concat(Header(1, {0xFFFFFFF0}), run), Layout(8, 8, 1, 8), true},
        {"offsets past the end, three planes", Concat(Header(3, {0xFFFFFF00, 0xFFFFFF80, 0xFFFFFFFF}), run),
            Layout(4, 4, 3, 8), true},
        {"sixteen bits, second offset below the first", Concat(Header(2, {200, 70}), run), Layout(8, 8, 1, 16), true},
        {"sixteen bits, second offset past the end", Concat(Header(2, {64, 0xFFFFFFFF}), run), Layout(8, 8, 1, 16),
            true},
        {"literal longer than the input", Concat(Header(1, {64}), truncatedLiteral), Layout(8, 8, 1, 8), true},
        {"run value missing", Concat(Header(1, {64}), {0xF0}), Layout(4, 4, 1, 8), true},
        {"huge segment count", Concat(Header(0xFFFFFFFF, {64}), run), Layout(8, 8, 1, 8), true},
        {"shorter than the header", Bytes{1, 0, 0, 0, 64, 0}, Layout(4, 4, 1, 8), true},
        {"sixteen bits, shorter than the header", Bytes{2, 0, 0, 0}, Layout(4, 4, 1, 16), true},
        {"more samples than offsets", Concat(Header(15, {64, 64, 64, 64}), run), Layout(3, 3, 14, 8), true},
        {"more samples than fifteen segments hold", Concat(Header(15, {64, 64, 64, 64}), run), Layout(3, 3, 16, 8), false},
        {"more sample bytes than fifteen segments hold", Concat(Header(2, {64, 64}), run), Layout(3, 3, 8, 16), false},
        {"frame size smaller than rows x columns", Concat(Header(1, {64}), run),
            [] {
                FrameLayout layout = Layout(1000, 1000, 1, 8);
                layout.expectedSize = 16;
                return layout;
            }(),
            true},
        {"sixteen bits, frame size smaller than rows x columns", Fragment({run, run}),
            [] {
                FrameLayout layout = Layout(1000, 1000, 1, 16);
                layout.expectedSize = 6;
                return layout;
            }(),
            true},
        {"negative rows", Concat(Header(1, {64}), run),
            [] {
                FrameLayout layout = Layout(4, 4, 3, 8);
                layout.rows = -4;
                return layout;
            }(),
            true},
        {"sixteen bits, one segment", Fragment({run}), Layout(8, 8, 1, 16), false},
    };
}

// The bytes of a frame of planes, interleaved.
Bytes Interleaved(const Bytes& planes, size_t samples)
{
    Bytes out(planes.size());
    const size_t pixels = planes.size() / samples;
    for (size_t j = 0; j < pixels; ++j)
        for (size_t k = 0; k < samples; ++k)
            out[j * samples + k] = planes[k * pixels + j];
    return out;
}

TEST(RleDecoder, HostileFragmentsStayInsideFragmentAndFrame)
{
    for (const HostileCase& c : HostileCases()) {
        const auto frame = DecodeRleFragment(c.fragment, c.layout);
        ASSERT_EQ(frame.has_value(), c.givesFrame) << c.name;
        if (frame) {
            EXPECT_EQ(frame->size(), c.layout.expectedSize) << c.name;
        }
        // In place, the frame is exactly S bytes (the sanitizer build sees a write past it);
        // what is decoded there is the frame above, in the layout asked for.
        for (const bool planes : {false, true}) {
            Bytes inPlace(c.layout.expectedSize, 0xCD);
            if (!DecodeRleFragmentInPlace(c.fragment, c.layout, planes, inPlace))
                continue;
            ASSERT_TRUE(frame.has_value()) << c.name;
            const bool interleave = !planes && c.layout.bitsAllocated == 8
                && RleFragmentDecodesToPlanes(c.fragment, c.layout.samplesPerPixel);
            EXPECT_EQ(inPlace, interleave ? Interleaved(*frame, size_t(c.layout.samplesPerPixel)) : *frame) << c.name;
        }
    }
}

// A frame of more sample bytes per pixel than a fragment has segments for is refused before
// anything is decoded: 4867 samples of a 100 x 100 frame would otherwise make 48 MB of
// planes from a fragment of a few bytes, and interleave them.
TEST(RleDecoder, MoreSegmentsThanAFragmentHoldsGiveNoFrame)
{
    for (const FrameLayout& layout : {Layout(100, 100, 4867, 8), Layout(4, 4, 16, 8), Layout(4, 4, 8, 16)}) {
        std::string why;
        EXPECT_FALSE(DecodeRleFragment(Fragment({{0x81, 0x55}}), layout, &why).has_value()) << layout.samplesPerPixel;
        EXPECT_NE(why.find("more than the 15 a fragment holds"), std::string::npos) << why;
        Bytes frame(16, 0);
        EXPECT_FALSE(DecodeRleFragmentInPlace(Fragment({{0x81, 0x55}}), layout, false, frame)) << layout.samplesPerPixel;
    }
    EXPECT_EQ(RleLayoutFault(Layout(4, 4, 15, 8)), "");
    EXPECT_EQ(RleLayoutFault(Layout(4, 4, 7, 16)), "");
}

} // namespace
