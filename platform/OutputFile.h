#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace platform {

// A file the user chose to write, and nothing else. The bytes go to a temporary file in
// the same folder, which Commit renames over the chosen path once every byte is written,
// so a failure leaves an existing file as it was. A path that names a folder, anything but
// a regular file (a device, a FIFO, a socket), or one of the files being read is refused
// before anything is written; a symbolic link to a regular file has its target replaced.
class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile(); // removes the temporary file unless committed

    // `inputs` are the files being read; the output may be none of them, however named.
    bool Open(const std::string& path, const std::vector<std::string>& inputs);
    bool Write(const void* bytes, size_t count);
    // Makes the written file the chosen one. False, with the reason, when any write failed.
    bool Commit();

    // Why the last step failed, for the user.
    const std::string& Reason() const { return reason_; }

private:
    bool Fail(const std::string& reason);
    void Discard();

    int fd_ = -1;
    std::string target_;
    std::string temporary_;
    std::string reason_;
    bool failed_ = false;
};

} // namespace platform
