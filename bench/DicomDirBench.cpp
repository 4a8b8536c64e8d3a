// Opening a DICOMDIR of 100,000 images: the whole open, the hierarchy and the tree on
// their own, and the text export. bench/tree_vs_gdcmdump.sh times the whole command.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <malloc.h>
#include <sys/resource.h>

#include "BenchData.h"
#include "dicomdir/DicomDirTree.h"
#include "dicomdir/OpenDicomDir.h"
#include "dicomdir/TextExport.h"

namespace {

double HeapMegabytes()
{
    return double(mallinfo2().uordblks) / (1024.0 * 1024.0);
}

double PeakResidentMegabytes()
{
    struct rusage usage { };
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// What `velka-dicomdir tree` and the viewer do on opening: load, hierarchy, tree model.
void OpenDicomDir100k(benchmark::State& state)
{
    const std::u16string path = Utf16(GeneratedDicomDir(100000));
    double held = 0;
    for (auto _ : state) {
        const double before = HeapMegabytes();
        OpenedDicomDir opened = OpenDicomDir(path);
        DicomDirTree tree;
        tree.Build(opened.hierarchy.get());
        if (tree.Items().size() != 102751)
            state.SkipWithError("unexpected tree");
        held = HeapMegabytes() - before;
        state.PauseTiming();
        opened = {};
        tree.Clear();
        state.ResumeTiming();
    }
    state.counters["heap_held_MB"] = held;
    state.counters["peak_rss_MB"] = PeakResidentMegabytes();
}
BENCHMARK(OpenDicomDir100k)->Unit(benchmark::kMillisecond)->Iterations(3);

// The hierarchy alone, from a DICOMDIR already read: records, nodes and their attributes.
void HierarchyDicomDir100k(benchmark::State& state)
{
    CDicomHeader file;
    if (!file.LoadDicomDir(Utf16(GeneratedDicomDir(100000))))
        state.SkipWithError("load failed");
    double held = 0;
    for (auto _ : state) {
        const double before = HeapMegabytes();
        auto hierarchy = std::make_unique<CDicomDir>();
        hierarchy->LoadBorrowing(u"/bench/", file);
        if (hierarchy->imageCount != 100000)
            state.SkipWithError("unexpected hierarchy");
        held = HeapMegabytes() - before;
        state.PauseTiming();
        hierarchy.reset();
        state.ResumeTiming();
    }
    state.counters["heap_held_MB"] = held;
}
BENCHMARK(HierarchyDicomDir100k)->Unit(benchmark::kMillisecond)->Iterations(5);

// The tree's items and labels, from a hierarchy already built.
void TreeDicomDir100k(benchmark::State& state)
{
    const OpenedDicomDir opened = OpenDicomDir(Utf16(GeneratedDicomDir(100000)));
    for (auto _ : state) {
        DicomDirTree tree;
        tree.Build(opened.hierarchy.get());
        benchmark::DoNotOptimize(tree.Items().data());
        state.PauseTiming();
        tree.Clear();
        state.ResumeTiming();
    }
}
BENCHMARK(TreeDicomDir100k)->Unit(benchmark::kMillisecond)->Iterations(5);

void ExportDicomDir100k(benchmark::State& state)
{
    const OpenedDicomDir opened = OpenDicomDir(Utf16(GeneratedDicomDir(100000)));
    const std::string out = (std::filesystem::temp_directory_path() / "velka-bench-export.txt").string();
    for (auto _ : state) {
        if (!ExportDataSetText(*opened.file, out))
            state.SkipWithError("export failed");
    }
    state.counters["file_MB"] = double(std::filesystem::file_size(out)) / (1024.0 * 1024.0);
    std::remove(out.c_str());
}
BENCHMARK(ExportDicomDir100k)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
