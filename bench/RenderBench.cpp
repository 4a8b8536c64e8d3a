// The image window's rendering: a file from the request to the picture (read, decode,
// render at the frame's own size), by the one-shot route (RenderImageFile) and through a
// fresh DecodedImageCache as the image window uses it; scrolling a series with prefetch
// threads ahead of the rendering one; and the first rendition of a large colour
// JPEG 2000 image.
//
// The single images come from tools/make_bench_images.sh (bench-data/images/); the series
// is made on first use under the build folder (BenchData). Files are read through the
// page cache: after the first iteration they come from memory, not from the disk.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BenchData.h"
#include "imaging/DecodedImageCache.h"
#include "imaging/FrameRender.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string ImagePath(const std::string& image, const std::string& coding)
{
    return std::string(VELKA_SOURCE_DIR "/bench-data/images/") + image + "-" + coding + ".dcm";
}

// False, with the case skipped, when the image has not been made yet.
bool ImageExists(benchmark::State& state, const std::string& path)
{
    if (std::filesystem::exists(path))
        return true;
    const std::string message = path + " is missing: run tools/make_bench_images.sh";
    state.SkipWithError(message.c_str());
    return false;
}

// How the picture is had: the one-shot route, or a cache made for this one request.
enum class Route { File, Cache };

const char* RouteName(Route route)
{
    return route == Route::File ? "File" : "Cache";
}

RenderedFrame RenderBy(Route route, const std::u16string& path, const RenderRequest& request)
{
    if (route == Route::File)
        return RenderImageFile(path, request);
    DecodedImageCache cache;
    return cache.Render(path, request);
}

// One picture per iteration, from the request to the picture: nothing is kept between
// iterations but the page cache.
void RenderOnce(benchmark::State& state, Route route, const std::string& path, const RenderRequest& request)
{
    if (!ImageExists(state, path))
        return;
    const std::u16string file = Utf16(path);
    for (auto _ : state) {
        const RenderedFrame rendered = RenderBy(route, file, request);
        if (rendered.bgr.empty()) {
            const std::string message = "no picture: " + rendered.failure.text;
            state.SkipWithError(message.c_str());
            break;
        }
        benchmark::DoNotOptimize(rendered.bgr.data());
    }
}

// 1. One image at its own size: a 512 x 512 and a 2048 x 2048 16-bit grey slice (12 bits
// stored) native, as JPEG lossless (process 14, selection value 1) and as JPEG-LS lossless.
struct Slice {
    const char* image;
    const char* coding;
};

constexpr Slice Slices[] = {
    {"grey512", "native"},
    {"grey512", "jpeg-lossless"},
    {"grey512", "jpeg-ls"},
    {"grey2048", "native"},
    {"grey2048", "jpeg-lossless"},
    {"grey2048", "jpeg-ls"},
};

// 3. The first rendition of a 4000 x 3000 RGB JPEG 2000 image: the whole image at full
// resolution (by the request's route), and the reduced rendition the image window shows
// before it (a fresh cache's RenderReduced: the file read, the levels a picture about
// 512 pixels across needs decoded and rendered).
enum class Pass { FullResolution };

struct PassCase {
    Pass pass;
    const char* name;
};

constexpr PassCase Passes[] = {
    {Pass::FullResolution, "full_resolution"},
};

// The sizes the picture is asked at: the image's own, and fitted to a 1000 x 750 view,
// the size a reduced first pass would be shown at.
struct View {
    uint32_t width;
    uint32_t height;
    const char* name;
};

constexpr View Views[] = {
    {0, 0, "native"},
    {1000, 750, "1000x750"},
};

RenderRequest RequestFor(Pass pass, const View& view)
{
    RenderRequest request;
    request.width = view.width;
    request.height = view.height;
    switch (pass) {
    case Pass::FullResolution: break;
    }
    return request;
}

// 2. Scrolling a series: one cache; the rendering thread (the user interface) renders
// image i at its own size while the prefetch threads read and decode the next images.
constexpr int SeriesImages = 300;
constexpr int PrefetchAhead = 2;

