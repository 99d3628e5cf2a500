// The fuel pump written as tightly as it can be, for the instruction
// benchmark: the same records, host calls, sounds and writes as
// gauges/feedswitch, in the same order, with nothing shared but the records'
// types, the delay and threshold (constants.h) and the sound layer's open and
// close.
#include <array>
#include <cstdint>

#include "frame/records.h"
#include "frame/switch_records.h"
#include "gauges/feedswitch/constants.h"
#include "minimal_sound.h"

namespace {

using namespace frame;

extern GaugeHeader header;
constinit OverlayElement overlay = SwitchOverlay(&header);
constinit ElementHeader* const overlay_list[] = {&overlay.element, nullptr};
constinit BackgroundElement background = SwitchBackground(&header, overlay_list);
constinit ElementHeader* const element_list = &background.element;

std::uint32_t GAUGE_CALL Click(std::uint32_t, std::uint32_t);
constinit std::array<MouseArea, 4> areas = SwitchMouseAreas(&Click);

constinit HostVar reading = {240, nullptr, 0, 0.0, 0.0};
constinit HostVar tick = {1, nullptr, 0, 0.0, 0.0};
constinit std::int32_t volts = 0;
constinit HostVar ok = {0, nullptr, 0, 0.0, 0.0};
constinit HostVar light = {0, nullptr, 0, 0.0, 0.0};
constinit SoundSlot click_sound = {"CLICK", nullptr};
constinit SoundSlot down_sound = {"DOWN", nullptr};
constinit SoundSlot* const table[] = {&click_sound, &down_sound, nullptr};
constinit bool on = false;
constinit std::uint32_t spool_down = 0xFFFFFFFF;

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
    host.RegisterNamedVar(&volts, 19, "volts4_on");
}

void GAUGE_CALL Initialize() {
    PanelHost& host = Host();
    host.InitializeElements(Root());
    host.BindNamedVar(&ok, "pump4_ok");
    host.BindNamedVar(&light, "pump4_light");
}

void GAUGE_CALL Update() {
    PanelHost& host = Host();
    host.RefreshHostVar(&reading);
    host.RefreshHostVar(&tick);
    const std::int32_t runs = volts == 1 && on;
    if (ok.bound != nullptr) *ok.bound = runs;
    if (light.bound != nullptr) *light.bound = runs;
    if (!runs) {
        host.SendKeyEvent(0x101D2, 0);
        if (reading.value > feedswitch::kRunningAbove) {
            spool_down = static_cast<std::uint32_t>(static_cast<std::int64_t>(tick.value + feedswitch::kSpoolDownDelay));
        }
        if (static_cast<double>(spool_down) == tick.value) {
            minimal::Play(&down_sound, 0);
            spool_down = 0xFFFFFFFF;
        }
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
    host.UnregisterNamedVar("volts4_on");
}

std::uint32_t GAUGE_CALL Click(std::uint32_t, std::uint32_t) {
    minimal::PlayInline(&click_sound, 0);
    // Set and cleared, not flipped: the bit follows the rocker whatever it held.
    if (on) {
        on = false;
        overlay.element.image_flags |= kOverlayHidden;
    } else {
        on = true;
        overlay.element.image_flags &= ~kOverlayHidden;
    }
    return 0;
}

constinit GaugeHeader header = {kGaugeVersion, "VXR Jet Engine 4 Fuel Pump", &element_list,
                                &Query, &Install, &Initialize, &Update, &Generate, &Draw, &Kill,
                                0, kDefaultSize, {}};

void GAUGE_CALL Nothing() {}

}  // namespace

extern "C" {
constinit frame::ModuleLinkage Linkage = {kModuleId, &Nothing, &Nothing, {}, {&header, nullptr}};
}
