/*
 * Checks a DICOMDIR's medium, or a scanned folder, for problems and formats them as text.
 * FactsOfImages resolves each image's file in parallel, then reads every distinct device and inode
 * once, again in parallel, and copies that reading to the other images naming the same file.
 * CheckImages turns these facts into missing, unreadable, mismatch and duplicate problems.
 * CheckMedium puts orphan records first, then those problems, then the scan's unreadable paths,
 * and can rescan the folder for files no record names. A ScanControl, when given, is polled for
 * cancellation and counts files read.
 */
#include "dicomdir/MediumCheck.h"

#include <cstdlib>
#include <map>
#include <new>
#include <optional>
#include <set>
#include <unordered_map>
#include <sys/stat.h>

#include <tbb/parallel_for.h>

#include "dicomdir/DicomDir.h"
#include "platform/ReadOnlyFile.h"

namespace {

struct UidPair {
    uint16_t recordElement; // in group 0004 of the record
    uint16_t fileGroup, fileElement;
    const char16_t* name;
};

// Index 0 must stay the SOP Instance UID, because CheckImages finds duplicates through uids[0] and
// hasUid[0].
constexpr UidPair ComparedUids[] = {
    {0x1511, 0x0008, 0x0018, u"SOP Instance UID"},
    {0x1510, 0x0008, 0x0016, u"SOP Class UID"},
    {0x1512, 0x0002, 0x0010, u"Transfer Syntax UID"},
};

// A file by device and inode: however many records name it, and by whatever spelling.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    // The defaulted comparison orders identities by device and then inode, as std::map and
    // std::set need.
    auto operator<=>(const FileIdentity&) const = default;
};

// What the check needs of an image's file.
struct FileFacts {
    ImageFileStatus status;
    bool read = false;
    // Both arrays run parallel to ComparedUids, entry for entry.
    std::u16string uids[std::size(ComparedUids)]; // as ComparedUids, the file's values
    bool hasUid[std::size(ComparedUids)] = {};
    std::optional<FileIdentity> identity; // of a file found on a DICOMDIR's medium
};

std::optional<FileIdentity> IdentityOf(const std::u16string& path)
{
    struct stat status { };
    // When stat fails the result is nullopt, and that file is never merged with another image's
    // file.
    if (::stat(platform::NativePath(path).c_str(), &status) != 0)
        return std::nullopt;
    return FileIdentity{status.st_dev, status.st_ino};
}

MediumProblem Problem(ProblemKind kind, std::u16string subject, std::string reason = {})
{
    MediumProblem problem;
    problem.kind = kind;
    problem.subject = std::move(subject);
    problem.reason = std::move(reason);
    return problem;
}

// A UID as stored, without its padding.
std::u16string UidText(const CTagArray& dataSet, uint16_t group, uint16_t element, bool& present)
{
    const CDicomTag* tag = dataSet.FindTag(group, element);
    present = tag != nullptr;
    if (!tag)
        return {};
    // Each byte is widened to one char16_t without decoding, and trailing NUL and space padding is
    // dropped, so "1.2.3\0" compares equal to "1.2.3".
    const auto bytes = tag->data.Bytes();
    std::u16string text(bytes.begin(), bytes.end());
    while (!text.empty() && (text.back() == u'\0' || text.back() == u' '))
        text.pop_back();
    return text;
}

void TakeUids(const CTagArray& file, FileFacts& facts)
{
    for (size_t i = 0; i < std::size(ComparedUids); ++i)
        facts.uids[i] = UidText(file, ComparedUids[i].fileGroup, ComparedUids[i].fileElement, facts.hasUid[i]);
}

// Where the image's file is. A scanned folder's images are their files, read moments ago.
FileFacts Resolve(const CDicomDirImage& image)
{
    FileFacts facts;
    // A scanned image's record is the file's own header, so its UIDs come from it without reading
    // again. Its identity is left unset.
    if (!image.scannedPath.empty()) {
        // The record holds the file's own UIDs.
        facts.status.path = image.scannedPath;
        facts.read = true;
        TakeUids(*image.Record(), facts);
        return facts;
    }
    const std::u16string found = image.FindFile();
    // The path shown for a missing file falls back to the Referenced File ID when GetFilePath is
    // empty.
    if (found.empty()) {
        facts.status.state = ImageFileState::Missing;
        facts.status.path = image.GetFilePath();
        if (facts.status.path.empty())
            facts.status.path = image.referencedFileID;
        return facts;
    }
    facts.status.path = found;
    // read stays false, so FactsOfImages queues this file for Read.
    facts.identity = IdentityOf(found);
    return facts;
}

