#pragma once

#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// Finds the files a DICOMDIR refers to as they really are on a mounted or copied medium:
// names may differ in case, carry an ISO 9660 version (";1") or a trailing ".", and the
// file itself may have gained a ".dcm" extension. Each folder is listed once and the
// listing reused, so a medium of 20,000 images costs a handful of folder scans.
//
// A reference never leads out of the medium: components that are empty, "." or ".." are
// left out, and a file is found only when its real path (symbolic links resolved) lies
// inside the real path of the medium's folder and it is a regular file.
class MediumFiles {
public:
    // The regular file inside the folder (empty, or ending in '/') that the components
    // name: the folder followed by the components where that file exists, else the file
    // found one component at a time among the names on the medium. Empty when there is
    // none.
    std::u16string Find(const std::u16string& folder, const std::vector<std::u16string>& components) const;
    // As Find; when nothing at all is there, the folder followed by the components as they
    // are spelled (which opens nothing). Empty when something is there that Find refused:
    // a file outside the medium, a folder, a device.
    std::u16string Resolve(const std::u16string& folder, const std::vector<std::u16string>& components) const;

    // Drops the cached listings.
    void Forget();

private:
    // Find, for components already rid of empty ones, "." and "..".
    std::u16string FindParts(const std::u16string& folder, const std::vector<std::u16string>& parts) const;
    // The names of one folder, indexed so that a lookup costs the same in a folder of
    // 100,000 names as in one of ten.
    struct FolderListing {
        std::unordered_set<std::string> names;
        // Upper-cased name without its ISO 9660 decorations -> the first such name listed;
        // and the same for names ending in ".dcm", without it.
        std::unordered_map<std::string, std::pair<size_t, std::string>> folded, foldedDcm;
    };
    const FolderListing& Listing(const std::string& folder) const;

    mutable std::mutex mutex_;
    mutable std::map<std::string, FolderListing> listings_;
};

// Whether a name found on a medium stands for `name`: equal but for case, an ISO 9660
// version (";1") or a trailing ".".
bool NameStandsFor(std::string_view entry, std::string_view name);

// The components of a Referenced File ID: its backslash-separated values, each further
// split at any '/' it holds (a separator on this system, never part of a name).
std::vector<std::u16string> SplitFileID(const std::u16string& fileID);
