// Runs every load on arbitrary bytes: none may crash, hang, or read out of bounds. What a
// load accepts is then shown as the element list would show it, so the value rendering
// and the character sets see every value the reader lets through.
#include <cstddef>
#include <cstdint>
#include <string>

#include "dicom/DicomHeader.h"
#include "fuzz/FuzzInputFile.h"

namespace {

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
    const FuzzInputFile input(data, size);
    if (!input.Written())
        return 0;
    const std::u16string file = input.Path();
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
    return 0;
}
