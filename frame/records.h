// The records the panel system reads in place, and its service table.
//
// Layouts are the host's: 32-bit words and addresses, packed on 4-byte
// boundaries, checked at compile time on the 32-bit target. Natively the
// same declarations hold 64-bit addresses, naturally aligned; only the 32-bit
// layout ships.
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
    std::uint32_t token;   // +0  host variable number (1 = tick counter)
    std::int32_t* bound;   // +4  BindNamedVar: the registered integer, or null
    std::uint32_t type;    // +8  0
    double value;          // +12 RefreshHostVar: the current value
    double previous;       // +20 the host's; never read
};

// --- Exported records ------------------------------------------------------

using ModuleRoutine = void(GAUGE_CALL*)();

// Exported as `Linkage`: how the host finds the module's gauge.
struct ModuleLinkage {
    std::uint32_t module_id;          // +0  0x13
    ModuleRoutine module_init;        // +4  called by the host; does nothing
    ModuleRoutine module_deinit;      // +8  called by the host; does nothing
    std::uint32_t reserved[3];        // +12 0
    GaugeHeader* gauges[2];           // +24 the gauge header, then null
};

// Exported as `ImportTable`: the host writes its service table into it before
// calling any routine; the module reads it from here at every call.
struct ModuleImports {
    std::uint32_t panel_id;           // +0  0x0F: the panel service table
    PanelHost* panel;                 // +4  written by the host
    std::uint32_t end_id;             // +8  0
    void* end;                        // +12 null
};

constexpr std::uint32_t kModuleId = 0x13;
constexpr std::uint32_t kPanelServicesId = 0x0F;

// --- Elements --------------------------------------------------------------

// OVERLAY_HIDDEN: set in the overlay's image flags, the overlay is not drawn.
constexpr std::uint32_t kOverlayHidden = 0x40000000;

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

// The one child of the root: the picture shown over the background or hidden.
struct OverlayElement {
    ElementHeader element;                 // +0
    HostVar source;                        // +60 the overlay's source variable; only the token set
    std::uint32_t reserved_88[6];          // +88 0
    std::uint32_t word_112;                // +112 per module
    std::uint32_t reserved_116[4];         // +116 0
};

// --- Mouse areas -----------------------------------------------------------

using MouseRoutine = std::uint32_t(GAUGE_CALL*)(std::uint32_t, std::uint32_t);

constexpr std::uint32_t kMouseEnd = 0;        // ends the list
constexpr std::uint32_t kMouseOpen = 1;       // brackets the live entries
constexpr std::uint32_t kMouseArea = 2;       // a live rectangle
constexpr std::uint32_t kMouseClose = 3;

struct MouseArea {
    std::uint32_t kind;                    // +0
    std::int32_t x, y, width, height;      // +4 .. +16, pixels of the gauge picture
    std::int32_t cursor;                   // +20 -1 for none
    std::uint32_t help_id;                 // +24
    std::uint32_t event_mask;              // +28
    std::uint32_t event_id;                // +32
    MouseRoutine routine;                  // +36 called on a click in the rectangle
    std::uint32_t routine_data;            // +40
};

// --- Gauge header ----------------------------------------------------------

using InstallRoutine = void(GAUGE_CALL*)(HMODULE module);
using GenerateRoutine = void(GAUGE_CALL*)(std::uint32_t value);

// The host reaches the gauge through this header; Linkage points at it.
struct GaugeHeader {
    std::uint32_t version;                 // +0  610
    const char* name;                      // +4  the gauge's name
    ElementHeader* const* element_list;    // +8  a cell holding the root element
    ModuleRoutine query;                   // +12 GaugeQuery
    InstallRoutine install;                // +16 GaugeInstall(module handle)
    ModuleRoutine initialize;              // +20 GaugeInitialize
    ModuleRoutine update;                  // +24 GaugeUpdate
    GenerateRoutine generate;              // +28 GaugeGenerate(value)
    ModuleRoutine draw;                    // +32 GaugeDraw
    ModuleRoutine kill;                    // +36 GaugeKill
    std::uint32_t reserved_40;             // +40 0
    std::uint32_t default_size;            // +44 57
    std::uint32_t reserved_48[10];         // +48 0
};

constexpr std::uint32_t kGaugeVersion = 610;
constexpr std::uint32_t kDefaultSize = 57;

// --- The host's service table ----------------------------------------------

// Named variables are registered with this type code: a 32-bit integer.
constexpr std::uint32_t kNamedVarInt32 = 19;

// The panel system's services, as the modules call them. Results are never
// looked at, so every service is declared without one.
struct PanelHost {
    void* unused_00[24];
    void(GAUGE_CALL* QueryElements)(ElementHeader* root);                                   // 0x60
    void(GAUGE_CALL* InstallElements)(ElementHeader* root, HMODULE module);                 // 0x64
    void(GAUGE_CALL* InitializeElements)(ElementHeader* root);                              // 0x68
    void(GAUGE_CALL* UpdateElements)(ElementHeader* root);                                  // 0x6C
    void(GAUGE_CALL* GenerateElements)(ElementHeader* root, std::uint32_t value);           // 0x70
    void(GAUGE_CALL* DrawElements)(ElementHeader* root);                                    // 0x74
    void* unused_78;
    void(GAUGE_CALL* KillElements)(ElementHeader* root);                                    // 0x7C
    void(GAUGE_CALL* InstallMouseAreas)(MouseArea* list, GaugeHeader* gauge, const void* picture_word);  // 0x80
    void(GAUGE_CALL* RegisterMouseAreas)(MouseArea* list, GaugeHeader* gauge);              // 0x84
    void(GAUGE_CALL* UnregisterMouseAreas)(MouseArea* list, GaugeHeader* gauge);            // 0x88
    void* unused_8c;
    void(GAUGE_CALL* SendKeyEvent)(std::uint32_t event, std::uint32_t value);               // 0x90
    void(GAUGE_CALL* RegisterNamedVar)(std::int32_t* storage, std::uint32_t type, const char* name);  // 0x94
    void* unused_98;
    void(GAUGE_CALL* BindNamedVar)(HostVar* record, const char* name);                      // 0x9C
    void(GAUGE_CALL* RefreshHostVar)(HostVar* record);                                      // 0xA0
    void(GAUGE_CALL* UnregisterNamedVar)(const char* name);                                 // 0xA4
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
