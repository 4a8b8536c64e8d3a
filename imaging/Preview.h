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

// Opens the file, decodes frame 0 and makes its 128 x 128 picture, as the viewer does on
// selecting an image node.
PreviewResult PreviewImageFile(const std::u16string& path);

// The picture of a decoded frame of `file` (null: the black square).
PreviewResult BuildPreviewPicture(const CDicomFile& file, const MCImage* frame);
