// "VXR Jet Engine 4 Fuel Pump": the OFF/ON rocker of the engine-4 fuel pump.
// The pump runs while "volts4_on" is 1 and the rocker is at ON; otherwise the
// gauge tells the host so at every update and plays the spool-down sound
// kSpoolDownDelay ticks after the engine was last seen running (constants.h).
#include <array>
#include <cstdint>

#include "frame/gauge.h"
#include "gauges/feedswitch/constants.h"
#include "frame/switch_records.h"
#include "sound/sound.h"
#include "roster_entry.h"

namespace feedswitch {

using namespace frame;

// Its roster entry lists volts4_on; pump4_ok and pump4_light; the engine's
// speed and the tick; the key event sent while the pump does not run.
constexpr char kGaugeName[] = ROSTER_ENTRY_GAUGE_NAME;
static_assert(roster_entry::kRegisters.size() == 1 && roster_entry::kBinds.size() == 2 &&
              roster_entry::kReads.size() == 2 && roster_entry::kSends.size() == 1, "the fuel pump's entry");
constexpr std::uint32_t kReadingToken = roster_entry::kReads[0];  // engine-4 speed
constexpr std::uint32_t kTickToken = roster_entry::kReads[1];
constexpr std::uint32_t kPumpOffEvent = roster_entry::kSends[0];

enum class Rocker : std::int32_t { Off = 0, On = 1 };

// --- Records ----------------------------------------------------------------

extern GaugeHeader header;

// The rocker at ON, hidden from load: the switch shows OFF.
constinit OverlayElement overlay = SwitchOverlay(&header);
constinit ElementHeader* const overlay_list[] = {&overlay.element, nullptr};

// The rocker at OFF.
constinit BackgroundElement background = SwitchBackground(&header, overlay_list);
constinit ElementHeader* const element_list = &background.element;

std::uint32_t GAUGE_CALL SwitchClick(std::uint32_t, std::uint32_t);
constinit std::array<MouseArea, 4> mouse_areas = SwitchMouseAreas(&SwitchClick);

constinit HostVar reading = {kReadingToken, nullptr, 0, 0.0, 0.0};
constinit HostVar tick = {kTickToken, nullptr, 0, 0.0, 0.0};

// Owned; other gauges write it.
constinit std::int32_t volts4_on = 0;

// Owned by other gauges; written at every update.
constinit HostVar pump4_ok = {0, nullptr, 0, 0.0, 0.0};
constinit HostVar pump4_light = {0, nullptr, 0, 0.0, 0.0};

constinit SoundSlot click_sound = {"CLICK", nullptr};
constinit SoundSlot down_sound = {"DOWN", nullptr};
constinit SoundSlot* const sound_table[] = {&click_sound, &down_sound, nullptr};

// Of this file alone (static), so that no host call can be thought to change them.
static constinit Rocker rocker = Rocker::Off;
static constinit TickDeadline spool_down = kDisarmed;

// --- Routines ---------------------------------------------------------------

// Of this file alone: called from the update only, it becomes part of it.
static void PumpLogic(PanelHost& host);

struct Pump {
    static constexpr GaugeHeader& header = feedswitch::header;
    static constexpr BackgroundElement& background = feedswitch::background;
    static constexpr MouseArea* mouse_areas = feedswitch::mouse_areas.data();
    static constexpr OwnedVar owned[] = {{&volts4_on, roster_entry::kRegisters[0]}};
    static constexpr BoundVar bound[] = {{&pump4_ok, roster_entry::kBinds[0]}, {&pump4_light, roster_entry::kBinds[1]}};
    static constexpr HostVar* refreshed[] = {&reading, &tick};
    static constexpr bool kUpdatesElements = true;
    static void OpenSound(HMODULE module) { SoundSystemOpen(sound_table, module); }
    static void CloseSound() { SoundSystemClose(sound_table); }
    static void Logic(PanelHost& host) { PumpLogic(host); }
};

using Routines = StandardRoutines<Pump>;

constinit GaugeHeader header = MakeGaugeHeader<Routines>(kGaugeName, &element_list);

// --- Logic ------------------------------------------------------------------

// Every click toggles, whatever the pump's power; the pump follows at the
// next update.
std::uint32_t GAUGE_CALL SwitchClick(std::uint32_t, std::uint32_t) {
    PlaySlotInline(&click_sound, 0);
    if (rocker != Rocker::Off) {
        rocker = Rocker::Off;
        HideOverlay(overlay);
    } else {
        rocker = Rocker::On;
        ShowOverlay(overlay);
    }
    return 0;
}

// Decided afresh at every update; the pump's state is not kept.
static void PumpLogic(PanelHost& host) {
    const bool runs = volts4_on == 1 && rocker == Rocker::On;
    const std::int32_t pump = runs ? 1 : 0;
    WriteBound(pump4_ok, pump);
    WriteBound(pump4_light, pump);
    if (runs) return;

    host.SendKeyEvent(kPumpOffEvent, 0);
    // Re-armed while the engine keeps running, so "DOWN" comes kSpoolDownDelay
    // ticks after the last update that saw it running.
    if (reading.value > kRunningAbove) ArmDeadline(spool_down, tick.value, kSpoolDownDelay);
    if (DeadlineDue(spool_down, tick.value)) {
        PlaySlot(&down_sound, 0);
        DisarmDeadline(spool_down);
    }
}

}  // namespace feedswitch

extern "C" {
constinit frame::ModuleLinkage Linkage =
    frame::MakeLinkage(&feedswitch::header, &frame::ModuleNothing, &frame::ModuleNothing);
}
