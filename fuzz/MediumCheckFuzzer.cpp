// Checks a medium whose DICOMDIR is the input, as `velka-dicomdir check --unreferenced`
// does: the DICOMDIR opened by OpenMedium, then CheckMedium with unreferenced files, the
// problem lines and the summary. The medium is made once per process in the temporary
// folder: two small DICOM images at the paths samples/DICOMDIR names them by (so the
// seed's records resolve in part), a copy of one of them under a name no record gives, a
// file that is not DICOM, an empty one, a hidden one, a FIFO, a link around in a loop and
// links out of the medium, one to a DICOM file beside it.
//
// None may crash, hang or step out of bounds; every path a problem names lies inside the
// medium, only its DICOM files are ever unreferenced, and what the scan passes over is
// the same for every input (it does not depend on the DICOMDIR).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "dicomdir/DicomDir.h"
#include "dicomdir/MediumCheck.h"
#include "dicomdir/OpenDicomDir.h"
#include "platform/CodePage.h"

namespace {

namespace fs = std::filesystem;

std::string RealPath(const std::u16string& path)
{
    const std::string native = platform::EncodeCodePage(65001, path).value_or("");
    char* real = ::realpath(native.c_str(), nullptr);
    if (!real)
        return {};
    std::string resolved(real);
    std::free(real);
    return resolved;
}

class Medium {
public:
    Medium()
        : parent_(fs::temp_directory_path() / ("velka-fuzz-check-" + std::to_string(getpid())))
        , root_(parent_ / "CD")
    {
        fs::remove_all(parent_);
        const fs::path samples = fs::path(VELKA_SOURCE_DIR) / "samples" / "DICOM" / "P0002" / "S0001";
        const fs::path images = root_ / "DICOM" / "P0002" / "S0001";
        fs::create_directories(images);
        fs::copy_file(samples / "I0001", images / "I0001");
        fs::copy_file(samples / "I0002", images / "I0002");
        fs::copy_file(samples / "I0001", root_ / "DICOM" / "COPY");
        fs::copy_file(samples / "I0001", parent_ / "SECRET");
        std::ofstream(root_ / "DICOM" / "README") << "not a DICOM file, though long enough to be read as one\n";
        std::ofstream(root_ / "DICOM" / "EMPTY");
        std::ofstream(root_ / ".hidden") << "x";
        mkfifo((root_ / "DICOM" / "FIFO").c_str(), 0600);
        fs::create_directory_symlink("..", images / "LOOP");
        fs::create_directory_symlink("/etc", root_ / "ETC");
        fs::create_symlink(parent_ / "SECRET", root_ / "DICOM" / "OUT");
        real_ = fs::canonical(root_).string();
        for (const char* dicom : {"DICOM/P0002/S0001/I0001", "DICOM/P0002/S0001/I0002", "DICOM/COPY"})
            dicomFiles_.insert(real_ + "/" + dicom);
        dicomDir_ = (root_ / "DICOMDIR").u16string();
    }
    ~Medium() { fs::remove_all(parent_); }
    Medium(const Medium&) = delete;
    Medium& operator=(const Medium&) = delete;

    const std::u16string& DicomDirPath() const { return dicomDir_; }
    std::string DicomDirNative() const { return (root_ / "DICOMDIR").string(); }
    bool Inside(const std::u16string& path) const { return RealPath(path).rfind(real_ + "/", 0) == 0; }
    bool IsDicomFile(const std::u16string& path) const { return dicomFiles_.contains(RealPath(path)); }

private:
    fs::path parent_;
    fs::path root_;
    std::string real_;
    std::set<std::string> dicomFiles_;
    std::u16string dicomDir_;
};

Medium& TheMedium()
{
    static Medium medium;
    return medium;
}

// What the scan of the medium passes over but for the DICOMDIR itself, which the input
// decides: it may be a directory, unreadable, or not DICOM at all.
struct FixedSkips {
    uint64_t hidden, links, special, tooDeep;
    bool operator==(const FixedSkips&) const = default;
};

FixedSkips FixedOf(const SkippedCounts& skipped)
{
    return {skipped.hidden, skipped.links, skipped.special, skipped.tooDeep};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Medium& medium = TheMedium();
    {
        std::ofstream out(medium.DicomDirNative(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
        if (!out)
            return 0;
    }
    const OpenedMedium opened = OpenMedium(medium.DicomDirPath());
    if (!opened)
        return 0;
    const MediumReport report = CheckMedium(*opened.hierarchy, opened.scan, {.unreferenced = true});
    if (report.cancelled || report.imagesChecked != ImagesOf(*opened.hierarchy).size())
        __builtin_trap();
    // .hidden; LOOP (a second way into the medium), ETC and OUT (out of it); FIFO. A DICOM
    // file that is not a DICOMDIR opens its folder, scanned: the same.
    if (!(FixedOf(report.skipped) == FixedSkips{1, 3, 1, 0}))
        __builtin_trap();
    for (const MediumProblem& problem : report.problems) {
        switch (problem.kind) {
        case ProblemKind::Unreferenced:
            if (!medium.IsDicomFile(problem.subject))
                __builtin_trap();
            break;
        case ProblemKind::Unreadable:
        case ProblemKind::Mismatch:
            if (!medium.Inside(problem.subject))
                __builtin_trap();
            break;
        case ProblemKind::Duplicate:
            for (const std::u16string& path : problem.paths) {
                if (!medium.Inside(path))
                    __builtin_trap();
            }
            break;
        case ProblemKind::Missing:
        case ProblemKind::Orphan: break;
        }
        if (ProblemLine(problem).empty())
            __builtin_trap();
    }
    if (ReportText(report).empty())
        __builtin_trap();
    return 0;
}
