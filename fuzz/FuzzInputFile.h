#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unistd.h>

// The loads read files, so each fuzz input is written to a temporary file that lives as
// long as this object.
class FuzzInputFile {
public:
    FuzzInputFile(const uint8_t* data, size_t size)
    {
        const int fd = mkstemp(path_);
        if (fd < 0)
            return;
        written_ = write(fd, data, size) == ssize_t(size);
        close(fd);
        if (!written_)
            unlink(path_);
    }
    ~FuzzInputFile()
    {
        if (written_)
            unlink(path_);
    }
    FuzzInputFile(const FuzzInputFile&) = delete;
    FuzzInputFile& operator=(const FuzzInputFile&) = delete;

    bool Written() const { return written_; }
    std::u16string Path() const { return std::u16string(path_, path_ + sizeof(path_) - 1); }
    std::string NativePath() const { return path_; }

private:
    char path_[24] = "/tmp/velka-fuzz-XXXXXX";
    bool written_ = false;
};
