#include "dicomdir/OpenDicomDir.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <new>
#include <sys/stat.h>

#include "platform/CodePage.h"
#include "platform/ReadOnlyFile.h"

namespace {


std::u16string FromNative(const std::string& text)
{
    return platform::PathFromNative(text);
}

std::string RealPath(const std::u16string& path)
{
    return platform::RealPath(platform::NativePath(path));
}

std::u16string WithSlash(std::u16string folder)
{
    if (folder.empty())
        return platform::CurrentDirectory();
    if (folder.back() != u'/')
        folder += u'/';
    return folder;
}

// The names in the folder, sorted; hidden ones left out.
std::vector<std::string> NamesIn(const std::u16string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(platform::NativePath(folder).c_str())) {
        while (const dirent* entry = readdir(dir)) {
            if (entry->d_name[0] != '.')
                names.emplace_back(entry->d_name);
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Whether the real path lies inside the real folder `root`.
bool Within(const std::string& real, const std::string& root)
{
    if (root == "/")
        return real.size() > 1 && real.front() == '/';
    return real.size() > root.size() && real.compare(0, root.size(), root) == 0 && real[root.size()] == '/';
}

bool IsFolder(const std::u16string& path)
{
    return platform::IsFolder(platform::NativePath(path));
}

std::string_view BaseName(std::string_view path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The image whose file is `path`. Only images whose file ID (as the medium spells it) or
// scanned path ends in the file's name are resolved, so a large medium costs a few
// lookups, not one per image.
const CDicomDirImage* ImageOfFile(const CDicomDir& hierarchy, const std::u16string& path)
{
    const std::string real = RealPath(path);
    const std::string native = platform::NativePath(path);
    std::string name(BaseName(native));
    for (const CDicomDirImage* image : ImagesOf(hierarchy)) {
        if (image->scannedPath.empty()) {
            const std::vector<std::u16string> parts = SplitFileID(image->referencedFileID);
            const std::string last = platform::NativePath(parts.back());
            if (!NameStandsFor(name, last) && !NameStandsFor(name, last + ".dcm"))
                continue;
        } else if (BaseName(platform::NativePath(image->scannedPath)) != name) {
            continue; // a scanned file is listed under its own name
        }
        if (!real.empty() && RealPath(image->FindFile()) == real)
            return image;
    }
    return nullptr;
}

OpenedMedium FromDicomDir(OpenedDicomDir opened, const std::u16string& path)
{
    OpenedMedium medium;
    medium.file = std::move(opened.file);
    medium.hierarchy = std::move(opened.hierarchy);
    medium.failure = std::move(opened.failure);
    if (medium.hierarchy)
        medium.dicomDirPath = path;
    return medium;
}

OpenedMedium OpenFolder(const std::u16string& folder, ScanControl* control)
{
    if (const std::u16string dicomDir = FindDicomDirIn(folder); !dicomDir.empty()) {
        OpenedMedium medium = FromDicomDir(OpenDicomDir(dicomDir), dicomDir);
        if (medium)
            return medium;
    }
    OpenedMedium medium;
    try {
        FolderScan scan = ScanFolder(folder, control);
        if (scan.cancelled) {
            medium.cancelled = true;
            medium.failure = platform::FailureOf(platform::FailureKind::CannotOpen, "cancelled");
            return medium;
        }
        medium.hierarchy = std::make_unique<CDicomDir>();
        medium.hierarchy->LoadScan(scan);
        medium.scan = std::move(scan.facts);
    } catch (const std::bad_alloc&) {
        medium = OpenedMedium();
        medium.failure = platform::FailureOf(platform::FailureKind::OutOfMemory, "out of memory");
    }
    return medium;
}

} // namespace

std::u16string FolderOf(const std::u16string& path)
{
    const size_t slash = path.rfind(u'/');
    return slash == std::u16string::npos ? std::u16string() : path.substr(0, slash + 1);
}

// A DICOMDIR too large for memory is not usable: it fails as an invalid one does, instead
// of ending the program.
OpenedDicomDir OpenDicomDir(const std::u16string& path)
{
    using platform::FailureKind;
    try {
        auto file = std::make_unique<CDicomHeader>();
        if (!file->LoadDicomDir(path))
            return {nullptr, nullptr, file->LastFailure()};
        if (file->fileKind != FileKind::DicomDir) {
            return {nullptr, nullptr,
                platform::FailureOf(FailureKind::NotDicomDir,
                    "a DICOM file, but not a directory: no offset of the first directory record (0004,1200)")};
        }
        auto hierarchy = std::make_unique<CDicomDir>();
        hierarchy->LoadBorrowing(FolderOf(path), *file);
        return {std::move(file), std::move(hierarchy), {}};
    } catch (const std::bad_alloc&) {
        return {nullptr, nullptr, platform::FailureOf(FailureKind::OutOfMemory, "out of memory")};
    }
}

std::u16string FindDicomDirIn(const std::u16string& folder)
{
    const std::u16string top = WithSlash(folder);
    // A DICOMDIR, or the folder it is found in, reached through a link out of the folder
    // belongs to another medium: its images would be shown as this one's.
    const std::string root = RealPath(top);
    if (root.empty())
        return {};
    const auto isDicomDir = [&](const std::string& name, const std::u16string& path) {
        if (!NameStandsFor(name, "DICOMDIR"))
            return false;
        const std::string real = RealPath(path);
        return !real.empty() && Within(real, root) && platform::IsRegularFile(real);
    };
    const std::vector<std::string> names = NamesIn(top);
    for (const std::string& name : names) {
        const std::u16string path = top + FromNative(name);
        if (isDicomDir(name, path))
            return path;
    }
    for (const std::string& name : names) {
        const std::u16string below = top + FromNative(name) + u'/';
        if (!IsFolder(below))
            continue;
        for (const std::string& inner : NamesIn(below)) {
            const std::u16string path = below + FromNative(inner);
            if (isDicomDir(inner, path))
                return path;
        }
    }
    return {};
}

OpenedMedium OpenMedium(const std::u16string& path, ScanControl* control)
{
    if (IsFolder(path))
        return OpenFolder(WithSlash(path), control);
    OpenedMedium medium = FromDicomDir(OpenDicomDir(path), path);
    if (medium || medium.failure.kind != platform::FailureKind::NotDicomDir)
        return medium;
    // A DICOM file that is not a directory: its folder, with the file selected.
    OpenedMedium folder = OpenFolder(WithSlash(FolderOf(path)), control);
    if (folder)
        folder.selected = ImageOfFile(*folder.hierarchy, path);
    return folder;
}
