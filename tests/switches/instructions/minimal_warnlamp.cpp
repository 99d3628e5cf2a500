// The generator lamp written as tightly as it can be, for the instruction
// benchmark: the same records and host calls as gauges/warnlamp, and its
// threshold (constants.h).
#include <cstdint>

#include "frame/records.h"
#include "gauges/warnlamp/constants.h"

namespace {

using namespace frame;

// Declared ahead because the element records point back to the header, while the header, defined
// last, needs the addresses of the routines.
extern GaugeHeader header;
constinit const FailureBinding failures[] = {{1, 2}, {0, 0}};
constinit OverlayElement overlay = {
    {kElementOverlay, kOverlayBitmap, {}, &header, 0, nullptr, failures, 7, {}}, {136, nullptr, 0, 0.0, 0.0}, {}, 1, {}};
constinit ElementHeader* const overlay_list[] = {&overlay.element, nullptr};
constinit BackgroundElement background = {
    {kElementBackground, kBackgroundBitmap, {}, &header, 0, overlay_list, nullptr, 3, {}}, nullptr, {}};
constinit ElementHeader* const element_list = &background.element;
constinit HostVar reading = {241, nullptr, 0, 0.0, 0.0};
// Like aclamp, starts at 0 and is never written here; Install registers both addresses, and until
// each holds 1 Update keeps the lamp hidden.
constinit std::int32_t gen = 0;
constinit std::int32_t aclamp = 0;

// The table read from ImportTable once per routine, the root once through
// the header's element list.
PanelHost& Host() { return *ImportTable.panel; }
// Follows two pointers: header.element_list holds the address of the element_list variable, which
// in turn points to the background; the overlay hangs from the background's own list.
ElementHeader* Root() { return *header.element_list; }

void GAUGE_CALL Query() { Host().QueryElements(Root()); }
void GAUGE_CALL Install(HMODULE module) {
    PanelHost& host = Host();
    host.InstallElements(Root(), module);
    host.RegisterNamedVar(&gen, 19, "gen4_on");
    host.RegisterNamedVar(&aclamp, 19, "aclamp4_off");
}
void GAUGE_CALL Initialize() { Host().InitializeElements(Root()); }

void GAUGE_CALL Update() {
    Host().RefreshHostVar(&reading);
    // The reading is narrowed to float before the comparison, so a double just under the limit can
    // round up to it and count as not below. With gen 1 and aclamp 0 the lamp is hidden whatever
    // the reading.
    if (gen == 1 && aclamp == 1 && static_cast<float>(reading.value) < warnlamp::kReadingLimit) {
        overlay.element.image_flags &= ~kOverlayHidden;
    } else {
        overlay.element.image_flags |= kOverlayHidden;
    }
}

void GAUGE_CALL Generate(std::uint32_t value) { Host().GenerateElements(Root(), value); }
void GAUGE_CALL Draw() { Host().DrawElements(Root()); }
void GAUGE_CALL Kill() {
    PanelHost& host = Host();
    host.KillElements(Root());
    host.UnregisterNamedVar("gen4_on");
    host.UnregisterNamedVar("aclamp4_off");
}

constinit GaugeHeader header = {kGaugeVersion, "VXR Generator Light Engine 4", &element_list,
                                &Query, &Install, &Initialize, &Update, &Generate, &Draw, &Kill,
                                0, kDefaultSize, {}};

void GAUGE_CALL Nothing() {}

}  // namespace

extern "C" {
constinit frame::ModuleLinkage Linkage = {kModuleId, &Nothing, &Nothing, {}, {&header, nullptr}};
}
