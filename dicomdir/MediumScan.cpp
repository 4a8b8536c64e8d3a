/*
 * Walks a folder tree depth first, queues files that may be DICOM, and reads each batch's headers
 * in parallel before merging the results into a FolderScan. Scanner holds the walk's state: the
 * real root path, the device and inode pairs of folders and files already met, the patient keys
 * seen and the pending batch. Run resolves the root, walks, reads the last partial batch and sorts
 * what was gathered. Counts go into a ScanControl, the caller's or Scanner's own, so another
 * thread can watch them and cancel; cancellation is checked between folders, between names and
 * before each file read.
 */
#include "dicomdir/MediumScan.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <new>
#include <set>
#include <sys/stat.h>

#include <tbb/parallel_for.h>

#include "platform/CodePage.h"
#include "platform/ReadOnlyFile.h"

namespace {

// Files read together in parallel; the listing waits meanwhile, which keeps the paths
// held at any time to one batch however many files the folder has.
constexpr size_t BatchSize = 2048;

std::u16string FromNative(const std::string& text)
{
    return platform::PathFromNative(text);
}

bool Within(const std::string& real, const std::string& root)
{
    if (root == "/")
        return !real.empty() && real.front() == '/';
    // Unlike a file test, the root itself counts as inside, so a link back to the top folder is
    // let through here and then stopped as already visited.
    return real == root || (real.size() > root.size() && real.compare(0, root.size(), root) == 0 && real[root.size()] == '/');
}

struct FileIdentity {
    dev_t device;
    ino_t inode;
    bool operator<(const FileIdentity& other) const
    {
        // Ordered by device, then inode, so one file reached under two names compares equal.
        return device != other.device ? device < other.device : inode < other.inode;
    }
};

struct PendingFile {
    std::string native; // the path to open
    std::string relative;
};

struct FileResult {
    // A load failure not judged unreadable leaves NotDicom.
    enum class Kind { NotDicom, Dicom, DicomDir, Unreadable } kind = Kind::NotDicom;
    std::unique_ptr<CDicomHeader> header;
    std::string reason;
    // The patient ID and name joined by a backslash, so one name under two IDs counts as two
    // patients.
    std::u16string patientKey;
};

bool HasDicmMark(const std::u16string& path)
{
    const platform::ReadOnlyFile file(path);
    char magic[4] = {};
    // Reads the four bytes after the 128-byte preamble; a file shorter than 132 bytes fails the
    // count test.
    return file.IsOpen() && file.ReadAt(128, magic, 4) == 4 && std::memcmp(magic, "DICM", 4) == 0;
}

// Each entry packs the group in the high 16 bits and the element in the low 16: 0x00100020 is
// (0010,0020).
constexpr uint32_t KeyTags[] = {
    0x00020002, 0x00020003, 0x00020010, // media storage SOP class and instance, transfer syntax
    0x00080005, 0x00080016, 0x00080018, 0x00080020, 0x00080030, 0x00080050, 0x00080060, 0x00081030, 0x0008103E,
    0x00100010, 0x00100020, 0x00100030, 0x00100040, // patient
    0x0020000D, 0x0020000E, 0x00200010, 0x00200011, 0x00200013, 0x00200052, // study, series, instance
};

FileResult ReadFile(const PendingFile& pending, bool keepKeys)
{
    FileResult result;
    const std::u16string path = FromNative(pending.native);
    try {
        auto header = std::make_unique<CDicomHeader>();
        // A failed load does not throw; it counts as unreadable only when IsUnreadableDicom says
        // so, else as not DICOM.
        if (!header->LoadHeader(path)) {
            if (IsUnreadableDicom(header->LastFailure(), path)) {
                result.kind = FileResult::Kind::Unreadable;
                result.reason = header->LastFailure().text;
            }
            return result;
        }
        // A file holding (0004,1220) counts as a directory even when fileKind says otherwise.
        if (header->fileKind == FileKind::DicomDir || header->FindTag(0x0004, 0x1220)) {
            result.kind = FileResult::Kind::DicomDir;
            return result;
        }
        result.kind = FileResult::Kind::Dicom;
        // Built for every DICOM file, even when keys are not kept, because the patient count needs
        // it.
        result.patientKey = header->GetPatientID() + u'\\' + header->GetPatientName();
        if (keepKeys)
            result.header = KeyAttributesOf(*header);
    } catch (const std::bad_alloc&) {
        result.kind = FileResult::Kind::Unreadable;
        result.reason = "out of memory";
    }
    return result;
}

class Scanner {
public:
    // Without a caller's control the counts go into ownControl_, which is declared before
    // control_, and nothing can cancel the scan.
    Scanner(const std::u16string& folder, ScanControl* control, ScanOptions options)
        : control_(control ? *control : ownControl_)
        , options_(options)
    {
        scan_.folder = folder;
        // The trailing '/' lets ReadBatch form a path as folder + relative; an empty folder stays
        // empty and means the current one.
        if (!scan_.folder.empty() && scan_.folder.back() != u'/')
            scan_.folder += u'/';
    }

