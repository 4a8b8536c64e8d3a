#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/ReadOnlyFile.h"

// Where the parser's bytes come from: a buffer holding the leading bytes of the file
// (buffered mode, grown on demand from the open file), or the open file itself
// (stream mode). `position` is the logical read offset in both modes.
//
// Every read is preceded by Ensure(n); nothing is read past the bytes Ensure admitted.
class ByteSource {
public:
    uint64_t position = 0;

    void Reset();
    // Stream mode on an open file.
    void AttachFile(const platform::ReadOnlyFile* file);
    // Buffered mode: reads the first `count` bytes of the file (all of it when it is
    // shorter). False on a short read; a buffer that cannot be had leaves stream mode on.
    bool BufferPrefix(uint64_t count, bool& bufferAllocated);
    // Buffered mode with no file to grow from.
    void DetachFile() { file_ = nullptr; }
    void FreeBuffer();

    bool Buffered() const { return buffer_ != nullptr; }
    uint64_t FileSize() const { return fileSize_; }
    void SetFileSize(uint64_t size) { fileSize_ = size; }
    uint64_t BufferedBytes() const { return bufferedBytes_; }
    uint64_t Remaining() const { return position < fileSize_ ? fileSize_ - position : 0; }

    // True when n bytes can be read at `position`.
    bool Ensure(uint64_t n);
    // Copies `count` bytes at `offset` (admitted by Ensure) into target.
    bool CopyAt(uint64_t offset, void* target, size_t count) const;
    // The buffered bytes at `offset`, or null in stream mode.
    const uint8_t* BufferAt(uint64_t offset) const { return buffer_ ? buffer_.get() + offset : nullptr; }

private:
    bool Grow(uint64_t wanted);

    const platform::ReadOnlyFile* file_ = nullptr;
    std::unique_ptr<uint8_t[]> buffer_;
    uint64_t capacity_ = 0;
    uint64_t bufferedBytes_ = 0;
    uint64_t fileSize_ = 0;
};
