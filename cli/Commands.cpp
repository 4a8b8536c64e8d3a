#include "cli/Commands.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <future>
#include <memory>
#include <optional>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "cli/DicomJson.h"
#include "dicomdir/DicomDirTree.h"
#include "dicomdir/ElementRows.h"
#include "dicomdir/MediumCheck.h"
#include "dicomdir/OpenDicomDir.h"
#include "dicomdir/TextExport.h"
#include "cli/PngWriter.h"
#include "imaging/FrameRender.h"
#include "imaging/Preview.h"
#include "platform/CodePage.h"

namespace {

constexpr char InvalidDicomDir[] = "Invalid DICOMDIR file.";
constexpr char CannotCreate[] = "I cannot create file!";

constexpr char Usage[] = R"(Usage:
  velka-dicomdir tree MEDIUM [--json]    the Patient / Study / Series / Image tree;
                                         with --json one JSON document: each node's
                                         "i[/j[/k[/l]]]", key attributes and file
  velka-dicomdir elements FILE [NODE] [--json]
                                         the elements of a file, or of the record of a
                                         node "i[/j[/k[/l]]]" (0-based patient, study,
                                         series and image positions) of a medium; with
                                         --json in the DICOM JSON model, a binary value
                                         over 1 MiB by its "vr" alone
  velka-dicomdir path MEDIUM NODE        the file of the image node "i/j/k/l", or
                                         "File not found: FILE ID"
  velka-dicomdir export MEDIUM OUT       the whole DICOMDIR (or folder) as UTF-16 text
  velka-dicomdir check MEDIUM [--unreferenced] [--json]
                                         one line per problem, then "N images checked,
                                         M problems"; exit 0 when clean, 1 with problems
  velka-dicomdir preview FILE OUT.png    the 128 x 128 preview of an image file
  velka-dicomdir render FILE OUT.png [--frame N] [--window CENTRE,WIDTH] [--invert]
                 [--size WxH]            a frame as the image window shows it: by default
                                         frame 0 at its own size, in the file's first
                                         window or its full range; the window in the
                                         file's units (after rescale)
  velka-dicomdir --help | --version
A MEDIUM is a DICOMDIR, a folder (its DICOMDIR, or else the DICOM files below it), or
one DICOM file (its folder, so).
)";

// Arguments are paths or plain ASCII: their bytes are kept whatever they are.
std::u16string FromArgument(const std::string& text)
{
    return platform::PathFromNative(text);
}
// UTF-8; a byte of a file name that is not UTF-8 goes out as that byte (JSON replaces it,
// lines escape it first), any other lone surrogate as U+FFFD.
std::string ToUtf8(const std::u16string& text)
{
    return platform::NativePath(text);
}

int UsageError()
{
    std::fputs(Usage, stderr);
    return ExitUsage;
}

int Fail(const std::string& message)
{
    std::fprintf(stderr, "%s\n", message.c_str());
    return ExitFailure;
}

// "Invalid DICOMDIR file. (PATH: reason)"
int InvalidDicomDirFile(const std::string& path, const platform::Failure& failure)
{
    return Fail(std::string(InvalidDicomDir) + " (" + path + ": " + failure.text + ")");
}

int CannotRead(const std::string& path, const platform::Failure& failure)
{
    return Fail("Cannot read " + path + " as a DICOM file: " + failure.text);
}

void PrintLine(const std::u16string& text)
{
    const std::string line = ToUtf8(text) + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
}