    FolderScan Run()
    {
        const std::string top = platform::NativePath(scan_.folder.empty() ? u"./" : scan_.folder);
        root_ = platform::RealPath(top);
        struct stat status { };
        // When the root cannot be resolved, the reason is errno's text; any other failure is
        // reported as "not a folder".
        if (root_.empty() || stat(root_.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
            Unreadable(scan_.folder, root_.empty() ? std::strerror(errno) : "not a folder");
        } else {
            // Recording the root first makes a link back to it count as a loop.
            visitedFolders_.insert({status.st_dev, status.st_ino});
            Walk(top, std::string(), 0);
            // Reads the files left over after the last full batch.
            ReadBatch();
        }
        scan_.cancelled = control_.Cancelled();
        // Sorting is needed because the walk lists a folder's files before entering its
        // subfolders: file "B" is found before "A/x", yet "A/x" sorts first.
        std::sort(scan_.files.begin(), scan_.files.end(),
            [](const ScannedFile& a, const ScannedFile& b) { return a.relative < b.relative; });
        std::sort(scan_.facts.unreadable.begin(), scan_.facts.unreadable.end(),
            [](const UnreadablePath& a, const UnreadablePath& b) { return a.path < b.path; });
        return std::move(scan_);
    }

private:
    void Unreadable(std::u16string path, std::string reason)
    {
        // Every unreadable path is both listed and counted, so skipped.unreadable always equals
        // the list's length.
        scan_.facts.unreadable.push_back({std::move(path), std::move(reason)});
        ++scan_.facts.skipped.unreadable;
    }

    // The folder `native` (the scan's folder joined with `relative`, which is empty or
    // ends in '/'), depth first; names in each folder in sorted order.
    void Walk(const std::string& native, const std::string& relative, int depth)
    {
        if (control_.Cancelled())
            return;
        DIR* dir = opendir(native.c_str());
        if (!dir) {
            Unreadable(FromNative(native), std::strerror(errno));
            return;
        }
        std::vector<std::string> names;
        while (const dirent* entry = readdir(dir)) {
            const std::string_view name(entry->d_name);
            if (name == "." || name == "..")
                continue;
            // Hidden names are counted without being examined, so hidden folders are never
            // entered.
            if (name.front() == '.')
                ++scan_.facts.skipped.hidden;
            else
                names.emplace_back(name);
        }
        closedir(dir);
        std::sort(names.begin(), names.end());
        std::vector<std::string> folders;
        for (const std::string& name : names) {
            if (control_.Cancelled())
                return;
            // The top path may already end in '/', as "./" does.
            const std::string path = native + (native.back() == '/' ? "" : "/") + name;
            struct stat status { };
            // lstat first, so a link is seen as a link before anything follows it.
            if (lstat(path.c_str(), &status) != 0) {
                Unreadable(FromNative(path), std::strerror(errno)); // gone since the listing
                continue;
            }
            if (S_ISLNK(status.st_mode)) {
                // Followed only into the folder; stat then describes the target.
                const std::string real = platform::RealPath(path);
                // A link is kept only when its target resolves inside the root; stat then
                // overwrites status, so the tests below classify the target.
                if (real.empty() || !Within(real, root_) || stat(real.c_str(), &status) != 0) {
                    ++scan_.facts.skipped.links;
                    continue;
                }
            }
            if (S_ISDIR(status.st_mode)) {
                if (!visitedFolders_.insert({status.st_dev, status.st_ino}).second)
                    ++scan_.facts.skipped.links; // reached before: a loop, or a second way in
                else if (depth + 1 >= MaxFolderDepth)
                    ++scan_.facts.skipped.tooDeep;
                else
                    folders.push_back(name);
            } else if (!S_ISREG(status.st_mode)) {
                ++scan_.facts.skipped.special;
            } else if (uint64_t(status.st_size) < MinDicomFileSize) {
                ++scan_.facts.skipped.notDicom;
            } else if (!visitedFiles_.insert({status.st_dev, status.st_ino}).second) {
                ++scan_.facts.skipped.links; // the same file reached a second time
            } else {
                pending_.push_back({path, relative + name});
                control_.filesFound.fetch_add(1, std::memory_order_relaxed);
                // Reading at BatchSize pauses the walk, so at most one batch of paths is held at a
                // time.
                if (pending_.size() >= BatchSize)
                    ReadBatch();
            }
        }
        // Subfolders come after this folder's files, so a batch may span several folders.
        for (const std::string& name : folders)
            Walk(native + (native.back() == '/' ? "" : "/") + name, relative + name + "/", depth + 1);
    }

    void ReadBatch()
    {
        std::vector<FileResult> results(pending_.size());
        // Each index writes only its own slot, so no lock is needed; an index skipped after
        // cancellation keeps its default result.
        tbb::parallel_for(size_t(0), pending_.size(), [&](size_t i) {
            if (control_.Cancelled())
                return;
            results[i] = ReadFile(pending_[i], options_.keepKeys);
            control_.filesRead.fetch_add(1, std::memory_order_relaxed);
        });
        // The merge runs on one thread in batch order, so scan_ and patients_ are never touched
        // concurrently.
        for (size_t i = 0; i < pending_.size(); ++i) {
            FileResult& result = results[i];
            switch (result.kind) {
            case FileResult::Kind::NotDicom: ++scan_.facts.skipped.notDicom; break;
            case FileResult::Kind::DicomDir: ++scan_.facts.skipped.directories; break;
            case FileResult::Kind::Unreadable:
                Unreadable(FromNative(pending_[i].native), std::move(result.reason));
                break;
            case FileResult::Kind::Dicom:
                scan_.files.push_back({scan_.folder + FromNative(pending_[i].relative), FromNative(pending_[i].relative),
                    std::move(result.header)});
                control_.dicomFiles.fetch_add(1, std::memory_order_relaxed);
                patients_.insert(std::move(result.patientKey));
                break;
            }
        }
        // The patient count is published once per batch.
        control_.patients.store(patients_.size(), std::memory_order_relaxed);
        pending_.clear();
    }

    ScanControl ownControl_;
    ScanControl& control_;
    ScanOptions options_;
    FolderScan scan_;
    std::string root_;
    std::set<FileIdentity> visitedFolders_;
    std::set<FileIdentity> visitedFiles_;
    std::set<std::u16string> patients_;
    std::vector<PendingFile> pending_;
};

} // namespace

std::unique_ptr<CDicomHeader> KeyAttributesOf(const CDicomHeader& file)
{
    // The copied elements are gathered under an item tag (FFFE,E000) and loaded as a record item.
    CDicomTag item(0xFFFE, 0xE000);
    for (const uint32_t key : KeyTags) {
        // A key attribute is one value. Written as a sequence it is none, and copying the
        // elements nested in it would keep what the file holds, not its key attributes.
        const CDicomTag* tag = file.FindTag(uint16_t(key >> 16), uint16_t(key & 0xFFFF));
        if (tag && tag->children.empty())
            item.AddChild(std::make_unique<CDicomTag>(*tag));
    }
    auto keys = std::make_unique<CDicomHeader>();
    keys->LoadRecordItem(item);
    return keys;
}

bool IsUnreadableDicom(const platform::Failure& failure, const std::u16string& path)
{
    using platform::FailureKind;
    // A file that could not be opened, or that ran out of memory, is unreadable whatever it holds;
    // any other failure counts only when the file carries the DICM mark.
    if (failure.kind == FailureKind::CannotOpen || failure.kind == FailureKind::OutOfMemory)
        return true;
    return failure.kind != FailureKind::None && HasDicmMark(path);
}

FolderScan ScanFolder(const std::u16string& folder, ScanControl* control, ScanOptions options)
{
    // The Scanner lives only for this call; Run moves its result out.
    return Scanner(folder, control, options).Run();
}
