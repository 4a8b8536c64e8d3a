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
    try {
        auto file = std::make_unique<CDicomHeader>();
        if (!file->LoadDicomDir(path) || file->fileKind != FileKind::DicomDir)
            return {};
        auto hierarchy = std::make_unique<CDicomDir>();
        hierarchy->Load(FolderOf(path), *file);
        return {std::move(file), std::move(hierarchy)};
    } catch (const std::bad_alloc&) {
        return {};
    }
}
