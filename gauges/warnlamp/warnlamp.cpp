// "VXR Generator Light Engine 4": the red GEN lamp, lit while "gen4_on" and
// "aclamp4_off" both equal 1 and host variable 241 reads below kReadingLimit
// (constants.h).
#include <array>

#include "frame/gauge.h"
#include "gauges/warnlamp/constants.h"
#include "roster_entry.h"

namespace warnlamp {

using namespace frame;

// The gauge name, its two names and the load's token: its roster entry's.
constexpr char kGaugeName[] = ROSTER_ENTRY_GAUGE_NAME;
static_assert(roster_entry::kRegisters.size() == 2 && roster_entry::kBinds.empty() &&
              roster_entry::kReads.size() == 1 && roster_entry::kSends.empty(),
              "the lamp's entry: gen4_on and aclamp4_off, and the load it reads");
constexpr std::uint32_t kReadingToken = roster_entry::kReads[0];
constexpr std::uint32_t kOverlaySourceToken = 136;

// Bits 0-2 of the image flags, the overlay's word at +112 and its one failure
// binding: the lamp's own values, their meaning the host's.
constexpr std::uint32_t kBackgroundFlags = 3;
constexpr std::uint32_t kOverlayFlags = 7;
constexpr std::uint32_t kOverlayWord = 1;
constexpr FailureBinding kOverlayFailure = {1, 2};
static_assert((kBackgroundFlags & ~kImageFlagsFixedBits) == 0 && (kOverlayFlags & ~kImageFlagsFixedBits) == 0);

// --- Records ----------------------------------------------------------------

extern GaugeHeader header;

constinit const FailureBinding overlay_failures[] = {kOverlayFailure, {0, 0}};

// The lit lamp, shown from load until the first update decides.
constinit OverlayElement overlay = {
    {kElementOverlay, kOverlayBitmap, {}, &header, 0, nullptr, overlay_failures, kOverlayFlags, {}},
    {kOverlaySourceToken, nullptr, 0, 0.0, 0.0},
    {},
    kOverlayWord,
    {},
};

constinit ElementHeader* const overlay_list[] = {&overlay.element, nullptr};

// The unlit lamp.
constinit BackgroundElement background = {
    {kElementBackground, kBackgroundBitmap, {}, &header, 0, overlay_list, nullptr, kBackgroundFlags, {}},
    nullptr,
    {},
};

constinit ElementHeader* const element_list = &background.element;

constinit HostVar reading = {kReadingToken, nullptr, 0, 0.0, 0.0};

// Owned named variables; other gauges write them.
constinit std::int32_t gen4_on = 0;
constinit std::int32_t aclamp4_off = 0;

// --- Routines ---------------------------------------------------------------

// Of this file alone: called from the update only, it becomes part of it.
static void LampLogic();

struct Lamp : NoSound {
    static constexpr GaugeHeader& header = warnlamp::header;
    static constexpr BackgroundElement& background = warnlamp::background;
    static constexpr MouseArea* mouse_areas = nullptr;
    static constexpr OwnedVar owned[] = {{&gen4_on, roster_entry::kRegisters[0]}, {&aclamp4_off, roster_entry::kRegisters[1]}};
    static constexpr std::array<BoundVar, 0> bound{};
    static constexpr HostVar* refreshed[] = {&reading};
    static constexpr bool kUpdatesElements = false;
    static void Logic() { LampLogic(); }
};

using Routines = StandardRoutines<Lamp>;

constinit GaugeHeader header = MakeGaugeHeader<Routines>(kGaugeName, &element_list);

// Two empty module routines of its own, where the switches share one.
void GAUGE_CALL ModuleInit() {}
void GAUGE_CALL ModuleDeinit() {}

// --- Logic ------------------------------------------------------------------

// Decided afresh at every update; the reading compares in single precision,
// so anything that rounds to 328.0f leaves the lamp dark.
static void LampLogic() {
    if (gen4_on == 1 && aclamp4_off == 1 && static_cast<float>(reading.value) < kReadingLimit) {
        ShowOverlay(overlay);
    } else {
        HideOverlay(overlay);
    }
}

}  // namespace warnlamp

extern "C" {
constinit frame::ModuleLinkage Linkage =
    frame::MakeLinkage(&warnlamp::header, &warnlamp::ModuleInit, &warnlamp::ModuleDeinit);
}
