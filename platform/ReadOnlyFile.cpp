#include "platform/ReadOnlyFile.h"

#include <algorithm>
#include <cerrno>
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
    return EncodeCodePage(Utf8CodePage, path).value_or(std::string());
}

std::u16string CurrentDirectory()
{
    char buffer[4096];
    if (!getcwd(buffer, sizeof buffer))
        return u"/";
    std::u16string directory = DecodeCodePage(Utf8CodePage, buffer).value_or(u"/");
    if (directory.empty() || directory.back() != u'/')
        directory += u'/';
    return directory;
}

bool IsRegularFile(const std::string& nativePath)
{
    struct stat status { };
    return !nativePath.empty() && stat(nativePath.c_str(), &status) == 0 && S_ISREG(status.st_mode);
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
    size_ = uint64_t(status.st_size);
    path_ = path;
    return true;
}

uint64_t ReadOnlyFile::NextData(uint64_t offset) const
{
    if (fd_ < 0 || offset >= size_)
        return size_;
    const off_t data = ::lseek(fd_, off_t(offset), SEEK_DATA);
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
