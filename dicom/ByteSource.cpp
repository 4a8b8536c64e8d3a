/*
 * Serves the parser's reads either from a vector held in memory or from a file through one
 * reusable window. CopyAt checks bounds first, then copies from memory, from the window, straight
 * from the file for counts over half the window, or from a window refilled at the offset.
 * NextNonZero scans the window and asks the file for its next data offset, so holes are skipped
 * without being read.
 */
#include "dicom/ByteSource.h"

#include <algorithm>
#include <cstring>

void ByteSource::Reset()
{
    file_ = nullptr;
    memory_.clear();
    inMemory_ = false;
    fileSize_ = 0;
    position = 0;
    window_.reset();
    windowCapacity_ = 0;
    windowStart_ = 0;
    windowBytes_ = 0;
}

void ByteSource::AttachFile(const platform::ReadOnlyFile* file)
{
    Reset();
    file_ = file;
    fileSize_ = file ? file->Size() : 0;
}

void ByteSource::AttachBytes(std::vector<uint8_t> bytes)
{
    // Reset zeroes `position`; the new bytes begin with the file's own bytes up to it, so the same
    // offset stays valid.
    const uint64_t kept = position;
    Reset();
    memory_ = std::move(bytes);
    inMemory_ = true;
    fileSize_ = memory_.size();
    position = kept;
}

bool ByteSource::Refill(uint64_t offset, size_t count)
{
    // No larger than the file; its bytes are read over, never zeroed first.
    const size_t grown = windowCapacity_ == 0 ? FirstWindowSize : std::min(windowCapacity_ * 2, WindowSize);
    const size_t capacity = size_t(std::min<uint64_t>(std::max(grown, count), fileSize_));
    // The buffer is replaced only when it must grow; a smaller later refill reuses it.
    if (capacity > windowCapacity_) {
        window_ = std::make_unique_for_overwrite<uint8_t[]>(capacity);
        windowCapacity_ = capacity;
    }
    // Near the end of the file fewer bytes are read: at offset 99000 of a 100000-byte file only
    // 1000 are.
    const size_t wanted = size_t(std::min<uint64_t>(windowCapacity_, fileSize_ - offset));
    windowStart_ = offset;
    windowBytes_ = file_->ReadAt(offset, window_.get(), wanted);
    return windowBytes_ == wanted;
}

bool ByteSource::CopyAt(uint64_t offset, void* target, size_t count)
{
    if (count == 0)
        return true;
    // Comparing against fileSize_ - offset instead of offset + count cannot overflow.
    if (offset > fileSize_ || count > fileSize_ - offset)
        return false;
    if (inMemory_) {
        std::memcpy(target, memory_.data() + offset, count);
        return true;
    }
    if (!file_)
        return false;
    const bool inWindow = offset >= windowStart_ && offset - windowStart_ <= windowBytes_ &&
        count <= windowBytes_ - (offset - windowStart_);
    if (inWindow) {
        std::memcpy(target, window_.get() + (offset - windowStart_), count);
        return true;
    }
    // Reads over 128 KiB go straight to the target and leave the window as it was.
    if (count > WindowSize / 2)
        return file_->ReadAt(offset, target, count) == count;
    if (!Refill(offset, count))
        return false;
    // The refilled window starts at `offset` and holds at least `count` bytes, so they are at its
    // start.
    std::memcpy(target, window_.get(), count);
    return true;
}

uint64_t ByteSource::NextNonZero(uint64_t offset)
{
    if (inMemory_) {
        if (offset >= fileSize_)
            return fileSize_;
        const auto nonZero = std::find_if(memory_.begin() + std::ptrdiff_t(offset), memory_.end(), [](uint8_t b) { return b != 0; });
        return uint64_t(nonZero - memory_.begin());
    }
    while (file_ && offset < fileSize_) {
        // Bytes already in the window are looked at there: a file of many short runs of
        // zeros must not read the window again for each.
        const bool inWindow = offset >= windowStart_ && offset - windowStart_ < windowBytes_;
        if (!inWindow) {
            // std::max keeps the offset from moving back if NextData reports an earlier one.
            offset = std::max(offset, file_->NextData(offset));
            if (offset >= fileSize_)
                break;
            if (!Refill(offset, 1))
                return offset; // unreadable bytes are not known to be zero
        }
        const uint8_t* end = window_.get() + windowBytes_;
        const uint8_t* from = window_.get() + (offset - windowStart_);
        const uint8_t* nonZero = std::find_if(from, end, [](uint8_t b) { return b != 0; });
        if (nonZero != end)
            return windowStart_ + uint64_t(nonZero - window_.get());
        // The whole rest of the window is zero, so the scan goes on from just past it.
        offset = windowStart_ + windowBytes_;
    }
    return fileSize_;
}
