// The CharLS adapter: samples in the layout the stream declares, never a write past the
// frame, and a stream larger than the frame not decoded at all.
#include <gtest/gtest.h>

#include "imaging/codecs/JpegLsDecoder.h"
#include "imaging/codecs/CodecFixtures.h"
#include "imaging/codecs/HostileVariants.h"

namespace {

// One parameter row: an encoded fixture, the uncompressed fixture it must reproduce, and how to
// read its samples when the stream is near-lossless.
struct JpegLsCase {
    const char* encoded;
    const char* source;
    int sampleBits; // 8: bytes; 16: 16-bit samples
    bool isSigned;
    bool planes; // an uninterleaved colour stream decodes to one plane per component
    int64_t maxError; // the NEAR value the stream was made with; 0: lossless
};

// GoogleTest calls this to label each instantiated case by its encoded file name in test output.
void PrintTo(const JpegLsCase& c, std::ostream* os)
{
    *os << c.encoded;
}

class JpegLsFixture : public testing::TestWithParam<JpegLsCase> { };

TEST_P(JpegLsFixture, DecodesWithinItsNearValue)
{
    const JpegLsCase& c = GetParam();
    const EncodedImage image(c.encoded);
    const auto sources = SourceFrames(c.source);
    // Each fragment holds one frame, so the fragment count must equal the number of source frames
    // before they are compared pairwise.
    ASSERT_EQ(image.fragments.size(), sources.size());
    const FrameLayout layout = image.Layout();
    for (size_t k = 0; k < sources.size(); ++k) {
        // For the uninterleaved stream, the source frame is rearranged into one plane per sample
        // before comparing, so rgb8 with 3 samples per pixel is compared as three planes.
        const Bytes expected = c.planes ? ToPlanes(sources[k], size_t(layout.samplesPerPixel)) : sources[k];
        Bytes frame(layout.expectedSize, 0);
        ASSERT_TRUE(DecodeJpegLsFragment(image.fragments[k], frame)) << "frame " << k;
        // A lossless stream must match byte for byte. A near-lossless one must differ by at most
        // its NEAR value, and by more than zero, so that a fixture which decodes exactly fails
        // here.
        if (c.maxError == 0) {
            EXPECT_EQ(frame, expected) << "frame " << k;
        } else {
            const SampleError error = CompareSamples(frame, expected, c.sampleBits, 16, c.isSigned);
            EXPECT_LE(error.maximum, c.maxError) << "frame " << k;
            EXPECT_GT(error.maximum, 0) << "frame " << k << ": near-lossless stream decoded without loss";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, JpegLsFixture,
    testing::Values(JpegLsCase{"grey8_jpegls.dcm", "grey8.dcm", 8, false, false, 0},
        JpegLsCase{"rgb8_jpegls.dcm", "rgb8.dcm", 8, false, false, 0},
        JpegLsCase{"rgb8_jpegls_planes.dcm", "rgb8.dcm", 8, false, true, 0},
        JpegLsCase{"grey12_jpegls.dcm", "grey12.dcm", 16, false, false, 0},
        JpegLsCase{"grey16s_jpegls.dcm", "grey16s.dcm", 16, true, false, 0},
        JpegLsCase{"grey12_jpegls_near3.dcm", "grey12.dcm", 16, false, false, 3},
        JpegLsCase{"rgb8_jpegls_near2.dcm", "rgb8.dcm", 8, false, false, 2}));

TEST(JpegLsDecoder, StreamLargerThanTheFrameIsNotDecoded)
{
    const EncodedImage image("grey12_jpegls.dcm");
    // Every size is smaller than the decoded image: 1 byte, 254 bytes (127 two-byte samples), and
    // one byte short of the full frame. Each must be refused, and the 0xEE filler proves nothing
    // was written.
    for (size_t size : {size_t(1), size_t(127 * 2), image.Layout().expectedSize - 1}) {
        Bytes frame(size, 0xEE);
        EXPECT_FALSE(DecodeJpegLsFragment(image.fragments.at(0), frame)) << size;
        EXPECT_EQ(frame, Bytes(size, 0xEE)) << size;
    }
}

TEST(JpegLsDecoder, FrameLargerThanTheStreamKeepsItsRest)
{
    const EncodedImage image("grey8_jpegls.dcm");
    const Bytes source = SourceFrames("grey8.dcm").at(0);
    // The frame is 33 bytes longer than the image: decoding fills only the leading source.size()
    // bytes, and the trailing 33 must keep their 0xEE filler.
    Bytes frame(source.size() + 33, 0xEE);
    ASSERT_TRUE(DecodeJpegLsFragment(image.fragments.at(0), frame));
    EXPECT_EQ(Bytes(frame.begin(), frame.begin() + long(source.size())), source);
    EXPECT_EQ(Bytes(frame.begin() + long(source.size()), frame.end()), Bytes(33, 0xEE));
}

TEST(JpegLsDecoder, UnreadableStreamsFail)
{
    const EncodedImage image("grey8_jpegls.dcm");
    const auto good = image.fragments.at(0);
    const Bytes text = {'n', 'o', 't', ' ', 'J', 'P', 'E', 'G', '-', 'L', 'S'};
    const Bytes startOnly = {0xFF, 0xD8};
    const Bytes truncated(good.begin(), good.begin() + long(good.size() / 2));
    const Bytes headerOnly(good.begin(), good.begin() + 40);
    // Inputs: no bytes, plain text, a bare JPEG start-of-image marker, the first half of a good
    // stream, and its first 40 bytes.
    for (const Bytes& fragment : {Bytes{}, text, startOnly, truncated, headerOnly}) {
        Bytes frame(image.Layout().expectedSize, 0);
        std::string why;
        EXPECT_FALSE(DecodeJpegLsFragment(fragment, frame, &why)) << fragment.size() << " bytes";
        // CharLS names the check that failed.
        EXPECT_TRUE(why.starts_with("JPEG-LS: ")) << why;
        // The prefix "JPEG-LS: " is 9 characters, so a reason longer than 12 characters names
        // something after it.
        EXPECT_GT(why.size(), 12u) << fragment.size() << " bytes: " << why;
    }
    Bytes none;
    std::string why;
    // A zero-length frame is refused with its own message, even for a good fragment.
    EXPECT_FALSE(DecodeJpegLsFragment(good, none, &why));
    EXPECT_EQ(why, "JPEG-LS: no frame to decode into");
}

class JpegLsHostile : public testing::TestWithParam<const char*> { };

// Cut and damaged copies: every call returns, and the sanitizer build sees no access
// outside fragment or frame.
TEST_P(JpegLsHostile, DamagedFragmentsReturn)
{
    const EncodedImage image(GetParam());
    ASSERT_FALSE(image.fragments.empty());
    const auto variants = HostileVariants(image.fragments[0]);
    size_t decoded = 0;
    for (const Bytes& variant : variants) {
        Bytes frame(image.Layout().expectedSize);
        // The bool result adds 0 or 1, so decoded counts the variants that decode successfully.
        decoded += DecodeJpegLsFragment(variant, frame);
    }
    // Passes only if at least one damaged variant is rejected.
    EXPECT_LT(decoded, variants.size()); // damage is noticed at least sometimes
}

INSTANTIATE_TEST_SUITE_P(Fixtures, JpegLsHostile,
    testing::Values("grey8_jpegls.dcm", "rgb8_jpegls.dcm", "grey16s_jpegls.dcm", "grey12_jpegls_near3.dcm"));

} // namespace
