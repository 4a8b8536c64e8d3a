/*
 * Converts paths between UTF-16 and native UTF-8 bytes, answers simple questions about paths, and
 * reads regular files by offset. A native byte outside valid UTF-8 becomes a unit in
 * U+DC80..U+DCFF, which AppendNativePath turns back into that byte, so any native name
 * round-trips. ReadOnlyFile holds one descriptor with its size and path; Open, which first runs
 * Close, must succeed before ReadAt or NextData return data.
 */
#include "platform/ReadOnlyFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/CodePage.h"

namespace platform {

namespace {
constexpr int Utf8CodePage = 65001;
}

std::string NativePath(const std::u16string& path)
{
    std::string native;
    native.reserve(path.size());
    AppendNativePath(native, path);
    return native;
}

void AppendNativePath(std::string& native, std::u16string_view path)
{
    for (size_t i = 0; i < path.size(); ++i) {
        uint32_t c = path[i];
        // A valid pair is one code point: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
        // 0x1F600.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < path.size() && path[i + 1] >= 0xDC00 && path[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (path[++i] - 0xDC00);
        } else if (c >= 0xDC80 && c <= 0xDCFF) {
            // PathFromNative escapes only bytes 80..FF, so DCE9 becomes the byte E9 again.
            native += char(c - 0xDC00); // an escaped byte
            continue;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            // Any other lone surrogate has no byte form and is written as U+FFFD.
            c = 0xFFFD;
        }
        if (c < 0x80) {
            native += char(c);
        } else if (c < 0x800) {
            native += char(0xC0 | (c >> 6));
            native += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            native += char(0xE0 | (c >> 12));
            native += char(0x80 | ((c >> 6) & 0x3F));
            native += char(0x80 | (c & 0x3F));
        } else {
            native += char(0xF0 | (c >> 18));
            native += char(0x80 | ((c >> 12) & 0x3F));
            native += char(0x80 | ((c >> 6) & 0x3F));
            native += char(0x80 | (c & 0x3F));
        }
    }
}

std::u16string PathFromNative(std::string_view native)
{
    std::u16string path;
    path.reserve(native.size());
    for (size_t i = 0; i < native.size();) {
        const uint8_t lead = uint8_t(native[i]);
        // Continuation bytes 80..BF, C0, C1 and F5..FF cannot start a sequence and get length 0.
        const size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
            : lead >= 0xF0 && lead <= 0xF4                                                          ? 4
                                                                                                    : 0;
        uint32_t c = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
        bool valid = length != 0 && i + length <= native.size();
        for (size_t k = 1; valid && k < length; ++k) {
            const uint8_t next = uint8_t(native[i + k]);
            valid = (next & 0xC0) == 0x80;
            c = (c << 6) | (next & 0x3F);
        }
        // Overlong forms, UTF-16 surrogates and values past U+10FFFF are not UTF-8.
        if (valid && ((length == 3 && (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF))) || (length == 4 && (c < 0x10000 || c > 0x10FFFF))))
            valid = false;
        // Only the lead byte is escaped and the scan resumes right after it: "\xE9ab" gives DCE9,
        // 'a', 'b'.
        if (!valid) {
            path += char16_t(0xDC00 + lead);
            ++i;
            continue;
        }
        // Code points past FFFF take a surrogate pair, 1F600 giving D83D DE00.
        if (c >= 0x10000) {
            path += char16_t(0xD800 + ((c - 0x10000) >> 10));
            path += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            path += char16_t(c);
        }
        i += length;
    }
    return path;
}

std::u16string CurrentDirectory()
{
    char buffer[4096];
    // When getcwd fails, as for a path longer than the buffer, the root is returned.
    if (!getcwd(buffer, sizeof buffer))
        return u"/";
    std::u16string directory = PathFromNative(buffer);
    if (directory.empty() || directory.back() != u'/')
        directory += u'/';
    return directory;
}

bool IsRegularFile(const std::string& nativePath)
{
    struct stat status { };
    // stat follows symbolic links, so a link to a regular file counts as one.
    return !nativePath.empty() && stat(nativePath.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

std::string RealPath(const std::string& nativePath)
{
    // An empty path resolves the current folder; the result is empty when realpath fails.
    char* real = ::realpath(nativePath.empty() ? "." : nativePath.c_str(), nullptr);
    if (!real)
        return {};
    std::string result(real);
    std::free(real);
    return result;
}

bool IsFolder(const std::string& nativePath)
{
    struct stat status { };
    return !nativePath.empty() && stat(nativePath.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Only regular files are read. Opening a FIFO for reading waits for a writer, and opening
// a device may act on it, so the type is checked before the open; O_NONBLOCK and the
// check on the descriptor cover a file swapped in between.
bool ReadOnlyFile::Open(const std::u16string& path)
{
    // Closing first means a failed Open leaves no descriptor and size 0.
    Close();
    error_.clear();
    const std::string native = NativePath(path);
    struct stat status { };
    if (native.empty() || stat(native.c_str(), &status) != 0) {
        error_ = native.empty() ? "no such file" : std::strerror(errno);
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        error_ = S_ISDIR(status.st_mode) ? "a folder, not a file" : "not a regular file";
        return false;
    }
    fd_ = ::open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd_ < 0) {
        error_ = std::strerror(errno);
        return false;
    }
    if (fstat(fd_, &status) != 0 || !S_ISREG(status.st_mode)) {
        Close();
        error_ = "not a regular file";
        return false;
    }
    // The size is taken once here; NextData treats it as the end even if the file grows.
    size_ = uint64_t(status.st_size);
    path_ = path;
    return true;
}

uint64_t ReadOnlyFile::NextData(uint64_t offset) const
{
    // Gives the first offset at or after offset that holds data, or size_ when only a hole or
    // nothing follows.
    if (fd_ < 0 || offset >= size_)
        return size_;
    const off_t data = ::lseek(fd_, off_t(offset), SEEK_DATA);
    // Other errors, such as a file system without SEEK_DATA, return offset itself so the caller
    // reads from there.
    if (data < 0)
        return errno == ENXIO ? size_ : offset; // ENXIO: nothing but a hole follows
    return std::min<uint64_t>(uint64_t(data), size_);
}

void ReadOnlyFile::Close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    size_ = 0;
    path_.clear();
}

size_t ReadOnlyFile::ReadAt(uint64_t offset, void* target, size_t count) const
{
    size_t done = 0;
    auto* bytes = static_cast<char*>(target);
    while (fd_ >= 0 && done < count) {
        // Short reads and EINTR are retried; a zero return or an error ends the loop, so fewer
        // than count bytes means end of file or failure.
        const ssize_t n = ::pread(fd_, bytes + done, count - done, off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += size_t(n);
    }
    return done;
}

} // namespace platform