// Characters that reorder or break the lines around them: the bidirectional embeddings,
// overrides, isolates and marks, and the line and paragraph separators.
bool ReordersText(char16_t c)
{
    return c == 0x200E || c == 0x200F || (c >= 0x2028 && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// Control characters from the medium would break the row format, forge lines, or reach
// the terminal as commands (escape sequences, C0 and C1 alike); they are printed as
// \xHH, the characters that reorder text as \uHHHH.
std::u16string EscapeControls(const std::u16string& cell)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::u16string escaped;
    for (size_t i = 0; i < cell.size(); ++i) {
        const char16_t c = cell[i];
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
            escaped += {u'\\', u'x', char16_t(hex[c >> 4]), char16_t(hex[c & 0xF])};
        } else if (c >= 0xDC80 && c <= 0xDCFF && (i == 0 || cell[i - 1] < 0xD800 || cell[i - 1] > 0xDBFF)) {
            // A byte of a file name that is not UTF-8 (see platform::PathFromNative).
            escaped += {u'\\', u'x', char16_t(hex[(c >> 4) & 0xF]), char16_t(hex[c & 0xF])};
        } else if (ReordersText(c)) {
            escaped += {u'\\', u'u', char16_t(hex[c >> 12]), char16_t(hex[(c >> 8) & 0xF]),
                char16_t(hex[(c >> 4) & 0xF]), char16_t(hex[c & 0xF])};
        } else {
            escaped += c;
        }
    }
    return escaped;
}

// Printable ASCII, which EscapeControls leaves as it is.
bool IsPlainText(std::u16string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char16_t c) { return c >= 0x20 && c < 0x7F; });
}

// The tree, one item a line, indented two blanks a level. A medium of 100,000 images is
// as many lines: they are made in one buffer and written a block at a time.
void PrintTree(const DicomDirTree& tree)
{
    constexpr size_t BlockSize = size_t(1) << 16;
    std::string block;
    block.reserve(BlockSize);
    for (const TreeItem& item : tree.Items()) {
        block.append(size_t(item.depth) * 2, ' ');
        if (IsPlainText(item.label))
            block.append(item.label.begin(), item.label.end());
        else
            platform::AppendNativePath(block, EscapeControls(item.label));
        block += '\n';
        if (block.size() >= BlockSize) {
            std::fwrite(block.data(), 1, block.size(), stdout);
            block.clear();
        }
    }
    std::fwrite(block.data(), 1, block.size(), stdout);
}

void PrintRows(const CTagArray* dataSet)
{
    for (const ElementRow& row : ElementRowsOf(dataSet)) {
        std::u16string line;
        for (size_t i = 0; i < row.size(); ++i)
            line += (i ? u"\t" : u"") + EscapeControls(row[i]);
        PrintLine(line);
    }
}

// --- opening a medium ------------------------------------------------------------------------

// "[#####     ] 1234 of 5678 files read, 3 patients" on one line of the terminal. The files
// are counted as the walk finds them, so the total grows while the bar fills.
void DrawProgress(const ScanControl& control)
{
    constexpr int Width = 30;
    const uint64_t found = control.filesFound.load();
    const uint64_t read = std::min(control.filesRead.load(), found);
    const int filled = found == 0 ? 0 : int(read * Width / found);
    const uint64_t patients = control.patients.load();
    std::fprintf(stderr, "\r[%s%s] %llu of %llu files read, %llu patient%s\x1B[K", std::string(size_t(filled), '#').c_str(),
        std::string(size_t(Width - filled), ' ').c_str(), static_cast<unsigned long long>(read),
        static_cast<unsigned long long>(found), static_cast<unsigned long long>(patients), patients == 1 ? "" : "s");
    std::fflush(stderr);
}

// OpenMedium, with a progress bar on stderr while a folder is scanned when stderr is a
// terminal (never in a pipe or a file, where it would be noise).
OpenedMedium OpenWithProgress(const std::string& path)
{
    const std::u16string medium = FromArgument(path);
    if (!isatty(STDERR_FILENO))
        return OpenMedium(medium);
    ScanControl control;
    auto opening = std::async(std::launch::async, [&] { return OpenMedium(medium, &control); });
    bool drawn = false;
    while (opening.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
        if (control.filesFound.load() != 0) {
            DrawProgress(control);
            drawn = true;
        }
    }
    if (drawn)
        std::fputs("\r\x1B[K", stderr);
    return opening.get();
}

