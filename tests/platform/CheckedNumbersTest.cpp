// The one door for numbers from a file: reads that stay inside their bytes, arithmetic
// that says when it overflows.
#include <gtest/gtest.h>

#include <array>

#include "platform/CheckedNumbers.h"

namespace {

TEST(CheckedNumbers, AddAndMultiplyRefuseWhatDoesNotFit)
{
    uint64_t result = 7;
    EXPECT_TRUE(checked::Add<uint64_t>(UINT64_MAX - 1, 1, result));
    EXPECT_EQ(result, UINT64_MAX);
    EXPECT_FALSE(checked::Add<uint64_t>(UINT64_MAX, 1, result));
    EXPECT_EQ(result, UINT64_MAX); // untouched
    EXPECT_TRUE(checked::Multiply<uint64_t>(uint64_t(1) << 31, uint64_t(1) << 32, result));
    EXPECT_FALSE(checked::Multiply<uint64_t>(uint64_t(1) << 32, uint64_t(1) << 32, result));
    int32_t small = 0;
    EXPECT_FALSE(checked::Multiply<int32_t>(-65536, 65536, small));
}

TEST(CheckedNumbers, SaturationHoldsAtTheLimits)
{
    EXPECT_EQ(checked::SaturatingMultiply<int64_t>(INT64_MAX, -2), INT64_MIN);
    EXPECT_EQ(checked::SaturatingMultiply<int64_t>(INT64_MIN, -1), INT64_MAX);
    EXPECT_EQ(checked::SaturatingAdd<int64_t>(INT64_MIN, -1), INT64_MIN);
    EXPECT_EQ(checked::SaturatingAdd<int64_t>(INT64_MAX, 1), INT64_MAX);
    // Four 31-bit dimensions pass 64 bits; a later zero does not bring the product back.
    EXPECT_EQ(checked::SaturatingProduct({1u << 31, 1u << 31, 1u << 31, 0}), UINT64_MAX);
    EXPECT_EQ(checked::SaturatingProduct({3, 5, 7}), 105u);
}

TEST(CheckedNumbers, ReadsStayInsideTheirBytes)
{
    const std::array<uint8_t, 5> bytes = {0x01, 0x02, 0x03, 0x04, 0x05};
    EXPECT_EQ(checked::LoadLE16At(bytes, 3), 0x0504);
    EXPECT_EQ(checked::LoadLE16At(bytes, 4), 0); // one byte short
    EXPECT_EQ(checked::LoadLE32At(bytes, 1), 0x05040302u);
    EXPECT_EQ(checked::LoadLE32At(bytes, 2), 0u);
    EXPECT_EQ(checked::LoadLE32At(bytes, SIZE_MAX - 1), 0u); // no wrap-around
    EXPECT_EQ(checked::LoadBEAt(bytes, 0, 3), 0x010203u);
    EXPECT_EQ(checked::LoadBEAt(bytes, 3, 3), 0u);
    EXPECT_EQ(checked::Load16(bytes.data(), checked::Order::Big), 0x0102);
    EXPECT_EQ(checked::Load32(bytes.data(), checked::Order::Big), 0x01020304u);
    EXPECT_TRUE(checked::Fits(2, 3, 5));
    EXPECT_FALSE(checked::Fits(3, 3, 5));
    EXPECT_FALSE(checked::Fits(6, 0, 5));
}

} // namespace
