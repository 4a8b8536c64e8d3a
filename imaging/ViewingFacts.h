#pragma once

#include <array>
#include <string>
#include <vector>

class CDicomHeader;

// What the image window shows beside the pixels, read from the data set.

// A named display window in the file's own units (after rescale).
struct WindowPreset {
    std::u16string name;
    double centre = 0;
    double width = 0;
};

// The windows the file stores (named by their explanation, else "Window k"), then, for a
// CT image in Hounsfield units, the usual brain, subdural, lung, mediastinum, abdomen,
// liver and bone windows. At most MaxStoredWindows of the file's own.
std::vector<WindowPreset> WindowPresets(const CDicomHeader& file);
inline constexpr size_t MaxStoredWindows = 32;

// Frames per second for cine: from Frame Time (0018,1063), else Cine Rate (0018,0040),
// else Recommended Display Frame Rate (0008,2144), else 10; held within 1 to 100.
double CineFramesPerSecond(const CDicomHeader& file);

// The letters (R/L, A/P, F/H) of the patient directions at the left, right, top and bottom
// edges of the image, from Image Orientation (Patient) (0020,0037); empty texts when the
// file has none or it is not two usable directions. Each text names up to three
// directions, the strongest first.
struct EdgeLetters {
    std::u16string left, right, top, bottom;
};
EdgeLetters OrientationLetters(const CDicomHeader& file);
// The letters of one direction in patient coordinates (x to the patient's left, y to the
// back, z to the head).
std::u16string DirectionLetters(const std::array<double, 3>& direction);