// What a command opened stays until the process ends: freeing the millions of small
// blocks of a large DICOMDIR one by one takes a tenth of the run, and the process ends
// right after the command anyway. The list stays reachable, so leak checkers keep quiet.
const OpenedMedium& KeptUntilExit(OpenedMedium opened)
{
    static auto* kept = new std::vector<std::unique_ptr<OpenedMedium>>();
    kept->push_back(std::make_unique<OpenedMedium>(std::move(opened)));
    return *kept->back();
}

// --- tree --json ------------------------------------------------------------------------------

template <typename Json> std::string JsonText(const Json& value)
{
    // Names and texts from the medium that are not UTF-8 are replaced, never a reason to fail.
    return value.dump(2, ' ', false, Json::error_handler_t::replace);
}

using TreeJson = nlohmann::ordered_json; // members in the order written

// The document is written node by node as dump(2) would write it whole: each node's
// attributes are one small object, followed by the array of its children. A medium of
// 100,000 images is never in memory as one document.
class TreeJsonWriter {
public:
    ~TreeJsonWriter() { std::fwrite(block_.data(), 1, block_.size(), stdout); }

    // A node at `indent` whose members are followed by the array `childrenKey`, which the
    // nodes written until Close fill.
    void Open(const TreeJson& members, int indent, const char* childrenKey)
    {
        std::string text = Indented(members, indent);
        text.resize(text.size() - size_t(indent) - 2); // "\n", the indent and "}"
        Write(Separator() + std::string(size_t(indent), ' ') + text + ",\n" + std::string(size_t(indent) + 2, ' ') +
            "\"" + childrenKey + "\": [");
        children_.push_back(false);
    }
    void Close(int indent)
    {
        if (children_.back())
            Write("\n" + std::string(size_t(indent) + 2, ' '));
        Write("]\n" + std::string(size_t(indent), ' ') + "}");
        children_.pop_back();
    }
    // A node without children.
    void Leaf(const TreeJson& members, int indent)
    {
        Write(Separator() + std::string(size_t(indent), ' ') + Indented(members, indent));
    }

private:
    static std::string Indented(const TreeJson& value, int indent)
    {
        std::string indented;
        for (const char c : JsonText(value)) {
            indented += c;
            if (c == '\n')
                indented.append(size_t(indent), ' ');
        }
        return indented;
    }
    void Write(const std::string& text)
    {
        constexpr size_t BlockSize = size_t(1) << 16;
        block_ += text;
        if (block_.size() >= BlockSize) {
            std::fwrite(block_.data(), 1, block_.size(), stdout);
            block_.clear();
        }
    }

    // What goes before a node: nothing for the document, a comma after a sibling.
    std::string Separator()
    {
        if (children_.empty())
            return {};
        const bool first = !children_.back();
        children_.back() = true;
        return first ? "\n" : ",\n";
    }

    std::string block_;
    std::vector<bool> children_; // per open node: whether it has a child yet
};

std::string NodePath(std::initializer_list<size_t> positions)
{
    std::string path;
    for (const size_t position : positions)
        path += (path.empty() ? "" : "/") + std::to_string(position);
    return path;
}

// Whole values, not the tree's "(Long Size Data)" for one of 128 bytes or more; `shown`, the
// hierarchy's own text, when the record has none.
std::string RecordText(const CTagArray* record, uint16_t group, uint16_t element, const std::u16string& shown = {})
{
    std::u16string text = record ? record->TrimmedWholeText(group, element) : std::u16string();
    return ToUtf8(text.empty() ? shown : text);
}

// A patient record of a scanned folder holds only name and ID: the rest comes from the
// patient's first image.
std::string PatientText(const CDicomDirPatient& patient, uint16_t group, uint16_t element)
{
    std::string text = RecordText(patient.record, group, element);
    if (text.empty() && patient.owner->scanned && !patient.studies.empty() && !patient.studies[0]->series.empty() &&
        !patient.studies[0]->series[0]->images.empty())
        text = ToUtf8(patient.studies[0]->series[0]->images[0]->RecordText(group, element));
    return text;
}

