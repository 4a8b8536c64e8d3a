#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/ReadOnlyFile.h"

// Where the parser's bytes come from: an open file, read through a window of its bytes,
// or bytes in memory (a data set inflated from a deflated file).
// Small reads (tags, lengths, short values) are served from the window, which is refilled
// from the file as the parse moves on; reads larger than the window go straight from the
// file to their target. No load holds more of the file than the window and the values it
// keeps, whatever the size of the file.
//
// Every read is preceded by Ensure(n); nothing is read past the bytes Ensure admitted.
class ByteSource {
public:
    uint64_t position = 0;

    void Reset();
    void AttachFile(const platform::ReadOnlyFile* file);
    // From now on the bytes are these, as if they were the file; `position` stays.
    void AttachBytes(std::vector<uint8_t> bytes);

    uint64_t FileSize() const { return fileSize_; }
    uint64_t Remaining() const { return position < fileSize_ ? fileSize_ - position : 0; }

    // True when n bytes lie in the file at `position`.
    bool Ensure(uint64_t n) const { return n <= fileSize_ && position <= fileSize_ - n; }
    // Copies `count` bytes at `offset` into target; false when the file does not give them.
    bool CopyAt(uint64_t offset, void* target, size_t count);
    // The offset of the first non-zero byte at or after `offset`; FileSize() when every
    // byte from there on is zero. Holes are skipped without reading them.
    uint64_t NextNonZero(uint64_t offset);

    static constexpr size_t WindowSize = size_t(1) << 18;
    // The first refill reads this much; each later one twice the last, up to WindowSize.
    // A header load of a large image reads its first few KiB, not the window's worth of
    // pixel data behind them.
    static constexpr size_t FirstWindowSize = size_t(1) << 14;

private:
    // Reads the window at `offset`, at least `count` bytes of it.
    bool Refill(uint64_t offset, size_t count);

    const platform::ReadOnlyFile* file_ = nullptr;
    std::vector<uint8_t> memory_;
    bool inMemory_ = false;
    uint64_t fileSize_ = 0;
    std::unique_ptr<uint8_t[]> window_;
    size_t windowCapacity_ = 0;
    uint64_t windowStart_ = 0;
    size_t windowBytes_ = 0;
};
