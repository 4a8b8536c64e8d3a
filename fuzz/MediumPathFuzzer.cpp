// Resolves Referenced File IDs made of arbitrary bytes on a small medium made here, whose
// names differ in case, carry ISO 9660 decorations, and include symbolic links that lead
// inside and out of it, a folder and a FIFO. Every file found must be a regular file
// whose real path lies inside the medium; every path given to open must be that file or
// name nothing at all.
//
// The input is a list of IDs, one per line; each becomes an IMAGE record of one series.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "dicomdir/DicomDir.h"
#include "platform/CodePage.h"

namespace {

namespace fs = std::filesystem;

void Touch(const fs::path& path)
{
    std::ofstream(path) << "x";
}

// Made once per process in the temporary folder and removed at exit.
class Medium {
public:
    Medium()
        : parent_(fs::temp_directory_path() / ("velka-fuzz-medium-" + std::to_string(getpid())))
        , root_(parent_ / "CD")
    {
        fs::remove_all(parent_);
        fs::create_directories(root_ / "images" / "sub.");
        for (const char* name :
            {"images/im0001", "images/IM0002;1", "images/IM0003.dcm", "images/sub./FILE.;1", "DICOMDIR"})
            Touch(root_ / name);
        Touch(parent_ / "SECRET");
        fs::create_directory_symlink("/etc", root_ / "LINK");
        fs::create_directory_symlink(root_ / "images", root_ / "ALIAS");
        fs::create_symlink(parent_ / "SECRET", root_ / "images" / "OUT");
        fs::create_symlink("im0001", root_ / "images" / "IN");
        fs::create_symlink("nowhere", root_ / "images" / "DANGLING");
        mkfifo((root_ / "images" / "FIFO").c_str(), 0600);
        real_ = fs::canonical(root_).string();
    }
    ~Medium() { fs::remove_all(parent_); }
    Medium(const Medium&) = delete;
    Medium& operator=(const Medium&) = delete;

    std::u16string Folder() const { return root_.u16string() + u"/"; }
    const std::string& RealPath() const { return real_; }

private:
    fs::path parent_;
    fs::path root_;
    std::string real_;
};

const Medium& TheMedium()
{
    static const Medium medium;
    return medium;
}

std::unique_ptr<CDicomTag> FileIDElement(std::string_view id)
{
    auto tag = std::make_unique<CDicomTag>(0x0004, 0x1500);
    tag->SetValue(reinterpret_cast<const uint8_t*>(id.data()), uint32_t(id.size()));
    return tag;
}

std::unique_ptr<CDicomTag> Item(std::string_view type, std::unique_ptr<CDicomTag> more = nullptr)
{
    auto item = std::make_unique<CDicomTag>(ItemGroup, ItemElement);
    auto recordType = std::make_unique<CDicomTag>(0x0004, 0x1430);
    recordType->SetValue(reinterpret_cast<const uint8_t*>(type.data()), uint32_t(type.size()));
    item->AddChild(std::move(recordType));
    if (more)
        item->AddChild(std::move(more));
    return item;
}

bool InsideAsRegularFile(const std::u16string& path, const Medium& medium)
{
    const std::string native = platform::EncodeCodePage(65001, path).value_or("");
    char* real = ::realpath(native.c_str(), nullptr);
    if (!real)
        return false;
    const std::string resolved(real);
    std::free(real);
    struct stat status { };
    return resolved.rfind(medium.RealPath() + "/", 0) == 0 && stat(resolved.c_str(), &status) == 0 &&
        S_ISREG(status.st_mode);
}

bool NothingAt(const std::u16string& path)
{
    struct stat status { };
    const std::string native = platform::EncodeCodePage(65001, path).value_or("");
    return lstat(native.c_str(), &status) != 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const Medium& medium = TheMedium();
    CDicomHeader dicomDir;
    auto sequence = std::make_unique<CDicomTag>(0x0004, 0x1220);
    sequence->data.longLength = UndefinedLength;
    sequence->AddChild(Item("PATIENT"));
    sequence->AddChild(Item("STUDY"));
    sequence->AddChild(Item("SERIES"));
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    for (size_t start = 0; start <= input.size();) {
        const size_t end = std::min(input.find('\n', start), input.size());
        sequence->AddChild(Item("IMAGE", FileIDElement(input.substr(start, end - start))));
        start = end + 1;
    }
    dicomDir.Append(std::move(sequence));

    CDicomDir hierarchy;
    hierarchy.Load(medium.Folder(), dicomDir);
    for (const auto& patient : hierarchy.patients)
        for (const auto& study : patient->studies)
            for (const auto& series : study->series)
                for (const auto& image : series->images) {
                    const std::u16string found = image->FindFile();
                    if (!found.empty() && !InsideAsRegularFile(found, medium))
                        __builtin_trap();
                    const std::u16string opened = image->GetFilePath();
                    if (!opened.empty() && opened != found && !NothingAt(opened))
                        __builtin_trap();
                }
    return 0;
}
