// The fuel pump rocker, driven through the panel host.
//
// A timeline runs one tick at a time from its first row to its last, one
// update per tick. The pump column is what every update writes into both
// "pump4_ok" and "pump4_light" from that row on; an update that writes 0
// must also send key event 0x101D2, one that writes 1 must send none. Sounds
// and the picture are checked at every tick as in the starter's timelines.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "gauges/feedswitch/constants.h"
#include "host/panel.h"
#include "host/services.h"
#include "support/modules.h"
#include "switch_support.h"

namespace {

using namespace switches;

constexpr std::uint32_t kPumpOffEvent = 0x101D2;
constexpr int kClickX = 20, kClickY = 60;

struct Row {
    int tick;
    int clicks = 0;
    std::optional<std::int32_t> volts = std::nullopt;  // "volts4_on" from this tick on (any value)
    double reading = kKeepReading;  // host variable 240 from this tick on
    bool reinstall = false;         // kill, install and initialize before this tick's clicks
    int host_tick = kKeep;          // the host's tick counter reads this here, and counts on from it
    const char* sounds = "";
    int pump = kKeep;               // 0 or 1, written by every update from here on
    char shows = '=';               // 'N' rocker at ON, 'F' at OFF
};

struct Timeline {
    const char* name;
    std::vector<Row> rows;
};

class Pump : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        gauge = panel.Load(testing_support::ModulePath("feedswitch"), &error);
        ASSERT_NE(gauge, nullptr) << error;
        sound_name = WaveNames(*gauge);
    }

    void TearDown() override {
        // The sounds live until kill; a second kill does nothing more.
        if (started_) gauge->Kill();
        sim::SetSoundDevicePresent(true);
    }

    void Start(bool own_pump_vars = true) {
        if (own_pump_vars) {
            pump4_ok = panel.OwnVar("pump4_ok", kUnwritten);
            pump4_light = panel.OwnVar("pump4_light", kUnwritten);
        }
        gauge->Install();
        started_ = true;
        ASSERT_EQ(gauge->error(), "");
        gauge->Initialize();
        volts4_on = panel.Named("volts4_on");
        ASSERT_NE(volts4_on, nullptr) << "volts4_on must be registered at install";
    }

    void Run(const Timeline& timeline, bool hear = true) {
        SCOPED_TRACE(timeline.name);
        ExpectRowsInTickOrder(timeline.rows);
        if (::testing::Test::HasFailure()) return;
        double reading = 0.0;
        int pump = 0;
        int tick_behind = 0;  // how far the host's tick counter is behind the timeline's
        char shows = gauge->overlay_shown() ? 'N' : 'F';
        auto row = timeline.rows.begin();
        for (int tick = timeline.rows.front().tick; tick <= timeline.rows.back().tick; ++tick) {
            Row r{tick};
            if (row != timeline.rows.end() && row->tick == tick) r = *row++;
            if (r.volts) *volts4_on = *r.volts;
            if (!std::isnan(r.reading)) reading = r.reading;
            if (r.pump != kKeep) pump = r.pump;
            if (r.shows != '=') shows = r.shows;
            if (r.host_tick != kKeep) tick_behind = tick - r.host_tick;

            const std::string at = "at tick " + std::to_string(tick);
            for (std::int32_t* v : {pump4_ok, pump4_light}) {
                if (v != nullptr) *v = kUnwritten;
            }
            BeginTick(panel, *gauge, tick - tick_behind, 240, reading, r.reinstall, r.clicks, kClickX, kClickY);
            if (::testing::Test::HasFatalFailure()) return;
            for (std::int32_t* v : {pump4_ok, pump4_light}) {
                if (v != nullptr) {
                    EXPECT_EQ(*v, kUnwritten) << "a click or an install wrote a pump variable " << at;
                }
            }
            gauge->Update();

            std::vector<std::uint32_t> keys;
            for (const host::KeyEvent& k : panel.key_events()) {
                keys.push_back(k.event);
                EXPECT_EQ(k.value, 0u) << at;
            }
            EXPECT_EQ(keys, pump == 0 ? std::vector<std::uint32_t>{kPumpOffEvent} : std::vector<std::uint32_t>{}) << at;
            if (pump4_ok != nullptr) {
                EXPECT_EQ(*pump4_ok, pump) << "pump4_ok " << at;
            }
            if (pump4_light != nullptr) {
                EXPECT_EQ(*pump4_light, pump) << "pump4_light " << at;
            }
            EXPECT_EQ(SoundsHeard(sound_name), hear ? r.sounds : "") << at;
            EXPECT_EQ(gauge->overlay_shown(), shows == 'N') << "rocker at " << (shows == 'N' ? "ON" : "OFF") << " " << at;
            AdvanceSound(kMillisecondsPerTick);
        }
    }

    host::Panel panel{host::ServiceTable()};
    host::Gauge* gauge = nullptr;
    WaveNames sound_name;
    bool started_ = false;
    std::int32_t* pump4_ok = nullptr;
    std::int32_t* pump4_light = nullptr;
    std::int32_t* volts4_on = nullptr;
};

