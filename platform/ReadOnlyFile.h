#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// A file opened for reading by offset. Reads never move a shared file position, so a
// reader may look ahead without seeking back.
class ReadOnlyFile {
public:
    ReadOnlyFile() = default;
    explicit ReadOnlyFile(const std::u16string& path) { Open(path); }
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
    ~ReadOnlyFile() { Close(); }

    bool Open(const std::u16string& path);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    // Why the last Open failed ("No such file or directory", "not a regular file", ...).
    const std::string& OpenError() const { return error_; }
    const std::u16string& Path() const { return path_; }
    uint64_t Size() const { return size_; }

    // Reads up to `count` bytes at `offset`; returns how many were read.
    size_t ReadAt(uint64_t offset, void* target, size_t count) const;
    // The first offset at or after `offset` that may hold data: holes of a sparse file
    // read as zeros without being stored. The size when only a hole follows; `offset`
    // itself where the file system does not tell.
    uint64_t NextData(uint64_t offset) const;

private:
    int fd_ = -1;
    uint64_t size_ = 0;
    std::u16string path_;
    std::string error_;
};

// True when the path names a regular file (after following symbolic links).
bool IsRegularFile(const std::string& nativePath);
// The path with every symbolic link, "." and ".." resolved (realpath); empty when it
// does not resolve. An empty path is the current directory.
std::string RealPath(const std::string& nativePath);
// True when the path names a folder (after following symbolic links).
bool IsFolder(const std::string& nativePath);
// A UTF-16 path as the bytes the file system takes (UTF-8). A lone surrogate U+DC80 to
// U+DCFF stands for the byte 80 to FF (see PathFromNative); any other lone surrogate
// becomes U+FFFD.
std::string NativePath(const std::u16string& path);
// NativePath of `path`, appended to `native`.
void AppendNativePath(std::string& native, std::u16string_view path);
// The bytes of a name on the file system as UTF-16, without loss: a byte that is not part
// of valid UTF-8 (a Latin-1 name, say) becomes the lone surrogate U+DC00 + byte, which
// NativePath turns back into that byte, so every file found can be opened again.
std::u16string PathFromNative(std::string_view native);
// The current directory, UTF-16, ending in '/'.
std::u16string CurrentDirectory();

} // namespace platform
