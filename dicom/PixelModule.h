#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "dicom/ElementPtr.h"
#include "dicom/TransferSyntax.h"

class CDicomTag;

// A palette colour table: descriptor and data.
struct PaletteTable {
    int32_t entryCount = 0;
    int16_t bitsPerEntry = 0;
    std::vector<uint8_t> data;
};

// The attributes that describe the pixel data of one data set.
class CPixelModule {
public:
    int32_t numberOfFrames = 0;
    int32_t instanceNumber = 0;
    int32_t rows = 0;
    int32_t columns = 0;
    double frameTime = 0; // milliseconds, as stored
    int16_t bitsAllocated = 0;
    int16_t bitsStored = 0;
    int16_t highBit = 0;
    int16_t samplesPerPixel = 0;
    double pixelAspectRatio = 0; // 0 when absent or rejected
    CompressionKind compressionKind = CompressionKind::None;
    int8_t planarConfiguration = 0;
    int8_t pixelRepresentation = 0; // above 0: signed samples
    PaletteTable red, green, blue;
    bool windowPresent = false;
    int32_t windowCentre = 0;
    int32_t defaultWindowCentre = 0;
    int32_t windowCentreLowerLimit = 0;
    int32_t windowCentreUpperLimit = 0;
    int32_t windowWidth = 0;
    int32_t defaultWindowWidth = 0;
    int32_t windowWidthLowerLimit = 0;
    int32_t windowWidthUpperLimit = 0;
    bool rescalePresent = false;
    double rescaleIntercept = 0;
    double rescaleSlope = 1;
    int16_t rescaleTypeCode = 0;

    CPixelModule() = default;
    CPixelModule(const CPixelModule&) = default;
    CPixelModule& operator=(const CPixelModule&) = default;
    virtual ~CPixelModule() = default;

    void Reset() { *this = CPixelModule(); }

    // Updates the member that this element feeds; elements of other tags change nothing.
    // (0028,0104) to (0028,0111) have their VR relabelled by the pixel representation.
    void SetFromElement(CDicomTag& tag);

    const char* CompressionKindText() const { return CompressionKindName(compressionKind); }

    // Fills the palette descriptors and tables from the element list. False for a
    // descriptor that is not 6 bytes, an empty table, or a table whose length implies
    // other than 8 or 16 bits per entry; true when the three tables have one entry count.
    bool LoadPaletteTables(const std::vector<ElementPtr>& tags);
    // The tables with 8-bit entries; empty when the colour has no table data.
    std::vector<uint8_t> GetRedTable8() const { return Table8(red); }
    std::vector<uint8_t> GetGreenTable8() const { return Table8(green); }
    std::vector<uint8_t> GetBlueTable8() const { return Table8(blue); }

private:
    void SetPixelAspectRatio(const CDicomTag& tag);
    void RelabelPixelValueVR(CDicomTag& tag) const;
    static std::vector<uint8_t> Table8(const PaletteTable& table);
};

// The integer value of a pixel attribute: binary integers by their length, texts as
// integers (IS) or truncated decimals (DS).
int32_t PixelAttributeInt(const CDicomTag& tag);
