// CDicomTag::GetValueText: the text a user sees for a value.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>

#include "dicom/DicomCharset.h"
#include "dicom/DicomNumbers.h"
#include "dicom/DicomTag.h"
#include "platform/CheckedNumbers.h"

namespace {

// Values of this many bytes or more show as LongSizeData in GetValueText; GetWholeText decodes
// them anyway.
constexpr uint32_t DecodedTextLimit = 128; // longer values are not decoded
constexpr char16_t LongSizeData[] = u"(Long Size Data)";
constexpr char16_t SequenceData[] = u"(Sequence Data)";
constexpr char16_t FrameData[] = u"(Frame Data)";

// OB, OW and SQ count as binary here, so GetValueText's text branch meets them only through a
// guessed code.
bool IsBinaryVR(VrCode c)
{
    return c == vr::AT || c == vr::FL || c == vr::FD || c == vr::SL || c == vr::SS || c == vr::UL || c == vr::US ||
        c == vr::OB || c == vr::OW || c == vr::SQ;
}

std::u16string Widen(std::string_view ascii)
{
    return std::u16string(ascii.begin(), ascii.end());
}

std::u16string IntegerText(int64_t value)
{
    return Widen(std::to_string(value));
}

// Multi-valued numbers: each value followed by a blank, values joined by a backslash. The
// text stops after the value that takes it past MaxValueTextLength.
std::u16string NumbersText(VrCode c, std::span<const uint8_t> bytes)
{
    // One value is 2 bytes for US and SS, 8 for FD, else 4; trailing bytes short of a whole value
    // are dropped, so a 7-byte US value gives three numbers.
    const size_t size = (c == vr::US || c == vr::SS) ? 2 : (c == vr::FD ? 8 : 4);
    const size_t count = bytes.size() / size;
    std::string text;
    // The limit is tested before each value, so one more value is appended after the text passes
    // 8192 characters.
    for (size_t i = 0; i < count && text.size() <= MaxValueTextLength; ++i) {
        const uint8_t* p = bytes.data() + i * size;
        if (i > 0)
            text += '\\';
        if (c == vr::US)
            text += std::to_string(checked::LoadLE16(p));
        else if (c == vr::SS)
            text += std::to_string(int16_t(checked::LoadLE16(p)));
        else if (c == vr::UL)
            text += std::to_string(checked::LoadLE32(p));
        else if (c == vr::SL)
            text += std::to_string(int32_t(checked::LoadLE32(p)));
        else if (c == vr::FL) {
            float f;
            const uint32_t bits = checked::LoadLE32(p);
            // The loaded bits are copied into the float rather than cast, giving the IEEE value
            // whatever the host byte order.
            std::memcpy(&f, &bits, sizeof f);
            text += FormatFixed6(f);
        } else {
            double d;
            const uint64_t bits = checked::LoadLE64(p);
            std::memcpy(&d, &bits, sizeof d);
            text += FormatFixed6(d);
        }
        // Every value ends in a blank, so US values 1 and 2 show as "1 \2 ".
        text += ' ';
    }
    return Widen(text);
}

std::u16string AttributeTagText(std::span<const uint8_t> bytes)
{
    if (bytes.size() < 4)
        return {};
    // The group sits in the low 16 bits and the element in the high: bytes 08 00 20 00 give "0008,
    // 0020". Only the first tag of the value is shown.
    const uint32_t value = checked::LoadLE32(bytes.data());
    char text[16];
    std::snprintf(text, sizeof text, "%04X, %04X", unsigned(value & 0xFFFF), unsigned(value >> 16));
    return Widen(text);
}

std::u16string DecodedText(std::span<const uint8_t> bytes, std::u16string_view characterSet)
{
    return DicomDecodeText(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), characterSet);
}

// Decides whether a short value with no VR shows as a number.
bool AnyByteOutside20ToC8(std::span<const uint8_t> bytes)
{
    for (uint8_t b : bytes) {
        if (b < 0x20 || b > 0xC8)
            return true;
    }
    return false;
}

} // namespace

std::u16string CDicomTag::GetWholeText(std::u16string_view characterSet) const
{
    const uint32_t length = GetLength();
    const VrCode inUse = EffectiveVR();
    // The same choice of text against non-text that GetValueText makes, so only a text value too
    // long for GetValueText is decoded here.
    const bool text = inUse.Empty() ? !((length == 1 || length == 2 || length == 4 || length == 8) && AnyByteOutside20ToC8(data.Bytes()))
                                    : !IsBinaryVR(vr.code) && inUse != vr::OB && inUse != vr::OW && inUse != vr::SQ;
    if (!text || length < DecodedTextLimit)
        return GetValueText(characterSet);
    return DecodedText(data.Bytes(), characterSet);
}

std::u16string CharacterSetText(const CDicomTag& specificCharacterSet)
{
    if (specificCharacterSet.GetLength() > MaxCharacterSetBytes)
        return {};
    return specificCharacterSet.GetValueText(u"");
}

std::u16string CDicomTag::GetValueText(std::u16string_view characterSet) const
{
    const uint32_t length = GetLength();
    // Checked before any VR, so an empty SQ or Pixel Data element shows nothing.
    if (length == 0)
        return {};
    const VrCode inUse = EffectiveVR();
    const auto bytes = data.Bytes();

    if (inUse.Empty()) {
        // No VR from anywhere: short values that do not look like text show as a number.
        if ((length == 1 || length == 2 || length == 4 || length == 8) && AnyByteOutside20ToC8(bytes))
            return IntegerText(GetInt());
        if (length >= DecodedTextLimit)
            return LongSizeData;
        return DecodedText(bytes, characterSet);
    }

    const VrCode c = vr.code;
    if (!IsBinaryVR(c)) {
        if (inUse == vr::OB || inUse == vr::OW || inUse == vr::SQ)
            return IsTag(0x7FE0, 0x0010) ? FrameData : SequenceData;
        if (length >= DecodedTextLimit)
            return LongSizeData;
        return DecodedText(bytes, characterSet);
    }

    if (c == vr::AT)
        return AttributeTagText(bytes);
    if (c == vr::SQ)
        return SequenceData;
    // OB and OW show a single integer from GetInt, not a list.
    if (c == vr::OB || c == vr::OW)
        return IntegerText(GetInt());
    // Only FL, FD, SL, SS, UL and US remain here.
    return NumbersText(c, bytes);
}
