#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "imaging/FrameRender.h"
#include "imaging/ViewingFacts.h"

// Image files read and decoded for display, shared by the threads that render from them
// and held within a memory budget: the files used least recently go first. One file is
// read, decoded and rendered by one thread at a time; different files in parallel.
class DecodedImageCache {
public:
    static constexpr uint64_t DefaultBudget = uint64_t(512) << 20;

    explicit DecodedImageCache(uint64_t budget = DefaultBudget);
    ~DecodedImageCache();
    DecodedImageCache(const DecodedImageCache&) = delete;
    DecodedImageCache& operator=(const DecodedImageCache&) = delete;

    // The frame of the file as RenderFrame makes it, reading and decoding what is not held.
    RenderedFrame Render(const std::u16string& path, const RenderRequest& request);
    // A quick first rendition of a large JPEG 2000 or 8-bit DCT JPEG frame not decoded yet
    // (RenderReducedFrame); none for other frames. Keeps nothing but the file read.
    std::optional<RenderedFrame> RenderReduced(const std::u16string& path, const RenderRequest& request,
        uint32_t longestSide = ReducedRenditionSide);
    // What the image window shows beside the pixels; null when the file cannot be read
    // as an image (Render says why).
    std::shared_ptr<const ImageFacts> Facts(const std::u16string& path);
    // Reads the file and decodes the frame, so that rendering it later is quick.
    void Prefetch(const std::u16string& path, int32_t frame);
    // The value of a pixel of a frame already decoded, at (x, y) of the decoded frame.
    std::optional<PixelValue> ValueAt(const std::u16string& path, int32_t frame, uint32_t x, uint32_t y);
    // A stored value of the file in its own units.
    std::optional<double> Rescaled(const std::u16string& path, int64_t stored);

    // The bytes the files held take, as estimated (their size on disk and decoded frames).
    uint64_t HeldBytes() const;
    bool Holds(const std::u16string& path) const;
    // Files read so far (a file read again after it went counts again).
    uint64_t FilesRead() const;

private:
    struct Entry;
    using Recency = std::list<std::u16string>;

    // The entry of the file, made when there is none (as the most recent).
    std::shared_ptr<Entry> EntryFor(const std::u16string& path);
    // The entry of the file when it is held; null otherwise. Changes no recency.
    std::shared_ptr<Entry> HeldEntry(const std::u16string& path) const;
    // Opens the file once (under the entry's lock).
    void Open(Entry& entry, const std::u16string& path);
    // Re-estimates the entry and evicts the least recently used others while over budget;
    // a file over half the budget keeps decoded only the frame in use (when given) and the
    // one rendered last.
    void Account(const std::u16string& path, Entry& entry, std::optional<int32_t> frameInUse);

    const uint64_t budget_;
    mutable std::mutex mutex_; // guards the map, the recency list and the totals
    Recency recency_; // most recent first
    struct Slot {
        std::shared_ptr<Entry> entry;
        Recency::iterator place;
        uint64_t bytes = 0;
    };
    std::unordered_map<std::u16string, Slot> slots_;
    uint64_t held_ = 0;
    uint64_t filesRead_ = 0;
};
