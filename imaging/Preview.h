#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Failure.h"

class CDicomFile;
class MCImage;

inline constexpr int PreviewSize = 128;

// What the preview shows for an image node.
enum class PreviewOutcome {
    Placeholder, // the file could not be read, is not an image, or did not decode
    Black,       // the frame is missing or could not be fitted or rendered
    Picture,
};

struct PreviewResult {
    PreviewOutcome outcome = PreviewOutcome::Placeholder;
    // 128 x 128 pixels, rows top first, 4 bytes each: blue, green, red, 0. All zero for a
    // black square; empty for the placeholder.
    std::vector<uint8_t> pixels;
    // Why: a placeholder for a file that could not be read (empty for one that is not an
    // image), or a frame that did not decode, wholly or in part.
    platform::Failure failure;
};

struct PreviewOptions {
    // Decode frame 0 at its full size even where a reduced decode would do.
    bool fullDecode = false;
};

// Opens the file, decodes frame 0 and makes its 128 x 128 picture, as the viewer does on
// selecting an image node. A large JPEG 2000 or 8-bit DCT JPEG frame is decoded only as
// large as the picture needs (PreviewReduction), falling back to the full frame when that
// does not decode.
PreviewResult PreviewImageFile(const std::u16string& path, const PreviewOptions& options = {});

// The levels the preview of `file` leaves out (each halving the frame's sides, rounded
// up): the most for which the reduced frame still covers the size the frame is fitted to
// (128 on the long side) both ways; JPEG 2000 any number, 8-bit DCT JPEG at most 3 (DCT
// scaling to 1/8). 0 for other codecs, palette colour, non-square pixels, frames fitted
// to less than 2 pixels on a side, and samples of more than 8 bits (see Preview.cpp).
int PreviewReduction(const CDicomFile& file);

// The picture of a decoded frame of `file` (null: the black square).
PreviewResult BuildPreviewPicture(const CDicomFile& file, const MCImage* frame);
