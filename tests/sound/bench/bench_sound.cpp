// Figures for the sound layer on the software device, side by side in one
// run: opening the starter's table against a plain copy of its sample bytes,
// and the cost of a play and a stop, with the allocations they make.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "platform/sim.h"
#include "platform/sim_sound.h"
#include "sound/sound.h"
#include "sound/wave.h"
#include "wave_images.h"

// Every operator new in the process, to show that a play or a stop makes none.
namespace {
std::atomic<std::uint64_t> g_news{0};
}
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
    ++g_news;
    if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

SoundSlot click{"CLICK", nullptr};
SoundSlot spool{"SPOOL", nullptr};
SoundSlot roar{"ROAR", nullptr};
SoundSlot down{"DOWN", nullptr};
SoundSlot* const crank_table[] = {&click, &spool, &roar, &down, nullptr};

HMODULE Module() { return soundtest::RealWaves(); }

// The sample bytes that an open copies, wave by wave.
std::vector<std::pair<const BYTE*, DWORD>> CrankSamples() {
    std::vector<std::pair<const BYTE*, DWORD>> out;
    for (SoundSlot* const* s = crank_table; *s != nullptr; ++s) {
        const BYTE* samples = nullptr;
        DWORD bytes = 0;
        WaveResourceGet(Module(), (*s)->name, nullptr, &samples, &bytes);
        out.emplace_back(samples, bytes);
    }
    return out;
}

void OpenCrankTable(benchmark::State& state) {
    for (auto _ : state) {
        SoundSystemOpen(crank_table, Module());
        benchmark::DoNotOptimize(down.object);
        SoundSystemClose(crank_table);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 736346);
}

void MemcpyCrankSamples(benchmark::State& state) {
    const auto samples = CrankSamples();
    std::vector<std::vector<BYTE>> into;
    for (const auto& [p, n] : samples) into.emplace_back(n);
    for (auto _ : state) {
        for (std::size_t i = 0; i < samples.size(); ++i) std::memcpy(into[i].data(), samples[i].first, samples[i].second);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 736346);
}

// Counts what one iteration allocates: LocalAlloc (the layer's only heap)
// and operator new (anything at all, the software device included).
struct AllocationCount {
    std::uint64_t local = sim::Heap().allocations;
    std::uint64_t news = g_news.load();
    void Report(benchmark::State& state) const {
        const double n = static_cast<double>(state.iterations());
        state.counters["LocalAlloc/op"] = static_cast<double>(sim::Heap().allocations - local) / n;
        state.counters["new/op"] = static_cast<double>(g_news.load() - news) / n;
    }
};

// A play that starts the click, and the stop that ends it: two calls.
void PlayThenStop(benchmark::State& state) {
    SoundSystemOpen(crank_table, Module());
    sim::ClearSoundLog();
    AllocationCount count;
    for (auto _ : state) {
        benchmark::DoNotOptimize(SoundSlotPlay(&click, 0));
        benchmark::DoNotOptimize(SoundSlotStop(&click));
        if (sim::SoundLog().size() > 4096) sim::ClearSoundLog();  // keeps its capacity
    }
    count.Report(state);
    SoundSystemClose(crank_table);
}

// A play refused because the one buffer still sounds (the gauges do this).
void PlayWhilePlaying(benchmark::State& state) {
    SoundSystemOpen(crank_table, Module());
    SoundSlotPlay(&roar, DSBPLAY_LOOPING);
    AllocationCount count;
    for (auto _ : state) benchmark::DoNotOptimize(SoundSlotPlay(&roar, DSBPLAY_LOOPING));
    count.Report(state);
    SoundSystemClose(crank_table);
}

// A stop of a slot that is not playing.
void StopIdle(benchmark::State& state) {
    SoundSystemOpen(crank_table, Module());
    AllocationCount count;
    for (auto _ : state) benchmark::DoNotOptimize(SoundSlotStop(&down));
    count.Report(state);
    SoundSystemClose(crank_table);
}

constexpr int kRepetitions = 9;
BENCHMARK(OpenCrankTable)->Repetitions(kRepetitions)->Unit(benchmark::kMicrosecond);
BENCHMARK(MemcpyCrankSamples)->Repetitions(kRepetitions)->Unit(benchmark::kMicrosecond);
BENCHMARK(PlayThenStop)->Repetitions(kRepetitions);
BENCHMARK(PlayWhilePlaying)->Repetitions(kRepetitions);
BENCHMARK(StopIdle)->Repetitions(kRepetitions);

// Keeps the medians, to print the open's cost against the copy's.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.aggregate_name == "median") medians_[r.run_name.function_name] = r.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    double Median(const std::string& name) const {
        auto it = medians_.find(name);
        return it != medians_.end() ? it->second : 0.0;
    }

private:
    std::map<std::string, double> medians_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double open = reporter.Median("OpenCrankTable");
    const double copy = reporter.Median("MemcpyCrankSamples");
    if (open > 0 && copy > 0) {
        std::printf("\nSoundSystemOpen+Close of the crankswitch table: %.1f us median; memcpy of its 736346 sample "
                    "bytes: %.1f us median; ratio %.2fx\n",
                    open, copy, open / copy);
    }
    benchmark::Shutdown();
    return 0;
}