// Reads the header of a resolved file.
void Read(FileFacts& facts)
{
    // Only bad_alloc is caught: one file too large for memory is marked unreadable and the check
    // goes on.
    try {
        CDicomHeader header;
        if (!header.LoadHeader(facts.status.path)) {
            facts.status.state = ImageFileState::Unreadable;
            facts.status.reason = header.LastFailure().text;
            return;
        }
        facts.read = true;
        TakeUids(header, facts);
    } catch (const std::bad_alloc&) {
        facts.status.state = ImageFileState::Unreadable;
        facts.status.reason = "out of memory";
    }
}

// Each file is read once however many records name it: a DICOMDIR of many records naming
// one large file would otherwise have it read once per record.
std::vector<FileFacts> FactsOfImages(const std::vector<const CDicomDirImage*>& images, ScanControl* control)
{
    std::vector<FileFacts> facts(images.size());
    // Each task writes only facts[i], so the tasks never touch the same entry. A cancelled task
    // leaves its entry default-constructed.
    tbb::parallel_for(size_t(0), images.size(), [&](size_t i) {
        if (control && control->Cancelled())
            return;
        facts[i] = Resolve(*images[i]);
    });
    // An image whose file an earlier image names takes that image's reading.
    std::vector<size_t> firstOf(images.size());
    std::vector<size_t> toRead;
    std::vector<bool> queued(images.size());
    std::map<FileIdentity, size_t> firstImage;
    // This runs sequentially in index order, so the lowest index with a given identity owns the
    // read and later ones point firstOf at it. Files without an identity are each queued.
    for (size_t i = 0; i < images.size(); ++i) {
        firstOf[i] = i;
        const FileFacts& file = facts[i];
        // Skipped here: files read during the scan, files that are not present, and files with no
        // path.
        if (file.read || file.status.state != ImageFileState::Present || file.status.path.empty())
            continue;
        if (file.identity) {
            const auto [at, added] = firstImage.try_emplace(*file.identity, i);
            firstOf[i] = at->second;
            if (!added)
                continue;
        }
        toRead.push_back(i);
        queued[i] = true;
    }
    tbb::parallel_for(size_t(0), toRead.size(), [&](size_t n) {
        if (control && control->Cancelled())
            return;
        // toRead holds distinct indices, so no two tasks read into the same FileFacts.
        Read(facts[toRead[n]]);
        if (control)
            control->filesRead.fetch_add(1, std::memory_order_relaxed);
    });
    // Each repeat takes the first image's facts but keeps its own path. For example, if images 0
    // and 3 share an inode, only 0 is read and facts[3] becomes facts[0] with image 3's path.
    for (size_t i = 0; i < images.size(); ++i) {
        if (firstOf[i] != i) {
            std::u16string path = std::move(facts[i].status.path);
            facts[i] = facts[firstOf[i]];
            facts[i].status.path = std::move(path);
        }
        // Images that were not queued count as read here, so without cancellation filesRead ends
        // up at the image count.
        if (control && !queued[i] && !control->Cancelled())
            control->filesRead.fetch_add(1, std::memory_order_relaxed);
    }
    return facts;
}

std::string RealPath(const std::u16string& path)
{
    return platform::RealPath(platform::NativePath(path));
}

std::u16string Widen(const std::string& ascii)
{
    return std::u16string(ascii.begin(), ascii.end());
}

