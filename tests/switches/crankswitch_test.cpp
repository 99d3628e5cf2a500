// The engine starter switch, both builds, driven through the panel host.
//
// A timeline runs one tick at a time from its first row to its last, with
// one update per tick unless a row says otherwise. Everything seen at a tick
// must be what its row lists: key events, sounds started and stopped, the
// start light's write and the picture. A tick without a row must show no key
// event and no sound, and the light and picture as the row before left them.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "gauges/crankswitch/constants.h"
#include "host/panel.h"
#include "host/services.h"
#include "support/modules.h"
#include "switch_support.h"

namespace {

using namespace switches;

struct Build {
    const char* folder;
    const char* gauge_name;
    std::uint32_t reading_token;
    const char* power;
    const char* light;
    std::uint32_t roar_event;
    std::uint32_t cancel_event;
};

const Build kBuilds[] = {
    {"engine4", "VXR Jet Engine 4 Starter", 240, "startvolts4_on", "start4_light", 0x1019A, 0x10199},
    {"engine2", "VXR Jet Engine 2 Starter", 170, "startvolts2_on", "start2_light", 0x1018E, 0x1018D},
};

struct Row {
    int tick;
    int clicks = 0;
    std::optional<std::int32_t> power = std::nullopt;  // the starter-power variable from this tick on (any value)
    double reading = kKeepReading;  // the engine reading from this tick on
    bool update = true;             // false: no GaugeUpdate sees this tick
    bool reinstall = false;         // kill, install and initialize before this tick's clicks
    int host_tick = kKeep;          // the host's tick counter reads this here, and counts on from it
    const char* keys = "";          // "roar", "cancel"
    const char* sounds = "";        // see switch_support.h
    int light = kKeep;              // what every update writes from here on; kNothing: no write
    char shows = '=';               // 'H' held, 'R' at rest, '=' as before
};

struct Timeline {
    const char* name;
    int power;       // before the first row
    double reading;
    std::vector<Row> rows;
};

constexpr int kClickX = 28, kClickY = 47;

class Starter : public ::testing::Test {
protected:
    void Load(const Build& build, bool own_light = true) {
        build_ = build;
        std::string error;
        gauge = panel.Load(testing_support::ModulePath("crankswitch", build.folder), &error);
        ASSERT_NE(gauge, nullptr) << error;
        sound_name = WaveNames(*gauge);
        if (own_light) light = panel.OwnVar(build.light, kUnwritten);
    }

    void Start() {
        gauge->Install();
        started_ = true;
        ASSERT_EQ(gauge->error(), "");
        gauge->Initialize();
        power = panel.Named(build_.power);
        ASSERT_NE(power, nullptr) << build_.power << " must be registered at install";
    }

    std::string KeysSeen() const {
        std::string seen;
        for (const host::KeyEvent& k : panel.key_events()) {
            if (!seen.empty()) seen += ' ';
            if (k.event == build_.roar_event) seen += "roar";
            else if (k.event == build_.cancel_event) seen += "cancel";
            else seen += "event " + std::to_string(k.event);
            if (k.value != 0) seen += " with value " + std::to_string(k.value);
        }
        return seen;
    }

    void Run(const Timeline& timeline, bool hear = true) {
        SCOPED_TRACE(timeline.name);
        ExpectRowsInTickOrder(timeline.rows);
        if (::testing::Test::HasFailure()) return;
        *power = timeline.power;
        double reading = timeline.reading;
        int light_written = kNothing;
        char shows = 'R';
        int tick_behind = 0;  // how far the host's tick counter is behind the timeline's
        auto row = timeline.rows.begin();
        for (int tick = timeline.rows.front().tick; tick <= timeline.rows.back().tick; ++tick) {
            Row r{tick};
            if (row != timeline.rows.end() && row->tick == tick) r = *row++;
            if (r.power) *power = *r.power;
            if (!std::isnan(r.reading)) reading = r.reading;
            if (r.light != kKeep) light_written = r.light;
            if (r.shows != '=') shows = r.shows;
            if (r.host_tick != kKeep) tick_behind = tick - r.host_tick;

            const std::string at = "at tick " + std::to_string(tick);
            if (light != nullptr) *light = kUnwritten;
            BeginTick(panel, *gauge, tick - tick_behind, build_.reading_token, reading, r.reinstall, r.clicks, kClickX,
                      kClickY);
            if (::testing::Test::HasFatalFailure()) return;
            if (light != nullptr) {
                EXPECT_EQ(*light, kUnwritten) << "a click or an install wrote the light " << at;
            }
            if (r.update) gauge->Update();

            EXPECT_EQ(KeysSeen(), r.keys) << at;
            EXPECT_EQ(SoundsHeard(sound_name), hear ? r.sounds : "") << at;
            if (light != nullptr && r.update) {
                EXPECT_EQ(*light, light_written == kNothing ? kUnwritten : light_written) << "light " << at;
            }
            EXPECT_EQ(gauge->overlay_shown(), shows == 'H') << "switch shown " << (shows == 'H' ? "held" : "at rest") << " " << at;
            AdvanceSound(kMillisecondsPerTick);
        }
    }