// The pump's delay in whole ticks (gauges/feedswitch/constants.h): a row
// that the delay places says so. The threshold is the one the README states,
// written here and not taken from the constants, so that a wrong one fails.
constexpr int kSpoolDown = static_cast<int>(feedswitch::kSpoolDownDelay);
static_assert(kSpoolDown == feedswitch::kSpoolDownDelay, "the timelines count the delay in whole ticks");
constexpr double kRunningAbove = 8092.0;
constexpr double kTurning = 8000.0;  // below kRunningAbove
constexpr double kRunning = 9000.0;  // above it
static_assert(kTurning <= kRunningAbove && kRunningAbove < kRunning, "the readings lie where the timelines say");

const Timeline kToggling = {"toggling", {
    {.tick = 98, .pump = 0, .shows = 'F'},
    {.tick = 99, .volts = 1},                                       // power alone does not run it
    {.tick = 100, .clicks = 1, .sounds = "+CLICK", .pump = 1, .shows = 'N'},
    {.tick = 110, .clicks = 1, .sounds = "+CLICK", .pump = 0, .shows = 'F'},
    {.tick = 120, .clicks = 1, .sounds = "+CLICK", .pump = 1, .shows = 'N'},
    {.tick = 121, .volts = 2, .pump = 0},
    {.tick = 122, .volts = -1},
    {.tick = 123, .volts = 0},
    {.tick = 124, .volts = 1, .pump = 1},
    {.tick = 125, .volts = std::numeric_limits<std::int32_t>::min(), .pump = 0},
    {.tick = 126, .volts = std::numeric_limits<std::int32_t>::max()},
    {.tick = 127, .volts = 1, .pump = 1},
    {.tick = 130, .clicks = 2, .sounds = "+CLICK +CLICK"},          // no update sees OFF
    {.tick = 131, .clicks = 1, .volts = 0, .sounds = "+CLICK", .pump = 0, .shows = 'F'},
    {.tick = 140},
}};

// The engine seen running once, at 100, while the pump is off.
const Timeline kSpoolDownAfterRunning = {"spool-down kSpoolDownDelay ticks after the last running update", {
    {.tick = 99, .pump = 0},
    {.tick = 100, .reading = kRunning},
    {.tick = 101, .reading = kTurning},
    {.tick = 100 + kSpoolDown, .sounds = "+DOWN"},
    {.tick = 280, .host_tick = 100 + kSpoolDown - 8},              // its due tick again: fired once, disarmed
    {.tick = 300, .reading = kRunningAbove + 0.5},                  // armed again, the first "DOWN" over
    {.tick = 301, .reading = 0.0},
    {.tick = 300 + kSpoolDown, .sounds = "+DOWN"},
    {.tick = 360},
}};

