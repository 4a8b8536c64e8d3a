#include "dicomdir/OpenDicomDir.h"

std::u16string FolderOf(const std::u16string& path)
{
    const size_t slash = path.rfind(u'/');
    return slash == std::u16string::npos ? std::u16string() : path.substr(0, slash + 1);
}

OpenedDicomDir OpenDicomDir(const std::u16string& path)
{
    auto file = std::make_unique<CDicomFile>();
    if (!file->LoadDicomDir(path) || file->fileKind != FileKind::DicomDir)
        return {};
    auto hierarchy = std::make_unique<CDicomDir>();
    hierarchy->Load(FolderOf(path), *file);
    return {std::move(file), std::move(hierarchy)};
}
