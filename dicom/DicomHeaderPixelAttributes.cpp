// What a header derives about its pixel data: attributes, predicates, spacing, regions.
#include <algorithm>
#include <limits>

#include "dicom/DicomHeader.h"
#include "dicom/DicomNumbers.h"
#include "platform/CheckedNumbers.h"

namespace {

// Maps each UTF-16 unit below 0x80 to its byte and any other unit to '?', which the number readers
// treat as the end of a number.
std::string AsciiOf(const std::u16string& text)
{
    std::string ascii;
    for (char16_t c : text)
        ascii += c < 0x80 ? char(c) : '?';
    return ascii;
}

// Folds ASCII lower case on both sides, so neither argument has to be upper case.
bool EqualsIgnoringCase(std::u16string_view text, std::u16string_view expected)
{
    auto upper = [](char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - u'a' + u'A') : c; };
    return text.size() == expected.size() &&
        std::equal(
            text.begin(), text.end(), expected.begin(), [&](char16_t a, char16_t b) { return upper(a) == upper(b); });
}

// Gives the first decimal value of a text: "0.5\\0.7" gives 0.5, because the backslash ends the
// number.
double Decimal(std::u16string_view text)
{
    const std::string ascii = AsciiOf(std::u16string(text));
    return LeadingDecimal({reinterpret_cast<const uint8_t*>(ascii.data()), ascii.size()});
}

// Keeps spacings within [0.00001, 10000] and turns anything else, including zero and negatives,
// into 0; 20000 gives 0.
double SpacingOrZero(double spacing)
{
    return spacing < 0.00001 || spacing > 10000 ? 0 : spacing;
}

} // namespace

// The load sequence of the pixel attributes, run once the elements are parsed.
bool CDicomHeader::DerivePixelAttributes(bool paletteMustBeConsistent)
{
    // Everything derived is cleared first, so a repeated call, such as the one in the copy
    // constructor, keeps no earlier values.
    CPixelModule::Reset();
    ultrasoundRegions.clear();
    compressionKind = CompressionKind::None;
    // The merge comes first because the loop below stops at the first element of a group above
    // 0028, which is correct only on a list in tag order.
    MergeOutOfOrder();
    for (const auto& tag : tags_) {
        if (tag->group > 0x0028)
            break;
        SetFromElement(*tag);
    }
    // A header with rows but no frame count is treated as having one frame.
    if (numberOfFrames == 0 && rows != 0)
        numberOfFrames = 1;
    // The tables are loaded for every palette colour image; a mismatch fails the call only when
    // the caller asks for consistency.
    if (IsPaletteColor() && !LoadPaletteTables(tags_) && paletteMustBeConsistent)
        return false;
    if (EqualsIgnoringCase(GetModality(), u"US"))
        BuildUltrasoundRegions();
    return true;
}

// CR, DX and MG, in any case, read (0018,1164); other modalities read (0028,0030). Without that
// element, both spacings keep their current values.
void CDicomHeader::ComputePixelSpacing()
{
    const std::u16string modality = GetModality();
    const bool projection = EqualsIgnoringCase(modality, u"CR") || EqualsIgnoringCase(modality, u"DX") ||
        EqualsIgnoringCase(modality, u"MG");
    const CDicomTag* spacing = projection ? FindTag(0x0018, 0x1164) : FindTag(0x0028, 0x0030);
    if (!spacing)
        return;
    const std::u16string text = spacing->GetValueText(GetCharacterSet());
    // With no backslash, both values come from the whole text: "0.3" gives 0.3 for each.
    // "0.3\\0.4" gives row 0.3 and column 0.4, and each then passes through SpacingOrZero.
    const size_t backslash = text.find(u'\\');
    const std::u16string_view first = std::u16string_view(text).substr(0, backslash);
    const std::u16string_view second =
        backslash == std::u16string::npos ? std::u16string_view(text) : std::u16string_view(text).substr(backslash + 1);
    rowPixelSpacing = SpacingOrZero(Decimal(first));
    columnPixelSpacing = SpacingOrZero(Decimal(second));
}

