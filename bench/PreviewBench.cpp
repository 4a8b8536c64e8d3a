// The preview of an image file (load, decode frame 0, the 128 x 128 picture) against the
// codec call alone on the same fragment, for a small and a large grey image and a large
// colour image in each coding. The images come from tools/make_bench_images.sh.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "BenchData.h"
#include "imaging/DicomFile.h"
#include "imaging/Preview.h"
#include "imaging/codecs/Jpeg2000Decoder.h"
#include "imaging/codecs/JpegDecoder.h"
#include "imaging/codecs/JpegLsDecoder.h"
#include "imaging/codecs/RleDecoder.h"

namespace {

enum class Coding { Native, Rle, JpegLossless, JpegLs, Jpeg2000, JpegBaseline };

struct Case {
    const char* image;
    Coding coding;
};

constexpr Case Cases[] = {
    {"grey512", Coding::Native},
    {"grey512", Coding::Rle},
    {"grey512", Coding::JpegLossless},
    {"grey512", Coding::JpegLs},
    {"grey512", Coding::Jpeg2000},
    {"grey2048", Coding::Native},
    {"grey2048", Coding::Rle},
    {"grey2048", Coding::JpegLossless},
    {"grey2048", Coding::JpegLs},
    {"grey2048", Coding::Jpeg2000},
    {"rgb4000x3000", Coding::Native},
    {"rgb4000x3000", Coding::Rle},
    {"rgb4000x3000", Coding::JpegBaseline},
    {"rgb4000x3000", Coding::JpegLossless},
    {"rgb4000x3000", Coding::JpegLs},
    {"rgb4000x3000", Coding::Jpeg2000},
};

// The file name suffix the image script gives each coding.
const char* CodingName(Coding coding)
{
    switch (coding) {
    case Coding::Native: return "native";
    case Coding::Rle: return "rle";
    case Coding::JpegLossless: return "jpeg-lossless";
    case Coding::JpegLs: return "jpeg-ls";
    case Coding::Jpeg2000: return "jpeg2000";
    case Coding::JpegBaseline: return "jpeg-baseline";
    }
    return "";
}

std::string ImagePath(const Case& c)
{
    return std::string(VELKA_SOURCE_DIR "/bench-data/images/") + c.image + "-" + CodingName(c.coding) + ".dcm";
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

void Preview(benchmark::State& state, const std::string& path)
{
    if (!ImageExists(state, path))
        return;
    const std::u16string file = Utf16(path);
    for (auto _ : state) {
        const PreviewResult preview = PreviewImageFile(file);
        if (preview.outcome != PreviewOutcome::Picture) {
            state.SkipWithError("the file gave no picture");
            break;
        }
        benchmark::DoNotOptimize(preview.pixels.data());
    }
}

// The precision the JPEG decoder is chosen by: bits stored, or bits allocated for 10
// stored, and the 16-bit build for every lossless stream of more than 8 bits.
int JpegPrecisionOf(const CDicomFile& file)
{
    int precision = file.bitsStored == 10 ? file.bitsAllocated : file.bitsStored;
    if (file.compressionKind == CompressionKind::JPEGLossless && precision > 8)
        precision = 16;
    return precision;
}

FrameLayout LayoutOf(const CDicomFile& file)
{
    return {file.rows, file.columns, file.samplesPerPixel == 0 ? 1 : file.samplesPerPixel, file.bitsAllocated,
        file.ExpectedFrameSize()};
}

// Frame 0 of an encapsulated file: the item after the offset table.
std::span<const uint8_t> FirstFragment(const CDicomFile& file)
{
    const CDicomTag* pixels = file.FindTag(0x7FE0, 0x0010);
    if (!pixels || pixels->children.size() < 2)
        return {};
    return pixels->children[1]->data.Bytes();
}

// One call of the codec on the fragment; false when it did not decode.
bool DecodeOnce(Coding coding, std::span<const uint8_t> fragment, const FrameLayout& layout, int precision,
    std::vector<uint8_t>& frame)
{
    switch (coding) {
    case Coding::Rle: {
        // As the frame route decodes: in place, interleaved (planar configuration 0), where
        // the decoder can; else into a frame of planes that it makes itself.
        if (DecodeRleFragmentInPlace(fragment, layout, false, frame))
            return true;
        const auto decoded = DecodeRleFragment(fragment, layout);
        benchmark::DoNotOptimize(decoded);
        return decoded.has_value();
    }
    case Coding::JpegLossless:
    case Coding::JpegBaseline: return DecodeJpegFragment(fragment, precision, frame);
    case Coding::JpegLs: return DecodeJpegLsFragment(fragment, frame);
    case Coding::Jpeg2000: {
        // So does the JPEG 2000 decoder, from OpenJPEG's own component planes.
        const auto decoded = DecodeJpeg2000Fragment(fragment, layout);
        benchmark::DoNotOptimize(decoded);
        return decoded.has_value();
    }
    case Coding::Native: break;
    }
    return false;
}

// Native files have no codec: reading the whole file is their baseline.
void ReadWholeFile(benchmark::State& state, const std::u16string& file)
{
    for (auto _ : state) {
        CDicomFile loaded;
        if (!loaded.LoadFull(file)) {
            state.SkipWithError("the file did not load");
            break;
        }
        benchmark::DoNotOptimize(loaded.TagCount());
    }
}

// The file is read once, outside the timing; only the codec call on frame 0 is timed.
void BareDecode(benchmark::State& state, const Case& c, const std::string& path)
{
    if (!ImageExists(state, path))
        return;
    const std::u16string file = Utf16(path);
    if (c.coding == Coding::Native) {
        ReadWholeFile(state, file);
        return;
    }

    const auto loaded = std::make_unique<CDicomFile>();
    if (!loaded->LoadFull(file)) {
        state.SkipWithError("the file did not load");
        return;
    }
    const std::span<const uint8_t> fragment = FirstFragment(*loaded);
    const FrameLayout layout = LayoutOf(*loaded);
    const int precision = JpegPrecisionOf(*loaded);
    std::vector<uint8_t> frame(layout.expectedSize);
    if (fragment.empty() || frame.empty()) {
        state.SkipWithError("the file holds no frame to decode");
        return;
    }
    for (auto _ : state) {
        if (!DecodeOnce(c.coding, fragment, layout, precision, frame)) {
            state.SkipWithError("the fragment did not decode");
            break;
        }
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
}

// Preview and bare decode of each case side by side: Preview/grey512/rle, Bare/grey512/rle.
// Timed by the clock, with the CPU time of the whole process beside it: OpenJPEG and the
// picture's rows run on more threads than the calling one.
bool RegisterCases()
{
    for (const Case& c : Cases) {
        const std::string path = ImagePath(c);
        const std::string name = std::string(c.image) + "/" + CodingName(c.coding);
        const auto preview = [path](benchmark::State& state) { Preview(state, path); };
        const auto bare = [c, path](benchmark::State& state) { BareDecode(state, c, path); };
        for (benchmark::internal::Benchmark* b : {benchmark::RegisterBenchmark(("Preview/" + name).c_str(), preview),
                 benchmark::RegisterBenchmark(("Bare/" + name).c_str(), bare)})
            b->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
    }
    return true;
}

[[maybe_unused]] const bool registered = RegisterCases();

} // namespace
