// The standard gauge routines, shared by every module.
//
// A gauge file declares its records and a description `G` of itself, and
// StandardRoutines<G> supplies the seven routines the header lists. They hand
// each host call on to the host's element and mouse services and leave these
// places to the gauge:
//
//   G::header, G::background, G::overlay   the gauge's records
//   G::mouse_areas                         the MouseArea list, or null
//   G::owned                               named variables registered at install
//   G::bound                               named variables of others, bound at initialize
//   G::refreshed                           HostVars refreshed at every update, in order
//   G::OpenSound(module), G::CloseSound()  the sound system (NoSound: none)
//   G::Logic() or G::Logic(host)           the update logic, after the refreshes
//   G::kUpdatesElements                    whether the update ends with UpdateElements
#pragma once

#include <cstdint>

#include "frame/records.h"
#include "frame/tick_deadline.h"

namespace frame {

// Read once at the start of each routine, from ImportTable, which the host
// fills before the first one runs.
inline PanelHost& Host() { return *ImportTable.panel; }

// A named variable that this gauge owns and registers.
struct OwnedVar {
    std::int32_t* storage;
    const char* name;
};

// A named variable of another gauge that this gauge binds to and writes.
struct BoundVar {
    HostVar* record;
    const char* name;
};

// Writes through a bound record; nothing while no gauge registered the name.
inline void WriteBound(const HostVar& record, std::int32_t value) {
    if (record.bound != nullptr) *record.bound = value;
}

inline void ShowOverlay(OverlayElement& overlay) { overlay.element.image_flags &= ~kOverlayHidden; }
inline void HideOverlay(OverlayElement& overlay) { overlay.element.image_flags |= kOverlayHidden; }

// Does nothing; the switch modules fill both Linkage routine fields with it.
void GAUGE_CALL ModuleNothing();

// The sound hooks of a gauge that makes no sound: a description derives from it.
struct NoSound {
    static void OpenSound(HMODULE) {}
    static void CloseSound() {}
};

template <class G>
struct StandardRoutines {
    static ElementHeader* Root() { return *G::header.element_list; }

    static void GAUGE_CALL Query() { Host().QueryElements(Root()); }

    static void GAUGE_CALL Install(HMODULE module) {
        PanelHost& host = Host();
        host.InstallElements(Root(), module);
        if constexpr (G::mouse_areas != nullptr) {
            // The host has just put its picture record into the background;
            // the mouse areas get the address of that record's second word.
            const auto picture = reinterpret_cast<std::uintptr_t>(G::background.picture);
            host.InstallMouseAreas(G::mouse_areas, &G::header,
                                   reinterpret_cast<const void*>(picture + kPictureWordOffset));
            host.RegisterMouseAreas(G::mouse_areas, &G::header);
        }
        G::OpenSound(module);
        for (const OwnedVar& var : G::owned) host.RegisterNamedVar(var.storage, kNamedVarInt32, var.name);
    }

    static void GAUGE_CALL Initialize() {
        PanelHost& host = Host();
        host.InitializeElements(Root());
        for (const BoundVar& var : G::bound) host.BindNamedVar(var.record, var.name);
    }

    static void GAUGE_CALL Update() {
        PanelHost& host = Host();
        for (HostVar* var : G::refreshed) host.RefreshHostVar(var);
        if constexpr (requires { G::Logic(host); }) {
            G::Logic(host);
        } else {
            G::Logic();
        }
        if constexpr (G::kUpdatesElements) host.UpdateElements(Root());
    }

    static void GAUGE_CALL Generate(std::uint32_t value) { Host().GenerateElements(Root(), value); }

    static void GAUGE_CALL Draw() { Host().DrawElements(Root()); }

    static void GAUGE_CALL Kill() {
        PanelHost& host = Host();
        host.KillElements(Root());
        if constexpr (G::mouse_areas != nullptr) host.UnregisterMouseAreas(G::mouse_areas, &G::header);
        G::CloseSound();
        for (const OwnedVar& var : G::owned) host.UnregisterNamedVar(var.name);
    }
};

// The header through which the host calls StandardRoutines<G>.
template <class Routines>
constexpr GaugeHeader MakeGaugeHeader(const char* name, ElementHeader* const* element_list) {
    return {
        kGaugeVersion, name, element_list,
        &Routines::Query, &Routines::Install, &Routines::Initialize, &Routines::Update,
        &Routines::Generate, &Routines::Draw, &Routines::Kill,
        0, kDefaultSize, {},
    };
}

// The exported Linkage of a module whose one gauge is `header`.
constexpr ModuleLinkage MakeLinkage(GaugeHeader* header, ModuleRoutine init, ModuleRoutine deinit) {
    return {kModuleId, init, deinit, {}, {header, nullptr}};
}

}  // namespace frame