const std::vector<Timeline> kTimelines = {
    kToggling,
    kSpoolDownAfterRunning,
    // The reading above kRunningAbove again exactly at the due tick: the update arms
    // the deadline anew before it asks whether it is due, so "DOWN" waits for
    // the new one.
    {"engine running again at the due tick", {
        {.tick = 99, .pump = 0},
        {.tick = 100, .reading = kRunning},
        {.tick = 101, .reading = kTurning},
        {.tick = 100 + kSpoolDown, .reading = kRunningAbove + 0.5},
        {.tick = 100 + kSpoolDown + 1, .reading = 0.0},
        {.tick = 100 + 2 * kSpoolDown, .sounds = "+DOWN"},
        {.tick = 200},
    }},
    // A running update leaves the deadline as it was: "DOWN" still comes
    // when it is due.
    {"pump runs for a while before the due tick", {
        {.tick = 95, .clicks = 1, .sounds = "+CLICK", .pump = 0, .shows = 'N'},
        {.tick = 100, .reading = kRunning},
        {.tick = 101, .reading = 0.0},
        {.tick = 120, .volts = 1, .pump = 1},
        {.tick = 130, .volts = 0, .pump = 0},
        {.tick = 100 + kSpoolDown, .sounds = "+DOWN"},
        {.tick = 160},
    }},
    {"pump runs at the due tick", {
        {.tick = 95, .clicks = 1, .sounds = "+CLICK", .pump = 0, .shows = 'N'},
        {.tick = 100, .reading = kRunning},
        {.tick = 101, .reading = kTurning},
        {.tick = 100 + kSpoolDown, .volts = 1, .pump = 1},
        {.tick = 100 + kSpoolDown + 1, .volts = 0, .pump = 0},
        {.tick = 260},
    }},
    {"engine stays above kRunningAbove", {
        {.tick = 99, .pump = 0},
        {.tick = 100, .reading = kRunning},
        {.tick = 200, .reading = kTurning},
        {.tick = 199 + kSpoolDown, .sounds = "+DOWN"},
        {.tick = 260},
    }},
    {"reading of exactly kRunningAbove", {
        {.tick = 99, .pump = 0},
        {.tick = 100, .reading = kRunningAbove},
        {.tick = 101, .reading = 0.0},
        {.tick = 200},
    }},
    // Running updates neither arm nor fire it; the last not-running update
    // that saw the engine running was 104, and the pump runs past its due tick.
    {"engine runs while the pump runs", {
        {.tick = 99, .clicks = 1, .volts = 1, .sounds = "+CLICK", .pump = 1, .shows = 'N'},
        {.tick = 100, .reading = kRunning},
        {.tick = 102, .clicks = 1, .sounds = "+CLICK", .pump = 0, .shows = 'F'},
        {.tick = 105, .clicks = 1, .sounds = "+CLICK", .pump = 1, .shows = 'N'},
        {.tick = 104 + kSpoolDown + 8, .reading = 0.0},
        {.tick = 104 + kSpoolDown + 9, .clicks = 1, .sounds = "+CLICK", .pump = 0, .shows = 'F'},
        {.tick = 250},
    }},
    {"kill and install again", {
        {.tick = 99, .clicks = 1, .sounds = "+CLICK", .pump = 0, .shows = 'N'},
        {.tick = 100, .reading = kRunning},
        {.tick = 101, .reading = 0.0},
        {.tick = 120, .reinstall = true},                           // the rocker stays ON, the deadline armed
        {.tick = 100 + kSpoolDown, .sounds = "+DOWN"},
        {.tick = 150, .volts = 1, .pump = 1},
        {.tick = 151, .reinstall = true},
        {.tick = 160},
    }},
};

void PrintTo(const Timeline& timeline, std::ostream* out) { *out << timeline.name; }

class PumpTimeline : public Pump, public ::testing::WithParamInterface<Timeline> {};

TEST_P(PumpTimeline, SeesWhatEachTickLists) {
    Start();
    Run(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Timelines, PumpTimeline, ::testing::ValuesIn(kTimelines), [](const auto& info) {
    std::string name = info.param.name;
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
});

TEST_F(Pump, RunsWithThePumpVariablesUnbound) {
    Start(/*own_pump_vars=*/false);
    Run(kToggling);
}

TEST_F(Pump, RunsSilentlyWithoutASoundDevice) {
    sim::SetSoundDevicePresent(false);
    Start();
    Run(kToggling, /*hear=*/false);
    Run(kSpoolDownAfterRunning, /*hear=*/false);
    EXPECT_TRUE(sim::SoundLog().empty());
}

TEST_F(Pump, KillFreesTheSoundsInTableOrder) {
    const int devices = sim::LiveSoundObjects().devices;
    Start();
    sim::ClearSoundLog();
    gauge->Kill();
    std::vector<std::string> released;
    for (const sim::SoundLogEntry& e : sim::SoundLog()) {
        if (e.action == sim::SoundAction::Released) released.push_back(sound_name(e.buffer_bytes));
    }
    EXPECT_EQ(released, (std::vector<std::string>{"CLICK", "DOWN"}));
    EXPECT_EQ(sim::LiveSoundObjects().devices, devices);
}

TEST_F(Pump, InstallAsksTheDeviceForWhatTheSoundsNeed) {
    const void* window = MakeActiveWindow();
    ASSERT_NE(window, nullptr) << "no active window";
    sim::ClearAsked();
    Start();
    ExpectInstallAsked(window, 2);
    DropActiveWindow(window);
}

TEST_F(Pump, RecordsCarryTheRockerValues) {
    EXPECT_EQ(gauge->name(), "VXR Jet Engine 4 Fuel Pump");
    EXPECT_EQ(gauge->linkage()->module_init, gauge->linkage()->module_deinit);
    EXPECT_EQ(gauge->header()->version, 610u);
    EXPECT_EQ(gauge->header()->default_size, 57u);
    EXPECT_EQ(host::ResourceLanguages(gauge->module()), (std::set<std::uint16_t>{0x0809})) << "U.K. English";
    EXPECT_EQ(gauge->background()->element.image_flags, 1u);
    const frame::OverlayElement& ov = *gauge->overlay();
    EXPECT_EQ(ov.element.image_flags, 0x40000003u);
    EXPECT_EQ(ov.element.failures, nullptr);
    EXPECT_EQ(ov.source.token, 0u);
    EXPECT_EQ(ov.word_112, 2u);
    EXPECT_FALSE(gauge->overlay_shown()) << "OFF at load";

    Start();
    const frame::MouseArea* areas = gauge->mouse_areas();
    ASSERT_NE(areas, nullptr);
    const std::uint32_t kinds[] = {1, 2, 3, 0};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(areas[i].kind, kinds[i]) << i;
        EXPECT_EQ(areas[i].routine != nullptr, i == 1) << i;
        EXPECT_EQ(areas[i].cursor, i == 1 ? 5 : -1) << i;
        EXPECT_EQ(areas[i].event_mask, i == 1 ? 0x20000000u : 0u) << i;
    }
    EXPECT_EQ(areas[1].width, 56);
    EXPECT_EQ(areas[1].height, 94);

    const host::Image off = gauge->Compose();
    EXPECT_EQ(off.width, 56);
    EXPECT_EQ(off.height, 94);
    ASSERT_TRUE(panel.Click(*gauge, 55, 93));
    EXPECT_NE(gauge->Compose().rgb, off.rgb) << "ON looks different";
    EXPECT_EQ(ov.element.image_flags, 3u);
}

