#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dicom/DicomTag.h"

// Test-only shortcuts for making elements.

inline std::u16string U16(std::string_view ascii)
{
    return std::u16string(ascii.begin(), ascii.end());
}

inline std::string Ascii(const std::u16string& text)
{
    std::string out;
    for (char16_t c : text)
        out += c < 0x80 ? char(c) : '?';
    return out;
}

// An element with the stated VR whose value is set through SetValue (so it is padded).
inline std::unique_ptr<CDicomTag> MakeTag(uint16_t group, uint16_t element, const char* vr, std::string_view bytes)
{
    auto tag = std::make_unique<CDicomTag>(group, element);
    tag->SetVR(U16(vr));
    if (!bytes.empty())
        tag->SetValue(reinterpret_cast<const uint8_t*>(bytes.data()), uint32_t(bytes.size()));
    return tag;
}

// An element exactly as a reader would leave it: VR, bytes and length field as given,
// with no padding.
inline std::unique_ptr<CDicomTag> MakeRawTag(
    uint16_t group, uint16_t element, const char* vr, std::string_view bytes, bool longField = false)
{
    auto tag = std::make_unique<CDicomTag>(group, element);
    tag->SetVR(U16(vr));
    tag->data.Clear();
    tag->data.AssignValue(reinterpret_cast<const uint8_t*>(bytes.data()), uint32_t(bytes.size()));
    if (longField)
        tag->data.longLength = uint32_t(bytes.size());
    else
        tag->data.shortLength = uint16_t(bytes.size());
    return tag;
}

inline std::string Bytes(std::initializer_list<uint8_t> bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

inline std::string ValueOf(const CDicomTag& tag)
{
    const auto bytes = tag.data.Bytes();
    return std::string(bytes.begin(), bytes.end());
}
