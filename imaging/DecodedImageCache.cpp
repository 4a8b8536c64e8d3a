#include "imaging/DecodedImageCache.h"

#include <algorithm>
#include <filesystem>
#include <new>

#include "imaging/DicomFile.h"
#include "platform/ReadOnlyFile.h"

using platform::FailureKind;

struct DecodedImageCache::Entry {
    std::mutex mutex; // held while the file is read, decoded or rendered
    bool opened = false;
    CDicomFile file;
    platform::Failure failure; // why the file cannot be shown at all
    int32_t lastRendered = -1; // the frame rendered last, kept decoded with the one in use
    std::shared_ptr<const ImageFacts> facts;
    uint64_t fileBytes = 0; // the file read: its size, or its data set's when larger
};

namespace {

uint64_t FileBytes(const std::u16string& path)
{
    std::error_code error;
    const uint64_t size = std::filesystem::file_size(platform::NativePath(path), error);
    return error ? 0 : size;
}

// What the data set holds in memory, as encoded: more than the file's size for a
// deflated one (which inflates to up to 100 times its size).
uint64_t DataSetBytes(CDicomFile& file)
{
    uint64_t bytes = 0;
    for (size_t i = 0; i < file.TagCount(); ++i)
        bytes += file.EncodedSize(*file.TagAt(i));
    return bytes;
}

uint64_t DecodedBytes(const CDicomFile& file)
{
    uint64_t bytes = 0;
    for (const auto& frame : file.frameImages)
        bytes += frame ? frame->buffer.size() : 0;
    return bytes;
}

RenderedFrame Unread(const platform::Failure& failure)
{
    RenderedFrame rendered;
    rendered.failure = failure;
    rendered.fileRead = false;
    return rendered;
}

} // namespace

DecodedImageCache::DecodedImageCache(uint64_t budget)
    : budget_(budget)
{
}

DecodedImageCache::~DecodedImageCache() = default;

std::shared_ptr<DecodedImageCache::Entry> DecodedImageCache::EntryFor(const std::u16string& path)
{
    const std::lock_guard lock(mutex_);
    auto found = slots_.find(path);
    if (found != slots_.end()) {
        recency_.splice(recency_.begin(), recency_, found->second.place);
        return found->second.entry;
    }
    recency_.push_front(path);
    Slot& slot = slots_[path];
    slot.entry = std::make_shared<Entry>();
    slot.place = recency_.begin();
    return slot.entry;
}

std::shared_ptr<DecodedImageCache::Entry> DecodedImageCache::HeldEntry(const std::u16string& path) const
{
    const std::lock_guard lock(mutex_);
    const auto found = slots_.find(path);
    return found == slots_.end() ? nullptr : found->second.entry;
}

void DecodedImageCache::Open(Entry& entry, const std::u16string& path)
{
    if (entry.opened)
        return;
    entry.opened = true;
    {
        const std::lock_guard lock(mutex_);
        ++filesRead_;
    }
    try {
        CDicomFile& file = entry.file;
        if (!file.LoadHeader(path)) {
            entry.failure = file.LastFailure();
        } else if (file.fileKind != FileKind::Image) {
            entry.failure = platform::FailureOf(FailureKind::Unsupported, "not an image");
        } else if (!file.LoadFull(path)) {
            entry.failure = file.LastFailure();
        } else {
            ImageFacts facts = FactsOfImage(file);
            // A file may claim two billion frames and hold three: the window steps through those.
            facts.frames = std::clamp(file.FramesHeld(), 1, facts.frames);
            entry.facts = std::make_shared<const ImageFacts>(std::move(facts));
            entry.fileBytes = std::max(FileBytes(path), DataSetBytes(file));
        }
    } catch (const std::bad_alloc&) {
        entry.failure = platform::FailureOf(FailureKind::OutOfMemory, "out of memory");
    }
    if (entry.failure)
        entry.file.Reset(); // nothing of a file that cannot be shown is kept
}

RenderedFrame DecodedImageCache::Render(const std::u16string& path, const RenderRequest& request)
{
    const std::shared_ptr<Entry> entry = EntryFor(path);
    RenderedFrame rendered;
    {
        const std::lock_guard lock(entry->mutex);
        Open(*entry, path);
        if (entry->failure)
            return Unread(entry->failure);
        rendered = RenderFrame(entry->file, request);
        entry->lastRendered = request.frame;
    }
    Account(path, *entry, request.frame);
    return rendered;
}