TEST_F(Pump, RoutinesCallTheHostInTheirOrder) {
    gauge->Install();
    gauge->Initialize();
    gauge->Update();
    std::uint32_t result = 1;
    ASSERT_TRUE(panel.Click(*gauge, 0, 0, &result));
    EXPECT_EQ(result, 0u);
    gauge->Kill();
    const std::vector<std::string> expected = {
        "InstallElements", "InstallMouseAreas", "RegisterMouseAreas", "RegisterNamedVar(volts4_on)",
        "InitializeElements", "BindNamedVar(pump4_ok)", "BindNamedVar(pump4_light)",
        "RefreshHostVar", "RefreshHostVar", "SendKeyEvent", "UpdateElements",
        "KillElements", "UnregisterMouseAreas", "UnregisterNamedVar(volts4_on)",
    };
    EXPECT_EQ(panel.CallNames(), expected) << "the click asks the host for nothing";
    std::vector<std::uintptr_t> refreshed;
    for (const host::ServiceCall& c : panel.calls()) {
        if (c.service == host::Service::RefreshHostVar) refreshed.push_back(c.args[1]);
        if (c.service == host::Service::InstallMouseAreas) {
            EXPECT_EQ(c.args[2], reinterpret_cast<std::uintptr_t>(&gauge->picture_record()) + 4);
        }
    }
    EXPECT_EQ(refreshed, (std::vector<std::uintptr_t>{240, 1}));
}

// The host's own services, with the sound objects alive at each name that
// comes or goes noted on the way through.
frame::PanelHost host_services = host::ServiceTable();
std::vector<int> buffers_at_register, buffers_at_unregister;

void GAUGE_CALL RegisterNoting(std::int32_t* storage, std::uint32_t type, const char* name) {
    buffers_at_register.push_back(sim::LiveSoundObjects().buffers);
    host_services.RegisterNamedVar(storage, type, name);
}
void GAUGE_CALL UnregisterNoting(const char* name) {
    buffers_at_unregister.push_back(sim::LiveSoundObjects().buffers);
    host_services.UnregisterNamedVar(name);
}

frame::PanelHost NotingServices() {
    frame::PanelHost table = host_services;
    table.RegisterNamedVar = &RegisterNoting;
    table.UnregisterNamedVar = &UnregisterNoting;
    return table;
}

// A gauge that binds "volts4_on" finds the pump's sounds made: install opens
// the sound system before it registers the name, and kill closes it before it
// withdraws the name.
TEST(PumpOrder, SoundsLiveWhileTheNameIsRegistered) {
    host::Panel noting_panel{NotingServices()};
    std::string error;
    host::Gauge* pump = noting_panel.Load(testing_support::ModulePath("feedswitch"), &error);
    ASSERT_NE(pump, nullptr) << error;
    buffers_at_register.clear();
    buffers_at_unregister.clear();
    const int before = sim::LiveSoundObjects().buffers;
    pump->Install();
    const int installed = sim::LiveSoundObjects().buffers;
    EXPECT_EQ(installed, before + 2) << "the pump's two sounds";
    pump->Kill();
    EXPECT_EQ(buffers_at_register, std::vector<int>{installed}) << "volts4_on registered with its sounds made";
    EXPECT_EQ(buffers_at_unregister, std::vector<int>{before}) << "volts4_on withdrawn with its sounds freed";
}

}  // namespace
