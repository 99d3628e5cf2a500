// The indicator lamps: a lamp lit while the one named variable it owns equals
// 1, the name another gauge of the panel writes. Built once per roster entry,
// whose gauge name and name it takes from roster_entry.h: the fuel pump's
// PUMP lamp and the START lamp of each starter, or any other light.
#include <array>
#include <cstdint>

#include "frame/gauge.h"
#include "roster_entry.h"

namespace indicator {

using namespace frame;

// --- The build --------------------------------------------------------------

struct Build {
    const char* gauge_name;
    const char* light_name;  // owned: the gauge that drives the light writes it
};

static_assert(roster_entry::kRegisters.size() == 1 && roster_entry::kBinds.empty() && roster_entry::kReads.empty() &&
              roster_entry::kSends.empty(), "an indicator registers the one name it shows, and does nothing else");
constexpr Build kBuild = {roster_entry::kGaugeName, roster_entry::kRegisters[0]};

constexpr std::int32_t kLit = 1;

// Bits 0-2 of the image flags and the overlay's word at +112, as the GEN
// lamp declares them; the overlay is hidden from load: the lamp starts dark.
constexpr std::uint32_t kBackgroundFlags = 3;
constexpr std::uint32_t kOverlayFlags = 3;
constexpr std::uint32_t kOverlayWord = 1;
static_assert((kBackgroundFlags & ~kImageFlagsFixedBits) == 0 && (kOverlayFlags & ~kImageFlagsFixedBits) == 0);

// --- Records ----------------------------------------------------------------

extern GaugeHeader header;

// The lit lamp.
constinit OverlayElement overlay = {
    {kElementOverlay, kOverlayBitmap, {}, &header, 0, nullptr, nullptr, kOverlayHidden | kOverlayFlags, {}},
    {0, nullptr, 0, 0.0, 0.0},
    {},
    kOverlayWord,
    {},
};

constinit ElementHeader* const overlay_list[] = {&overlay.element, nullptr};

// The dark lamp.
constinit BackgroundElement background = {
    {kElementBackground, kBackgroundBitmap, {}, &header, 0, overlay_list, nullptr, kBackgroundFlags, {}},
    nullptr,
    {},
};

constinit ElementHeader* const element_list = &background.element;

// Owned; the driving gauge writes it.
constinit std::int32_t light = 0;

// --- Routines ---------------------------------------------------------------

static void LightLogic();

struct Light : NoSound {
    static constexpr GaugeHeader& header = indicator::header;
    static constexpr BackgroundElement& background = indicator::background;
    static constexpr MouseArea* mouse_areas = nullptr;
    static constexpr OwnedVar owned[] = {{&light, kBuild.light_name}};
    static constexpr std::array<BoundVar, 0> bound{};
    static constexpr std::array<HostVar*, 0> refreshed{};
    static constexpr bool kUpdatesElements = false;
    static void Logic() { LightLogic(); }
};

using Routines = StandardRoutines<Light>;

constinit GaugeHeader header = MakeGaugeHeader<Routines>(kBuild.gauge_name, &element_list);

// --- Logic ------------------------------------------------------------------

// Decided afresh at every update: lit exactly while the name holds 1.
static void LightLogic() {
    if (light == kLit) {
        ShowOverlay(overlay);
    } else {
        HideOverlay(overlay);
    }
}

}  // namespace indicator

extern "C" {
constinit frame::ModuleLinkage Linkage =
    frame::MakeLinkage(&indicator::header, &frame::ModuleNothing, &frame::ModuleNothing);
}