std::optional<RenderedFrame> DecodedImageCache::RenderReduced(
    const std::u16string& path, const RenderRequest& request, uint32_t longestSide)
{
    const std::shared_ptr<Entry> entry = EntryFor(path);
    std::optional<RenderedFrame> rendered;
    {
        const std::lock_guard lock(entry->mutex);
        Open(*entry, path);
        if (entry->failure)
            return std::nullopt;
        try {
            rendered = RenderReducedFrame(entry->file, request, longestSide);
        } catch (const std::bad_alloc&) {
            return std::nullopt;
        }
    }
    Account(path, *entry, request.frame);
    return rendered;
}

std::shared_ptr<const ImageFacts> DecodedImageCache::Facts(const std::u16string& path)
{
    const std::shared_ptr<Entry> entry = EntryFor(path);
    std::shared_ptr<const ImageFacts> facts;
    {
        const std::lock_guard lock(entry->mutex);
        Open(*entry, path);
        facts = entry->facts;
    }
    Account(path, *entry, std::nullopt); // nothing decoded: nothing to give back
    return facts;
}

void DecodedImageCache::Prefetch(const std::u16string& path, int32_t frame)
{
    const std::shared_ptr<Entry> entry = EntryFor(path);
    {
        const std::lock_guard lock(entry->mutex);
        Open(*entry, path);
        if (!entry->failure)
            entry->file.GetFrame(frame);
    }
    Account(path, *entry, frame);
}

std::optional<PixelValue> DecodedImageCache::ValueAt(
    const std::u16string& path, int32_t frame, uint32_t x, uint32_t y)
{
    const std::shared_ptr<Entry> entry = HeldEntry(path);
    if (!entry)
        return std::nullopt;
    // Only a frame already decoded: the pointer moves often, and must never wait for a decode.
    const std::unique_lock lock(entry->mutex, std::try_to_lock);
    if (!lock.owns_lock() || entry->failure || frame < 0 || size_t(frame) >= entry->file.frameImages.size() ||
        !entry->file.frameImages[size_t(frame)])
        return std::nullopt;
    // Not GetFrame: decoding on demand waits for every other file's decode in the process.
    return PixelValueOf(*entry->file.frameImages[size_t(frame)], x, y);
}

std::optional<double> DecodedImageCache::Rescaled(const std::u16string& path, int64_t stored)
{
    const std::shared_ptr<Entry> entry = HeldEntry(path);
    if (!entry)
        return std::nullopt;
    const std::unique_lock lock(entry->mutex, std::try_to_lock);
    if (!lock.owns_lock() || !entry->opened || entry->failure)
        return std::nullopt;
    return RescaledValue(entry->file, stored);
}

void DecodedImageCache::Account(const std::u16string& path, Entry& entry, std::optional<int32_t> frameInUse)
{
    uint64_t bytes = 0;
    {
        const std::lock_guard lock(entry.mutex);
        bytes = entry.fileBytes + DecodedBytes(entry.file);
        // A file of many frames alone may outgrow the budget: its frames decode again, but
        // for the one in use and the one on screen.
        if (frameInUse && bytes > budget_ / 2) {
            for (size_t i = 0; i < entry.file.frameImages.size(); ++i) {
                if (int64_t(i) != *frameInUse && int64_t(i) != entry.lastRendered)
                    entry.file.frameImages[i].reset();
            }
            bytes = entry.fileBytes + DecodedBytes(entry.file);
        }
    }
    const std::lock_guard lock(mutex_);
    auto found = slots_.find(path);
    if (found == slots_.end() || found->second.entry.get() != &entry)
        return; // evicted meanwhile
    held_ = held_ - found->second.bytes + bytes;
    found->second.bytes = bytes;
    // The least recently used go first; the file just used stays.
    for (auto place = recency_.end(); held_ > budget_ && place != recency_.begin();) {
        --place;
        if (*place == path)
            continue;
        auto evicted = slots_.find(*place);
        held_ -= evicted->second.bytes;
        slots_.erase(evicted);
        place = recency_.erase(place);
    }
}

uint64_t DecodedImageCache::HeldBytes() const
{
    const std::lock_guard lock(mutex_);
    return held_;
}

bool DecodedImageCache::Holds(const std::u16string& path) const
{
    const std::lock_guard lock(mutex_);
    return slots_.count(path) != 0;
}

uint64_t DecodedImageCache::FilesRead() const
{
    const std::lock_guard lock(mutex_);
    return filesRead_;
}
