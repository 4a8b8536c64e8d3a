/*
 * Checks that CPixelModule gathers image-pixel attributes from elements fed to SetFromElement one
 * at a time. It turns their text or binary values into numbers, falls back to defaults for
 * implausible or absent values, and names the compression from the transfer syntax UID. Reset
 * restores those defaults. SetFromElement may also change the VR of the element it is given, based
 * on a Pixel Representation seen earlier, so the order in which elements arrive matters.
 */
#include <gtest/gtest.h>

#include "dicom/DicomTag.h"
#include "dicom/PixelModule.h"
#include "support/TagBuilders.h"

namespace {

// Elements are applied in list order. Passing pointers to the owning unique_ptrs lets a test
// inspect each element after SetFromElement has changed it.
CPixelModule Apply(std::initializer_list<std::unique_ptr<CDicomTag>*> tags)
{
    CPixelModule module;
    for (auto* tag : tags)
        module.SetFromElement(**tag);
    return module;
}

TEST(PixelModule, StartsResetWithUnitSlope)
{
    CPixelModule module;
    module.rows = 5;
    module.red.data = {1, 2, 3};
    module.Reset();
    EXPECT_EQ(module.rows, 0);
    EXPECT_TRUE(module.red.data.empty());
    EXPECT_EQ(module.rescaleSlope, 1.0);
    EXPECT_STREQ(module.CompressionKindText(), "NONE");
}

TEST(PixelModule, ReadsMatrixAndSampleLayout)
{
    // US values are little-endian, so bytes 00 02 give 512 and bytes 80 00 give 128.
    auto rows = MakeTag(0x0028, 0x0010, "US", Bytes({0x00, 0x02}));
    auto columns = MakeTag(0x0028, 0x0011, "US", Bytes({0x80, 0x00}));
    auto frames = MakeTag(0x0028, 0x0008, "IS", "12");
    auto samples = MakeTag(0x0028, 0x0002, "US", Bytes({3, 0}));
    auto bits = MakeTag(0x0028, 0x0100, "US", Bytes({16, 0}));
    auto planar = MakeTag(0x0028, 0x0006, "US", Bytes({1, 0}));
    // Instance Number is parsed as a signed integer.
    auto instance = MakeTag(0x0020, 0x0013, "IS", "-4");
    CPixelModule module = Apply({&rows, &columns, &frames, &samples, &bits, &planar, &instance});
    EXPECT_EQ(module.rows, 512);
    EXPECT_EQ(module.columns, 128);
    EXPECT_EQ(module.numberOfFrames, 12);
    EXPECT_EQ(module.samplesPerPixel, 3);
    EXPECT_EQ(module.bitsAllocated, 16);
    EXPECT_EQ(module.planarConfiguration, 1);
    EXPECT_EQ(module.instanceNumber, -4);
}

TEST(PixelModule, CompressionKindFromTheTransferSyntax)
{
    struct Case {
        std::string uid;
        const char* kind;
    };
    // The trailing space after the 4.57 UID checks that UID padding is ignored. The 4.92 UID has
    // no name here and gives UNKNOWN.
    for (const Case& c : {Case{"1.2.840.10008.1.2.4.91", "JPEG2000 Lossy"}, Case{"1.2.840.10008.1.2.4.92", "UNKNOWN"},
             Case{"1.2.840.10008.1.2.4.57 ", "JPEG Lossless"}, Case{"1.2.840.10008.1.2.5", "RLE"},
             Case{"1.2.840.10008.1.2.4.80", "JPEG-LS Lossless"}, Case{"1.2.840.10008.1.2.1", "NONE"},
             Case{"", "UNKNOWN"}}) {
        auto syntax = MakeRawTag(0x0002, 0x0010, "UI", c.uid);
        EXPECT_STREQ(Apply({&syntax}).CompressionKindText(), c.kind) << c.uid;
    }
}

TEST(PixelModule, WindowTakesTheFirstValueAsAnInteger)
{
    // Only the first value of the multi-valued centre, 40, is taken. The width -0.7 becomes 0, its
    // integer part.
    auto centre = MakeTag(0x0028, 0x1050, "DS", "40\\400");
    auto width = MakeTag(0x0028, 0x1051, "DS", "-0.7");
    CPixelModule module = Apply({&centre, &width});
    EXPECT_TRUE(module.windowPresent);
    EXPECT_EQ(module.windowCentre, 40);
    EXPECT_EQ(module.windowWidth, 0);
}

TEST(PixelModule, RescaleSlopeOfZeroIsOne)
{
    // A slope of 0 is ignored: the slope stays 1 and rescalePresent stays false.
    auto slope = MakeTag(0x0028, 0x1053, "DS", "0");
    CPixelModule module = Apply({&slope});
    EXPECT_EQ(module.rescaleSlope, 1.0);
    EXPECT_FALSE(module.rescalePresent);

    auto intercept = MakeTag(0x0028, 0x1052, "DS", "-1024");
    auto realSlope = MakeTag(0x0028, 0x1053, "DS", "2.5");
    CPixelModule rescaled = Apply({&intercept, &realSlope});
    EXPECT_EQ(rescaled.rescaleIntercept, -1024.0);
    EXPECT_EQ(rescaled.rescaleSlope, 2.5);
    EXPECT_TRUE(rescaled.rescalePresent);
}

TEST(PixelModule, PixelAspectRatioKeepsOnlyPlausibleRatios)
{
    struct Case {
        const char* text;
        double expected;
    };
    // The ratio is the first value over the second, so "2\\1" gives 2. A ratio of 20 to 1 is
    // treated as implausible. A slash separator, a zero or empty first value, or a single value
    // also leave the preset 0.5 untouched.
    for (const Case& c : {Case{"2\\1", 2.0}, Case{"1\\1", 1.0}, Case{"20\\1", 0.5}, Case{"1/2", 0.5}, Case{"0\\1", 0.5},
             Case{"\\1", 0.5}, Case{"3", 0.5}}) {
        CPixelModule module;
        module.pixelAspectRatio = 0.5; // what an ignored value leaves
        auto ratio = MakeTag(0x0028, 0x0034, "IS", c.text);
        module.SetFromElement(*ratio);
        EXPECT_DOUBLE_EQ(module.pixelAspectRatio, c.expected) << c.text;
    }
}

TEST(PixelModule, FrameTimeByVR)
{
    auto text = MakeTag(0x0018, 0x1063, "DS", "33.3");
    EXPECT_DOUBLE_EQ(Apply({&text}).frameTime, 33.3);
    // These four bytes are the little-endian single-precision float 10.0.
    auto binary = MakeRawTag(0x0018, 0x1063, "FL", Bytes({0, 0, 0x20, 0x41}));
    EXPECT_DOUBLE_EQ(Apply({&binary}).frameTime, 10.0);
    // FD needs 8 bytes, so a 4-byte value is ignored and frameTime stays 0.
    auto wrongLength = MakeRawTag(0x0018, 0x1063, "FD", Bytes({0, 0, 0x20, 0x41}));
    EXPECT_DOUBLE_EQ(Apply({&wrongLength}).frameTime, 0.0);
}

TEST(PixelModule, PixelValueVRFollowsThePixelRepresentation)
{
    auto representationSigned = MakeTag(0x0028, 0x0103, "US", Bytes({1, 0}));
    auto smallest = MakeTag(0x0028, 0x0106, "US", Bytes({0, 0x80}));
    // Pixel Representation 1 means signed, so the later Smallest Image Pixel Value is retyped from
    // US to SS. The representation is applied first so that it is known when the value arrives.
    Apply({&representationSigned, &smallest});
    EXPECT_EQ(smallest->vr.code, vr::SS);

    auto representationUnsigned = MakeTag(0x0028, 0x0103, "US", Bytes({0, 0}));
    auto guessed = MakeTag(0x0028, 0x0107, "OW", Bytes({0, 1}));
    auto alreadySigned = MakeTag(0x0028, 0x0108, "SS", Bytes({0, 1}));
    // With an unsigned representation an OW value is retyped to US, while an element that is
    // already SS keeps its VR.
    Apply({&representationUnsigned, &guessed, &alreadySigned});
    EXPECT_EQ(guessed->vr.code, vr::US);
    EXPECT_EQ(alreadySigned->vr.code, vr::SS);
}

} // namespace
