// Every file under tests/corpus (inputs that once broke a load, a decoder or the
// hierarchy) and every fixture goes through all four loads, where a failed load must leave
// the header reset, through the preview as the viewer makes it (the image load, frames 0
// to 2 on demand and the picture of each), through the image window's route, through the
// DICOMDIR views, and into the JSON document of elements --json.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <nlohmann/json.hpp>

#include "cli/DicomJson.h"
#include "imaging/DecodedImageCache.h"
#include "imaging/DicomFile.h"
#include "dicomdir/DicomDirTree.h"
#include "dicomdir/ElementRows.h"
#include "dicomdir/OpenDicomDir.h"
#include "dicomdir/TextExport.h"
#include "imaging/Preview.h"

namespace {

std::vector<std::filesystem::path> CorpusFiles()
{
    std::vector<std::filesystem::path> files;
    for (const char* folder : {VELKA_CORPUS_DIR, VELKA_FIXTURES_DIR}) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
            if (entry.is_regular_file())
                files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::u16string Widen(const std::filesystem::path& path)
{
    const std::string native = path.string();
    return std::u16string(native.begin(), native.end());
}

TEST(Corpus, EveryFileLoadsOrFailsCleanly)
{
    const auto files = CorpusFiles();
    ASSERT_FALSE(files.empty());
    for (const auto& path : files) {
        const std::u16string file = Widen(path);
        CDicomHeader header;
        auto check = [&](bool ok, const char* load) {
            if (!ok) {
                EXPECT_EQ(header.TagCount(), 0u) << load << " " << path;
            }
        };
        check(header.LoadHeader(file), "header");
        check(header.LoadDicomDir(file), "dicomdir");
        check(header.LoadFull(file), "full");
        platform::ReadOnlyFile open(file);
        check(header.LoadFirstFrame(open), "first frame");
    }
}

// The document parses (texts that are not UTF-8 were replaced) and stays within a fixed
// multiple of the file's size, however the file nests or repeats its elements; a deflated
// data set is bounded by what it inflates to instead.
TEST(Corpus, EveryFileThatLoadsMakesABoundedJsonDocument)
{
    size_t documents = 0;
    for (const auto& path : CorpusFiles()) {
        const std::u16string file = Widen(path);
        CDicomHeader header;
        if (!header.LoadFull(file) && !header.LoadDicomDir(file))
            continue;
        const std::string text = DataSetJsonText(header, true);
        EXPECT_TRUE(nlohmann::json::accept(text)) << path;
        const bool deflated = header.TrimmedValueText(0x0002, 0x0010) == u"1.2.840.10008.1.2.1.99";
        if (!deflated) {
            EXPECT_LE(text.size(), 256 * std::filesystem::file_size(path) + 4096) << path;
        }
        ++documents;
    }
    EXPECT_GT(documents, 50u);
}

// A picture is always 128 x 128; a black one is all zeros, and a missing frame gives one.
void ExpectWellFormedPicture(const PreviewResult& picture, const MCImage* frame, const std::string& where)
{
    ASSERT_EQ(picture.pixels.size(), size_t(PreviewSize) * PreviewSize * 4) << where;
    EXPECT_NE(picture.outcome, PreviewOutcome::Placeholder) << where;
    if (!frame) {
        EXPECT_EQ(picture.outcome, PreviewOutcome::Black) << where;
    }
    if (picture.outcome == PreviewOutcome::Black) {
        EXPECT_TRUE(std::ranges::all_of(picture.pixels, [](uint8_t b) { return b == 0; })) << where;
    }
}

TEST(Corpus, EveryFileDecodesOrFailsCleanly)
{
    for (const auto& path : CorpusFiles()) {
        CDicomFile file;
        if (!file.LoadImage(Widen(path)))
            continue;
        for (int32_t index = 0; index <= 2; ++index) {
            const std::string where = path.filename().string() + " frame " + std::to_string(index);
            const MCImage* frame = file.GetFrame(index);
            if (index >= file.numberOfFrames) {
                EXPECT_EQ(frame, nullptr) << where;
            }
            ImageHeader header;
            if (frame) {
                EXPECT_TRUE(ReadImageHeader(frame->buffer, header)) << where;
            }
            ExpectWellFormedPicture(BuildPreviewPicture(file, frame), frame, where);
        }
    }
}

// Every file as the image window reads it: whole, a reduced JPEG 2000 rendition first
// (asked for at any size above 16 pixels), the full frame, the value of a pixel.
TEST(Corpus, EveryFileRendersAsTheImageWindowShowsItOrFailsCleanly)
{
    for (const auto& path : CorpusFiles()) {
        const std::string where = path.filename().string();
        DecodedImageCache cache;
        const std::optional<RenderedFrame> reduced = cache.RenderReduced(Widen(path), {}, 8);
        const RenderedFrame full = cache.Render(Widen(path), {});
        if (full.failure) {
            EXPECT_TRUE(full.bgr.empty()) << where;
            EXPECT_FALSE(full.failure.text.empty()) << where;
            continue;
        }
        EXPECT_EQ(full.bgr.size(), size_t(full.width) * full.height * 3) << where;
        if (reduced) {
            EXPECT_EQ(reduced->bgr.size(), size_t(reduced->width) * reduced->height * 3) << where;
            EXPECT_LT(reduced->width, full.width) << where;
            EXPECT_GT(reduced->scale, 1.0) << where;
        }
        EXPECT_TRUE(cache.ValueAt(Widen(path), 0, 0, 0).has_value()) << where;
    }
}

// Every file opened as the viewer opens a DICOMDIR: the hierarchy, each tree label, the
// rows of every record and the text export.
TEST(Corpus, EveryFileOpensAsADicomDirOrFailsCleanly)
{
    const std::filesystem::path out = std::filesystem::temp_directory_path() / "velka-corpus-export.txt";
    for (const auto& path : CorpusFiles()) {
        const OpenedDicomDir opened = OpenDicomDir(Widen(path));
        if (!opened.file) {
            EXPECT_FALSE(opened.hierarchy) << path;
            continue;
        }
        DicomDirTree tree;
        tree.Build(opened.hierarchy.get());
        ASSERT_FALSE(tree.Items().empty()) << path;
        size_t rows = ElementRowsOf(opened.file.get()).size();
        for (const TreeItem& item : tree.Items())
            rows += ElementRowsOf(item.node.DataSet()).size();
        EXPECT_GE(rows, opened.file->TagCount()) << path;
        EXPECT_TRUE(ExportDataSetText(*opened.file, out.string())) << path;
    }
    std::filesystem::remove(out);
}

// FNV-1a over the picture's bytes.
uint64_t DigestOf(const std::vector<uint8_t>& bytes)
{
    uint64_t digest = 0xcbf29ce484222325u;
    for (const uint8_t byte : bytes)
        digest = (digest ^ byte) * 0x100000001b3u;
    return digest;
}

// The outcome and picture digest of every file's preview, as written in
// tests/preview_digests.txt: "PATH OUTCOME DIGEST", PATH relative to tests/.
std::map<std::string, std::string> PreviewDigests()
{
    const std::filesystem::path tests = std::filesystem::path(VELKA_CORPUS_DIR).parent_path();
    std::map<std::string, std::string> digests;
    for (const auto& path : CorpusFiles()) {
        const PreviewResult preview = PreviewImageFile(Widen(path));
        std::ostringstream line;
        line << int(preview.outcome) << ' ' << std::hex << DigestOf(preview.pixels);
        digests[std::filesystem::relative(path, tests).generic_string()] = line.str();
    }
    return digests;
}

// Previews must not change behind anyone's back: faster routes have to give the same
// pictures. A deliberate change rewrites the list with VELKA_WRITE_PREVIEW_DIGESTS=1.
TEST(Corpus, PreviewsAreThoseOnRecord)
{
    const std::filesystem::path record = std::filesystem::path(VELKA_CORPUS_DIR).parent_path() / "preview_digests.txt";
    const std::map<std::string, std::string> digests = PreviewDigests();
    if (std::getenv("VELKA_WRITE_PREVIEW_DIGESTS")) {
        std::ofstream out(record);
        for (const auto& [path, digest] : digests)
            out << path << ' ' << digest << '\n';
        GTEST_SKIP() << "wrote " << record;
    }
    std::map<std::string, std::string> recorded;
    std::ifstream in(record);
    ASSERT_TRUE(in) << record;
    for (std::string line; std::getline(in, line);) {
        const size_t space = line.find(' ');
        ASSERT_NE(space, std::string::npos) << line;
        recorded[line.substr(0, space)] = line.substr(space + 1);
    }
    for (const auto& [path, digest] : digests) {
        const auto found = recorded.find(path);
        EXPECT_TRUE(found != recorded.end() && found->second == digest)
            << path << ": " << digest << " on record: " << (found == recorded.end() ? "none" : found->second);
    }
    EXPECT_EQ(recorded.size(), digests.size());
}

// Inputs of the image fuzzer that reach deep paths of the routes: each frame 0 still
// becomes an image of its route's depth, and its picture is drawn.
TEST(Corpus, DeepPathImagesKeepTheirPictures)
{
    struct Case {
        const char* file;
        uint8_t bitsPerPixel;
    };
    const Case cases[] = {
        {"image-voi-lut-signed-without-dicm.dcm", 16},
        {"image-palette-odd-descriptors-two-pixel-data.dcm", 8},
        {"image-rle-12-bit-three-frames-one-fragment.dcm", 16},
        {"image-ybr-ict-interleaved.dcm", 24},
        {"image-j2k-damaged-four-frames.dcm", 8},
        {"image-jpegls-near-lossless-narrower-than-frame.dcm", 16},
        {"image-jpeg-12-bit-no-photometric.dcm", 16},
        {"image-argb-dicm-two-bytes-late.dcm", 32},
    };
    for (const Case& c : cases) {
        CDicomFile file;
        ASSERT_TRUE(file.LoadImage(Widen(std::filesystem::path(VELKA_CORPUS_DIR) / c.file))) << c.file;
        const MCImage* frame = file.GetFrame(0);
        ImageHeader header;
        ASSERT_TRUE(frame && ReadImageHeader(frame->buffer, header)) << c.file;
        EXPECT_EQ(header.bitsPerPixel, c.bitsPerPixel) << c.file;
        EXPECT_EQ(BuildPreviewPicture(file, frame).outcome, PreviewOutcome::Picture) << c.file;
    }
}

} // namespace