// An image attribute from its DICOMDIR record, or for a scanned file from its own data set.
std::string ImageText(const CDicomDirImage& image, uint16_t group, uint16_t element, uint32_t scannedTag)
{
    std::u16string text = image.RecordText(group, element);
    if (text.empty() && !image.scannedPath.empty())
        text = image.RecordText(uint16_t(scannedTag >> 16), uint16_t(scannedTag & 0xFFFF));
    return ToUtf8(text);
}

TreeJson ImageJson(const CDicomDirImage& image, const std::string& node)
{
    const std::u16string file = image.FindFile();
    return {{"node", node}, {"instanceNumber", ImageText(image, 0x0020, 0x0013, 0x00200013)},
        {"sopClassUID", ImageText(image, 0x0004, 0x1510, 0x00080016)},
        {"sopInstanceUID", ImageText(image, 0x0004, 0x1511, 0x00080018)},
        {"transferSyntaxUID", ImageText(image, 0x0004, 0x1512, 0x00020010)}, {"fileID", ToUtf8(image.referencedFileID)},
        {"path", file.empty() ? TreeJson(nullptr) : TreeJson(ToUtf8(file))}};
}

void WriteSeries(TreeJsonWriter& out, const CDicomDirSeries& series, size_t p, size_t s, size_t r)
{
    const CTagArray* record = series.record;
    out.Open({{"node", NodePath({p, s, r})}, {"modality", RecordText(record, 0x0008, 0x0060, series.modality)},
                 {"number", RecordText(record, 0x0020, 0x0011, series.seriesNumber)},
                 {"description", RecordText(record, 0x0008, 0x103E, series.seriesDescription)},
                 {"seriesInstanceUID", RecordText(record, 0x0020, 0x000E, series.seriesInstanceUID)}},
        12, "images");
    for (size_t l = 0; l < series.images.size(); ++l)
        out.Leaf(ImageJson(*series.images[l], NodePath({p, s, r, l})), 16);
    out.Close(12);
}

void WriteStudy(TreeJsonWriter& out, const CDicomDirStudy& study, size_t p, size_t s)
{
    const CTagArray* record = study.record;
    out.Open({{"node", NodePath({p, s})}, {"date", RecordText(record, 0x0008, 0x0020, study.studyDate)},
                 {"time", RecordText(record, 0x0008, 0x0030)},
                 {"description", RecordText(record, 0x0008, 0x1030, study.studyDescription)},
                 {"id", RecordText(record, 0x0020, 0x0010, study.studyID)}, {"accessionNumber", RecordText(record, 0x0008, 0x0050)},
                 {"studyInstanceUID", RecordText(record, 0x0020, 0x000D, study.studyInstanceUID)}},
        8, "series");
    for (size_t r = 0; r < study.series.size(); ++r)
        WriteSeries(out, *study.series[r], p, s, r);
    out.Close(8);
}

void WriteTreeJson(const std::string& medium, const OpenedMedium& opened)
{
    const CDicomDir& dir = *opened.hierarchy;
    TreeJsonWriter out;
    const TreeJson dicomDir = opened.dicomDirPath.empty() ? TreeJson(nullptr) : TreeJson(ToUtf8(opened.dicomDirPath));
    out.Open({{"medium", medium}, {"dicomDir", dicomDir}, {"folder", ToUtf8(dir.folder)}, {"scanned", dir.scanned},
                 {"imageCount", dir.imageCount}},
        0, "patients");
    for (size_t p = 0; p < dir.patients.size(); ++p) {
        const CDicomDirPatient& patient = *dir.patients[p];
        out.Open({{"node", NodePath({p})}, {"name", RecordText(patient.record, 0x0010, 0x0010, patient.patientName)},
                     {"id", RecordText(patient.record, 0x0010, 0x0020, patient.patientID)},
                     {"birthDate", PatientText(patient, 0x0010, 0x0030)}, {"sex", PatientText(patient, 0x0010, 0x0040)}},
            4, "studies");
        for (size_t s = 0; s < patient.studies.size(); ++s)
            WriteStudy(out, *patient.studies[s], p, s);
        out.Close(4);
    }
    out.Close(0);
}