// Prefetch threads taking tasks in the order posted.
class WorkerPool {
public:
    explicit WorkerPool(int threads)
    {
        for (int i = 0; i < threads; ++i)
            workers_.emplace_back([this] { Run(); });
    }

    ~WorkerPool()
    {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (std::thread& worker : workers_)
            worker.join();
    }

    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    void Post(std::function<void()> task)
    {
        {
            const std::lock_guard lock(mutex_);
            tasks_.push_back(std::move(task));
        }
        wake_.notify_one();
    }

    // Until every task posted has run.
    void WaitIdle()
    {
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [this] { return tasks_.empty() && busy_ == 0; });
    }

private:
    void Run()
    {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
                if (tasks_.empty())
                    return;
                task = std::move(tasks_.front());
                tasks_.pop_front();
                ++busy_;
            }
            task();
            {
                const std::lock_guard lock(mutex_);
                --busy_;
            }
            idle_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> tasks_;
    int busy_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

// The series' files of one coding, made on first use; empty, with the case skipped,
// when they cannot be made.
const std::vector<std::u16string>& SeriesFiles(benchmark::State& state, const std::string& coding)
{
    static std::map<std::string, std::vector<std::u16string>> made;
    auto found = made.find(coding);
    if (found == made.end()) {
        std::vector<std::u16string> files;
        try {
            for (const std::string& path : GeneratedSeries(SeriesImages, coding))
                files.push_back(Utf16(path));
        } catch (const std::exception& error) {
            state.SkipWithError(error.what());
        }
        found = made.emplace(coding, std::move(files)).first;
    }
    if (found->second.empty())
        state.SkipWithError("the series could not be made");
    return found->second;
}

// Each iteration scrolls the whole series once, from a fresh cache, as fast as the
// pictures come. The time is the rendering thread's, from asking for the first image to
// having the last picture; prefetches still queued then (of images already shown) are
// waited for outside it. The CPU time beside it is the process's over the whole
// iteration, that wait and freeing the cache included. A prefetch whose image has been shown by the time a thread takes
// it is dropped, as a viewer drops work the user has scrolled past.
void Scroll(benchmark::State& state, const std::string& coding, int prefetchThreads)
{
    const std::vector<std::u16string>& files = SeriesFiles(state, coding);
    if (files.empty())
        return;
    const int count = int(files.size());
    WorkerPool pool(prefetchThreads);
    double seconds = 0;
    double slowest = 0;
    int64_t shownImages = 0;
    uint64_t filesRead = 0;
    int64_t scrolls = 0;
    for (auto _ : state) {
        auto cache = std::make_unique<DecodedImageCache>();
        std::atomic<int> shown = -1;
        int posted = 1; // images below this one have had their prefetch posted (or are shown first)
        bool failed = false;
        const Clock::time_point start = Clock::now();
        for (int i = 0; i < count && !failed; ++i) {
            for (; prefetchThreads > 0 && posted <= std::min(i + PrefetchAhead, count - 1); ++posted) {
                const int next = posted;
                pool.Post([&cache, &shown, &files, next] {
                    if (next > shown.load())
                        cache->Prefetch(files[size_t(next)], 0);
                });
            }
            const Clock::time_point asked = Clock::now();
            const RenderedFrame rendered = cache->Render(files[size_t(i)], RenderRequest{});
            if (rendered.bgr.empty()) {
                const std::string message = "no picture of image " + std::to_string(i) + ": " + rendered.failure.text;
                state.SkipWithError(message.c_str());
                failed = true;
            }
            benchmark::DoNotOptimize(rendered.bgr.data());
            shown.store(i);
            slowest = std::max(slowest, SecondsSince(asked));
        }
        const double scroll = SecondsSince(start);
        state.SetIterationTime(scroll);
        pool.WaitIdle(); // the tasks refer to the cache
        if (failed)
            break;
        seconds += scroll;
        shownImages += count;
        filesRead += cache->FilesRead();
        ++scrolls;
    }
    if (scrolls == 0 || seconds <= 0)
        return;
    state.counters["images_per_s"] = double(shownImages) / seconds;
    state.counters["ms_per_image"] = 1000 * seconds / double(shownImages);
    state.counters["slowest_image_ms"] = 1000 * slowest;
    state.counters["files_read_per_scroll"] = double(filesRead) / double(scrolls);
}

