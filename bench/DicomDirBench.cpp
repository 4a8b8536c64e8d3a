// Opening a DICOMDIR of 100,000 images: the hierarchy, the tree, and the text export.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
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
