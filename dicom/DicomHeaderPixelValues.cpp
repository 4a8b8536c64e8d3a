// Pixel values that a data set declares: padding, smallest and largest values, and the
// VOI LUT. All value bytes are held little endian.
#include <algorithm>

#include "dicom/DicomHeader.h"
#include "platform/CheckedNumbers.h"

namespace {

// Folds only the first argument's ASCII lower case, so the second must be given in upper case;
// ranges::equal also requires equal lengths.
bool EqualsIgnoringCase(std::u16string_view text, std::u16string_view upper)
{
    return std::ranges::equal(text, upper, [](char16_t a, char16_t b) { return (a >= u'a' && a <= u'z' ? a - 32 : a) == b; });
}

// Tells how a 2-byte value whose VR is neither US nor SS is to be read.
enum class TwoBytes { Signed, Unsigned };

// US and SS by their VR; any other VR by its length: 2 bytes as `otherTwoBytes`
// says, 4 bytes as a 32-bit value.
bool ReadPixelValue(const CDicomTag* tag, TwoBytes otherTwoBytes, int32_t& value)
{
    if (!tag)
        return false;
    const auto bytes = tag->data.Bytes();
    const VrCode vr = tag->vr.code;
    if (vr == vr::US || vr == vr::SS) {
        if (bytes.size() < 2)
            return false;
        value = vr == vr::US ? int32_t(checked::LoadLE16At(bytes, 0)) : int32_t(int16_t(checked::LoadLE16At(bytes, 0)));
        return true;
    }
    // Bytes FF FF give -1 as Signed and 65535 as Unsigned; lengths other than 2 or 4 fail.
    if (bytes.size() == 2) {
        value = otherTwoBytes == TwoBytes::Signed ? int32_t(int16_t(checked::LoadLE16At(bytes, 0))) : int32_t(checked::LoadLE16At(bytes, 0));
        return true;
    }
    if (bytes.size() == 4) {
        // Four bytes are always read as a 32-bit value, whatever is asked for two-byte values.
        value = int32_t(checked::LoadLE32At(bytes, 0));
        return true;
    }
    return false;
}

} // namespace

bool CDicomHeader::GetPixelPaddingValue(int32_t& value) const
{
    const CDicomTag* tag = FindTag(0x0028, 0x0120);
    if (!tag || !tag->data.HasValue())
        return false;
    // The value is read unsigned first. For CT with signed pixels, a US value is then
    // reinterpreted as a signed 16-bit value: 64536 becomes -1000.
    if (!ReadPixelValue(tag, TwoBytes::Unsigned, value))
        return false;
    // CT scanners write signed padding values as US.
    if (tag->vr.code == vr::US && pixelRepresentation > 0 && EqualsIgnoringCase(GetModality(), u"CT"))
        value = int16_t(uint16_t(value));
    return true;
}

bool CDicomHeader::GetSmallestPixelValue(int32_t& value) const
{
    const CDicomTag* tag = FindTag(0x0028, 0x0106);
    // (0028,0106) takes priority over (0028,0104). A two-byte value of another VR is read signed
    // here, while the largest value below reads it unsigned.
    return ReadPixelValue(tag ? tag : FindTag(0x0028, 0x0104), TwoBytes::Signed, value);
}

bool CDicomHeader::GetLargestPixelValue(int32_t& value) const
{
    const CDicomTag* tag = FindTag(0x0028, 0x0107);
    return ReadPixelValue(tag ? tag : FindTag(0x0028, 0x0105), TwoBytes::Unsigned, value);
}

namespace {

// Both pointers lead into the header's elements and stay valid only as long as those elements do;
// a null descriptor means there is no usable LUT.
struct VoiLutItem {
    const CDicomTag* descriptor = nullptr;
    const CDicomTag* data = nullptr;
};

const CDicomTag* FindChild(const CDicomTag& item, uint16_t group, uint16_t element)
{
    for (const auto& child : item.children)
        if (child->IsTag(group, element))
            return child.get();
    return nullptr;
}

// Uses only the first item of (0028,3010). Its descriptor must be 6 bytes of US or SS, and its
// data US, SS or OW; otherwise an empty item is returned.
VoiLutItem FirstVoiLutItem(const CDicomHeader& header)
{
    const CDicomTag* sequence = header.FindTag(0x0028, 0x3010);
    if (!sequence || sequence->children.empty())
        return {};
    const CDicomTag& item = *sequence->children[0];
    const CDicomTag* descriptor = FindChild(item, 0x0028, 0x3002);
    const CDicomTag* data = FindChild(item, 0x0028, 0x3006);
    if (!descriptor || !data || descriptor->GetLength() != 6 || descriptor->data.Bytes().size() < 6)
        return {};
    const VrCode d = descriptor->vr.code;
    const VrCode v = data->vr.code;
    if ((d != vr::US && d != vr::SS) || (v != vr::US && v != vr::SS && v != vr::OW))
        return {};
    return {descriptor, data};
}

} // namespace

bool CDicomHeader::HasVOILUT() const { return FirstVoiLutItem(*this).descriptor != nullptr; }

bool CDicomHeader::GetVOILUT(std::vector<int32_t>& entries, int32_t& firstMapped) const
{
    const VoiLutItem lut = FirstVoiLutItem(*this);
    // On failure, entries is left untouched; it is cleared only once a LUT has been found.
    if (!lut.descriptor)
        return false;
    entries.clear();
    // The second 16-bit word of the descriptor, read as signed when the descriptor is SS.
    const uint16_t first = checked::LoadLE16At(lut.descriptor->data.Bytes(), 2);
    firstMapped = lut.descriptor->vr.code == vr::SS ? int32_t(int16_t(first)) : int32_t(first);
    const bool isSigned = lut.data->vr.code == vr::SS;
    const auto bytes = lut.data->data.Bytes();
    entries.reserve(bytes.size() / 2);
    // One entry per 2 bytes, signed only for SS data. A trailing odd byte is ignored, so 5 bytes
    // give 2 entries.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const uint16_t word = checked::LoadLE16At(bytes, i);
        entries.push_back(isSigned ? int32_t(int16_t(word)) : int32_t(word));
    }
    return true;
}
