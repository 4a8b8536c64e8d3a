/*
 * Turns the pixel-description elements of a data set, one at a time, into the fields of
 * CPixelModule. SetFromElement maps each element to its field by a single group-and-element key.
 * It then reads the value through PixelAttributeInt, FrameTimeFrom, SetPixelAspectRatio, or the
 * element's own number and text readers. The VR relabelling of (0028,0104) to (0028,0111) reads
 * pixelRepresentation, so (0028,0103) has to be set before those elements arrive for it to take
 * effect.
 */
#include "dicom/PixelModule.h"

#include <cstring>
#include <string>

#include "dicom/DicomNumbers.h"
#include "dicom/DicomTag.h"
#include "platform/CheckedNumbers.h"

namespace {

// Strips spaces and tab-to-carriage-return characters at both ends, and turns each non-ASCII code
// unit into '?', so the result can be matched as plain ASCII.
std::string TrimmedAscii(const std::u16string& text)
{
    size_t first = 0, last = text.size();
    while (first < last && (text[first] == u' ' || (text[first] >= u'\t' && text[first] <= u'\r')))
        ++first;
    while (last > first && (text[last - 1] == u' ' || (text[last - 1] >= u'\t' && text[last - 1] <= u'\r')))
        --last;
    std::string ascii;
    for (size_t i = first; i < last; ++i)
        ascii += text[i] < 0x80 ? char(text[i]) : '?';
    return ascii;
}

// FL and FD must both hold and declare exactly 4 or 8 bytes, or the frame time becomes 0. Any VR
// other than FL, FD or DS keeps the current value.
double FrameTimeFrom(const CDicomTag& tag, double current)
{
    const VrCode vr = tag.EffectiveVR();
    const auto bytes = tag.data.Bytes();
    if (vr == vr::FL) {
        if (bytes.size() != 4 || tag.GetLength() != 4)
            return 0;
        float value;
        const uint32_t bits = checked::LoadLE32(bytes.data());
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    if (vr == vr::FD) {
        if (bytes.size() != 8 || tag.GetLength() != 8)
            return 0;
        double value;
        // The 64-bit pattern is built from two little-endian halves, the low one first.
        const uint64_t bits = checked::LoadLE32(bytes.data()) | (uint64_t(checked::LoadLE32(bytes.data() + 4)) << 32);
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    if (vr == vr::DS)
        return tag.GetDouble();
    return current;
}

} // namespace

int32_t PixelAttributeInt(const CDicomTag& tag)
{
    const VrCode vr = tag.EffectiveVR();
    if (vr.Empty() || vr == vr::US || vr == vr::SS || vr == vr::UL || vr == vr::SL)
        return ReadSignedByLength(tag.data.Bytes(), tag.GetLength());
    return tag.GetInt();
}

void CPixelModule::SetFromElement(CDicomTag& tag)
{
    // (0028,0010) becomes 0x00280010, so each case label reads as the tag it handles.
    const uint32_t key = (uint32_t(tag.group) << 16) | tag.element;
    switch (key) {
    case 0x00020010: compressionKind = CompressionKindOf(TrimmedAscii(tag.GetValueText(u""))); break;
    case 0x00181063: frameTime = FrameTimeFrom(tag, frameTime); break;
    case 0x00200013: instanceNumber = PixelAttributeInt(tag); break;
    // The narrowing casts keep only the low bits: 70000 stored in samplesPerPixel becomes 4464.
    case 0x00280002: samplesPerPixel = int16_t(PixelAttributeInt(tag)); break;
    case 0x00280006: planarConfiguration = int8_t(PixelAttributeInt(tag)); break;
    case 0x00280008: numberOfFrames = PixelAttributeInt(tag); break;
    case 0x00280010: rows = PixelAttributeInt(tag); break;
    case 0x00280011: columns = PixelAttributeInt(tag); break;
    case 0x00280034: SetPixelAspectRatio(tag); break;
    case 0x00280100: bitsAllocated = int16_t(PixelAttributeInt(tag)); break;
    case 0x00280101: bitsStored = int16_t(PixelAttributeInt(tag)); break;
    case 0x00280102: highBit = int16_t(PixelAttributeInt(tag)); break;
    case 0x00280103: pixelRepresentation = int8_t(PixelAttributeInt(tag)); break;
    case 0x00281050:
        windowPresent = true;
        windowCentre = PixelAttributeInt(tag);
        break;
    case 0x00281051:
        windowPresent = true;
        windowWidth = PixelAttributeInt(tag);
        break;
    case 0x00281052:
        rescaleIntercept = tag.GetDouble();
        // Once set, rescalePresent stays true, so a later intercept of 0 does not clear it.
        rescalePresent = rescalePresent || rescaleIntercept != 0;
        break;
    case 0x00281053:
        rescaleSlope = tag.GetDouble();
        // A slope of 0 is read as 1, so it never marks the rescale as present.
        if (rescaleSlope == 0)
            rescaleSlope = 1;
        rescalePresent = rescalePresent || rescaleSlope != 1;
        break;
    case 0x00281054: rescaleTypeCode = int16_t(PixelAttributeInt(tag)); break;
    default:
        if (key >= 0x00280104 && key <= 0x00280111)
            RelabelPixelValueVR(tag);
        break;
    }
}

// The text runs up to the first zero byte. It must be at most 128 characters, hold no '/', and
// have a backslash after at least one character. Both parts must be nonzero and their ratio
// strictly between 0.1 and 10. "1\2" gives 0.5, while "1\20" (0.05) leaves pixelAspectRatio as it
// was.
void CPixelModule::SetPixelAspectRatio(const CDicomTag& tag)
{
    constexpr size_t MaxTextLength = 128;
    const auto bytes = tag.data.Bytes();
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()),
        strnlen(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (text.size() > MaxTextLength || text.find('/') != std::string_view::npos)
        return;
    const size_t backslash = text.find('\\');
    if (backslash == std::string_view::npos || backslash == 0)
        return;
    auto decimal = [](std::string_view part) {
        return LeadingDecimal({reinterpret_cast<const uint8_t*>(part.data()), part.size()});
    };
    const double numerator = decimal(text.substr(0, backslash));
    const double denominator = decimal(text.substr(backslash + 1));
    if (numerator == 0 || denominator == 0)
        return;
    const double ratio = numerator / denominator;
    if (ratio > 0.1 && ratio < 10)
        pixelAspectRatio = ratio;
}

// With signed samples (pixelRepresentation 1 or more), US becomes SS. With unsigned samples, any
// VR other than US or SS becomes US. SS under unsigned samples, and any VR other than US under
// signed samples, are left as they are.
void CPixelModule::RelabelPixelValueVR(CDicomTag& tag) const
{
    const VrCode code = tag.vr.code;
    if (code == vr::US && pixelRepresentation >= 1)
        tag.vr.code = vr::SS;
    else if (code != vr::US && code != vr::SS && pixelRepresentation <= 0)
        tag.vr.code = vr::US;
}
