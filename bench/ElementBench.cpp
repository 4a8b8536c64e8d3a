// Creating, copying and rendering elements: the costs that loading and showing a large
// DICOMDIR multiply by a million.
#include <benchmark/benchmark.h>

#include <memory>
#include <string_view>
#include <vector>

#include "dicom/DicomTag.h"

namespace {

constexpr int ElementCount = 1'000'000;

using namespace std::string_view_literals;

// One element to create: its tag numbers and raw value bytes.
struct Sample {
    uint16_t group, element;
    // string_view keeps the embedded zero bytes: "\0\0\0\0"sv has size 4, where strlen would give
    // 0.
    std::string_view value;
};

// The elements of a typical image record.
constexpr Sample RecordElements[] = {
    {0x0004, 0x1400, "\0\0\0\0"sv},
    {0x0004, 0x1410, "\xff\xff"sv},
    {0x0004, 0x1420, "\0\0\0\0"sv},
    {0x0004, 0x1430, "IMAGE "sv},
    {0x0004, 0x1500, "IMAGES\\IM000123"sv},
    {0x0004, 0x1510, "1.2.840.10008.5.1.4.1.1.2"sv},
    {0x0004, 0x1511, "1.2.826.0.1.3680043.2.1125.1.123456789012345678"sv},
    {0x0004, 0x1512, "1.2.840.10008.1.2.1"sv},
    {0x0020, 0x0013, "17"sv},
};

std::unique_ptr<CDicomTag> MakeElement(int i)
{
    // Cycles through the nine samples: i = 10 uses sample 1.
    const Sample& s = RecordElements[size_t(i) % std::size(RecordElements)];
    auto tag = std::make_unique<CDicomTag>(s.group, s.element);
    tag->SetValue(reinterpret_cast<const uint8_t*>(s.value.data()), uint32_t(s.value.size()));
    return tag;
}

void CreateElements(benchmark::State& state)
{
    for (auto _ : state) {
        std::vector<std::unique_ptr<CDicomTag>> tags;
        // The single reservation keeps vector growth out of the time, which then measures element
        // creation.
        tags.reserve(ElementCount);
        for (int i = 0; i < ElementCount; ++i)
            tags.push_back(MakeElement(i));
        benchmark::DoNotOptimize(tags.data());
    }
    // Items processed scale with the million elements, so the reported rate is per element.
    state.SetItemsProcessed(state.iterations() * ElementCount);
}
BENCHMARK(CreateElements)->Unit(benchmark::kMillisecond);

void CopyElements(benchmark::State& state)
{
    // The source elements are built once, outside the timed loop.
    std::vector<std::unique_ptr<CDicomTag>> tags;
    for (int i = 0; i < ElementCount; ++i)
        tags.push_back(MakeElement(i));
    for (auto _ : state) {
        std::vector<std::unique_ptr<CDicomTag>> copies;
        copies.reserve(ElementCount);
        for (const auto& tag : tags)
            copies.push_back(std::make_unique<CDicomTag>(*tag));
        benchmark::DoNotOptimize(copies.data());
    }
    state.SetItemsProcessed(state.iterations() * ElementCount);
}
BENCHMARK(CopyElements)->Unit(benchmark::kMillisecond);

void RenderElements(benchmark::State& state)
{
    std::vector<std::unique_ptr<CDicomTag>> tags;
    for (int i = 0; i < ElementCount; ++i)
        tags.push_back(MakeElement(i));
    for (auto _ : state) {
        size_t characters = 0;
        for (const auto& tag : tags)
            characters += tag->GetValueText(u"ISO_IR 100").size() + tag->GetDescription().size();
        benchmark::DoNotOptimize(characters);
    }
    state.SetItemsProcessed(state.iterations() * ElementCount);
}
BENCHMARK(RenderElements)->Unit(benchmark::kMillisecond);

} // namespace
