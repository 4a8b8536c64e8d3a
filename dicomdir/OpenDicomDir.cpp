#include "dicomdir/OpenDicomDir.h"

#include <new>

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
        hierarchy->Load(FolderOf(path), *file);
        return {std::move(file), std::move(hierarchy), {}};
    } catch (const std::bad_alloc&) {
        return {nullptr, nullptr, platform::FailureOf(FailureKind::OutOfMemory, "out of memory")};
    }
}