int Tree(const std::string& path, bool json)
{
    const OpenedMedium& opened = KeptUntilExit(OpenWithProgress(path));
    if (!opened)
        return InvalidDicomDirFile(path, opened.failure);
    if (json) {
        WriteTreeJson(path, opened);
        std::fputs("\n", stdout);
        return 0;
    }
    DicomDirTree tree;
    tree.Build(opened.hierarchy.get());
    PrintTree(tree);
    return 0;
}

// "i[/j[/k[/l]]]" as up to four non-negative positions.
std::optional<std::vector<size_t>> ParseNode(const std::string& text)
{
    std::vector<size_t> positions;
    size_t start = 0;
    while (true) {
        const size_t slash = std::min(text.find('/', start), text.size());
        size_t value = 0;
        const auto [end, error] = std::from_chars(text.data() + start, text.data() + slash, value);
        if (error != std::errc() || end != text.data() + slash || slash == start)
            return std::nullopt;
        positions.push_back(value);
        if (slash == text.size())
            break;
        start = slash + 1;
    }
    if (positions.size() > 4)
        return std::nullopt;
    return positions;
}

const CTagArray* RecordOf(const CDicomDir& dir, const std::vector<size_t>& at)
{
    if (at[0] >= dir.patients.size())
        return nullptr;
    const CDicomDirPatient& patient = *dir.patients[at[0]];
    if (at.size() == 1)
        return patient.record;
    if (at[1] >= patient.studies.size())
        return nullptr;
    const CDicomDirStudy& study = *patient.studies[at[1]];
    if (at.size() == 2)
        return study.record;
    if (at[2] >= study.series.size())
        return nullptr;
    const CDicomDirSeries& series = *study.series[at[2]];
    if (at.size() == 3)
        return series.record;
    if (at[3] >= series.images.size())
        return nullptr;
    return series.images[at[3]]->Record();
}

// The data set as one JSON document (see DicomJson.h), or as rows.
// `implicitVR` as WriteDataSetJson takes it: for a DICOMDIR's record, the DICOMDIR's encoding.
void PrintDataSet(const CTagArray* dataSet, bool json, std::optional<bool> implicitVR = std::nullopt)
{
    if (!json) {
        PrintRows(dataSet);
        return;
    }
    WriteDataSetJson(
        *dataSet, false, [](std::string_view piece) { std::fwrite(piece.data(), 1, piece.size(), stdout); }, implicitVR);
}

// The JSON of a file holds its pixel data and what follows it, which the rows leave out; a
// file whose pixel data does not read is given without them, with a warning.
int ElementsOfFile(const std::string& path, bool json)
{
    std::u16string file = FromArgument(path);
    if (platform::IsFolder(platform::NativePath(file))) {
        file = FindDicomDirIn(file);
        if (file.empty())
            return Fail("No DICOMDIR in " + path + ": name a node \"i[/j[/k[/l]]]\" to see its elements.");
    }
    CDicomHeader header;
    if (json && !header.LoadFull(file)) {
        const std::string reason = header.LastFailure().text;
        if (header.LoadDicomDir(file))
            std::fprintf(stderr, "warning: %s: the pixel data and what follows it are left out: %s\n", path.c_str(), reason.c_str());
    }
    if (!json || header.TagCount() == 0) {
        if (!header.LoadDicomDir(file))
            return CannotRead(path, header.LastFailure());
    }
    PrintDataSet(&header, json);
    return 0;
}