// Problems with image files and between files and their records, in tree order, then the
// duplicates.
void CheckImages(const CDicomDir& dicomDir, MediumReport& report, std::set<std::string>& reported, ScanControl* control)
{
    const std::vector<const CDicomDirImage*> images = ImagesOf(dicomDir);
    const std::vector<FileFacts> facts = FactsOfImages(images, control);
    report.imagesChecked = images.size();
    std::map<std::u16string, std::vector<std::u16string>> pathsOfUid;
    std::vector<std::u16string> uidOrder;
    std::set<std::pair<std::u16string, FileIdentity>> counted;
    for (size_t i = 0; i < images.size(); ++i) {
        const FileFacts& file = facts[i];
        const CDicomDirImage& image = *images[i];
        switch (file.status.state) {
        case ImageFileState::Missing:
            // A missing file is reported by its Referenced File ID, not by the fallback path.
            report.problems.push_back(Problem(ProblemKind::Missing, image.referencedFileID));
            continue;
        case ImageFileState::Unreadable:
            report.problems.push_back(Problem(ProblemKind::Unreadable, file.status.path, file.status.reason));
            // The real path is remembered so that AddUnreadable does not report the same file
            // again from the scan's list.
            reported.insert(RealPath(file.status.path));
            continue;
        case ImageFileState::Present: break;
        }
        if (!file.read)
            continue;
        // The comparison runs only for DICOMDIR images; a scanned image's record is the file
        // itself.
        for (size_t u = 0; u < std::size(ComparedUids) && image.scannedPath.empty(); ++u) {
            bool inRecord = false;
            // The record's copy of the UID is in group 0004, at the element given for it in
            // ComparedUids.
            const std::u16string recordValue = UidText(*image.Record(), 0x0004, ComparedUids[u].recordElement, inRecord);
            // A file without a meta group does not state its transfer syntax.
            if (!inRecord || (!file.hasUid[u] && ComparedUids[u].fileGroup == 0x0002) || recordValue == file.uids[u])
                continue;
            MediumProblem problem = Problem(ProblemKind::Mismatch, file.status.path);
            problem.attribute = ComparedUids[u].name;
            problem.recordValue = recordValue;
            problem.fileValue = file.uids[u];
            report.problems.push_back(std::move(problem));
        }
        // A file that several records name holds its UID once.
        if (file.hasUid[0] && !file.uids[0].empty() &&
            (!file.identity || counted.insert({file.uids[0], *file.identity}).second)) {
            // uidOrder keeps UIDs in the order they were first seen, so duplicate problems follow
            // tree order rather than the map's sorted order.
            auto& paths = pathsOfUid[file.uids[0]];
            if (paths.empty())
                uidOrder.push_back(file.uids[0]);
            paths.push_back(file.status.path);
        }
    }
    for (const std::u16string& uid : uidOrder) {
        std::vector<std::u16string>& paths = pathsOfUid[uid];
        // A UID found in only one file is no problem.
        if (paths.size() < 2)
            continue;
        MediumProblem problem = Problem(ProblemKind::Duplicate, uid);
        problem.paths = std::move(paths);
        report.problems.push_back(std::move(problem));
    }
}

// The files every record with a Referenced File ID names, by device and inode: a file
// with a second name (a hard link) is the file its record names, whichever name the scan
// keeps.
std::set<FileIdentity> ReferencedFiles(const CDicomDir& dicomDir)
{
    std::vector<const CDicomHeader*> records;
    // Image records that are made only when first used are not among dicomDir.records, so they are
    // added here.
    for (const auto& record : dicomDir.records)
        records.push_back(record.get());
    for (const CDicomDirImage* image : ImagesOf(dicomDir)) {
        if (image->RecordMadeOnUse())
            records.push_back(image->Record());
    }
    std::set<FileIdentity> referenced;
    for (const CDicomHeader* record : records) {
        const CDicomTag* fileID = record->FindTag(0x0004, 0x1500);
        if (!fileID || fileID->GetLength() == 0)
            continue;
        const auto bytes = fileID->data.Bytes();
        std::u16string id(bytes.begin(), bytes.end());
        while (!id.empty() && (id.back() == u' ' || id.back() == u'\0'))
            id.pop_back();
        // The ID is resolved against the DICOMDIR's folder; an ID that does not resolve, or whose
        // file fails stat, adds nothing.
        const std::u16string found = dicomDir.Files().Find(dicomDir.folder, SplitFileID(id));
        if (const auto identity = found.empty() ? std::nullopt : IdentityOf(found))
            referenced.insert(*identity);
    }
    return referenced;
}

void Add(SkippedCounts& total, const SkippedCounts& more)
{
    total.notDicom += more.notDicom;
    total.hidden += more.hidden;
    total.links += more.links;
    total.special += more.special;
    total.tooDeep += more.tooDeep;
    total.directories += more.directories;
    total.unreadable += more.unreadable;
}

void AddUnreadable(MediumReport& report, const std::vector<UnreadablePath>& unreadable, std::set<std::string>& reported)
{
    for (const UnreadablePath& path : unreadable) {
        const std::string real = RealPath(path.path);
        // A path whose real path is empty cannot be matched against earlier reports, so it is
        // always reported.
        if (real.empty() || reported.insert(real).second)
            report.problems.push_back(Problem(ProblemKind::Unreadable, path.path, path.reason));
    }
}

} // namespace

