// The loads on large files: a DICOMDIR of 100,000 images, and a 100 MB multi-frame image.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/resource.h>

#include "BenchData.h"
#include "dicom/DicomHeader.h"

namespace {

// ru_maxrss is the process's peak since it started, in kilobytes on Linux, so it includes the
// benchmarks run earlier.
double PeakResidentMegabytes()
{
    struct rusage usage { };
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// mallinfo2's uordblks counts bytes in allocated heap chunks; the difference before and after the
// load is what the load holds.
double HeapMegabytes()
{
    return double(mallinfo2().uordblks) / (1024.0 * 1024.0);
}

void LoadDicomDir100k(benchmark::State& state)
{
    const std::u16string path = Utf16(GeneratedDicomDir(100000));
    // The counter reports the figure from the last iteration only.
    double heldAfterLoad = 0;
    for (auto _ : state) {
        const double before = HeapMegabytes();
        CDicomHeader header;
        if (!header.LoadDicomDir(path))
            state.SkipWithError("load failed");
        // Measured before Reset, while the loaded elements are still held.
        heldAfterLoad = HeapMegabytes() - before;
        state.PauseTiming(); // freeing the elements is not part of the load
        header.Reset();
        state.ResumeTiming();
    }
    state.counters["heap_held_MB"] = heldAfterLoad;
    state.counters["peak_rss_MB"] = PeakResidentMegabytes();
}
BENCHMARK(LoadDicomDir100k)->Unit(benchmark::kMillisecond)->Iterations(5);

// 200 frames of 512 x 512 x 16 bits: 100 MiB of pixel data.
void LoadFullMultiFrame(benchmark::State& state)
{
    // 200 frames × 524,288 bytes give 104,857,600 bytes of pixel data.
    const std::u16string path = Utf16(GeneratedMultiFrame(200));
    for (auto _ : state) {
        CDicomHeader header;
        if (!header.LoadFull(path))
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(header.TagCount());
    }
}
BENCHMARK(LoadFullMultiFrame)->Unit(benchmark::kMillisecond);

void LoadFirstFrameMultiFrame(benchmark::State& state)
{
    const std::u16string path = Utf16(GeneratedMultiFrame(200));
    for (auto _ : state) {
        CDicomHeader header;
        platform::ReadOnlyFile file(path);
        // The run counts as failed unless the padding element after the pixel data was also read.
        if (!header.LoadFirstFrame(file) || !header.FindTag(0xFFFC, 0xFFFC))
            state.SkipWithError("load failed");
    }
}
BENCHMARK(LoadFirstFrameMultiFrame)->Unit(benchmark::kMillisecond);

} // namespace
