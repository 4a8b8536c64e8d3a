/*
 * Writes a chosen output through a temporary file beside its target. Open checks the path,
 * resolves a symbolic link and creates the temporary exclusively; Write appends to it; Commit
 * closes it and renames it over the target. The first failure sets failed_ and reason_, after
 * which Write and Commit return false, and Discard, also run by the destructor, unlinks any
 * uncommitted temporary.
 */
#include "platform/OutputFile.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// "a/b.dcm" gives "a", "/b.dcm" gives "/", and a bare "b.dcm" gives ".", so the temporary always
// lands in the target's folder.
std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A new file in the folder with a name no other file has, created rw-rw-rw- less the
// umask, as any new file is; -1 with errno set when none can be made.
int CreateUnique(const std::string& pattern, std::string& name)
{
    // Shared by every thread, so two OutputFiles in one process never build the same name; the pid
    // keeps processes apart.
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = pattern + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        // Only a name clash is retried; success or any other error goes back with errno intact.
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

} // namespace

OutputFile::~OutputFile()
{
    Discard();
}

// Returns false so callers can end with return Fail(...); failed_ then makes Write and Commit
// refuse.
bool OutputFile::Fail(const std::string& reason)
{
    reason_ = reason;
    failed_ = true;
    return false;
}

void OutputFile::Discard()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (!temporary_.empty())
        ::unlink(temporary_.c_str());
    temporary_.clear();
}

bool OutputFile::Open(const std::string& path, const std::vector<std::string>& inputs)
{
    Discard();
    failed_ = false;
    reason_.clear();
    if (path.empty() || path.back() == '/')
        return Fail("no file name was given");
    struct stat existing { };
    const bool exists = ::stat(path.c_str(), &existing) == 0;
    struct stat link { };
    // stat fails while lstat succeeds only for a link whose target is missing.
    if (!exists && ::lstat(path.c_str(), &link) == 0)
        return Fail(path + " is a symbolic link that leads nowhere");
    if (exists && S_ISDIR(existing.st_mode))
        return Fail(path + " is a folder");
    if (exists && !S_ISREG(existing.st_mode))
        return Fail(path + " is not a regular file");
    // Renaming over a file needs only the folder's permission; the file's own is kept too.
    if (exists && ::access(path.c_str(), W_OK) != 0)
        return Fail(path + " is write-protected");
    for (const std::string& input : inputs) {
        struct stat read { };
        // Device and inode are compared, so a hard link or another spelling of an input is caught
        // too.
        if (exists && ::stat(input.c_str(), &read) == 0 && SameFile(existing, read))
            return Fail(path + " is the file being read");
    }
    // A symbolic link keeps leading to the file it names; that file is what is replaced.
    target_ = path;
    if (exists && ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        char* real = ::realpath(path.c_str(), nullptr);
        if (!real)
            return Fail(path + ": " + std::strerror(errno));
        target_ = real;
        std::free(real);
    }
    // For target "/d/out.dcm" the temporary is "/d/.out.dcm.<pid>-<n>", on the same file system so
    // rename can replace the target.
    fd_ = CreateUnique(FolderOf(target_) + "/." + NameOf(target_) + ".", temporary_);
    if (fd_ < 0) {
        const int error = errno;
        temporary_.clear();
        return Fail("cannot write in the folder of " + path + ": " + std::strerror(error));
    }
    if (exists)
        ::fchmod(fd_, existing.st_mode & 0777); // a replaced file keeps its permissions, not set-ID bits
    return true;
}

bool OutputFile::Write(const void* bytes, size_t count)
{
    if (failed_ || fd_ < 0)
        return false;
    const auto* at = static_cast<const char*>(bytes);
    while (count > 0) {
        const ssize_t n = ::write(fd_, at, count);
        if (n < 0 && errno == EINTR)
            continue;
        // A zero-byte write would loop forever, so it is reported as EIO.
        if (n <= 0)
            return Fail(std::string("writing failed: ") + std::strerror(n < 0 ? errno : EIO));
        at += n;
        count -= size_t(n);
    }
    return true;
}

bool OutputFile::Commit()
{
    if (failed_ || fd_ < 0) {
        Discard();
        return false;
    }
    // The close result is checked because it can report a write error not seen earlier.
    const int closed = ::close(fd_);
    fd_ = -1;
    if (closed != 0) {
        const int error = errno;
        Discard();
        return Fail(std::string("writing failed: ") + std::strerror(error));
    }
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
        const int error = errno;
        Discard();
        return Fail("cannot replace " + target_ + ": " + std::strerror(error));
    }
    // Cleared so the destructor's Discard has no name left to unlink.
    temporary_.clear();
    return true;
}

} // namespace platform