std::vector<ImageFileStatus> CheckImageFiles(const CDicomDir& dicomDir, ScanControl* control)
{
    // Gives only the statuses, in ImagesOf order, without the checks or any problems.
    std::vector<FileFacts> facts = FactsOfImages(ImagesOf(dicomDir), control);
    std::vector<ImageFileStatus> statuses;
    statuses.reserve(facts.size());
    for (FileFacts& file : facts)
        statuses.push_back(std::move(file.status));
    return statuses;
}

MediumReport CheckMedium(const CDicomDir& dicomDir, const ScanFacts& scan, CheckOptions options, ScanControl* control)
{
    MediumReport report;
    for (const OrphanRecord& orphan : dicomDir.orphans) {
        // Orphan records come first in the report, before any image problems.
        MediumProblem problem = Problem(ProblemKind::Orphan, orphan.type);
        problem.offset = orphan.offset;
        report.problems.push_back(std::move(problem));
    }
    std::set<std::string> reported; // real paths already reported unreadable
    CheckImages(dicomDir, report, reported, control);
    AddUnreadable(report, scan.unreadable, reported);
    Add(report.skipped, scan.skipped);
    // Runs only when asked, only for a real DICOMDIR, and only if not already cancelled. A scanned
    // folder's files are its own images, so none can be unreferenced.
    if (options.unreferenced && !dicomDir.scanned && !(control && control->Cancelled())) {
        const std::set<FileIdentity> referenced = ReferencedFiles(dicomDir);
        // Keys are not kept: this scan is used only for its paths, unreadable entries and skip
        // counts.
        const FolderScan medium = ScanFolder(dicomDir.folder, control, {.keepKeys = false});
        AddUnreadable(report, medium.facts.unreadable, reported);
        Add(report.skipped, medium.facts.skipped);
        for (const ScannedFile& file : medium.files) {
            const auto identity = IdentityOf(file.path);
            // A file whose stat fails is reported as unreferenced too, since it cannot be matched
            // to any record.
            if (!identity || !referenced.contains(*identity))
                report.problems.push_back(Problem(ProblemKind::Unreferenced, file.path));
        }
    }
    // Taken at the end, so a report stopped partway says so even if it holds problems.
    report.cancelled = control && control->Cancelled();
    return report;
}

const char* ProblemWord(ProblemKind kind)
{
    switch (kind) {
    case ProblemKind::Missing: return "MISSING";
    case ProblemKind::Unreadable: return "UNREADABLE";
    case ProblemKind::Mismatch: return "MISMATCH";
    case ProblemKind::Orphan: return "ORPHAN";
    case ProblemKind::Duplicate: return "DUPLICATE";
    case ProblemKind::Unreferenced: return "UNREFERENCED";
    }
    // Reached only for a value outside the enum, which then gets an empty word.
    return "";
}

std::u16string ProblemLine(const MediumProblem& problem)
{
    // For example, "MISMATCH A\IM1: SOP Instance UID record=1.2 file=1.3".
    const std::u16string word = Widen(ProblemWord(problem.kind)) + u" ";
    switch (problem.kind) {
    case ProblemKind::Missing:
    case ProblemKind::Unreferenced: return word + problem.subject;
    case ProblemKind::Unreadable: return word + problem.subject + u": " + Widen(problem.reason);
    case ProblemKind::Mismatch:
        return word + problem.subject + u": " + problem.attribute + u" record=" + problem.recordValue + u" file=" +
            problem.fileValue;
    // For example, "ORPHAN record at offset 1234: IMAGE".
    case ProblemKind::Orphan: return word + u"record at offset " + Widen(std::to_string(problem.offset)) + u": " + problem.subject;
    case ProblemKind::Duplicate: {
        std::u16string line = word + problem.subject + u":";
        for (size_t i = 0; i < problem.paths.size(); ++i)
            line += (i == 0 ? u" " : u", ") + problem.paths[i];
        return line;
    }
    }
    return word;
}

std::u16string SummaryLine(const MediumReport& report)
{
    return Widen(std::to_string(report.imagesChecked)) + u" images checked, " +
        Widen(std::to_string(report.problems.size())) + u" problems";
}

std::u16string ReportText(const MediumReport& report)
{
    std::u16string text;
    for (const MediumProblem& problem : report.problems)
        text += ProblemLine(problem) + u"\n";
    // One line per problem, then a summary such as "10 images checked, 2 problems", each line
    // ending in a newline.
    return text + SummaryLine(report) + u"\n";
}
