// Opening a folder without a DICOMDIR: 10,000 CT slices of 512 x 512 (tools/make_scan_medium.py),
// scanned from a warm page cache as `velka-dicomdir tree FOLDER` and the viewer scan it.
// bench/scan_vs_dcmmkdir.sh runs the command-line tool on the same folder beside dcmmkdir.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "BenchData.h"
#include "dicomdir/DicomDirTree.h"
#include "dicomdir/MediumScan.h"
#include "dicomdir/OpenDicomDir.h"
#include "platform/CodePage.h"

namespace {

constexpr int Images = 10000;

void CountFiles(benchmark::State& state, size_t files)
{
    if (files != size_t(Images))
        state.SkipWithError("the scan did not find every file");
    state.counters["files_per_s"] = benchmark::Counter(double(Images), benchmark::Counter::kIsIterationInvariantRate);
}

// The scan alone, keeping each file's header as the hierarchy needs it.
void ScanFolder10k(benchmark::State& state)
{
    const std::u16string folder = Utf16(GeneratedScanMedium(Images));
    ScanFolder(folder); // warms the page cache
    size_t files = 0;
    for (auto _ : state)
        files = ScanFolder(folder).files.size();
    CountFiles(state, files);
}
BENCHMARK(ScanFolder10k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The scan of `check --unreferenced`: paths only.
void ScanFolderPathsOnly10k(benchmark::State& state)
{
    const std::u16string folder = Utf16(GeneratedScanMedium(Images));
    ScanFolder(folder, nullptr, {.keepKeys = false});
    size_t files = 0;
    for (auto _ : state)
        files = ScanFolder(folder, nullptr, {.keepKeys = false}).files.size();
    CountFiles(state, files);
}
BENCHMARK(ScanFolderPathsOnly10k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// What `tree FOLDER` does before it prints: the medium opened, the hierarchy and the tree.
void OpenFolderAndTree10k(benchmark::State& state)
{
    const std::u16string folder = Utf16(GeneratedScanMedium(Images));
    ScanFolder(folder);
    size_t images = 0;
    for (auto _ : state) {
        const OpenedMedium opened = OpenMedium(folder);
        DicomDirTree tree;
        tree.Build(opened.hierarchy.get());
        images = opened.hierarchy ? opened.hierarchy->imageCount : 0;
        benchmark::DoNotOptimize(tree.Items().size());
    }
    CountFiles(state, images);
}
BENCHMARK(OpenFolderAndTree10k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// --- the phases of `tree FOLDER`, one at a time, on one thread --------------------------------

// The listing of every folder, names sorted, and an lstat of every entry: the walk
// without the reads. `visit` sees each regular file's path.
template <typename Visit> size_t Walk(const std::string& folder, Visit&& visit)
{
    size_t entries = 0;
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return 0;
    std::vector<std::string> names;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] != '.')
            names.emplace_back(entry->d_name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::string path = folder + "/" + name;
        struct stat status { };
        ++entries;
        if (lstat(path.c_str(), &status) != 0)
            continue;
        if (S_ISDIR(status.st_mode))
            entries += Walk(path, visit);
        else if (S_ISREG(status.st_mode))
            visit(path);
    }
    return entries;
}

std::vector<std::string> FilesOf(const std::string& folder)
{
    std::vector<std::string> files;
    Walk(folder, [&](const std::string& path) { files.push_back(path); });
    return files;
}

void PhaseListAndLstat10k(benchmark::State& state)
{
    const std::string folder = GeneratedScanMedium(Images);
    size_t files = 0;
    for (auto _ : state) {
        files = 0;
        Walk(folder, [&](const std::string&) { ++files; });
    }
    CountFiles(state, files);
}
BENCHMARK(PhaseListAndLstat10k)->Unit(benchmark::kMillisecond);

// The scan resolves only symbolic links; this is what a realpath of every file costs.
void PhaseRealPathOfEveryFile10k(benchmark::State& state)
{
    const std::vector<std::string> files = FilesOf(GeneratedScanMedium(Images));
    for (auto _ : state) {
        for (const std::string& file : files)
            std::free(::realpath(file.c_str(), nullptr));
    }
    CountFiles(state, files.size());
}
BENCHMARK(PhaseRealPathOfEveryFile10k)->Unit(benchmark::kMillisecond);

// LoadHeader of every file, on this thread (the scan spreads it over the cores).
void PhaseLoadHeader10k(benchmark::State& state)
{
    std::vector<std::u16string> files;
    for (const std::string& file : FilesOf(GeneratedScanMedium(Images)))
        files.push_back(Utf16(file));
    size_t loaded = 0;
    for (auto _ : state) {
        loaded = 0;
        for (const std::u16string& file : files) {
            CDicomHeader header;
            loaded += header.LoadHeader(file);
        }
    }
    CountFiles(state, loaded);
}
BENCHMARK(PhaseLoadHeader10k)->Unit(benchmark::kMillisecond);

// The hierarchy from the scanned files (CDicomDir::LoadScan), the scan itself untimed.
void PhaseHierarchy10k(benchmark::State& state)
{
    const std::u16string folder = Utf16(GeneratedScanMedium(Images));
    size_t images = 0;
    for (auto _ : state) {
        state.PauseTiming();
        FolderScan scan = ScanFolder(folder);
        CDicomDir hierarchy;
        state.ResumeTiming();
        hierarchy.LoadScan(scan);
        images = hierarchy.imageCount;
        state.PauseTiming();
        hierarchy.Clear();
        scan = {};
        state.ResumeTiming();
    }
    CountFiles(state, images);
}
BENCHMARK(PhaseHierarchy10k)->Unit(benchmark::kMillisecond);

// The tree model of the hierarchy, and its lines as UTF-8 written to /dev/null.
void PhaseTreeAndPrint10k(benchmark::State& state)
{
    const OpenedMedium opened = OpenMedium(Utf16(GeneratedScanMedium(Images)));
    FILE* null = std::fopen("/dev/null", "w");
    for (auto _ : state) {
        DicomDirTree tree;
        tree.Build(opened.hierarchy.get());
        for (const TreeItem& item : tree.Items()) {
            const std::string line = platform::EncodeCodePage(65001, std::u16string(size_t(item.depth) * 2, u' ') + item.label)
                                         .value_or("") + "\n";
            std::fwrite(line.data(), 1, line.size(), null);
        }
    }
    std::fclose(null);
    CountFiles(state, opened.hierarchy->imageCount);
}
BENCHMARK(PhaseTreeAndPrint10k)->Unit(benchmark::kMillisecond);

} // namespace
