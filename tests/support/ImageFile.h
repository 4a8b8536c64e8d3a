#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/DicomBytes.h"
#include "support/LoadBytes.h"

// Test-only description of a small image file: the pixel module, optional extra
// elements, and either native pixel bytes or encapsulated fragments.
struct ImageFile {
    std::string transferSyntax = "1.2.840.10008.1.2.1";
    uint16_t rows = 2;
    uint16_t columns = 2;
    uint16_t samplesPerPixel = 1;
    uint16_t bitsAllocated = 8;
    uint16_t bitsStored = 0; // 0: bits allocated
    uint16_t pixelRepresentation = 0;
    uint16_t planarConfiguration = 0;
    std::string photometric = "MONOCHROME2";
    int frames = 0; // 0: no (0028,0008)
    // Elements of groups 0028 above 0103 and any later group before 7FE0, in order.
    std::function<void(DicomBytes&)> extra;
    std::string pixels;                 // native pixel data
    std::vector<std::string> fragments; // encapsulated when not empty

    DicomBytes Bytes() const
    {
        DicomBytes bytes;
        bytes.Part10(transferSyntax);
        SixElements(bytes);
        bytes.US(0x0028, 0x0002, {samplesPerPixel}).Text(0x0028, 0x0004, "CS", photometric);
        if (samplesPerPixel > 1)
            bytes.US(0x0028, 0x0006, {planarConfiguration});
        if (frames > 0)
            bytes.Text(0x0028, 0x0008, "IS", std::to_string(frames));
        bytes.US(0x0028, 0x0010, {rows})
            .US(0x0028, 0x0011, {columns})
            .US(0x0028, 0x0100, {bitsAllocated})
            .US(0x0028, 0x0101, {bitsStored ? bitsStored : bitsAllocated})
            .US(0x0028, 0x0102, {uint16_t((bitsStored ? bitsStored : bitsAllocated) - 1)})
            .US(0x0028, 0x0103, {pixelRepresentation});
        if (extra)
            extra(bytes);
        if (!fragments.empty())
            bytes.EncapsulatedPixelData(fragments);
        else
            bytes.Element(0x7FE0, 0x0010, bitsAllocated > 8 ? "OW" : "OB", pixels);
        return bytes;
    }
};

// Little-endian 16-bit words as bytes.
inline std::string Words16(std::initializer_list<int> values)
{
    std::string bytes;
    for (int v : values) {
        bytes += char(v & 0xFF);
        bytes += char((v >> 8) & 0xFF);
    }
    return bytes;
}

inline std::string Repeat(std::string_view unit, size_t times)
{
    std::string bytes;
    for (size_t i = 0; i < times; ++i)
        bytes += unit;
    return bytes;
}
