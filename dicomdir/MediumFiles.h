#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

// Finds the files a DICOMDIR refers to as they really are on a mounted or copied medium:
// names may differ in case, carry an ISO 9660 version (";1") or a trailing ".", and the
// file itself may have gained a ".dcm" extension. Each folder is listed once and the
// listing reused, so a medium of 20,000 images costs a handful of folder scans.
class MediumFiles {
public:
    // The folder (empty, or ending in '/') followed by the components, resolved one
    // component at a time where the direct path does not exist. A component that is
    // empty, "." or ".." is left out: a reference cannot leave the medium's folder.
    std::u16string Resolve(const std::u16string& folder, const std::vector<std::u16string>& components) const;

    // Drops the cached listings.
    void Forget();

private:
    const std::vector<std::string>& Listing(const std::string& folder) const;

    mutable std::mutex mutex_;
    mutable std::map<std::string, std::vector<std::string>> listings_;
};

// The components of a Referenced File ID: its backslash-separated values.
std::vector<std::u16string> SplitFileID(const std::u16string& fileID);
