// "VXR Jet Engine 4 Starter" / "VXR Jet Engine 2 Starter": the spring-return
// starter switch of one engine. A click engages the start (light, spool-up,
// and kRoarDelay ticks later the roar); the engine passing kRunningAbove ends
// it and the roar spools down kSpoolDownDelay ticks later; a second click
// cancels. Built once per engine, from that build's roster entry
// (roster_entry.h); the delays and thresholds are in constants.h.
#include <array>
#include <cstdint>

#include "frame/gauge.h"
#include "gauges/crankswitch/constants.h"
#include "frame/switch_records.h"
#include "sound/sound.h"
#include "roster_entry.h"

namespace crankswitch {

using namespace frame;

// --- The build --------------------------------------------------------------

struct Build {
    const char* gauge_name;
    std::uint32_t reading_token;  // the engine's speed
    const char* power_name;       // owned: the starter has power while it is 1
    const char* light_name;       // another gauge's: the start light
    std::uint32_t roar_event;
    std::uint32_t cancel_event;
};

// The entry lists the engine's speed and then the tick, and the roar's key
// event before the cancel's.
constexpr std::uint32_t kTickToken = 1;
static_assert(roster_entry::kRegisters.size() == 1 && roster_entry::kBinds.size() == 1 &&
              roster_entry::kReads.size() == 2 && roster_entry::kReads[1] == kTickToken &&
              roster_entry::kSends.size() == 2, "a starter's entry: power, light, speed and tick, roar and cancel");
constexpr Build kBuild = {roster_entry::kGaugeName, roster_entry::kReads[0], roster_entry::kRegisters[0],
                          roster_entry::kBinds[0], roster_entry::kSends[0], roster_entry::kSends[1]};

// --- Records ----------------------------------------------------------------

extern GaugeHeader header;

// The switch held, hidden from load: it shows at rest.
constinit OverlayElement overlay = SwitchOverlay(&header);
constinit ElementHeader* const overlay_list[] = {&overlay.element, nullptr};

// The switch at rest.
constinit BackgroundElement background = SwitchBackground(&header, overlay_list);
constinit ElementHeader* const element_list = &background.element;

std::uint32_t GAUGE_CALL SwitchClick(std::uint32_t, std::uint32_t);
constinit std::array<MouseArea, 4> mouse_areas = SwitchMouseAreas(&SwitchClick);

constinit HostVar reading = {kBuild.reading_token, nullptr, 0, 0.0, 0.0};
constinit HostVar tick = {kTickToken, nullptr, 0, 0.0, 0.0};

// Owned; other gauges write it.
constinit std::int32_t starter_power = 0;

// Another gauge's; written 1 while a start is engaged.
constinit HostVar start_light = {0, nullptr, 0, 0.0, 0.0};

constinit SoundSlot click_sound = {"CLICK", nullptr};
constinit SoundSlot spool_sound = {"SPOOL", nullptr};
constinit SoundSlot roar_sound = {"ROAR", nullptr};
constinit SoundSlot down_sound = {"DOWN", nullptr};
constinit SoundSlot* const sound_table[] = {&click_sound, &spool_sound, &roar_sound, &down_sound, nullptr};

// The start sequence. The click count is the mode: 0 idle, 1 start
// requested or engaged, 2 cancel requested, 3 and more waits for an end.
// Of this file alone (static), so that no host call can be thought to change
// them: a value tested again after a host call is not read again.
static constinit std::int32_t click_count = 0;
static constinit TickDeadline release = kDisarmed;     // the held switch springs back
static constinit TickDeadline roar = kDisarmed;        // the roar key event and "ROAR"
static constinit TickDeadline spool_down = kDisarmed;  // "ROAR" gives way to "DOWN"
static constinit bool spool_started = false;
static constinit bool roar_started = false;
static constinit bool down_armed = false;
static constinit bool roar_going = false;  // "ROAR" started, and no spool-down or cancel stopped it

// --- Routines ---------------------------------------------------------------

// Of this file alone: called from the update only, it becomes part of it.
static void StarterLogic(PanelHost& host);

struct Starter {
    static constexpr GaugeHeader& header = crankswitch::header;
    static constexpr BackgroundElement& background = crankswitch::background;
    static constexpr MouseArea* mouse_areas = crankswitch::mouse_areas.data();
    static constexpr OwnedVar owned[] = {{&starter_power, kBuild.power_name}};
    static constexpr BoundVar bound[] = {{&start_light, kBuild.light_name}};
    static constexpr HostVar* refreshed[] = {&reading, &tick};
    static constexpr bool kUpdatesElements = true;
    static void OpenSound(HMODULE module) { SoundSystemOpen(sound_table, module); }
    static void CloseSound() { SoundSystemClose(sound_table); roar_going = false; }  // kill stops "ROAR" too
    static void Logic(PanelHost& host) { StarterLogic(host); }
};

using Routines = StandardRoutines<Starter>;

constinit GaugeHeader header = MakeGaugeHeader<Routines>(kBuild.gauge_name, &element_list);

// --- Logic ------------------------------------------------------------------

// Held until kReleaseDelay ticks after the latest click; the update decides what the
// click means.
std::uint32_t GAUGE_CALL SwitchClick(std::uint32_t, std::uint32_t) {
    Host().RefreshHostVar(&tick);
    ArmDeadline(release, tick.value, kReleaseDelay);
    PlaySlotInline(&click_sound, 0);
    ShowOverlay(overlay);
    ++click_count;
    down_armed = false;
    return 0;
}

namespace {

void SetLight(std::int32_t value) { WriteBound(start_light, value); }

// A start that is over must not roar later: a pending roar would otherwise
// fire after the pilot cancelled, or be skipped when a new start arms its own.
void EndStart() {
    click_count = 0;
    SetLight(0);
    DisarmDeadline(roar);
}

}  // namespace

static void StarterLogic(PanelHost& host) {
    const double now = tick.value;
    const bool running = reading.value > kRunningAbove;

    if (DeadlineDue(release, now)) {
        PlaySlot(&click_sound, 0);
        HideOverlay(overlay);
        DisarmDeadline(release);
    }

    if (DeadlineDue(roar, now) && !roar_started) {
        DisarmDeadline(roar);
        host.SendKeyEvent(kBuild.roar_event, 0);
        PlaySlot(&roar_sound, DSBPLAY_LOOPING);
        roar_started = true;
        roar_going = true;
    }

    // Only a start that was under way, or a roar it left going, can spool
    // down; an engine that was running without one (at load, or clicked while
    // running) has no roar to end.
    const bool start_was_engaged = spool_started;

    if (click_count == 2) {
        EndStart();
        host.SendKeyEvent(kBuild.cancel_event, 0);
        if (starter_power == 1 && reading.value < kSoundsStopBelow) {
            StopSlot(&spool_sound);
            StopSlot(&roar_sound);
            PlaySlot(&down_sound, 0);
            roar_going = false;
        }
    } else if (starter_power == 0 || running) {
        EndStart();
    } else if (starter_power == 1 && click_count == 1) {
        SetLight(1);
        if (!spool_started) {
            ArmDeadline(roar, now, kRoarDelay);
            PlaySlot(&spool_sound, 0);
            spool_started = true;
        }
    }

    if (click_count == 0) {
        spool_started = false;
        roar_started = false;
    }

    if (running && !down_armed && (start_was_engaged || roar_going)) {
        ArmDeadline(spool_down, now, kSpoolDownDelay);
        down_armed = true;
    }

    if (DeadlineDue(spool_down, now)) {
        StopSlot(&roar_sound);
        PlaySlot(&down_sound, 0);
        DisarmDeadline(spool_down);
        roar_going = false;
    }
}

}  // namespace crankswitch

extern "C" {
constinit frame::ModuleLinkage Linkage =
    frame::MakeLinkage(&crankswitch::header, &frame::ModuleNothing, &frame::ModuleNothing);
}
