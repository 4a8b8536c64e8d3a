#include "dicom/ByteSource.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {
constexpr uint64_t PieceSize = 4096;
}

void ByteSource::Reset()
{
    FreeBuffer();
    file_ = nullptr;
    fileSize_ = 0;
    position = 0;
}

void ByteSource::FreeBuffer()
{
    buffer_.reset();
    capacity_ = 0;
    bufferedBytes_ = 0;
}

void ByteSource::AttachFile(const platform::ReadOnlyFile* file)
{
    file_ = file;
    fileSize_ = file ? file->Size() : 0;
}

bool ByteSource::BufferPrefix(uint64_t count, bool& bufferAllocated)
{
    const uint64_t wanted = std::min(count, fileSize_);
    bufferAllocated = false;
    buffer_.reset(new (std::nothrow) uint8_t[std::max<uint64_t>(wanted, 1)]);
    if (!buffer_)
        return true; // stream mode instead
    bufferAllocated = true;
    capacity_ = std::max<uint64_t>(wanted, 1);
    bufferedBytes_ = file_ ? file_->ReadAt(0, buffer_.get(), size_t(wanted)) : 0;
    return bufferedBytes_ == wanted;
}

bool ByteSource::Ensure(uint64_t n)
{
    if (n > fileSize_ || position > fileSize_ - n)
        return false;
    if (!buffer_)
        return file_ != nullptr;
    if (position + n <= bufferedBytes_)
        return true;
    if (bufferedBytes_ == fileSize_ || !file_)
        return false;
    return Grow(position + n);
}

// Reads pieces of at least 4096 bytes until `wanted` bytes are buffered. The capacity
// doubles, so a header that is read piece by piece is not copied over and over.
bool ByteSource::Grow(uint64_t wanted)
{
    while (bufferedBytes_ < wanted) {
        const uint64_t piece = std::min(std::max(wanted - bufferedBytes_, PieceSize), fileSize_ - bufferedBytes_);
        if (bufferedBytes_ + piece > capacity_) {
            const uint64_t capacity = std::min(std::max(capacity_ * 2, bufferedBytes_ + piece), fileSize_);
            std::unique_ptr<uint8_t[]> larger(new (std::nothrow) uint8_t[capacity]);
            if (!larger) {
                fileSize_ = 0;
                return false;
            }
            std::memcpy(larger.get(), buffer_.get(), bufferedBytes_);
            buffer_ = std::move(larger);
            capacity_ = capacity;
        }
        if (file_->ReadAt(bufferedBytes_, buffer_.get() + bufferedBytes_, size_t(piece)) != piece)
            return false;
        bufferedBytes_ += piece;
    }
    return true;
}

bool ByteSource::CopyAt(uint64_t offset, void* target, size_t count) const
{
    if (count == 0)
        return true;
    if (buffer_) {
        if (offset > bufferedBytes_ || count > bufferedBytes_ - offset)
            return false;
        std::memcpy(target, buffer_.get() + offset, count);
        return true;
    }
    return file_ && file_->ReadAt(offset, target, count) == count;
}
