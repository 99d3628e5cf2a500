// Runs each routine of each module in one state, once, with callgrind
// collecting only around that call, and dumps the count under a label that
// names the module file to count: the gauges' own modules against the
// hand-minimal ones beside this file, and the sound layer's play and stop
// against minimal_sound.cpp. count_instructions.py runs this under callgrind
// and prints the ratios; outside valgrind it runs every case uncounted.
//
//   instruction_driver MODULE_DIR MINIMAL_DIR
#include <dlfcn.h>
#include <valgrind/callgrind.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "frame/records.h"
#include "gauges/crankswitch/constants.h"
#include "gauges/feedswitch/constants.h"
#include "minimal_sound.h"
#include "platform/sim_sound.h"

namespace {

using frame::ElementHeader;
using frame::GaugeHeader;
using frame::HostVar;
using frame::MouseArea;

// --- A host that does nothing but what the states need ------------------------

double g_reading = 0.0;  // the gauge's reading, whatever its token
// RefreshHostVar gives this to a record with token 1, and g_reading to one with another token.
double g_tick = 0.0;
// Addresses inside the loaded module, in the order it registered them. They die with its dlclose,
// so Open clears them before the next module installs.
std::int32_t* g_owned[2] = {};
int g_owned_count = 0;
MouseArea* g_areas = nullptr;
std::int32_t g_bound[2] = {};  // what the gauges write into
int g_bound_count = 0;

void GAUGE_CALL Element(ElementHeader*) {}
void GAUGE_CALL InstallElements(ElementHeader*, HMODULE) {}
void GAUGE_CALL GenerateElements(ElementHeader*, std::uint32_t) {}
void GAUGE_CALL InstallMouseAreas(MouseArea*, GaugeHeader*, const void*) {}
void GAUGE_CALL RegisterMouseAreas(MouseArea* list, GaugeHeader*) { g_areas = list; }
void GAUGE_CALL UnregisterMouseAreas(MouseArea*, GaugeHeader*) {}
void GAUGE_CALL SendKeyEvent(std::uint32_t, std::uint32_t) {}
// The name is ignored: the order of registration alone decides which slot a variable gets, and a
// third one would be dropped.
void GAUGE_CALL RegisterNamedVar(std::int32_t* storage, std::uint32_t, const char*) {
    if (g_owned_count < 2) g_owned[g_owned_count++] = storage;
}
// Binds by order as well. Past the second call the record's bound pointer is left as it was.
void GAUGE_CALL BindNamedVar(HostVar* record, const char*) {
    if (g_bound_count < 2) record->bound = &g_bound[g_bound_count++];
}
void GAUGE_CALL RefreshHostVar(HostVar* record) { record->value = record->token == 1 ? g_tick : g_reading; }
void GAUGE_CALL UnregisterNamedVar(const char*) {}

frame::PanelHost StubHost() {
    frame::PanelHost host{};
    // These five services share one signature, so a single empty function serves them all and
    // costs both variants the same.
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

// Modules keep a pointer to this table from Open on, so it has to outlive every one of them.
frame::PanelHost g_host = StubHost();

std::string g_module_dir, g_minimal_dir;

void* OpenLibrary(const std::string& path) {
    // RTLD_NOW resolves the symbols at load, so no lazy binding lands inside a counted call.
    // RTLD_LOCAL keeps one module's Linkage and ImportTable from being picked up by another.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::fprintf(stderr, "instruction_driver: %s\n", dlerror());
        std::exit(1);
    }
    return library;
}

std::string RealPath(const std::string& path) {
    char resolved[PATH_MAX];
    // Falls back to the path as given when it cannot be resolved, so the label still names
    // something.
    return realpath(path.c_str(), resolved) != nullptr ? resolved : path;
}

// The waves every sound is made from, whichever module asks (the minimal
// ones carry no resources): the engine-2 starter's, the same four as every
// switch's. Not the engine-4 build's, which is measured and must be loaded
// afresh for every case.
HMODULE Waves() {
    // Opened at the first call and held until exit. Holding a module that is measured would keep
    // it mapped after Close, and the next Open would then find the state the last case left in its
    // statics.
    static void* library = OpenLibrary(g_module_dir + "/engine2/crankswitch.so");
    return reinterpret_cast<HMODULE>(dlsym(library, "VxrResources"));
}

// The simulated host runs 18 ticks a second, so a tick lasts about 55.6 ms.
constexpr double kMillisecondsPerTick = 1000.0 / 18.0;

// One loaded, installed and initialized gauge, fresh for every case.
struct Gauge {
    void* library = nullptr;
    GaugeHeader* header = nullptr;
    // The area at index 1, whose routine the clicks call; null when the module registered no
    // areas, and Click must not be used then.
    MouseArea* live = nullptr;
    std::int32_t* power = nullptr;   // the first name it registered
    std::int32_t* second = nullptr;  // warnlamp's second