int Elements(const std::string& path, const std::string* node, bool json)
{
    if (!node)
        return ElementsOfFile(path, json);
    const auto positions = ParseNode(*node);
    if (!positions)
        return UsageError();
    const OpenedMedium& opened = KeptUntilExit(OpenWithProgress(path));
    if (!opened)
        return InvalidDicomDirFile(path, opened.failure);
    const CTagArray* record = RecordOf(*opened.hierarchy, *positions);
    if (!record)
        return Fail("No node " + *node + " in " + path + ".");
    if (positions->size() == 4) {
        const auto& at = *positions;
        const CDicomDirImage& image = *opened.hierarchy->patients[at[0]]->studies[at[1]]->series[at[2]]->images[at[3]];
        if (const std::unique_ptr<CDicomHeader> dataSet = ScannedDataSetOf(image)) {
            PrintDataSet(dataSet.get(), json);
            return 0;
        }
    }
    PrintDataSet(record, json, opened.file ? std::optional<bool>(!opened.file->explicitVR) : std::nullopt);
    return 0;
}

// The arguments of tree and elements after the command, with --json taken out wherever
// it stands; nullopt for any other option.
std::optional<std::vector<std::string>> WithoutJsonOption(const std::vector<std::string>& args, bool& json)
{
    std::vector<std::string> rest;
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--json")
            json = true;
        else if (args[i].starts_with("--"))
            return std::nullopt;
        else
            rest.push_back(args[i]);
    }
    return rest;
}

int TreeOrElements(const std::vector<std::string>& args)
{
    bool json = false;
    const auto rest = WithoutJsonOption(args, json);
    if (!rest)
        return UsageError();
    if (args[0] == "tree" && rest->size() == 1)
        return Tree((*rest)[0], json);
    if (args[0] == "elements" && (rest->size() == 1 || rest->size() == 2))
        return Elements((*rest)[0], rest->size() == 2 ? &(*rest)[1] : nullptr, json);
    return UsageError();
}

// The file the viewer opens for an image node.
int Path(const std::string& path, const std::string& node)
{
    const auto positions = ParseNode(node);
    if (!positions || positions->size() != 4)
        return UsageError();
    const OpenedMedium& opened = KeptUntilExit(OpenWithProgress(path));
    if (!opened)
        return InvalidDicomDirFile(path, opened.failure);
    const auto& at = *positions;
    if (!RecordOf(*opened.hierarchy, at))
        return Fail("No node " + node + " in " + path + ".");
    const CDicomDirImage& image = *opened.hierarchy->patients[at[0]]->studies[at[1]]->series[at[2]]->images[at[3]];
    const std::u16string file = image.FindFile();
    if (file.empty())
        return Fail(ToUtf8(u"File not found: " + EscapeControls(image.referencedFileID)));
    PrintLine(EscapeControls(file));
    return 0;
}

int CannotCreateFile(const std::string& reason)
{
    return Fail(std::string(CannotCreate) + "\n" + reason + ".");
}

int Export(const std::string& path, const std::string& out)
{
    const OpenedMedium& opened = KeptUntilExit(OpenWithProgress(path));
    if (!opened)
        return InvalidDicomDirFile(path, opened.failure);
    const ExportResult result = opened.file
        ? ExportDataSetText(*opened.file, out, ToUtf8(opened.dicomDirPath))
        : ExportFolderText(*opened.hierarchy, out);
    if (!result)
        return CannotCreateFile(result.reason);
    return 0;
}

// --- check -----------------------------------------------------------------------------------

nlohmann::json ProblemJson(const MediumProblem& problem)
{
    nlohmann::json json{{"kind", ProblemWord(problem.kind)}, {"line", ToUtf8(ProblemLine(problem))}};
    switch (problem.kind) {
    case ProblemKind::Missing: json["fileID"] = ToUtf8(problem.subject); break;
    case ProblemKind::Unreadable:
        json["path"] = ToUtf8(problem.subject);
        json["reason"] = problem.reason;
        break;
    case ProblemKind::Mismatch:
        json["path"] = ToUtf8(problem.subject);
        json["attribute"] = ToUtf8(problem.attribute);
        json["record"] = ToUtf8(problem.recordValue);
        json["file"] = ToUtf8(problem.fileValue);
        break;
    case ProblemKind::Orphan:
        json["offset"] = problem.offset;
        json["type"] = ToUtf8(problem.subject);
        break;
    case ProblemKind::Duplicate: {
        json["sopInstanceUID"] = ToUtf8(problem.subject);
        nlohmann::json paths = nlohmann::json::array();
        for (const std::u16string& path : problem.paths)
            paths.push_back(ToUtf8(path));
        json["paths"] = std::move(paths);
        break;
    }
    case ProblemKind::Unreferenced: json["path"] = ToUtf8(problem.subject); break;
    }
    return json;
}

