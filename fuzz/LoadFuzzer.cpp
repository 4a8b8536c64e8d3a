// Runs every load on arbitrary bytes: none may crash, hang, or read out of bounds. What a
// load accepts is then shown as the element list would show it, so the value rendering
// and the character sets see every value the reader lets through.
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

// Text is built and dropped; only what building it touches matters here.
void RenderTree(CDicomTag& tag, const std::u16string& characterSet)
{
    (void)tag.GetDescription();
    (void)tag.GetVRText();
    (void)tag.GetValueText(characterSet);
    for (const auto& child : tag.children)
        RenderTree(*child, characterSet);
}

void Render(bool ok, const CDicomHeader& header)
{
    if (!ok)
        return;
    const std::u16string characterSet = header.GetCharacterSet();
    for (const auto& tag : header.Tags())
        RenderTree(*tag, characterSet);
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
        bool ok = header.LoadHeader(file);
        CheckFailedLoadIsReset(ok, header);
        ok = header.LoadDicomDir(file);
        CheckFailedLoadIsReset(ok, header);
        Render(ok, header);
        ok = header.LoadFull(file);
        CheckFailedLoadIsReset(ok, header);
        platform::ReadOnlyFile open(file);
        ok = header.LoadFirstFrame(open);
        CheckFailedLoadIsReset(ok, header);
        CDicomHeader copy(header);
        Render(ok, copy);
    }
    unlink(path);
    return 0;
}