    void TearDown() override {
        // The sounds live until kill; a second kill does nothing more.
        if (started_) gauge->Kill();
        sim::SetSoundDevicePresent(true);
    }

    host::Panel panel{host::ServiceTable()};
    host::Gauge* gauge = nullptr;
    WaveNames sound_name;
    bool started_ = false;
    std::int32_t* light = nullptr;
    std::int32_t* power = nullptr;
    Build build_{};
};

// --- Timelines ----------------------------------------------------------------

// The starter's delays in whole ticks (gauges/crankswitch/constants.h): a
// row that a delay puts in place says so, a row at a tick of the test's own
// choosing is a plain number.
constexpr int kRelease = static_cast<int>(crankswitch::kReleaseDelay);
constexpr int kRoar = static_cast<int>(crankswitch::kRoarDelay);
constexpr int kSpoolDown = static_cast<int>(crankswitch::kSpoolDownDelay);
static_assert(kRelease == crankswitch::kReleaseDelay && kRoar == crankswitch::kRoarDelay &&
              kSpoolDown == crankswitch::kSpoolDownDelay, "the timelines count delays in whole ticks");

// Engine readings at the starter's thresholds, and either side of them.
// The thresholds as the README states them, not taken from the constants, so
// that a wrong one fails.
constexpr double kRunningAbove = 8092.0;
constexpr double kSoundsStopBelow = 5000.0;
constexpr double kSlow = 3000.0;      // below kSoundsStopBelow: a cancel stops the start sounds
constexpr double kSpinning = 6000.0;  // from there up to kRunningAbove: a cancel leaves them
constexpr double kRunning = 9000.0;   // above kRunningAbove: the start is over
static_assert(kSlow < kSoundsStopBelow && kSoundsStopBelow < kSpinning && kSpinning <= kRunningAbove &&
              kRunningAbove < kRunning, "the readings lie where the timelines say");

// Power on, engine at rest, the click at 100 seen by the update of tick 100.
const Timeline kNormalStart = {"normal start", 1, 0.0, {
    {.tick = 98, .light = kNothing},
    {.tick = 100, .clicks = 1, .sounds = "+CLICK +SPOOL", .light = 1, .shows = 'H'},
    {.tick = 100 + kRelease, .sounds = "+CLICK", .shows = 'R'},
    {.tick = 100 + kRoar, .keys = "roar", .sounds = "+ROAR~"},
    {.tick = 249, .reading = kRunningAbove},
    {.tick = 250, .reading = kRunning, .light = 0},
    {.tick = 250 + kSpoolDown, .sounds = "-ROAR +DOWN"},
    {.tick = 320},
}};

// Any power other than 0 and 1, written while a start is engaged, neither
// ends it nor engages it again: the light is no longer written and the roar
// still comes; power 1 again engages it without a second "SPOOL".
Timeline PowerDuringAStart(const char* name, int value) {
    return {name, 1, 0.0, {
        {.tick = 100, .clicks = 1, .sounds = "+CLICK +SPOOL", .light = 1, .shows = 'H'},
        {.tick = 100 + kRelease, .sounds = "+CLICK", .shows = 'R'},
        {.tick = 150, .power = value, .light = kNothing},
        {.tick = 100 + kRoar, .keys = "roar", .sounds = "+ROAR~"},
        {.tick = 210, .power = 1, .light = 1},
        {.tick = 220},
    }};
}

// The same power at the click: nothing engages, nothing ends; a second click
// cancels without a sound change, as with power 2.
Timeline PowerAtTheClick(const char* name, int value) {
    return {name, value, 0.0, {
        {.tick = 98, .light = kNothing},
        {.tick = 100, .clicks = 1, .sounds = "+CLICK", .shows = 'H'},
        {.tick = 100 + kRelease, .sounds = "+CLICK", .shows = 'R'},
        {.tick = 150, .clicks = 1, .keys = "cancel", .sounds = "+CLICK", .light = 0, .shows = 'H'},
        {.tick = 151, .light = kNothing},
        {.tick = 150 + kRelease, .sounds = "+CLICK", .shows = 'R'},
        {.tick = 170},
    }};
}

const std::vector<Timeline> kTimelines = {
    kNormalStart,
    PowerDuringAStart("power -1 during a start", -1),
    PowerDuringAStart("power INT_MIN during a start", std::numeric_limits<std::int32_t>::min()),
    PowerDuringAStart("power 2 during a start", 2),
    PowerDuringAStart("power INT_MAX during a start", std::numeric_limits<std::int32_t>::max()),
    PowerAtTheClick("power -1 at the click", -1),
    PowerAtTheClick("power INT_MIN at the click", std::numeric_limits<std::int32_t>::min()),
    PowerAtTheClick("power INT_MAX at the click", std::numeric_limits<std::int32_t>::max()),
    // Steps of one update that come due together keep their order: the
    // spring-back's "CLICK" before the roar (two clicks made the count 3, so
    // no cancel comes between).
    {"spring-back and roar at one tick", 1, 0.0, {
        {.tick = 100, .clicks = 1, .sounds = "+CLICK +SPOOL", .light = 1, .shows = 'H'},
        {.tick = 100 + kRelease, .sounds = "+CLICK", .shows = 'R'},
        {.tick = 100 + kRoar - kRelease, .clicks = 2, .sounds = "+CLICK +CLICK", .light = kNothing, .shows = 'H'},
        {.tick = 100 + kRoar, .keys = "roar", .sounds = "+CLICK +ROAR~", .shows = 'R'},
        {.tick = 210},
    }},
    // The roar comes before the cancel of the same update, which then stops it.
    {"cancel at the roar tick", 1, 0.0, {
        {.tick = 100, .clicks = 1, .sounds = "+CLICK +SPOOL", .light = 1, .shows = 'H'},
        {.tick = 100 + kRelease, .sounds = "+CLICK", .shows = 'R'},
        {.tick = 100 + kRoar, .clicks = 1, .keys = "roar cancel", .sounds = "+CLICK +ROAR~ -SPOOL -ROAR +DOWN",
         .light = 0, .shows = 'H'},
        {.tick = 100 + kRoar + 1, .light = kNothing},
        {.tick = 100 + kRoar + kRelease, .sounds = "+CLICK", .shows = 'R'},
        {.tick = 220},
    }},
    // A click at the spool-down tick, the engine running and "ROAR" still
    // going: the update arms the spool-down again before it asks whether it
    // is due, so "DOWN" comes a whole spool-down delay later, not now.
    {"click at the spool-down tick", 1, 0.0, {
        {.tick = 100, .clicks = 1, .sounds = "+CLICK +SPOOL", .light = 1, .shows = 'H'},
        {.tick = 100 + kRelease, .sounds = "+CLICK", .shows = 'R'},
        {.tick = 100 + kRoar, .keys = "roar", .sounds = "+ROAR~"},
        {.tick = 250, .reading = kRunning, .light = 0},
        {.tick = 250 + kSpoolDown, .clicks = 1, .sounds = "+CLICK", .shows = 'H'},
        {.tick = 250 + kSpoolDown + kRelease, .sounds = "+CLICK", .shows = 'R'},
        {.tick = 250 + 2 * kSpoolDown, .sounds = "-ROAR +DOWN"},
        {.tick = 360},
    }},
    {"click seen by a later update", 1, 0.0, {
        {.tick = 100, .clicks = 1, .update = false, .sounds = "+CLICK", .shows = 'H'},
        {.tick = 101, .sounds = "+SPOOL", .light = 1},
        {.tick = 100 + kRelease, .sounds = "+CLICK", .shows = 'R'},
        {.tick = 101 + kRoar, .keys = "roar", .sounds = "+ROAR~"},
        {.tick = 210},
    }},
    // The roar deadline goes with the start: no roar at 100 + kRoar.
    {"cancel below kSoundsStopBelow before the roar", 1, 0.0, {
        {.tick = 100, .clicks = 1, .sounds = "+CLICK +SPOOL", .light = 1, .shows = 'H'},
        {.tick = 100 + kRelease, .sounds = "+CLICK", .shows = 'R'},
        {.tick = 150, .clicks = 1, .reading = kSoundsStopBelow - 0.01, .keys = "cancel", .sounds = "+CLICK -SPOOL +DOWN",
         .light = 0, .shows = 'H'},
        {.tick = 151, .light = kNothing},
        {.tick = 150 + kRelease, .sounds = "+CLICK", .shows = 'R'},
        {.tick = 260},
    }},
    {"cancel below kSoundsStopBelow while roaring", 1, 0.0, {
        {.tick = 100, .clicks = 1, .sounds = "+CLICK +SPOOL", .light = 1, .shows = 'H'},
        {.tick = 100 + kRelease, .sounds = "+CLICK", .shows = 'R'},
        {.tick = 100 + kRoar, .keys = "roar", .sounds = "+ROAR~"},
        {.tick = 220, .clicks = 1, .reading = kSlow, .keys = "cancel", .sounds = "+CLICK -SPOOL -ROAR +DOWN", .light = 0,
         .shows = 'H'},
        {.tick = 221, .light = kNothing},
        {.tick = 220 + kRelease, .sounds = "+CLICK", .shows = 'R'},
        {.tick = 300},
    }},
    // At kSoundsStopBelow or above a cancel leaves the start sounds going.
    {"cancel at kSoundsStopBelow while roaring", 1, 0.0, {
        {.tick = 100, .clicks = 1, .sounds = "+CLICK +SPOOL", .light = 1, .shows = 'H'},
        {.tick = 100 + kRelease, .sounds = "+CLICK", .shows = 'R'},
        {.tick = 100 + kRoar, .keys = "roar", .sounds = "+ROAR~"},
        {.tick = 220, .clicks = 1, .reading = kSoundsStopBelow, .keys = "cancel", .sounds = "+CLICK", .light = 0,
         .shows = 'H'},
        {.tick = 221, .light = kNothing},
        {.tick = 220 + kRelease, .sounds = "+CLICK", .shows = 'R'},
        {.tick = 300},
    }},
    // The roar a cancel left going still gives way to "DOWN" once the engine
    // runs; so does one that lost its power.
    {"engine runs after a cancel above kSoundsStopBelow while roaring", 1, 0.0, {
        {.tick = 100, .clicks = 1, .sounds = "+CLICK +SPOOL", .light = 1, .shows = 'H'},
        {.tick = 100 + kRelease, .sounds = "+CLICK", .shows = 'R'},
        {.tick = 100 + kRoar, .keys = "roar", .sounds = "+ROAR~"},
        {.tick = 220, .clicks = 1, .reading = kSpinning, .keys = "cancel", .sounds = "+CLICK", .light = 0, .shows = 'H'},
        {.tick = 221, .light = kNothing},
        {.tick = 220 + kRelease, .sounds = "+CLICK", .shows = 'R'},
        {.tick = 300, .reading = kRunning, .light = 0},
        {.tick = 300 + kSpoolDown, .sounds = "-ROAR +DOWN"},
        {.tick = 360},
    }},
    {"engine runs after power was lost while roaring", 1, 0.0, {
        {.tick = 100, .clicks = 1, .sounds = "+CLICK +SPOOL", .light = 1, .shows = 'H'},
        {.tick = 100 + kRelease, .sounds = "+CLICK", .shows = 'R'},
        {.tick = 100 + kRoar, .keys = "roar", .sounds = "+ROAR~"},
        {.tick = 210, .power = 0, .light = 0},
        {.tick = 300, .reading = kRunning},
        {.tick = 300 + kSpoolDown, .sounds = "-ROAR +DOWN"},
        {.tick = 360},
    }},
    {"cancel above kSoundsStopBelow before the roar", 1, 0.0, {
        {.tick = 100, .clicks = 1, .sounds = "+CLICK +SPOOL", .light = 1, .shows = 'H'},
        {.tick = 100 + kRelease, .sounds = "+CLICK", .shows = 'R'},
        {.tick = 150, .clicks = 1, .reading = kSpinning, .keys = "cancel", .sounds = "+CLICK", .light = 0, .shows = 'H'},
        {.tick = 151, .light = kNothing},
        {.tick = 150 + kRelease, .sounds = "+CLICK", .shows = 'R'},
        {.tick = 260},
    }},
    // A start under way spools down even when cancelled above kRunningAbove.
    {"cancel above kRunningAbove while roaring", 1, 0.0, {
        {.tick = 100, .clicks = 1, .sounds = "+CLICK +SPOOL", .light = 1, .shows = 'H'},
        {.tick = 100 + kRelease, .sounds = "+CLICK", .shows = 'R'},
        {.tick = 100 + kRoar, .keys = "roar", .sounds = "+ROAR~"},
        {.tick = 220, .clicks = 1, .reading = kRunning, .keys = "cancel", .sounds = "+CLICK", .light = 0, .shows = 'H'},
        {.tick = 220 + kRelease, .sounds = "+CLICK", .shows = 'R'},
        {.tick = 220 + kSpoolDown, .sounds = "-ROAR +DOWN"},
        {.tick = 330},
    }},
    {"power lost before the roar", 1, 0.0, {
        {.tick = 100, .clicks = 1, .sounds = "+CLICK +SPOOL", .light = 1, .shows = 'H'},
        {.tick = 100 + kRelease, .sounds = "+CLICK", .shows = 'R'},
        {.tick = 150, .power = 0, .light = 0},
        {.tick = 260},
    }},
    {"engine passes kRunningAbove before the roar", 1, 0.0, {
        {.tick = 100, .clicks = 1, .sounds = "+CLICK +SPOOL", .light = 1, .shows = 'H'},
        {.tick = 100 + kRelease, .sounds = "+CLICK", .shows = 'R'},
        {.tick = 180, .reading = kRunningAbove + 0.01, .light = 0},
        {.tick = 180 + kSpoolDown, .sounds = "+DOWN"},
        {.tick = 260},
    }},
    // The cancelled start's roar tick is the new start's first update: only
    // the new start's roar comes, a roar delay after it.
    {"new start at the cancelled roar tick", 1, 0.0, {
        {.tick = 100, .clicks = 1, .sounds = "+CLICK +SPOOL", .light = 1, .shows = 'H'},
        {.tick = 100 + kRelease, .sounds = "+CLICK", .shows = 'R'},
        {.tick = 150, .clicks = 1, .keys = "cancel", .sounds = "+CLICK -SPOOL +DOWN", .light = 0, .shows = 'H'},
        {.tick = 151, .light = kNothing},
        {.tick = 150 + kRelease, .sounds = "+CLICK", .shows = 'R'},
        {.tick = 100 + kRoar, .clicks = 1, .sounds = "+CLICK +SPOOL", .light = 1, .shows = 'H'},
        {.tick = 100 + kRoar + kRelease, .sounds = "+CLICK", .shows = 'R'},
        {.tick = 100 + 2 * kRoar, .keys = "roar", .sounds = "+ROAR~"},
        {.tick = 310},
    }},
    {"new start after power loss", 1, 0.0, {
        {.tick = 100, .clicks = 1, .sounds = "+CLICK +SPOOL", .light = 1, .shows = 'H'},
        {.tick = 100 + kRelease, .sounds = "+CLICK", .shows = 'R'},
        {.tick = 150, .power = 0, .light = 0},
        {.tick = 190, .power = 1, .light = kNothing},
        {.tick = 195, .clicks = 1, .sounds = "+CLICK", .light = 1, .shows = 'H'},  // "SPOOL" still sounds
        {.tick = 195 + kRelease, .sounds = "+CLICK", .shows = 'R'},
        {.tick = 195 + kRoar, .keys = "roar", .sounds = "+ROAR~"},
        {.tick = 300},
    }},
    {"no power", 0, 0.0, {
        {.tick = 98, .light = 0},
        {.tick = 100, .clicks = 1, .sounds = "+CLICK", .shows = 'H'},
        {.tick = 100 + kRelease, .sounds = "+CLICK", .shows = 'R'},
        {.tick = 215},
    }},
    // Neither engages nor ends; the second click cancels without a sound change.
    {"power 2", 2, 0.0, {
        {.tick = 98, .light = kNothing},
        {.tick = 100, .clicks = 1, .sounds = "+CLICK", .shows = 'H'},
        {.tick = 100 + kRelease, .sounds = "+CLICK", .shows = 'R'},
        {.tick = 150, .clicks = 1, .keys = "cancel", .sounds = "+CLICK", .light = 0, .shows = 'H'},
        {.tick = 151, .light = kNothing},
        {.tick = 150 + kRelease, .sounds = "+CLICK", .shows = 'R'},
        {.tick = 260},
    }},
    {"two clicks between updates from idle", 1, 0.0, {
        {.tick = 100, .clicks = 2, .keys = "cancel", .sounds = "+CLICK +CLICK +DOWN", .light = 0, .shows = 'H'},
        {.tick = 101, .light = kNothing},
        {.tick = 100 + kRelease, .sounds = "+CLICK", .shows = 'R'},
        {.tick = 210},
    }},
    {"second click before the spring-back", 1, 0.0, {
        {.tick = 100, .clicks = 1, .sounds = "+CLICK +SPOOL", .light = 1, .shows = 'H'},
        {.tick = 105, .clicks = 1, .keys = "cancel", .sounds = "+CLICK -SPOOL +DOWN", .light = 0},
        {.tick = 106, .light = kNothing},
        {.tick = 105 + kRelease, .sounds = "+CLICK", .shows = 'R'},
        {.tick = 210},
    }},
    // Count 3 and 4 neither cancel nor stop the start; only an end does.
    {"count 3 and above", 1, 0.0, {
        {.tick = 100, .clicks = 1, .sounds = "+CLICK +SPOOL", .light = 1, .shows = 'H'},
        {.tick = 100 + kRelease, .sounds = "+CLICK", .shows = 'R'},
        {.tick = 150, .clicks = 2, .sounds = "+CLICK +CLICK", .light = kNothing, .shows = 'H'},
        {.tick = 150 + kRelease, .sounds = "+CLICK", .shows = 'R'},
        {.tick = 170, .clicks = 1, .sounds = "+CLICK", .shows = 'H'},
        {.tick = 170 + kRelease, .sounds = "+CLICK", .shows = 'R'},
        {.tick = 100 + kRoar, .keys = "roar", .sounds = "+ROAR~"},
        {.tick = 220, .power = 0, .light = 0},
        {.tick = 240, .power = 1, .light = kNothing},
        {.tick = 250, .clicks = 1, .sounds = "+CLICK +SPOOL", .light = 1, .shows = 'H'},
        {.tick = 250 + kRelease, .sounds = "+CLICK", .shows = 'R'},
        {.tick = 250 + kRoar, .keys = "roar"},  // "ROAR" has looped on since the first
        {.tick = 360},
    }},
    {"reading of exactly kRunningAbove", 1, kRunningAbove, {
        {.tick = 100, .clicks = 1, .sounds = "+CLICK +SPOOL", .light = 1, .shows = 'H'},
        {.tick = 100 + kRelease, .sounds = "+CLICK", .shows = 'R'},
        {.tick = 100 + kRoar, .keys = "roar", .sounds = "+ROAR~"},
        {.tick = 260, .reading = kRunningAbove + 0.01, .light = 0},
        {.tick = 260 + kSpoolDown, .sounds = "-ROAR +DOWN"},
        {.tick = 320},
    }},
    // No start ran, so nothing spools down.
    {"engine running from load", 1, kRunning, {
        {.tick = 98, .light = 0},
        {.tick = 150, .clicks = 1, .sounds = "+CLICK", .shows = 'H'},
        {.tick = 150 + kRelease, .sounds = "+CLICK", .shows = 'R'},
        {.tick = 260},
    }},
    {"click while the engine runs after a start", 1, 0.0, {
        {.tick = 100, .clicks = 1, .sounds = "+CLICK +SPOOL", .light = 1, .shows = 'H'},
        {.tick = 100 + kRelease, .sounds = "+CLICK", .shows = 'R'},
        {.tick = 100 + kRoar, .keys = "roar", .sounds = "+ROAR~"},
        {.tick = 250, .reading = kRunning, .light = 0},
        {.tick = 250 + kSpoolDown, .sounds = "-ROAR +DOWN"},
        {.tick = 440, .clicks = 1, .sounds = "+CLICK", .shows = 'H'},  // the first "DOWN" is over
        {.tick = 440 + kRelease, .sounds = "+CLICK", .shows = 'R'},
        // The host's tick comes round again: each deadline fired once and is
        // disarmed, so its tick passes again without a sound.
        {.tick = 500, .host_tick = 440},                    // the release's
        {.tick = 520, .host_tick = 250 + kSpoolDown - 8},   // the spool-down's
        {.tick = 540, .host_tick = 100 + kRoar - 7},        // the roar's
        {.tick = 560},
    }},
    // A click clears the spool-down's arming: a second start after the
    // engine ran spools down again.
    {"second start after the engine ran", 1, 0.0, {
        {.tick = 100, .clicks = 1, .sounds = "+CLICK +SPOOL", .light = 1, .shows = 'H'},
        {.tick = 100 + kRelease, .sounds = "+CLICK", .shows = 'R'},
        {.tick = 100 + kRoar, .keys = "roar", .sounds = "+ROAR~"},
        {.tick = 250, .reading = kRunning, .light = 0},
        {.tick = 250 + kSpoolDown, .sounds = "-ROAR +DOWN"},
        {.tick = 300, .reading = 0.0, .light = kNothing},
        {.tick = 440, .clicks = 1, .sounds = "+CLICK +SPOOL", .light = 1, .shows = 'H'},  // the first "DOWN" is over
        {.tick = 440 + kRelease, .sounds = "+CLICK", .shows = 'R'},
        {.tick = 440 + kRoar, .keys = "roar", .sounds = "+ROAR~"},
        {.tick = 560, .reading = kRunning, .light = 0},
        {.tick = 560 + kSpoolDown, .sounds = "-ROAR +DOWN"},
        {.tick = 620},
    }},
    // Kill stops every sound: a roar that a cancel left going ends with it,
    // and no "DOWN" follows once the engine runs.
    {"kill after a cancel left the roar going", 1, 0.0, {
        {.tick = 100, .clicks = 1, .sounds = "+CLICK +SPOOL", .light = 1, .shows = 'H'},
        {.tick = 100 + kRelease, .sounds = "+CLICK", .shows = 'R'},
        {.tick = 100 + kRoar, .keys = "roar", .sounds = "+ROAR~"},
        {.tick = 220, .clicks = 1, .reading = kSpinning, .keys = "cancel", .sounds = "+CLICK", .light = 0, .shows = 'H'},
        {.tick = 221, .light = kNothing},
        {.tick = 220 + kRelease, .sounds = "+CLICK", .shows = 'R'},
        {.tick = 250, .reinstall = true},
        {.tick = 300, .reading = kRunning, .light = 0},
        {.tick = 360},
    }},
    {"engine dips and rises again", 1, 0.0, {
        {.tick = 100, .clicks = 1, .sounds = "+CLICK +SPOOL", .light = 1, .shows = 'H'},
        {.tick = 100 + kRelease, .sounds = "+CLICK", .shows = 'R'},
        {.tick = 100 + kRoar, .keys = "roar", .sounds = "+ROAR~"},
        {.tick = 250, .reading = kRunning, .light = 0},
        {.tick = 250 + kSpoolDown, .sounds = "-ROAR +DOWN"},
        {.tick = 300, .reading = kSlow, .light = kNothing},
        {.tick = 310, .reading = kRunning, .light = 0},
        {.tick = 400},
    }},
    // The release's tick passes unseen: the switch stays held until a click
    // re-arms the release.
    {"release tick passed unseen", 1, 0.0, {
        {.tick = 100, .clicks = 1, .sounds = "+CLICK +SPOOL", .light = 1, .shows = 'H'},
        {.tick = 100 + kRelease, .update = false},
        {.tick = 140, .clicks = 1, .keys = "cancel", .sounds = "+CLICK -SPOOL +DOWN", .light = 0},
        {.tick = 141, .light = kNothing},
        {.tick = 140 + kRelease, .sounds = "+CLICK", .shows = 'R'},
        {.tick = 210},
    }},
    // State outlives a kill: the deadlines still come due at their ticks.
    {"kill and install again mid-start", 1, 0.0, {
        {.tick = 100, .clicks = 1, .sounds = "+CLICK +SPOOL", .light = 1, .shows = 'H'},
        {.tick = 104, .reinstall = true},
        {.tick = 100 + kRelease, .sounds = "+CLICK", .shows = 'R'},
        {.tick = 150, .reinstall = true},
        {.tick = 100 + kRoar, .keys = "roar", .sounds = "+ROAR~"},
        {.tick = 250, .reading = kRunning, .light = 0},
        {.tick = 260, .reinstall = true},
        {.tick = 250 + kSpoolDown, .sounds = "+DOWN"},  // "ROAR" went with the kill
        {.tick = 310},
    }},
};

void PrintTo(const Timeline& timeline, std::ostream* out) { *out << timeline.name; }
void PrintTo(const Build& build, std::ostream* out) { *out << build.folder; }

std::string CaseName(const Build& build, const char* what) {
    std::string name = std::string(build.folder) + "_" + what;
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
}

class StarterTimeline : public Starter, public ::testing::WithParamInterface<std::tuple<Build, Timeline>> {};

TEST_P(StarterTimeline, SeesWhatEachTickLists) {
    const auto& [build, timeline] = GetParam();
    Load(build);
    Start();
    Run(timeline);
}

INSTANTIATE_TEST_SUITE_P(Builds, StarterTimeline,
    ::testing::Combine(::testing::ValuesIn(kBuilds), ::testing::ValuesIn(kTimelines)),
    [](const auto& info) { return CaseName(std::get<0>(info.param), std::get<1>(info.param).name); });

// --- The same start with parts of the panel missing ----------------------------

class StarterBuild : public Starter, public ::testing::WithParamInterface<Build> {};

TEST_P(StarterBuild, StartRunsWithTheLightUnbound) {
    Load(GetParam(), /*own_light=*/false);
    Start();
    Run(kNormalStart);
}

TEST_P(StarterBuild, StartRunsSilentlyWithoutASoundDevice) {
    sim::SetSoundDevicePresent(false);
    Load(GetParam());
    Start();
    Run(kNormalStart, /*hear=*/false);
    EXPECT_TRUE(sim::SoundLog().empty());
}

TEST_P(StarterBuild, KillFreesTheSoundsInTableOrder) {
    const int devices = sim::LiveSoundObjects().devices;
    Load(GetParam());
    Start();
    sim::ClearSoundLog();
    gauge->Kill();
    std::vector<std::string> released;
    for (const sim::SoundLogEntry& e : sim::SoundLog()) {
        if (e.action == sim::SoundAction::Released) released.push_back(sound_name(e.buffer_bytes));
    }
    EXPECT_EQ(released, (std::vector<std::string>{"CLICK", "SPOOL", "ROAR", "DOWN"}));
    EXPECT_EQ(sim::LiveSoundObjects().devices, devices);
}

// --- Records and host calls ----------------------------------------------------

TEST_P(StarterBuild, RecordsCarryTheSwitchValues) {
    const Build& build = GetParam();
    Load(build);
    EXPECT_EQ(gauge->name(), build.gauge_name);
    const frame::ModuleLinkage& link = *gauge->linkage();
    EXPECT_EQ(link.module_id, 0x13u);
    EXPECT_NE(link.module_init, nullptr);
    EXPECT_EQ(link.module_init, link.module_deinit) << "one routine fills both fields";
    EXPECT_EQ(link.gauges[1], nullptr);
    EXPECT_EQ(gauge->header()->version, 610u);
    EXPECT_EQ(gauge->header()->default_size, 57u);
    EXPECT_EQ(host::ResourceLanguages(gauge->module()), (std::set<std::uint16_t>{0x0809})) << "U.K. English";

    const frame::BackgroundElement& bg = *gauge->background();
    EXPECT_EQ(bg.element.bitmap_id, 0x1000u);
    EXPECT_EQ(bg.element.image_flags, 1u);
    EXPECT_EQ(bg.element.children[1], nullptr);
    const frame::OverlayElement& ov = *gauge->overlay();
    EXPECT_EQ(ov.element.kind, 4u);
    EXPECT_EQ(ov.element.bitmap_id, 0x2000u);
    EXPECT_EQ(ov.element.image_flags, 0x40000003u);
    EXPECT_EQ(ov.element.failures, nullptr);
    EXPECT_EQ(ov.source.token, 0u);
    EXPECT_EQ(ov.word_112, 2u);

    struct Area { std::uint32_t kind; std::int32_t x, y, w, h, cursor; std::uint32_t help, mask, id; bool routine; };
    const Area expected[] = {
        {1, 0, 0, 0, 0, -1, 0, 0, 0, false},
        {2, 0, 0, 56, 94, 5, 0, 0x20000000, 0, true},
        {3, 0, 0, 0, 0, -1, 0, 0, 0, false},
        {0, 0, 0, 0, 0, -1, 0, 0, 0, false},
    };
    Start();
    const frame::MouseArea* areas = gauge->mouse_areas();
    ASSERT_NE(areas, nullptr) << "install registers the mouse areas";
    for (int i = 0; i < 4; ++i) {
        const frame::MouseArea& a = areas[i];
        const Area& e = expected[i];
        EXPECT_EQ(a.kind, e.kind) << i;
        EXPECT_EQ(a.x, e.x); EXPECT_EQ(a.y, e.y); EXPECT_EQ(a.width, e.w); EXPECT_EQ(a.height, e.h) << i;
        EXPECT_EQ(a.cursor, e.cursor) << i;
        EXPECT_EQ(a.help_id, e.help) << i;
        EXPECT_EQ(a.event_mask, e.mask) << i;
        EXPECT_EQ(a.event_id, e.id) << i;
        EXPECT_EQ(a.routine != nullptr, e.routine) << i;
        EXPECT_EQ(a.routine_data, 0u) << i;
    }
}

TEST_P(StarterBuild, InstallAsksTheDeviceForWhatTheSoundsNeed) {
    const void* window = MakeActiveWindow();
    ASSERT_NE(window, nullptr) << "no active window";
    Load(GetParam());
    sim::ClearAsked();
    Start();
    ExpectInstallAsked(window, 4);
    DropActiveWindow(window);
}

TEST_P(StarterBuild, ShowsAtRestUntilClickedAndHeldLooksDifferent) {
    Load(GetParam());
    EXPECT_FALSE(gauge->overlay_shown());
    Start();
    const host::Image rest = gauge->Compose();
    EXPECT_EQ(rest.width, 56);
    EXPECT_EQ(rest.height, 94);
    EXPECT_FALSE(panel.Click(*gauge, 56, 10)) << "outside the picture";
    EXPECT_FALSE(panel.Click(*gauge, 10, 94));
    EXPECT_FALSE(gauge->overlay_shown());
    ASSERT_TRUE(panel.Click(*gauge, 55, 93));
    EXPECT_TRUE(gauge->overlay_shown());
    EXPECT_NE(gauge->Compose().rgb, rest.rgb);
    EXPECT_EQ(gauge->overlay()->element.image_flags, 3u) << "a click clears only the hidden bit";
}

TEST_P(StarterBuild, RoutinesCallTheHostInTheirOrder) {
    const Build& build = GetParam();
    Load(build);
    gauge->Install();
    gauge->Initialize();
    gauge->Update();
    std::uint32_t result = 1;
    ASSERT_TRUE(panel.Click(*gauge, 0, 0, &result));
    EXPECT_EQ(result, 0u);
    gauge->Generate(0xCAFEF00D);
    gauge->Draw();
    gauge->Kill();
    const std::string power = std::string("RegisterNamedVar(") + build.power + ")";
    const std::vector<std::string> expected = {
        "InstallElements", "InstallMouseAreas", "RegisterMouseAreas", power,
        "InitializeElements", std::string("BindNamedVar(") + build.light + ")",
        "RefreshHostVar", "RefreshHostVar", "UpdateElements",
        "RefreshHostVar",
        "GenerateElements", "DrawElements",
        "KillElements", "UnregisterMouseAreas", std::string("UnregisterNamedVar(") + build.power + ")",
    };
    EXPECT_EQ(panel.CallNames(), expected);

    const auto root = reinterpret_cast<std::uintptr_t>(gauge->background());
    std::vector<std::uintptr_t> refreshed;
    for (const host::ServiceCall& c : panel.calls()) {
        switch (c.service) {
            case host::Service::InstallElements: case host::Service::UpdateElements:
            case host::Service::InitializeElements: case host::Service::GenerateElements:
            case host::Service::DrawElements: case host::Service::KillElements:
                EXPECT_EQ(c.args[0], root) << host::ServiceName(c.service);
                break;
            case host::Service::InstallMouseAreas:
                EXPECT_EQ(c.args[1], reinterpret_cast<std::uintptr_t>(gauge->header()));
                EXPECT_EQ(c.args[2], reinterpret_cast<std::uintptr_t>(&gauge->picture_record()) + 4);
                break;
            case host::Service::RegisterNamedVar:
                EXPECT_EQ(c.args[1], 19u);
                break;
            case host::Service::RefreshHostVar:
                refreshed.push_back(c.args[1]);
                break;
            default:
                break;
        }
        if (c.service == host::Service::GenerateElements) {
            EXPECT_EQ(c.args[1], 0xCAFEF00Du);
        }
    }
    EXPECT_EQ(refreshed, (std::vector<std::uintptr_t>{build.reading_token, 1, 1}))
        << "the update refreshes the reading then the tick; the click the tick alone";
    EXPECT_EQ(panel.Named(build.power), nullptr) << "kill withdraws the name";
}

TEST_P(StarterBuild, ClickAnswersZeroWhateverItIsGiven) {
    Load(GetParam());
    Start();
    const frame::MouseArea& live = gauge->mouse_areas()[1];
    host::Panel::ModuleCall call(panel, *gauge);  // the host calls it, with words of its choice
    for (std::uint32_t a : {0u, 1u, 0xFFFFFFFFu}) {
        EXPECT_EQ(live.routine(a, ~a), 0u) << a;
    }
}

// The engine-4 starter wears the fuel pump's rocker, the engine-2 one a lever.
TEST_F(Starter, EachBuildShowsItsOwnPictures) {
    std::vector<host::Gauge*> starters;
    for (const Build& build : kBuilds) {
        std::string error;
        starters.push_back(panel.Load(testing_support::ModulePath("crankswitch", build.folder), &error));
        ASSERT_NE(starters.back(), nullptr) << error;
    }
    std::string error;
    host::Gauge* pump = panel.Load(testing_support::ModulePath("feedswitch"), &error);
    ASSERT_NE(pump, nullptr) << error;
    panel.InstallAll();
    host::Gauge* engine4 = starters[0];
    host::Gauge* engine2 = starters[1];
    EXPECT_EQ(engine4->Compose().rgb, pump->Compose().rgb);
    EXPECT_NE(engine2->Compose().rgb, engine4->Compose().rgb);
    for (host::Gauge* g : {engine4, engine2, pump}) ASSERT_TRUE(panel.Click(*g, 1, 1));
    EXPECT_EQ(engine4->Compose().rgb, pump->Compose().rgb);
    EXPECT_NE(engine2->Compose().rgb, engine4->Compose().rgb);
    panel.KillAll();
}

INSTANTIATE_TEST_SUITE_P(Builds, StarterBuild, ::testing::ValuesIn(kBuilds),
                         [](const auto& info) { return std::string(info.param.folder); });

}  // namespace