std::string ReportJson(const std::string& medium, const MediumReport& report)
{
    nlohmann::json problems = nlohmann::json::array();
    for (const MediumProblem& problem : report.problems)
        problems.push_back(ProblemJson(problem));
    const SkippedCounts& skipped = report.skipped;
    const nlohmann::json json{{"medium", medium}, {"imagesChecked", report.imagesChecked},
        {"problemCount", report.problems.size()}, {"problems", std::move(problems)},
        {"skipped",
            {{"notDicom", skipped.notDicom}, {"hidden", skipped.hidden}, {"links", skipped.links},
                {"special", skipped.special}, {"tooDeep", skipped.tooDeep}, {"directories", skipped.directories},
                {"unreadable", skipped.unreadable}}},
        {"summary", ToUtf8(SummaryLine(report))}};
    // Names from the medium that are not UTF-8 are replaced, never a reason to fail.
    return json.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

// What a scan passed over, for the terminal: "skipped: 3 not DICOM, 1 link".
std::string SkippedText(const SkippedCounts& skipped)
{
    std::string text;
    const auto add = [&](uint64_t count, const char* what) {
        if (count != 0)
            text += (text.empty() ? "" : ", ") + std::to_string(count) + " " + what;
    };
    add(skipped.notDicom, "not DICOM");
    add(skipped.hidden, "hidden");
    add(skipped.links, "links out of the folder or in a loop");
    add(skipped.special, "special files");
    add(skipped.tooDeep, "folders nested too deep");
    add(skipped.directories, "DICOMDIR");
    add(skipped.unreadable, "unreadable");
    return text;
}

int Check(const std::vector<std::string>& args)
{
    CheckOptions options;
    bool json = false;
    std::optional<std::string> medium;
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--unreferenced")
            options.unreferenced = true;
        else if (args[i] == "--json")
            json = true;
        else if (!medium && !args[i].starts_with("--"))
            medium = args[i];
        else
            return UsageError();
    }
    if (!medium)
        return UsageError();
    const std::string& path = *medium;
    const OpenedMedium& opened = KeptUntilExit(OpenWithProgress(path));
    if (!opened)
        return InvalidDicomDirFile(path, opened.failure);
    const MediumReport report = CheckMedium(*opened.hierarchy, opened.scan, options);
    if (json) {
        const std::string text = ReportJson(path, report);
        std::fwrite(text.data(), 1, text.size(), stdout);
    } else {
        for (const MediumProblem& problem : report.problems)
            PrintLine(EscapeControls(ProblemLine(problem)));
        PrintLine(SummaryLine(report));
        if (const std::string skipped = SkippedText(report.skipped); !skipped.empty())
            std::fprintf(stderr, "skipped: %s\n", skipped.c_str());
    }
    return report.problems.empty() ? 0 : ExitFailure;
}

// The picture the viewer shows for an image node; a black square is a picture too.
int Preview(const std::string& path, const std::string& out)
{
    const PreviewResult preview = PreviewImageFile(FromArgument(path));
    if (preview.outcome == PreviewOutcome::Placeholder && preview.failure)
        return CannotRead(path, preview.failure);
    if (preview.outcome == PreviewOutcome::Placeholder)
        return Fail("Cannot preview " + path + ": it is not a DICOM image that can be decoded.");
    std::string reason;
    if (!WritePngRgb(out, preview.pixels, PreviewSize, PreviewSize, {path}, reason))
        return CannotCreateFile(reason);
    if (preview.failure)
        std::fprintf(stderr, "warning: frame 0 of %s could not be decoded: %s\n", path.c_str(), preview.failure.text.c_str());
    return 0;
}

// --- render ---------------------------------------------------------------------------------

