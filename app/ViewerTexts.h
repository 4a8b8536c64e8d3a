#pragma once

// The texts the viewer shows. The two messages keep their trailing spaces: they widen
// the message box a little, as users of the program know it.
namespace ViewerText {
inline constexpr char Caption[] = "Velka DICOMDIR Viewer";
inline constexpr char AboutCaption[] = "About Velka DICOMDIR Viewer";
inline constexpr char AboutMenuItem[] = "&About Velka DICOMDIR Viewer...";
inline constexpr char Version[] = "Version " VELKA_VERSION;
inline constexpr char Bitness[] = " (64 bit)";
inline constexpr char NotForDiagnosis[] = "Not intended for diagnosis.";
inline constexpr char LicencesButton[] = "&Licences...";
inline constexpr char LicencesCaption[] = "Licences";
inline constexpr char LicencesIntro[] =
    "Velka DICOMDIR Viewer and velka-dicomdir use these libraries, under these licences:";

inline constexpr char FileLabel[] = "    File:  ";
inline constexpr char Browse[] = "&Browse...";
inline constexpr char ShowImagePreview[] = "Show Image Preview";
inline constexpr char Close[] = "&Close";
inline constexpr char ExportToText[] = "&Export to text file...";
inline constexpr char Ok[] = "OK";

inline constexpr char InvalidDicomDir[] = "Invalid DICOMDIR file.      ";
inline constexpr char CannotCreateFile[] = "I cannot create file!    ";

inline constexpr char OpenFolderMenuItem[] = "Open &Folder...";
inline constexpr char OpenFolderCaption[] = "Open Folder";
inline constexpr char CheckMediumMenuItem[] = "Check &Medium...";

// Opening a medium that takes a while: the path on the first line, the counts below.
inline constexpr char OpeningCaption[] = "Opening";
inline constexpr char OpeningProgress[] = "Opening %1\n\n%2 files read, %3 found";
inline constexpr char OnePatient[] = "1 patient";
inline constexpr char Patients[] = "%1 patients";
inline constexpr char Stopping[] = "Stopping...";
inline constexpr char Cancel[] = "Cancel";

// The tree's tooltips once the image files have been checked.
inline constexpr char FileNotFound[] = "File not found: %1";
inline constexpr char CannotRead[] = "Cannot read: %1";
inline constexpr char ImagesMissing[] = "%1 of %2 images missing";
inline constexpr char ImagesUnreadable[] = "%1 of %2 images unreadable";

// The Check Medium dialog.
inline constexpr char CheckMediumCaption[] = "Check Medium";
inline constexpr char CheckingImages[] = "Checking images: %1 of %2";
inline constexpr char CheckFinished[] = "Check finished.";
inline constexpr char CheckCancelled[] = "Check cancelled.";
inline constexpr char Copy[] = "&Copy";

inline constexpr char Maker[] = "Tavenorix";
inline constexpr char MakerNotice[] = "Copyright \u00A9 2026";
inline constexpr char MakerAboutNotice[] = "Copyright \u00A9 2026 Tavenorix";
inline constexpr char MakerSite[] = "https://www.tavenorix.example/";
inline constexpr char MakerMail[] = "info@tavenorix.example";
inline constexpr char MakerLinkTip[] = "Visit Tavenorix site";
} // namespace ViewerText