    void Click() const { live->routine(0, 0); }
    void Update() const { header->update(); }
    // Updates at `from` up to `to` - 1, one a tick, the sounds moving on.
    void Run(int from, int to) const {
        // The last update is at `to` - 1 and the counter is left at `to`, so the measured update
        // is the one at `to`. Run(100, 101) updates once at 100 and leaves 101 to be counted.
        for (int t = from; t < to; ++t) {
            g_tick = t;
            Update();
            sim::AdvanceMilliseconds(kMillisecondsPerTick);
        }
        g_tick = to;
    }
};

// Loads a module and brings it to the state before its first update. The globals are cleared first
// because install and initialize fill them through the stub host.
Gauge Open(const std::string& path) {
    g_owned_count = g_bound_count = 0;
    g_owned[0] = g_owned[1] = nullptr;
    g_areas = nullptr;
    g_reading = 0.0;
    g_tick = 0.0;
    Gauge g;
    g.library = OpenLibrary(path);
    auto* linkage = static_cast<frame::ModuleLinkage*>(dlsym(g.library, "Linkage"));
    auto* imports = static_cast<frame::ModuleImports*>(dlsym(g.library, "ImportTable"));
    // Must come before install, which already calls the host through this pointer.
    imports->panel = &g_host;
    g.header = linkage->gauges[0];
    g.header->install(Waves());
    g.power = g_owned[0];
    g.second = g_owned[1];
    g.live = g_areas != nullptr ? &g_areas[1] : nullptr;
    g.header->initialize();
    return g;
}

// kill runs code inside the library and so precedes dlclose. The simulated sound is reset last,
// after the module has let go of its buffers, so the next case starts from silence.
void Close(Gauge& g) {
    g.header->kill();
    dlclose(g.library);
    sim::ResetSound();
}

// setup runs uncounted and has to stop just short of the event of interest; measure is the single
// counted call.
struct GaugeCase {
    const char* routine;
    const char* state;
    std::function<void(Gauge&)> setup;
    std::function<void(Gauge&)> measure;
};

// Plain functions so that the tables can hold them. The cost of calling through std::function
// falls on both variants alike.
void Update(Gauge& g) { g.Update(); }
void Click(Gauge& g) { g.Click(); }

// The modules' delays in ticks (constants.h of each).
constexpr int kPumpSpoolDown = static_cast<int>(feedswitch::kSpoolDownDelay);
constexpr int kRelease = static_cast<int>(crankswitch::kReleaseDelay);
constexpr int kRoar = static_cast<int>(crankswitch::kRoarDelay);
constexpr int kSpoolDown = static_cast<int>(crankswitch::kSpoolDownDelay);

// A start engaged at tick 100, and its roar come.
void Roaring(Gauge& g) {
    *g.power = 1;
    // Power is set and the tick moved before the click, since the click takes its release deadline
    // from the current tick and the update at 100 engages only with power on.
    g_tick = 100;
    g.Click();
    // The update at 100 arms the roar for 100 + kRoar. The extra tick makes the run include that
    // one, so the roar is already sounding on return.
    g.Run(100, 100 + kRoar + 1);
}

// For the spool-down, the update at 100 arms the deadline and those up to 99 + kPumpSpoolDown let
// it wait, so the counted one at 100 + kPumpSpoolDown finds it due. The last two clicks differ by
// the 100 ms that let CLICK run out.
const std::vector<GaugeCase> kPump = {
    {"update", "pump off, engine stopped", [](Gauge& g) { g.Run(100, 101); }, Update},
    {"update", "pump off, engine running (re-arms)", [](Gauge& g) { g_reading = 9000; g.Run(100, 101); }, Update},
    {"update", "pump off, spool-down due (plays DOWN)",
     [](Gauge& g) { g_reading = 9000; g.Run(100, 101); g_reading = 0; g.Run(101, 100 + kPumpSpoolDown); }, Update},
    {"update", "pump running", [](Gauge& g) { *g.power = 1; g.Click(); g.Run(100, 101); }, Update},
    {"click", "to ON (plays CLICK)", [](Gauge&) {}, Click},
    {"click", "to OFF, CLICK still sounding", [](Gauge& g) { g.Click(); }, Click},
    {"click", "to OFF (plays CLICK)", [](Gauge& g) { g.Click(); sim::AdvanceMilliseconds(100); }, Click},
};

// Runs end one tick before the event. A click at 100 sets the release for 100 + kRelease, so
// Run(100, 100 + kRelease) leaves the spring-back to the counted update. In the spool-down case
// the first update with the engine running is at 250, which puts the due tick at 250 + kSpoolDown.
// The threshold case sets the reading equal to kSoundsStopBelow, which does not count as below it.
const std::vector<GaugeCase> kStarter = {
    {"update", "idle, no power (ends)", [](Gauge& g) { g.Run(100, 101); }, Update},
    {"update", "idle, power", [](Gauge& g) { *g.power = 1; g.Run(100, 101); }, Update},
    {"update", "engaging (plays SPOOL)", [](Gauge& g) { *g.power = 1; g_tick = 100; g.Click(); }, Update},
    {"update", "engaged, held", [](Gauge& g) { *g.power = 1; g_tick = 100; g.Click(); g.Run(100, 101); }, Update},
    {"update", "spring-back (plays CLICK)", [](Gauge& g) { *g.power = 1; g_tick = 100; g.Click(); g.Run(100, 100 + kRelease); },
     Update},
    {"update", "roar due (key event, plays ROAR looping)",
     [](Gauge& g) { *g.power = 1; g_tick = 100; g.Click(); g.Run(100, 100 + kRoar); }, Update},
    {"update", "cancel, slow (stops SPOOL and ROAR, plays DOWN)",
     [](Gauge& g) { Roaring(g); g.Run(100 + kRoar + 1, 220); g.Click(); g_reading = 3000; }, Update},
    {"update", "cancel at the sounds' threshold (key event only)",
     [](Gauge& g) { Roaring(g); g.Run(100 + kRoar + 1, 220); g.Click(); g_reading = crankswitch::kSoundsStopBelow; }, Update},
    {"update", "engine runs (ends, arms the spool-down)",
     [](Gauge& g) { Roaring(g); g.Run(100 + kRoar + 1, 250); g_reading = 9000; }, Update},
    {"update", "spool-down due (stops ROAR, plays DOWN)",
     [](Gauge& g) { Roaring(g); g.Run(100 + kRoar + 1, 250); g_reading = 9000; g.Run(250, 250 + kSpoolDown); }, Update},
    {"click", "idle (plays CLICK)", [](Gauge&) { g_tick = 100; }, Click},
    {"click", "second, CLICK still sounding", [](Gauge& g) { *g.power = 1; g_tick = 100; g.Click(); }, Click},
    {"click", "second, engaged (plays CLICK)",
     [](Gauge& g) { *g.power = 1; g_tick = 100; g.Click(); g.Run(100, 150); }, Click},
};

// These cases write through both registered variables, so the module must register two; the unlit
// one leaves them as loaded.
const std::vector<GaugeCase> kLamp = {
    {"update", "lit", [](Gauge& g) { *g.power = 1; *g.second = 1; g.Run(100, 101); }, Update},
    {"update", "unlit", [](Gauge& g) { g.Run(100, 101); }, Update},
};

// The fields are split by "|", so no routine or state text may contain one. The dump also zeroes
// the counters, which keeps the cases apart.
void Dump(const char* variant, const char* module, const char* routine, const char* state, const std::string& object) {
    const std::string label = std::string(variant) + "|" + module + "|" + routine + "|" + state + "|" + RealPath(object);
    CALLGRIND_DUMP_STATS_AT(label.c_str());
}

void RunGauge(const char* module, const char* real, const char* minimal, const std::vector<GaugeCase>& cases) {
    for (const GaugeCase& c : cases) {
        // Variant 0 is the gauge's own module and 1 the minimal one; both go through the same
        // setup, so their counts compare like with like.
        for (int variant = 0; variant < 2; ++variant) {
            const std::string path = variant == 0 ? g_module_dir + "/" + real : g_minimal_dir + "/" + minimal;
            Gauge g = Open(path);
            c.setup(g);
            // The macro flips collection rather than setting it: it must be off here, and the two
            // toggles must stay paired or every later case would count the wrong half.
            CALLGRIND_TOGGLE_COLLECT;
            c.measure(g);
            CALLGRIND_TOGGLE_COLLECT;
            Dump(variant == 0 ? "module" : "minimal", module, c.routine, c.state, path);
            Close(g);
        }
    }
}

// --- The sound layer's play and stop -------------------------------------------

SoundSlot click{"CLICK", nullptr};
SoundSlot roar{"ROAR", nullptr};
SoundSlot down{"DOWN", nullptr};
SoundSlot silent{"SILENT", nullptr};  // in no table: never gets a sound
// A null ends the table. Both open and close are given this same list.
SoundSlot* const kTable[] = {&click, &roar, &down, nullptr};

struct SoundCase {
    const char* routine;
    const char* state;
    std::function<void(const SoundEntry&)> setup;
    std::function<void(const SoundEntry&)> measure;
};

// ROAR is played looping wherever a buffer must still be sounding, so the state does not depend on
// the length of the wave. Flag 0 plays a sound once.
const std::vector<SoundCase> kSound = {
    {"play", "once, buffer stopped", [](const SoundEntry&) {}, [](const SoundEntry& s) { s.play(&click, 0); }},
    {"play", "looping, buffer stopped", [](const SoundEntry&) {},
     [](const SoundEntry& s) { s.play(&roar, DSBPLAY_LOOPING); }},
    {"play", "buffer still sounding (refused)", [](const SoundEntry& s) { s.play(&roar, DSBPLAY_LOOPING); },
     [](const SoundEntry& s) { s.play(&roar, DSBPLAY_LOOPING); }},
    {"play", "buffer lost (restored, refilled)", [](const SoundEntry&) { sim::LoseAllBuffers(); },
     [](const SoundEntry& s) { s.play(&click, 0); }},
    {"play", "no sound made", [](const SoundEntry&) {}, [](const SoundEntry& s) { s.play(&silent, 0); }},
    {"stop", "buffer playing", [](const SoundEntry& s) { s.play(&roar, DSBPLAY_LOOPING); },
     [](const SoundEntry& s) { s.stop(&roar); }},
    {"stop", "buffer stopped", [](const SoundEntry&) {}, [](const SoundEntry& s) { s.stop(&down); }},
    {"stop", "no sound made", [](const SoundEntry&) {}, [](const SoundEntry& s) { s.stop(&silent); }},
};

// Both libraries come from the minimal directory. The slots belong to the driver and are reused by
// every case, so each open is matched by a close before the next library sees them.
void RunSound() {
    for (const SoundCase& c : kSound) {
        for (int variant = 0; variant < 2; ++variant) {
            const std::string path = g_minimal_dir + (variant == 0 ? "/sound_layer.so" : "/sound_minimal.so");
            void* library = OpenLibrary(path);
            const auto* entry = static_cast<const SoundEntry*>(dlsym(library, "VxrSoundEntry"));
            entry->open(kTable, Waves());
            c.setup(*entry);
            CALLGRIND_TOGGLE_COLLECT;
            c.measure(*entry);
            CALLGRIND_TOGGLE_COLLECT;
            Dump(variant == 0 ? "module" : "minimal", "sound", c.routine, c.state, path);
            // entry points into the library, so it must not be used after the dlclose below.
            entry->close(kTable);
            dlclose(library);
            sim::ResetSound();
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: instruction_driver MODULE_DIR MINIMAL_DIR\n");
        return 2;
    }
    // Set before the first case, because Waves and the module paths are built from these when
    // used. A library that fails to load ends the run with status 1, wrong arguments with 2.
    g_module_dir = argv[1];
    g_minimal_dir = argv[2];
    RunGauge("feedswitch", "feedswitch.so", "minimal_feedswitch.so", kPump);
    RunGauge("crankswitch", "engine4/crankswitch.so", "minimal_crankswitch.so", kStarter);
    RunGauge("warnlamp", "warnlamp.so", "minimal_warnlamp.so", kLamp);
    RunSound();
    return 0;
}
