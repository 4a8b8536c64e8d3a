#pragma once

#include <cstdint>
#include <span>

// What OpenJPEG would set up for a JPEG 2000 fragment, read before it is handed over.
// OpenJPEG builds every tile of the image while it reads the main header, before any
// check of ours could run on what it read: about 16 KiB for each component of each tile,
// and a copy of every multiple component transform record of the main header in every
// tile. A header of a few hundred bytes may state 65535 tiles of thousands of components.

// DICOM frames hold at most four samples per pixel.
inline constexpr uint32_t MaxJpeg2000Components = 4;
// Tiles times (components + 1): 64 MiB of OpenJPEG's tile set-up at the most.
inline constexpr uint64_t MaxJpeg2000TileComponents = 4096;

// What the main header of the codestream (bare, or in the 'jp2c' box of a JP2 file)
// states. Zeros when the fragment holds no SIZ segment, for OpenJPEG to refuse.
struct Jpeg2000MainHeader {
    uint32_t components = 0;
    uint64_t tiles = 0;
    // MCT, MCC, MCO or CBD: the multiple component transforms of JPEG 2000 Part 2, which
    // DICOM's JPEG 2000 transfer syntaxes do not use, and which OpenJPEG copies into
    // every tile.
    bool part2Transforms = false;
};

Jpeg2000MainHeader ReadJpeg2000MainHeader(std::span<const uint8_t> fragment);

// Whether OpenJPEG may read the fragment's header: at most four components, no Part 2
// transforms, at most MaxJpeg2000TileComponents, and no more tiles than the fragment has
// bytes for (every tile has a tile-part of at least an SOT and an SOD marker, 14 bytes).
bool HeaderWithinBudget(std::span<const uint8_t> fragment);
