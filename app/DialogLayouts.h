#pragma once

#include "app/DialogUnits.h"

// The main dialog, in dialog units.
namespace MainDialogLayout {
inline constexpr int Width = 412;
inline constexpr int Height = 362;
inline constexpr DialogRect FileFrame{7, 7, 398, 27};
inline constexpr DialogRect FileLabel{13, 16, 26, 8};
inline constexpr DialogRect RecentFiles{41, 14, 304, 130}; // the height includes the drop-down
inline constexpr DialogRect BrowseButton{350, 12, 50, 16};
inline constexpr DialogRect PreviewFrame{297, 39, 108, 142};
inline constexpr DialogRect PreviewCheck{308, 52, 82, 14};
inline constexpr DialogRect PreviewButton{308, 72, 85, 79};
inline constexpr DialogRect Tree{7, 39, 286, 142};
inline constexpr DialogRect ElementList{7, 185, 398, 147};
inline constexpr DialogRect CloseButton{273, 339, 50, 16};
inline constexpr DialogRect ExportButton{325, 339, 80, 16};
inline constexpr DialogRect MakerNotice{7, 341, 84, 10};
inline constexpr DialogRect MakerLink{92, 339, 34, 12}; // sized to its text once shown
} // namespace MainDialogLayout

// The about box, in dialog units.
namespace AboutDialogLayout {
inline constexpr int Width = 176;
inline constexpr int Height = 112;
inline constexpr DialogRect Icon{11, 17, 20, 20};
inline constexpr DialogRect ProductName{38, 17, 119, 8};
inline constexpr DialogRect Version{38, 29, 119, 8};
inline constexpr DialogRect MakerNotice{38, 53, 131, 8};
inline constexpr DialogRect MakerSite{38, 64, 119, 8};
inline constexpr DialogRect MakerMail{38, 76, 119, 8};
inline constexpr DialogRect OkButton{119, 89, 50, 16};
// Added to the box: a line between the version and the maker, a button beside OK.
inline constexpr DialogRect NotForDiagnosis{38, 41, 131, 8};
inline constexpr DialogRect LicencesButton{63, 89, 50, 16};
} // namespace AboutDialogLayout
