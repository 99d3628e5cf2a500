// The records the panel system reads in place, and its service table: the
// whole contract between a gauge module and its host.
//
// Layouts are the host's: 32-bit words and addresses, packed on 4-byte
// boundaries, checked at compile time on the 32-bit target. Natively the
// same declarations hold 64-bit addresses, naturally aligned; only the 32-bit
// layout ships.
//
// The host's order, all a module relies on:
//   1. it loads the module, reads `Linkage` and writes its service table into
//      `ImportTable`, before any routine runs;
//   2. it calls every gauge's install before any gauge's initialize;
//   3. from its panel loop it calls update, generate and draw, and the mouse
//      routine on a click, one call at a time on the panel thread;
//   4. kill is a gauge's last routine.
// A record handed to a service is the module's static data: it outlives the
// call, and the host may keep its address until the matching kill.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/winapi.h"

// The panel system's calling convention, for every routine it calls and every
// service it offers.
#include "platform/abi.h"

// The host's 4-byte packing (a double after three words sits at +12). Natively
// the records keep their natural alignment: 64-bit addresses must be aligned.
#if defined(_WIN32)
#pragma pack(push, 4)
#endif

namespace frame {

struct GaugeHeader;
struct PanelHost;

// --- Host variables -------------------------------------------------------

// One host variable as the module holds it. Only the token is set at load.
// A record handed to BindNamedVar has token 0 and is used only through
// `bound` afterwards.
struct HostVar {
    std::uint32_t token;   // +0  host variable number (1 = tick counter); the host reads it
    std::int32_t* bound;   // +4  written by BindNamedVar: the registered integer, or left null
    std::uint32_t type;    // +8  0
    double value;          // +12 written by RefreshHostVar: the current value
    double previous;       // +20 the host's; the module never reads it
};

// --- Exported records ------------------------------------------------------

using ModuleRoutine = void(GAUGE_CALL*)();

// Exported as `Linkage`, read only by the host: how it finds the gauge.
struct ModuleLinkage {
    std::uint32_t module_id;          // +0  0x13 (kModuleId)
    ModuleRoutine module_init;        // +4  the host's to call, at its choice; does nothing
    ModuleRoutine module_deinit;      // +8  the host's to call, at its choice; does nothing
    std::uint32_t reserved[3];        // +12 0
    GaugeHeader* gauges[2];           // +24 the one gauge header, then null ending the list
};

// Exported as `ImportTable`: the host writes its service table into it before
// calling any routine; each routine of the module reads it from here as it starts.
struct ModuleImports {
    std::uint32_t panel_id;           // +0  0x0F (kPanelServicesId): asks for the panel services
    PanelHost* panel;                 // +4  null as built; the host writes its table here at load
    std::uint32_t end_id;             // +8  0: end of the table
    void* end;                        // +12 null
};

constexpr std::uint32_t kModuleId = 0x13;
constexpr std::uint32_t kPanelServicesId = 0x0F;

// --- Elements --------------------------------------------------------------

// OVERLAY_HIDDEN: set in the overlay's image flags, the overlay is not drawn.
// The gauges change this bit alone; bits 0-2 of every image-flags word are
// fixed per module, their meaning the host's.
constexpr std::uint32_t kOverlayHidden = 0x40000000;
constexpr std::uint32_t kImageFlagsFixedBits = 0x7;

constexpr std::uint32_t kElementBackground = 0;
constexpr std::uint32_t kElementOverlay = 4;
constexpr std::uint32_t kBackgroundBitmap = 0x1000;
constexpr std::uint32_t kOverlayBitmap = 0x2000;

struct FailureBinding {
    std::uint32_t failure;            // +0  0 ends the list
    std::uint32_t action;             // +4
};

// The fields both element kinds begin with.
struct ElementHeader {
    std::uint32_t kind;                    // +0  kElementBackground or kElementOverlay
    std::uint32_t bitmap_id;               // +4  resource id of the picture
    std::uint32_t reserved_8[6];           // +8  0
    GaugeHeader* gauge;                    // +32 the gauge's header
    std::uint32_t reserved_36;             // +36 0
    ElementHeader* const* children;        // +40 null-terminated child list, or null
    const FailureBinding* failures;        // +44 failure list, or null
    std::uint32_t image_flags;             // +48 bits 0-2 fixed; kOverlayHidden
    std::uint32_t reserved_52[2];          // +52 0
};

// The root element: the gauge's background picture.
struct BackgroundElement {
    ElementHeader element;                 // +0
    const void* picture;                   // +60 InstallElements: the host's picture record
    std::uint32_t reserved_64[4];          // +64 0
};

// InstallMouseAreas gets the address this far into the host's picture record
// (its second word).
constexpr std::uintptr_t kPictureWordOffset = 4;

// The one child of the root: the picture shown over the background or hidden.
struct OverlayElement {
    ElementHeader element;                 // +0
    HostVar source;                        // +60 the overlay's source variable; only the token set
    std::uint32_t reserved_88[6];          // +88 0
    std::uint32_t word_112;                // +112 per module
    std::uint32_t reserved_116[4];         // +116 0
};

// --- Mouse areas -----------------------------------------------------------

// The host calls it on a click inside a live entry's rectangle, between
// RegisterMouseAreas and UnregisterMouseAreas, with two words the gauges
// ignore (the panel host passes the position and the event mask). It may
// call services (the starter refreshes the tick counter) and returns 0.
using MouseRoutine = std::uint32_t(GAUGE_CALL*)(std::uint32_t, std::uint32_t);

constexpr std::uint32_t kMouseEnd = 0;        // ends the list
constexpr std::uint32_t kMouseOpen = 1;       // brackets the live entries
constexpr std::uint32_t kMouseArea = 2;       // a live rectangle
constexpr std::uint32_t kMouseClose = 3;
constexpr std::int32_t kNoCursor = -1;

struct MouseArea {
    std::uint32_t kind;                    // +0
    std::int32_t x, y, width, height;      // +4 .. +16, pixels of the gauge picture
    std::int32_t cursor;                   // +20 kNoCursor for none
    std::uint32_t help_id;                 // +24
    std::uint32_t event_mask;              // +28
    std::uint32_t event_id;                // +32
    MouseRoutine routine;                  // +36 a live entry's click routine; null in the others
    std::uint32_t routine_data;            // +40
};

// --- Gauge header ----------------------------------------------------------

using InstallRoutine = void(GAUGE_CALL*)(HMODULE module);
using GenerateRoutine = void(GAUGE_CALL*)(std::uint32_t value);

// The host reaches the gauge through this header; Linkage points at it. The
// host calls the seven routines, none returns a result; "root" below is the
// background, read through element_list, and every element service gets it.
struct GaugeHeader {
    std::uint32_t version;                 // +0  610 (kGaugeVersion)
    const char* name;                      // +4  the gauge's name, as panel configurations list it
    ElementHeader* const* element_list;    // +8  a cell holding the root element
    // +12 GaugeQuery: at the host's choice; QueryElements(root).
    ModuleRoutine query;
    // +16 GaugeInstall(the module's own handle): first of the gauge's routines;
    // installs the elements and the mouse areas, opens the sound system with
    // the handle, registers the gauge's named variables.
    InstallRoutine install;
    // +20 GaugeInitialize: after every gauge of the panel was installed;
    // InitializeElements(root), then binds to the other gauges' names.
    ModuleRoutine initialize;
    // +24 GaugeUpdate: once a panel tick; refreshes the host variables, runs the
    // gauge's logic (sounds, key events, bound writes, OVERLAY_HIDDEN), and in
    // the switches ends with UpdateElements(root).
    ModuleRoutine update;
    // +28 GaugeGenerate(value): GenerateElements(root, value), value unchanged.
    GenerateRoutine generate;
    // +32 GaugeDraw: DrawElements(root); the host draws the overlay while
    // OVERLAY_HIDDEN is clear.
    ModuleRoutine draw;
    // +36 GaugeKill: the gauge's last routine; gives the elements and mouse
    // areas back, closes the sound system, withdraws the names install registered.
    ModuleRoutine kill;
    std::uint32_t reserved_40;             // +40 0
    std::uint32_t default_size;            // +44 57 (kDefaultSize)
    std::uint32_t reserved_48[10];         // +48 0
};

constexpr std::uint32_t kGaugeVersion = 610;
constexpr std::uint32_t kDefaultSize = 57;

// --- The host's service table ----------------------------------------------

// Named variables are registered with this type code: a 32-bit integer.
constexpr std::uint32_t kNamedVarInt32 = 19;

// The panel system's services, as the modules call them. Results are never
// looked at, so every service is declared without one. Beside each: which
// gauge routine calls it, what the host reads and writes back, and what a
// null or an unknown name does. The modules never pass null; the panel host
// (host/) ignores a call with a null record or name.
struct PanelHost {
    void* unused_00[24];  // no module calls an offset below 0x60

