// The engine-4 starter written as tightly as it can be, for the instruction
// benchmark: the same records, host calls, key events, sounds and writes as
// gauges/crankswitch, in the same order, with nothing shared but the records'
// types, the delays and thresholds (constants.h) and the sound layer's open
// and close.
#include <array>
#include <cstdint>

#include "frame/records.h"
#include "frame/switch_records.h"
#include "gauges/crankswitch/constants.h"
#include "minimal_sound.h"

namespace {

using namespace frame;

// As a double this is 4294967295.0, so Due stays false for a disarmed deadline unless the tick
// reaches that very value.
constexpr std::uint32_t kDisarmed = 0xFFFFFFFF;

extern GaugeHeader header;
constinit OverlayElement overlay = SwitchOverlay(&header);
constinit ElementHeader* const overlay_list[] = {&overlay.element, nullptr};
constinit BackgroundElement background = SwitchBackground(&header, overlay_list);
constinit ElementHeader* const element_list = &background.element;

std::uint32_t GAUGE_CALL Click(std::uint32_t, std::uint32_t);
constinit std::array<MouseArea, 4> areas = SwitchMouseAreas(&Click);

constinit HostVar reading = {240, nullptr, 0, 0.0, 0.0};
constinit HostVar tick = {1, nullptr, 0, 0.0, 0.0};
// Nothing in this module writes power: Install hands its address to the host, and Update only
// reads it.
constinit std::int32_t power = 0;
constinit HostVar light = {0, nullptr, 0, 0.0, 0.0};
constinit SoundSlot click_sound = {"CLICK", nullptr};
constinit SoundSlot spool_sound = {"SPOOL", nullptr};
constinit SoundSlot roar_sound = {"ROAR", nullptr};
constinit SoundSlot down_sound = {"DOWN", nullptr};
constinit SoundSlot* const table[] = {&click_sound, &spool_sound, &roar_sound, &down_sound, nullptr};

// Click counts up and Update consumes: 0 is no start, 1 a start in progress, 2 a request to cancel
// it.
constinit std::int32_t clicks = 0;
constinit std::uint32_t release = kDisarmed;
constinit std::uint32_t roar = kDisarmed;
constinit std::uint32_t spool_down = kDisarmed;
constinit bool spool_started = false;
constinit bool roar_started = false;
constinit bool down_armed = false;
// Set together with roar_started but outlives it: the end of a start clears roar_started while the
// looping sound plays on, and this flag remembers that until Update stops the roar or Kill runs.
constinit bool roar_going = false;

// The sum loses its fraction on the way to an integer: a now of 100.5 with a delay of 20 gives
// 120.
std::uint32_t Arm(double now, double delay) { return static_cast<std::uint32_t>(static_cast<std::int64_t>(now + delay)); }
// An exact match, not a test for having passed: a deadline of 120 is due only in an update that
// reads 120.0.
bool Due(std::uint32_t deadline, double now) { return static_cast<double>(deadline) == now; }
void Light(std::int32_t value) {
    // The pointer starts null, so writes are dropped for as long as the name has no storage bound
    // to it.
    if (light.bound != nullptr) *light.bound = value;
}

// The table read from ImportTable once per routine, the root once through
// the header's element list.
PanelHost& Host() { return *ImportTable.panel; }
ElementHeader* Root() { return *header.element_list; }

void GAUGE_CALL Query() { Host().QueryElements(Root()); }

void GAUGE_CALL Install(HMODULE module) {
    PanelHost& host = Host();
    host.InstallElements(Root(), module);
    host.InstallMouseAreas(areas.data(), &header, static_cast<const char*>(background.picture) + 4);
    host.RegisterMouseAreas(areas.data(), &header);
    SoundSystemOpen(table, module);
    host.RegisterNamedVar(&power, 19, "startvolts4_on");
}

void GAUGE_CALL Initialize() {
    PanelHost& host = Host();
    host.InitializeElements(Root());
    host.BindNamedVar(&light, "start4_light");
}

void GAUGE_CALL Update() {
    PanelHost& host = Host();
    host.RefreshHostVar(&reading);
    host.RefreshHostVar(&tick);
    const double now = tick.value;
    const bool running = reading.value > crankswitch::kRunningAbove;
    if (Due(release, now)) {
        minimal::Play(&click_sound, 0);
        overlay.element.image_flags |= kOverlayHidden;
        release = kDisarmed;
    }
    if (Due(roar, now) && !roar_started) {
        roar = kDisarmed;
        host.SendKeyEvent(0x1019A, 0);
        minimal::Play(&roar_sound, DSBPLAY_LOOPING);
        roar_started = roar_going = true;
    }
    // Taken before the branches below, because a reading above kRunningAbove zeroes clicks and so
    // clears spool_started in this same update; the spool-down test still has to know that a start
    // was engaged.
    const bool engaged = spool_started;
    if (clicks == 2) {
        clicks = 0;
        Light(0);
        roar = kDisarmed;
        host.SendKeyEvent(0x10199, 0);
        if (power == 1 && reading.value < crankswitch::kSoundsStopBelow) {
            minimal::Stop(&spool_sound);
            minimal::Stop(&roar_sound);
            minimal::Play(&down_sound, 0);
            roar_going = false;
        }
    } else if (power == 0 || running) {
        clicks = 0;
        Light(0);
        // Drops a roar that is still pending; one already looping is left playing here.
        roar = kDisarmed;
    } else if (power == 1 && clicks == 1) {
        Light(1);
        // Only the first update of a start arms the roar; arming again each time would keep moving
        // the deadline ahead of the tick.
        if (!spool_started) {
            roar = Arm(now, crankswitch::kRoarDelay);
            minimal::Play(&spool_sound, 0);
            spool_started = true;
        }
    }
    if (clicks == 0) spool_started = roar_started = false;
    // down_armed latches until the next Click. Without it, roar_going would re-arm the deadline at
    // every update, and it would move along with the tick instead of coming due.
    if (running && !down_armed && (engaged || roar_going)) {
        spool_down = Arm(now, crankswitch::kSpoolDownDelay);
        down_armed = true;
    }
    if (Due(spool_down, now)) {
        minimal::Stop(&roar_sound);
        minimal::Play(&down_sound, 0);
        spool_down = kDisarmed;
        roar_going = false;
    }
    host.UpdateElements(Root());
}

void GAUGE_CALL Generate(std::uint32_t value) { Host().GenerateElements(Root(), value); }
void GAUGE_CALL Draw() { Host().DrawElements(Root()); }

void GAUGE_CALL Kill() {
    PanelHost& host = Host();
    host.KillElements(Root());
    host.UnregisterMouseAreas(areas.data(), &header);
    SoundSystemClose(table);
    // The variables outlive Kill, so a later Install must not find a roar still marked as going.
    roar_going = false;
    host.UnregisterNamedVar("startvolts4_on");
}

std::uint32_t GAUGE_CALL Click(std::uint32_t, std::uint32_t) {
    // Runs outside Update, so it refreshes tick itself before basing the release deadline on it.
    Host().RefreshHostVar(&tick);
    release = Arm(tick.value, crankswitch::kReleaseDelay);
    minimal::PlayInline(&click_sound, 0);
    overlay.element.image_flags &= ~kOverlayHidden;
    ++clicks;
    down_armed = false;
    return 0;
}

constinit GaugeHeader header = {kGaugeVersion, "VXR Jet Engine 4 Starter", &element_list,
                                &Query, &Install, &Initialize, &Update, &Generate, &Draw, &Kill,
                                0, kDefaultSize, {}};

void GAUGE_CALL Nothing() {}

}  // namespace

extern "C" {
constinit frame::ModuleLinkage Linkage = {kModuleId, &Nothing, &Nothing, {}, {&header, nullptr}};
}
