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

// The unit of the file's rescaled values: Rescale Type (0028,1054), else "HU" for CT with a
// rescale; empty when there is none.
std::u16string RescaleUnit(const CDicomHeader& file);

// Everything above for one image file, with the texts of the overlay decoded with the
// file's Specific Character Set.
struct ImageFacts {
    int32_t frames = 1;
    std::vector<WindowPreset> presets;
    double cineRate = 10;
    EdgeLetters letters;
    bool rescaled = false; // the file's units differ from the stored values
    std::u16string unit;
    std::u16string patientName, patientID, birthDate, sex;
    std::u16string studyDescription, studyDate, studyTime;
    std::u16string modality, seriesNumber, seriesDescription;
};
ImageFacts FactsOfImage(const CDicomHeader& file);