    // 0x60 GaugeQuery. Reads nothing the module relies on.
    void(GAUGE_CALL* QueryElements)(ElementHeader* root);
    // 0x64 GaugeInstall, first. Loads each element's bitmap from `module` by its
    // bitmap_id and writes the background's `picture`: the address of the host's
    // record of that picture. A missing bitmap leaves that element blank.
    void(GAUGE_CALL* InstallElements)(ElementHeader* root, HMODULE module);
    // 0x68 GaugeInitialize, first. Reads nothing the module relies on.
    void(GAUGE_CALL* InitializeElements)(ElementHeader* root);
    // 0x6C GaugeUpdate, last (not warnlamp). Reads nothing the module relies on.
    void(GAUGE_CALL* UpdateElements)(ElementHeader* root);
    // 0x70 GaugeGenerate: GaugeGenerate's argument, unchanged.
    void(GAUGE_CALL* GenerateElements)(ElementHeader* root, std::uint32_t value);
    // 0x74 GaugeDraw. Reads the overlay's image flags: drawn only while
    // OVERLAY_HIDDEN is clear.
    void(GAUGE_CALL* DrawElements)(ElementHeader* root);
    void* unused_78;
    // 0x7C GaugeKill, first. The elements' pictures are given back.
    void(GAUGE_CALL* KillElements)(ElementHeader* root);
    // 0x80 GaugeInstall, after InstallElements (switches): the list, the header,
    // and the background's `picture` value plus 4 (its second word).
    void(GAUGE_CALL* InstallMouseAreas)(MouseArea* list, GaugeHeader* gauge, const void* picture_word);
    // 0x84 GaugeInstall, after InstallMouseAreas (switches). From now a click in
    // a kMouseArea entry's rectangle calls its routine; the host keeps the list.
    void(GAUGE_CALL* RegisterMouseAreas)(MouseArea* list, GaugeHeader* gauge);
    // 0x88 GaugeKill, after KillElements (switches): no more clicks reach the list.
    void(GAUGE_CALL* UnregisterMouseAreas)(MouseArea* list, GaugeHeader* gauge);
    void* unused_8c;
    // 0x90 GaugeUpdate's logic: the host acts on the key event; value always 0.
    void(GAUGE_CALL* SendKeyEvent)(std::uint32_t event, std::uint32_t value);
    // 0x94 GaugeInstall, last, one call per owned name; type kNamedVarInt32.
    // The host keeps `storage`: what any gauge writes under the name lands in it
    // until UnregisterNamedVar. A name registered again is bound to the new
    // storage from then on (panel host).
    void(GAUGE_CALL* RegisterNamedVar)(std::int32_t* storage, std::uint32_t type, const char* name);
    void* unused_98;
    // 0x9C GaugeInitialize, after InitializeElements, one call per bound name.
    // Writes record->bound: the integer registered under the name, or leaves it
    // null for a name nobody registered yet (it stays unbound; every write
    // tests the pointer).
    void(GAUGE_CALL* BindNamedVar)(HostVar* record, const char* name);
    // 0xA0 GaugeUpdate, first, one call per HostVar in order; also SwitchClick
    // (the starter's tick). Reads record->token, writes record->value (and the
    // host's `previous`); a token the panel host does not know reads 0.
    void(GAUGE_CALL* RefreshHostVar)(HostVar* record);
    // 0xA4 GaugeKill, last, by exactly the names install registered. The name
    // is withdrawn: bound records keep their pointer, new binds find nothing.
    // An unknown name changes nothing.
    void(GAUGE_CALL* UnregisterNamedVar)(const char* name);
};

// --- The 32-bit layout, as the host reads it --------------------------------

#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(HostVar) == 28);
static_assert(offsetof(HostVar, bound) == 4 && offsetof(HostVar, type) == 8);
static_assert(offsetof(HostVar, value) == 12 && offsetof(HostVar, previous) == 20);

static_assert(sizeof(ModuleLinkage) == 32);
static_assert(offsetof(ModuleLinkage, module_init) == 4 && offsetof(ModuleLinkage, module_deinit) == 8);
static_assert(offsetof(ModuleLinkage, reserved) == 12 && offsetof(ModuleLinkage, gauges) == 24);

static_assert(sizeof(ModuleImports) == 16);
static_assert(offsetof(ModuleImports, panel) == 4 && offsetof(ModuleImports, end_id) == 8);

static_assert(sizeof(GaugeHeader) == 88);
static_assert(offsetof(GaugeHeader, name) == 4 && offsetof(GaugeHeader, element_list) == 8);
static_assert(offsetof(GaugeHeader, query) == 12 && offsetof(GaugeHeader, install) == 16);
static_assert(offsetof(GaugeHeader, initialize) == 20 && offsetof(GaugeHeader, update) == 24);
static_assert(offsetof(GaugeHeader, generate) == 28 && offsetof(GaugeHeader, draw) == 32);
static_assert(offsetof(GaugeHeader, kill) == 36 && offsetof(GaugeHeader, reserved_40) == 40);
static_assert(offsetof(GaugeHeader, default_size) == 44 && offsetof(GaugeHeader, reserved_48) == 48);

static_assert(sizeof(FailureBinding) == 8);

static_assert(sizeof(ElementHeader) == 60);
static_assert(offsetof(ElementHeader, bitmap_id) == 4 && offsetof(ElementHeader, reserved_8) == 8);
static_assert(offsetof(ElementHeader, gauge) == 32 && offsetof(ElementHeader, reserved_36) == 36);
static_assert(offsetof(ElementHeader, children) == 40 && offsetof(ElementHeader, failures) == 44);
static_assert(offsetof(ElementHeader, image_flags) == 48 && offsetof(ElementHeader, reserved_52) == 52);

static_assert(sizeof(BackgroundElement) == 80);
static_assert(offsetof(BackgroundElement, picture) == 60 && offsetof(BackgroundElement, reserved_64) == 64);

static_assert(sizeof(OverlayElement) == 132);
static_assert(offsetof(OverlayElement, source) == 60 && offsetof(OverlayElement, reserved_88) == 88);
static_assert(offsetof(OverlayElement, word_112) == 112 && offsetof(OverlayElement, reserved_116) == 116);

static_assert(sizeof(MouseArea) == 44);
static_assert(offsetof(MouseArea, x) == 4 && offsetof(MouseArea, height) == 16);
static_assert(offsetof(MouseArea, cursor) == 20 && offsetof(MouseArea, help_id) == 24);
static_assert(offsetof(MouseArea, event_mask) == 28 && offsetof(MouseArea, event_id) == 32);
static_assert(offsetof(MouseArea, routine) == 36 && offsetof(MouseArea, routine_data) == 40);

static_assert(offsetof(PanelHost, QueryElements) == 0x60 && offsetof(PanelHost, InstallElements) == 0x64);
static_assert(offsetof(PanelHost, InitializeElements) == 0x68 && offsetof(PanelHost, UpdateElements) == 0x6C);
static_assert(offsetof(PanelHost, GenerateElements) == 0x70 && offsetof(PanelHost, DrawElements) == 0x74);
static_assert(offsetof(PanelHost, KillElements) == 0x7C && offsetof(PanelHost, InstallMouseAreas) == 0x80);
static_assert(offsetof(PanelHost, RegisterMouseAreas) == 0x84 && offsetof(PanelHost, UnregisterMouseAreas) == 0x88);
static_assert(offsetof(PanelHost, SendKeyEvent) == 0x90 && offsetof(PanelHost, RegisterNamedVar) == 0x94);
static_assert(offsetof(PanelHost, BindNamedVar) == 0x9C && offsetof(PanelHost, RefreshHostVar) == 0xA0);
static_assert(offsetof(PanelHost, UnregisterNamedVar) == 0xA4 && sizeof(PanelHost) == 0xA8);
#endif

}  // namespace frame

#if defined(_WIN32)
#pragma pack(pop)
#endif

// The two records every module exports, by these names.
extern "C" {
extern VXR_EXPORT frame::ModuleLinkage Linkage;
extern VXR_EXPORT frame::ModuleImports ImportTable;
}