void CDicomHeader::ComputeSliceThickness()
{
    const CDicomTag* thickness = FindTag(0x0018, 0x0050);
    // Unlike the pixel spacing, this value has no range check: a missing element gives 0, and any
    // leading decimal is kept.
    sliceThickness = thickness ? Decimal(thickness->GetValueText(GetCharacterSet())) : 0;
}

void CDicomHeader::ComputeExpectedPixelDataSize()
{
    // All the arithmetic saturates at the int64 range instead of wrapping.
    auto times = [](int64_t a, int64_t b) { return checked::SaturatingMultiply(a, b); };
    auto plus = [](int64_t a, int64_t b) { return checked::SaturatingAdd(a, b); };
    const std::u16string photometric = PhotometricInterpretation();
    // Bytes in one sample plane. Integer division makes 12 bits allocated count as 1 byte, and
    // fewer than 8 bits as 0.
    int64_t base = times(times(columns, bitsAllocated / 8), rows);
    // Counts three samples for the RGB, HSV and YBR kinds, four for CMYK, ARGB and RGBA, and one
    // otherwise.
    if (IsRGB() || photometric == u"HSV" || IsYBRFull() || IsYBRFull422() || IsYBRPartial422() || IsYBRICT() ||
        photometric == u"YBR_RCT")
        base = times(base, 3);
    else if (IsCMYK() || IsARGB() || IsRGBA())
        base = times(base, 4);
    // Each frame also gets columns*rows*3 bytes of room. For 512x512 at 16 bits with one sample
    // this gives 524288 + 786432 = 1310720.
    const int64_t perFrame = plus(base, times(times(columns, rows), 3));
    // The per-frame size times the frame count, plus the file size capped at INT64_MAX; with one
    // frame and a 600000-byte file, the example gives 1910720.
    expectedPixelDataSize = plus(times(perFrame, numberOfFrames), int64_t(std::min<uint64_t>(fileSize, INT64_MAX)));
}

void CDicomHeader::BuildUltrasoundRegions()
{
    ultrasoundRegions.clear();
    const CDicomTag* sequence = FindTag(0x0018, 0x6011);
    if (!sequence)
        return;
    // Each item of (0018,6011) that has children becomes one region, stretched by the pixel aspect
    // ratio; empty items are skipped.
    for (const auto& item : sequence->children) {
        if (item->children.empty())
            continue;
        UltrasoundRegion region = UltrasoundRegion::FromItem(*item);
        region.Stretch(pixelAspectRatio);
        ultrasoundRegions.push_back(std::move(region));
    }
}

// ---- predicates ----

bool CDicomHeader::TransferSyntaxIs(std::initializer_list<std::string_view> uids) const
{
    // Reads (0002,0010) with an empty character set, trims it, and compares it case-insensitively
    // with each given UID. A missing or blank value matches nothing.
    const CDicomTag* syntax = FindTag(0x0002, 0x0010);
    if (!syntax)
        return false;
    const std::u16string text = TrimWhiteSpace(syntax->GetValueText(u""));
    if (text.empty())
        return false;
    for (std::string_view uid : uids) {
        if (EqualsIgnoringCase(text, std::u16string(uid.begin(), uid.end())))
            return true;
    }
    return false;
}

bool CDicomHeader::IsRLE() const
{
    return TransferSyntaxIs({"1.2.840.10008.1.2.5"});
}

