#include "platform/ReadOnlyFile.h"

#include <cerrno>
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

bool ReadOnlyFile::Open(const std::u16string& path)
{
    Close();
    const std::string native = NativePath(path);
    if (native.empty())
        return false;
    fd_ = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0)
        return false;
    struct stat status { };
    if (fstat(fd_, &status) != 0 || !S_ISREG(status.st_mode)) {
        Close();
        return false;
    }
    size_ = uint64_t(status.st_size);
    path_ = path;
    return true;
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
