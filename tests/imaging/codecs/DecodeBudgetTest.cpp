/*
 * Checks WithinDecodeBudget against a table of cases, each a codec, an image's stated pixels,
 * samples per pixel and bytes per sample, and its stream's size, with the expected answer.
 */
#include <gtest/gtest.h>

#include "imaging/codecs/DecodeBudget.h"

namespace {

constexpr uint64_t KiB = 1024;
constexpr uint64_t MiB = 1024 * KiB;

// Pixels, samples per pixel and bytes per sample as a stream or data set states them,
// against the bytes of the stream that is to code them.
TEST(DecodeBudget, FramesDecodeOnlyWhenTheirStreamCouldCodeThemAndTheyFitTheBudget)
{
    // decodes is the expected result of WithinDecodeBudget for this row.
    struct Case {
        const char* name;
        StreamCodec codec;
        StatedImage image;
        uint64_t streamBytes;
        bool decodes;
    };
    // The lossless JPEG rows check one bit per sample: 4096 x 4096 samples need 2,097,152 bytes,
    // exactly 2 MiB, and half a MiB is too little. In the last row, pixels x 3 x 2 passes 64 bits,
    // and that must not wrap to a small budget that passes.
    for (const Case& c : {
             // 4096 x 4096 is 16,777,216 pixels, which 100 bytes may code as a blank JPEG 2000
             // frame; the next row adds one pixel and is refused.
             Case{"a blank 4096 x 4096 frame from 100 bytes", StreamCodec::Jpeg2000, StateImage(4096 * 4096, 1, 1), 100, true},
             Case{"one pixel more", StreamCodec::Jpeg2000, StateImage(4096 * 4096 + 1, 1, 1), 100, false},
             Case{"30000 x 30000 from half a kilobyte", StreamCodec::JpegDct, StateImage(30000 * 30000, 1, 1), 512, false},
             Case{"4000 x 3000 RGB JPEG 2000 from 1 MiB", StreamCodec::Jpeg2000, StateImage(4000 * 3000, 3, 1), MiB, true},
             Case{"8000 x 10000 16-bit JPEG 2000 holds too much", StreamCodec::Jpeg2000, StateImage(8000 * 10000, 1, 2), 80 * MiB,
                 false},
             Case{"5000 x 5000 RLE from 10 KiB", StreamCodec::Rle, StateImage(5000 * 5000, 1, 1), 10 * KiB, false},
             Case{"5000 x 5000 RLE from 400 KiB", StreamCodec::Rle, StateImage(5000 * 5000, 1, 1), 400 * KiB, true},
             Case{"lossless JPEG needs a bit a sample", StreamCodec::JpegLossless, StateImage(4096 * 4096, 1, 2), 2 * MiB, true},
             Case{"lossless JPEG from a quarter of that", StreamCodec::JpegLossless, StateImage(4096 * 4096, 1, 2), MiB / 2,
                 false},
             Case{"JPEG-LS 30000 x 30000 from half a kilobyte", StreamCodec::JpegLs, StateImage(30000 * 30000, 1, 1), 512, false},
             Case{"a product past 64 bits", StreamCodec::Rle, StateImage(UINT64_MAX / 2, 3, 2), UINT64_MAX, false},
         }) {
        // The name marks which row failed.
        EXPECT_EQ(WithinDecodeBudget(c.codec, c.image, c.streamBytes), c.decodes) << c.name;
    }
}

} // namespace
