// Runs every load on arbitrary bytes: none may crash, hang, or read out of bounds, and each
// that fails says why (one that succeeds says nothing). What a load accepts is then shown
// as the element list and the image window's texts would show it, so the value rendering,
// the character sets and the viewing facts see every value the reader lets through, and
// as the JSON document of `velka-dicomdir elements --json`, whose size must stay within a
// fixed multiple of the data set's.
#include <cstddef>
#include <cstdint>
#include <string>

#include "cli/DicomJson.h"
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

// A deflated data set is bounded by what it inflates to, not by the input's size.
bool IsDeflated(const CDicomHeader& header)
{
    return header.TrimmedValueText(0x0002, 0x0010) == u"1.2.840.10008.1.2.1.99";
}

// Every byte of the data set may become a few characters of JSON on an indented line
// (see MaxIndentedNesting), never more.
void WriteJson(bool ok, const CDicomHeader& header, size_t size)
{
    if (!ok)
        return;
    const std::string text = DataSetJsonText(header, true);
    constexpr size_t BytesPerInputByte = 256;
    if (!IsDeflated(header) && text.size() > BytesPerInputByte * size + 4096)
        __builtin_trap();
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
    WriteJson(ok, header, size);
    ok = header.LoadFull(file);
    CheckFailedLoadIsReset(ok, header);
    WriteJson(ok, header, size);
    platform::ReadOnlyFile open(file);
    ok = header.LoadFirstFrame(open);
    CheckFailedLoadIsReset(ok, header);
    CDicomHeader copy(header);
    Render(ok, copy);
    return 0;
}