bool CDicomHeader::IsJPEG() const
{
    return TransferSyntaxIs(
        {"1.2.840.10008.1.2.4.50", "1.2.840.10008.1.2.4.51", "1.2.840.10008.1.2.4.52", "1.2.840.10008.1.2.4.53",
            "1.2.840.10008.1.2.4.54", "1.2.840.10008.1.2.4.55", "1.2.840.10008.1.2.4.56", "1.2.840.10008.1.2.4.60",
            "1.2.840.10008.1.2.4.61", "1.2.840.10008.1.2.4.62", "1.2.840.10008.1.2.4.63", "1.2.840.10008.1.2.4.64"});
}

bool CDicomHeader::IsJPEGLossless() const
{
    return TransferSyntaxIs({"1.2.840.10008.1.2.4.57", "1.2.840.10008.1.2.4.58", "1.2.840.10008.1.2.4.59",
        "1.2.840.10008.1.2.4.65", "1.2.840.10008.1.2.4.66", "1.2.840.10008.1.2.4.70"});
}

bool CDicomHeader::IsJPEGLSLossless() const
{
    return TransferSyntaxIs({"1.2.840.10008.1.2.4.80"});
}
bool CDicomHeader::IsJPEGLSLossy() const
{
    return TransferSyntaxIs({"1.2.840.10008.1.2.4.81"});
}
bool CDicomHeader::IsJPEG2000Lossless() const
{
    return TransferSyntaxIs({"1.2.840.10008.1.2.4.90"});
}
bool CDicomHeader::IsJPEG2000Lossy() const
{
    return TransferSyntaxIs({"1.2.840.10008.1.2.4.91"});
}

// The trimmed value of (0028,0004), or an empty string when the element is absent.
std::u16string CDicomHeader::PhotometricInterpretation() const
{
    const CDicomTag* photometric = FindTag(0x0028, 0x0004);
    return photometric ? TrimWhiteSpace(photometric->GetValueText(u"")) : std::u16string();
}

// An exact, case-sensitive comparison with the trimmed text, unlike the modality tests.
bool CDicomHeader::PhotometricIs(std::u16string_view text) const
{
    return PhotometricInterpretation() == text;
}

bool CDicomHeader::IsRGB() const
{
    // Without a photometric element, three samples per pixel count as RGB; ARGB falls back to four
    // samples in the same way.
    return HasPhotometricInterpretation() ? PhotometricIs(u"RGB") : samplesPerPixel == 3;
}
bool CDicomHeader::IsCMYK() const
{
    return PhotometricIs(u"CMYK");
}
bool CDicomHeader::IsARGB() const
{
    return HasPhotometricInterpretation() ? PhotometricIs(u"ARGB") : samplesPerPixel == 4;
}
bool CDicomHeader::IsRGBA() const
{
    return PhotometricIs(u"RGBA");
}
bool CDicomHeader::IsYBRFull() const
{
    return PhotometricIs(u"YBR_FULL");
}
bool CDicomHeader::IsYBRFull422() const
{
    return PhotometricIs(u"YBR_FULL_422");
}
bool CDicomHeader::IsYBRPartial422() const
{
    return PhotometricIs(u"YBR_PARTIAL_422");
}
bool CDicomHeader::IsYBRICT() const
{
    return PhotometricIs(u"YBR_ICT");
}

bool CDicomHeader::IsPaletteColor() const
{
    if (HasPhotometricInterpretation())
        return PhotometricIs(u"PALETTE COLOR");
    // Without a photometric element, fewer than two samples plus a non-empty blue table count as
    // palette colour.
    return samplesPerPixel < 2 && !blue.data.empty();
}

bool CDicomHeader::IsMonochrome1() const
{
    return PhotometricIs(u"MONOCHROME1");
}

bool CDicomHeader::IsMonochrome2() const
{
    if (HasPhotometricInterpretation())
        return PhotometricIs(u"MONOCHROME2");
    // Fallback: more than 8 bits allocated, or a single sample with no blue table. With 0 bits
    // allocated, this is never monochrome 2.
    return bitsAllocated != 0 && (bitsAllocated > 8 || (samplesPerPixel < 2 && blue.data.empty()));
}
