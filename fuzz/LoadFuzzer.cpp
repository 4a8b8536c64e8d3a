// Runs every load on arbitrary bytes: none may crash, hang, or read out of bounds, and each
// that fails says why (one that succeeds says nothing). What a load accepts is then shown
// as the element list and the image window's texts would show it, so the value rendering,
// the character sets and the viewing facts see every value the reader lets through.
#include <cstddef>
#include <cstdint>
#include <string>

#include "dicom/DicomHeader.h"
#include "fuzz/FuzzInputFile.h"
#include "imaging/ViewingFacts.h"

namespace {

// Loads may only fail into the reset state, and with a reason.
void CheckFailedLoadIsReset(bool ok, const CDicomHeader& header)
{
    if (!ok && header.TagCount() != 0)
        __builtin_trap();
    if (ok == bool(header.LastFailure()))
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
    if (ok) {
        (void)WindowPresets(header);
        (void)CineFramesPerSecond(header);
        (void)OrientationLetters(header);
        (void)FactsOfImage(header);
    }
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