constexpr const char* SeriesCodings[] = {"native", "jpeg-lossless", "jpeg-ls"};
constexpr int PrefetchThreadCounts[] = {0, 1, 2};

// Render/<route>/<image>/<coding>, Scroll300/<coding>/prefetch_threads:<n>,
// FirstRendition/<route>/rgb4000x3000/jpeg2000/<pass>/view:<size>. Timed by the clock
// (for scrolling, the rendering thread's own clock), with the CPU time of the whole
// process beside it: OpenJPEG, the picture's rows and the prefetch threads run on more
// threads than the calling one.
bool RegisterCases()
{
    for (const Route route : {Route::File, Route::Cache}) {
        for (const Slice& slice : Slices) {
            const std::string path = ImagePath(slice.image, slice.coding);
            const std::string name = std::string("Render/") + RouteName(route) + "/" + slice.image + "/" + slice.coding;
            benchmark::RegisterBenchmark(name.c_str(),
                [route, path](benchmark::State& state) { RenderOnce(state, route, path, RenderRequest{}); })
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->MeasureProcessCPUTime();
        }
    }
    for (const char* coding : SeriesCodings) {
        for (const int threads : PrefetchThreadCounts) {
            const std::string name = "Scroll" + std::to_string(SeriesImages) + "/" + coding +
                "/prefetch_threads:" + std::to_string(threads);
            benchmark::RegisterBenchmark(name.c_str(),
                [coding = std::string(coding), threads](benchmark::State& state) { Scroll(state, coding, threads); })
                ->Unit(benchmark::kMillisecond)
                ->UseManualTime()
                ->MeasureProcessCPUTime()
                ->Iterations(3);
        }
    }
    const std::string path = ImagePath("rgb4000x3000", "jpeg2000");
    for (const Route route : {Route::File, Route::Cache}) {
        for (const PassCase& pass : Passes) {
            for (const View& view : Views) {
                const std::string name = std::string("FirstRendition/") + RouteName(route) +
                    "/rgb4000x3000/jpeg2000/" + pass.name + "/view:" + view.name;
                const RenderRequest request = RequestFor(pass.pass, view);
                benchmark::RegisterBenchmark(name.c_str(),
                    [route, path, request](benchmark::State& state) { RenderOnce(state, route, path, request); })
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime()
                    ->MeasureProcessCPUTime()
                    ->Iterations(3);
            }
        }
    }
    return true;
}

void RenderReducedOnce(benchmark::State& state, const std::string& path)
{
    if (!ImageExists(state, path))
        return;
    const std::u16string file = Utf16(path);
    for (auto _ : state) {
        DecodedImageCache cache;
        const std::optional<RenderedFrame> reduced = cache.RenderReduced(file, RenderRequest{});
        if (!reduced || reduced->bgr.empty()) {
            state.SkipWithError("no reduced rendition");
            break;
        }
        state.counters["width"] = double(reduced->width);
        benchmark::DoNotOptimize(reduced->bgr.data());
    }
}

[[maybe_unused]] const bool reducedRegistered = [] {
    const std::string path = ImagePath("rgb4000x3000", "jpeg2000");
    benchmark::RegisterBenchmark("FirstRendition/Cache/rgb4000x3000/jpeg2000/reduced/view:native",
        [path](benchmark::State& state) { RenderReducedOnce(state, path); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MeasureProcessCPUTime()
        ->Iterations(3);
    return true;
}();

[[maybe_unused]] const bool registered = RegisterCases();

} // namespace
