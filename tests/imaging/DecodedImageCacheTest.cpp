// The files the image window renders from: read once, rendered as RenderImageFile renders,
// held within a budget, shared safely between threads.
#include <gtest/gtest.h>

#include <thread>

#include "imaging/DecodedImageCache.h"
#include "support/ImageFile.h"

namespace {

// A 16-bit grey image of `frames` frames of side x side pixels, each pixel a distinct value.
ImageFile Grey16(uint16_t side, int frames = 1, int base = 0)
{
    ImageFile image;
    image.rows = image.columns = side;
    image.bitsAllocated = 16;
    image.frames = frames;
    std::string pixels;
    for (int i = 0; i < side * side * std::max(frames, 1); ++i) {
        const int v = (base + i * 7) & 0xFFF;
        pixels += char(v & 0xFF);
        pixels += char(v >> 8);
    }
    image.pixels = pixels;
    return image;
}

struct Written {
    explicit Written(const ImageFile& image) { image.Bytes().WriteTo(file.Path()); }
    std::u16string Path() const { return file.Path16(); }
    TempFile file{".dcm"};
};

TEST(DecodedImageCache, RendersAsTheFileRendersAndReadsItOnce)
{
    const Written image(Grey16(16, 3));
    DecodedImageCache cache;
    for (int32_t frame : {0, 2, 1}) {
        RenderRequest request;
        request.frame = frame;
        request.window = DisplayWindow{1000, 500};
        const RenderedFrame cached = cache.Render(image.Path(), request);
        const RenderedFrame direct = RenderImageFile(image.Path(), request);
        ASSERT_FALSE(cached.failure) << cached.failure.text;
        EXPECT_EQ(cached.bgr, direct.bgr) << frame;
        EXPECT_EQ(cached.width, 16u);
    }
    EXPECT_EQ(cache.FilesRead(), 1u);
    const auto facts = cache.Facts(image.Path());
    ASSERT_NE(facts, nullptr);
    EXPECT_EQ(facts->frames, 3);
    EXPECT_EQ(cache.FilesRead(), 1u);
}

TEST(DecodedImageCache, FilesThatCannotBeShownSayWhy)
{
    DecodedImageCache cache;
    const RenderedFrame missing = cache.Render(u"/nonexistent/velka/IM1", {});
    EXPECT_FALSE(missing.fileRead);
    EXPECT_NE(missing.failure.text.find("No such file"), std::string::npos) << missing.failure.text;
    EXPECT_EQ(cache.Facts(u"/nonexistent/velka/IM1"), nullptr);

    const Written image(Grey16(4, 2));
    RenderRequest beyond;
    beyond.frame = 5;
    const RenderedFrame noFrame = cache.Render(image.Path(), beyond);
    EXPECT_TRUE(noFrame.fileRead);
    EXPECT_EQ(noFrame.failure.text, "no frame 5: the file has 2");

    // Two billion frames claimed, three fragments held: the window steps through the four
    // slots frames are looked up in (the offset table's item counts as one).
    ImageFile claims = Grey16(4, 3);
    claims.transferSyntax = "1.2.840.10008.1.2.5"; // RLE: a fragment a frame
    claims.frames = 0;
    claims.extra = [](DicomBytes& bytes) { bytes.Text(0x0028, 0x0008, "IS", "2147483647"); };
    claims.fragments = {"frame 1.", "frame 2.", "frame 3."};
    const Written boastful(claims);
    const auto facts = cache.Facts(boastful.Path());
    ASSERT_NE(facts, nullptr);
    EXPECT_EQ(facts->frames, 4);
}

// Each 64 x 64 16-bit file takes about 8 KiB on disk and 8 KiB decoded: a budget of
// 40 KiB holds two of them.
TEST(DecodedImageCache, TheLeastRecentlyUsedFilesGoFirstBeyondTheBudget)
{
    std::vector<std::unique_ptr<Written>> files;
    for (int k = 0; k < 4; ++k)
        files.push_back(std::make_unique<Written>(Grey16(64, 1, k)));
    DecodedImageCache cache(40 << 10);
    auto render = [&](int k) { ASSERT_FALSE(cache.Render(files[size_t(k)]->Path(), {}).failure); };
    render(0);
    render(1);
    render(2);
    EXPECT_FALSE(cache.Holds(files[0]->Path()));
    EXPECT_TRUE(cache.Holds(files[1]->Path()) && cache.Holds(files[2]->Path()));
    render(1);
    render(3);
    EXPECT_FALSE(cache.Holds(files[2]->Path()));
    EXPECT_TRUE(cache.Holds(files[1]->Path()) && cache.Holds(files[3]->Path()));
    EXPECT_LE(cache.HeldBytes(), uint64_t(40 << 10));
    EXPECT_EQ(cache.FilesRead(), 4u);
}

// A file whose frames outgrow half the budget keeps only the frame in use and the one
// rendered last (on screen) decoded.
TEST(DecodedImageCache, AFileOfManyFramesKeepsTwoDecodedWhenLarge)
{
    const Written image(Grey16(64, 8));
    DecodedImageCache cache(160 << 10); // the file is 64 KiB; each frame decodes to 8 KiB
    for (int32_t frame = 0; frame < 8; ++frame) {
        RenderRequest request;
        request.frame = frame;
        ASSERT_FALSE(cache.Render(image.Path(), request).failure) << frame;
    }
    EXPECT_LT(cache.HeldBytes(), uint64_t(64 + 2 * 9) << 10);
    EXPECT_TRUE(cache.ValueAt(image.Path(), 7, 0, 0).has_value());
    EXPECT_FALSE(cache.ValueAt(image.Path(), 0, 0, 0).has_value()); // released, not decoded again here
    cache.Prefetch(image.Path(), 3); // the next frame ahead: the one on screen stays
    (void)cache.Facts(image.Path());
    EXPECT_TRUE(cache.ValueAt(image.Path(), 7, 0, 0).has_value());
    EXPECT_TRUE(cache.ValueAt(image.Path(), 3, 0, 0).has_value());
    EXPECT_FALSE(cache.ValueAt(image.Path(), 6, 0, 0).has_value());
}

TEST(DecodedImageCache, PixelValuesAreStoredValuesAndRescaleToTheFileUnits)
{
    ImageFile image = Grey16(4);
    image.pixelRepresentation = 1;
    image.pixels = Words16({0xFC18, 0, 24, 1000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}); // -1000 first
    image.extra = [](DicomBytes& bytes) {
        bytes.Text(0x0028, 0x1052, "DS", "-1024").Text(0x0028, 0x1053, "DS", "1");
    };
    const Written file(image);
    DecodedImageCache cache;
    EXPECT_FALSE(cache.ValueAt(file.Path(), 0, 0, 0).has_value()); // nothing decoded yet
    ASSERT_FALSE(cache.Render(file.Path(), {}).failure);
    struct Case {
        uint32_t x;
        int64_t stored;
    };
    for (const Case& c : {Case{0, -1000}, Case{2, 24}, Case{3, 1000}}) {
        const std::optional<PixelValue> value = cache.ValueAt(file.Path(), 0, c.x, 0);
        ASSERT_TRUE(value.has_value()) << c.x;
        EXPECT_FALSE(value->colour);
        EXPECT_EQ(value->stored, c.stored);
        EXPECT_EQ(cache.Rescaled(file.Path(), c.stored), double(c.stored - 1024));
    }
    EXPECT_FALSE(cache.ValueAt(file.Path(), 0, 4, 0).has_value());
}

// Render, prefetch and pointer reads from several threads, on one file and on many, give
// what one thread gives (and, under the sanitizers, touch nothing freed).
TEST(DecodedImageCache, ThreadsShareFilesSafely)
{
    std::vector<std::unique_ptr<Written>> files;
    for (int k = 0; k < 6; ++k)
        files.push_back(std::make_unique<Written>(Grey16(32, 3, k)));
    std::vector<std::vector<uint8_t>> expected;
    for (const auto& file : files)
        expected.push_back(RenderImageFile(file->Path(), {}).bgr);
    DecodedImageCache cache(24 << 10); // small enough to evict while others render
    std::atomic<int> mismatches = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 40; ++round) {
                const size_t k = size_t(round + t) % files.size();
                cache.Prefetch(files[(k + 1) % files.size()]->Path(), round % 3);
                if (cache.Render(files[k]->Path(), {}).bgr != expected[k])
                    ++mismatches;
                cache.ValueAt(files[k]->Path(), 0, 1, 1);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}

} // namespace
