// The switches' hot routines in steady state, with the panel host out of the
// way: every service returns at once, so what is measured is the module's
// own work (and the sound layer's, for the click sound).
//
//   build/native/tests/switches/switch_bench
//
// Each benchmark reports, besides the time per call, the local-heap blocks
// and C++ allocations made while it ran; both must be 0.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "frame/records.h"
#include "platform/sim.h"

namespace {

std::atomic<std::uint64_t> g_news{0};

}  // namespace

// Counts every C++ allocation in the process, the modules' included.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t bytes) {
    g_news.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(bytes != 0 ? bytes : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

using frame::ElementHeader;
using frame::GaugeHeader;
using frame::HostVar;
using frame::MouseArea;

// The services do nothing, except that install's registrations are
// remembered: the bench powers the switch through the integer it registers
// and clicks it through its live mouse area.
std::int32_t* g_registered = nullptr;
MouseArea* g_areas = nullptr;

void GAUGE_CALL Element(ElementHeader*) {}
void GAUGE_CALL InstallElements(ElementHeader*, HMODULE) {}
void GAUGE_CALL GenerateElements(ElementHeader*, std::uint32_t) {}
void GAUGE_CALL InstallMouseAreas(MouseArea*, GaugeHeader*, const void*) {}
void GAUGE_CALL RegisterMouseAreas(MouseArea* list, GaugeHeader*) { g_areas = list; }
void GAUGE_CALL UnregisterMouseAreas(MouseArea*, GaugeHeader*) {}
void GAUGE_CALL SendKeyEvent(std::uint32_t, std::uint32_t) {}
void GAUGE_CALL RegisterNamedVar(std::int32_t* storage, std::uint32_t, const char*) { g_registered = storage; }
void GAUGE_CALL BindNamedVar(HostVar*, const char*) {}
void GAUGE_CALL RefreshHostVar(HostVar*) {}
void GAUGE_CALL UnregisterNamedVar(const char*) {}

frame::PanelHost StubHost() {
    frame::PanelHost host{};
    host.QueryElements = host.InitializeElements = host.UpdateElements = host.DrawElements = host.KillElements = &Element;
    host.InstallElements = &InstallElements;
    host.GenerateElements = &GenerateElements;
    host.InstallMouseAreas = &InstallMouseAreas;
    host.RegisterMouseAreas = &RegisterMouseAreas;
    host.UnregisterMouseAreas = &UnregisterMouseAreas;
    host.SendKeyEvent = &SendKeyEvent;
    host.RegisterNamedVar = &RegisterNamedVar;
    host.BindNamedVar = &BindNamedVar;
    host.RefreshHostVar = &RefreshHostVar;
    host.UnregisterNamedVar = &UnregisterNamedVar;
    return host;
}

frame::PanelHost g_host = StubHost();

// One loaded, installed and initialized switch module.
struct Switch {
    GaugeHeader* header = nullptr;
    MouseArea* live = nullptr;
    std::int32_t* power = nullptr;

    void Click() const { live->routine(0, 0); }
};

Switch Open(const std::string& relative) {
    const std::string path = std::string(VXR_BENCH_MODULE_DIR) + "/" + relative;
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::fprintf(stderr, "switch_bench: %s\n", dlerror());
        std::exit(1);
    }
    auto* linkage = static_cast<frame::ModuleLinkage*>(dlsym(library, "Linkage"));
    auto* imports = static_cast<frame::ModuleImports*>(dlsym(library, "ImportTable"));
    auto module = reinterpret_cast<HMODULE>(dlsym(library, "VxrResources"));
    imports->panel = &g_host;
    Switch s;
    s.header = linkage->gauges[0];
    s.header->install(module);
    s.power = g_registered;
    s.live = &g_areas[1];
    s.header->initialize();
    return s;
}

// Runs `call` in the loop and reports what it allocated.
template <class F>
void Measure(benchmark::State& state, F&& call) {
    const sim::HeapStats heap_before = sim::Heap();
    const std::uint64_t news_before = g_news.load();
    for (auto _ : state) call();
    const std::uint64_t news = g_news.load() - news_before;
    const std::uint64_t blocks = sim::Heap().allocations - heap_before.allocations;
    state.counters["heap_blocks"] = static_cast<double>(blocks);
    state.counters["cxx_news"] = static_cast<double>(news);
}

}  // namespace

// The floor the others compare against: a routine that only hands its
// call on to one (stubbed) host service.
void BM_FeedswitchGenerate_Floor(benchmark::State& state) {
    static const Switch pump = Open("feedswitch.so");
    Measure(state, [] { pump.header->generate(0); });
}
BENCHMARK(BM_FeedswitchGenerate_Floor);

// The pump off: both writes skipped (unbound), the key event, the arming test.
void BM_FeedswitchUpdate_PumpOff(benchmark::State& state) {
    static const Switch pump = Open("feedswitch.so");
    Measure(state, [] { pump.header->update(); });
}
BENCHMARK(BM_FeedswitchUpdate_PumpOff);

void BM_FeedswitchUpdate_PumpRunning(benchmark::State& state) {
    static const Switch pump = [] {
        Switch s = Open("feedswitch.so");
        *s.power = 1;
        s.Click();  // to ON
        return s;
    }();
    Measure(state, [] { pump.header->update(); });
}
BENCHMARK(BM_FeedswitchUpdate_PumpRunning);

// Toggles and asks the sound layer for "CLICK" (still sounding: the device
// clock does not move here, so the play is refused after the first).
void BM_FeedswitchClick(benchmark::State& state) {
    static const Switch pump = Open("feedswitch.so");
    Measure(state, [] { pump.Click(); });
}
BENCHMARK(BM_FeedswitchClick);

// A start engaged and held: the light write, no deadline due.
void BM_CrankswitchUpdate_Engaged(benchmark::State& state) {
    static const Switch starter = [] {
        Switch s = Open("engine4/crankswitch.so");
        *s.power = 1;
        s.Click();
        s.header->update();
        return s;
    }();
    Measure(state, [] { starter.header->update(); });
}
BENCHMARK(BM_CrankswitchUpdate_Engaged);

// No power: the end case at every update.
void BM_CrankswitchUpdate_Idle(benchmark::State& state) {
    static const Switch starter = Open("engine2/crankswitch.so");
    Measure(state, [] { starter.header->update(); });
}
BENCHMARK(BM_CrankswitchUpdate_Idle);

void BM_CrankswitchClick(benchmark::State& state) {
    static const Switch starter = Open("engine4/crankswitch.so");
    Measure(state, [] { starter.Click(); });
}
BENCHMARK(BM_CrankswitchClick);

BENCHMARK_MAIN();
