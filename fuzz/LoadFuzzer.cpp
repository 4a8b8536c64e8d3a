// Runs every load on arbitrary bytes: none may crash, hang, or read out of bounds.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "dicom/DicomHeader.h"

namespace {

std::u16string Widen(const std::string& path)
{
    return std::u16string(path.begin(), path.end());
}

// Loads may only fail into the reset state.
void CheckFailedLoadIsReset(bool ok, const CDicomHeader& header)
{
    if (!ok && header.TagCount() != 0)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    char path[] = "/tmp/velka-fuzz-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        return 0;
    const bool written = write(fd, data, size) == ssize_t(size);
    close(fd);
    if (written) {
        const std::u16string file = Widen(path);
        CDicomHeader header;
        CheckFailedLoadIsReset(header.LoadHeader(file), header);
        CheckFailedLoadIsReset(header.LoadDicomDir(file), header);
        CheckFailedLoadIsReset(header.LoadFull(file), header);
        platform::ReadOnlyFile open(file);
        CheckFailedLoadIsReset(header.LoadFirstFrame(open), header);
        CDicomHeader copy(header);
        (void)copy;
    }
    unlink(path);
    return 0;
}
