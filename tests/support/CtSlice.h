/*
 * Builds a Part 10 stream in explicit VR little endian for a 16 x 16 CT slice through DicomBytes,
 * with the pixel element last and each pixel written as two little-endian bytes to match 16 bits
 * allocated.
 */
#pragma once

#include <string>

#include "support/DicomBytes.h"

// Test-only: a 16 x 16 CT slice: stored values 0..1023 (row-major, 4 apart), rescaled by -1024 to
// HU, stored window 40/400, axial orientation, texts in Latin-1.
inline DicomBytes CtSlice(int shift = 0)
{
    std::string pixels;
    for (int i = 0; i < 256; ++i) {
        // Pixel i holds 4i, except the last, which gets 1023 so the top of 0..1023 is reached;
        // shift moves every value and the modulo wraps it, so with shift 4 the last pixel is 1027
        // % 1024 = 3.
        const int v = (i * 4 + 3 * (i == 255) + shift) % 1024;
        pixels += char(v & 0xFF);
        pixels += char(v >> 8);
    }
    DicomBytes bytes;
    bytes.Part10("1.2.840.10008.1.2.1")
        .Text(0x0008, 0x0005, "CS", "ISO_IR 100")
        .Text(0x0008, 0x0016, "UI", "1.2.840.10008.5.1.4.1.1.2")
        .Text(0x0008, 0x0018, "UI", "1.2.3.4")
        .Text(0x0008, 0x0020, "DA", "20240304")
        .Text(0x0008, 0x0030, "TM", "101500")
        .Text(0x0008, 0x0060, "CS", "CT")
        .Text(0x0008, 0x1030, "LO", "Sch\xE4" "del")
        .Text(0x0008, 0x103E, "LO", "Axial")
        .Text(0x0010, 0x0010, "PN", "M\xDCLLER^ANNA")
        .Text(0x0010, 0x0020, "LO", "SMP2")
        .Text(0x0010, 0x0030, "DA", "19720830")
        .Text(0x0010, 0x0040, "CS", "F")
        .Text(0x0020, 0x000D, "UI", "1.2.3.5")
        .Text(0x0020, 0x0011, "IS", "3")
        .Text(0x0020, 0x0037, "DS", "1\\0\\0\\0\\1\\0")
        .US(0x0028, 0x0002, {1})
        .Text(0x0028, 0x0004, "CS", "MONOCHROME2")
        .US(0x0028, 0x0010, {16})
        .US(0x0028, 0x0011, {16})
        .US(0x0028, 0x0100, {16})
        .US(0x0028, 0x0101, {16})
        .US(0x0028, 0x0102, {15})
        .US(0x0028, 0x0103, {0})
        .Text(0x0028, 0x1050, "DS", "40")
        .Text(0x0028, 0x1051, "DS", "400")
        .Text(0x0028, 0x1052, "DS", "-1024")
        .Text(0x0028, 0x1053, "DS", "1")
        .Element(0x7FE0, 0x0010, "OW", pixels);
    return bytes;
}