// A whole number of the text and nothing else.
template <typename Number> std::optional<Number> WholeNumber(std::string_view text)
{
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

// "A,B" split at its one separator into two whole numbers.
template <typename Number> std::optional<std::pair<Number, Number>> NumberPair(std::string_view text, char separator)
{
    const size_t at = text.find(separator);
    if (at == std::string_view::npos)
        return std::nullopt;
    const auto first = WholeNumber<Number>(text.substr(0, at));
    const auto second = WholeNumber<Number>(text.substr(at + 1));
    if (!first || !second)
        return std::nullopt;
    return std::pair{*first, *second};
}

// The options after FILE and OUT.png; nullopt for anything it does not know.
std::optional<RenderRequest> ParseRenderOptions(const std::vector<std::string>& options)
{
    RenderRequest request;
    for (size_t i = 0; i < options.size(); ++i) {
        const std::string& option = options[i];
        const bool hasValue = i + 1 < options.size();
        if (option == "--invert") {
            request.invert = true;
        } else if (option == "--frame" && hasValue) {
            const auto frame = WholeNumber<int32_t>(options[++i]);
            if (!frame || *frame < 0)
                return std::nullopt;
            request.frame = *frame;
        } else if (option == "--window" && hasValue) {
            const auto window = NumberPair<double>(options[++i], ',');
            if (!window || !std::isfinite(window->first) || !std::isfinite(window->second) || window->second < 0)
                return std::nullopt;
            request.window = DisplayWindow{window->first, window->second};
        } else if (option == "--size" && hasValue) {
            const auto size = NumberPair<uint32_t>(options[++i], 'x');
            if (!size || size->first == 0 || size->second == 0)
                return std::nullopt;
            request.width = size->first;
            request.height = size->second;
        } else {
            return std::nullopt;
        }
    }
    return request;
}

int Render(const std::vector<std::string>& args)
{
    const auto request = ParseRenderOptions(std::vector<std::string>(args.begin() + 3, args.end()));
    if (!request)
        return UsageError();
    const std::string& path = args[1];
    const RenderedFrame rendered = RenderImageFile(FromArgument(path), *request);
    if (rendered.failure && !rendered.fileRead)
        return CannotRead(path, rendered.failure);
    if (rendered.failure.kind == platform::FailureKind::Decode)
        return Fail("Frame " + std::to_string(request->frame) + " of " + path + " cannot be decoded: " + rendered.failure.text);
    if (rendered.failure)
        return Fail("Cannot render " + path + ": " + rendered.failure.text);
    std::vector<uint8_t> bgrx(size_t(rendered.width) * rendered.height * 4);
    for (size_t i = 0, o = 0; i < rendered.bgr.size(); i += 3, o += 4) {
        bgrx[o] = rendered.bgr[i];
        bgrx[o + 1] = rendered.bgr[i + 1];
        bgrx[o + 2] = rendered.bgr[i + 2];
    }
    std::string reason;
    if (!WritePngRgb(args[2], bgrx, int(rendered.width), int(rendered.height), {path}, reason))
        return CannotCreateFile(reason);
    return 0;
}

} // namespace

int RunCommand(const std::vector<std::string>& args)
{
    if (args.size() == 1 && args[0] == "--help") {
        std::fputs(Usage, stdout);
        return 0;
    }
    if (args.size() == 1 && args[0] == "--version") {
        std::printf("%s\n", VELKA_VERSION);
        return 0;
    }
    if (!args.empty() && (args[0] == "tree" || args[0] == "elements"))
        return TreeOrElements(args);
    if (args.size() == 3 && args[0] == "path")
        return Path(args[1], args[2]);
    if (args.size() == 3 && args[0] == "export")
        return Export(args[1], args[2]);
    if (args.size() >= 2 && args[0] == "check")
        return Check(args);
    if (args.size() == 3 && args[0] == "preview")
        return Preview(args[1], args[2]);
    if (args.size() >= 3 && args[0] == "render")
        return Render(args);
    return UsageError();
}
