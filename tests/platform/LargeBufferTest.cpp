#include <gtest/gtest.h>

#include <algorithm>

#include "platform/LargeBuffer.h"

namespace {

// Sizes around the point where buffers are asked for huge pages: each grows a buffer of
// known bytes, which must keep them and be zero beyond.
TEST(LargeBuffer, GrowingKeepsTheBytesAndZeroFillsTheRest)
{
    constexpr size_t MiB = size_t(1) << 20;
    struct Case {
        size_t before;
        size_t after;
    };
    const Case cases[] = {{0, 100}, {0, 4 * MiB}, {1000, 4 * MiB + 3}, {3 * MiB, 9 * MiB}, {9 * MiB, 2 * MiB}};
    for (const Case& c : cases) {
        std::vector<uint8_t> buffer(c.before);
        for (size_t i = 0; i < buffer.size(); ++i)
            buffer[i] = uint8_t(i * 7 + 1);
        platform::ResizeLarge(buffer, c.after);
        ASSERT_EQ(buffer.size(), c.after) << c.before << " -> " << c.after;
        const size_t kept = std::min(c.before, c.after);
        for (size_t i = 0; i < kept; ++i)
            ASSERT_EQ(buffer[i], uint8_t(i * 7 + 1)) << c.before << " -> " << c.after << " at " << i;
        EXPECT_TRUE(std::all_of(buffer.begin() + ptrdiff_t(kept), buffer.end(), [](uint8_t b) { return b == 0; }))
            << c.before << " -> " << c.after;
    }
    const std::vector<uint8_t> fresh = platform::LargeBuffer(5 * MiB + 1);
    EXPECT_EQ(fresh.size(), 5 * MiB + 1);
    EXPECT_TRUE(std::all_of(fresh.begin(), fresh.end(), [](uint8_t b) { return b == 0; }));
}

} // namespace
