// What the timeline says happened, as a structure: a kind and the fields that
// kind has. Its text is made in one place (EventText), which the timeline
// file, the printed timeline, the pipe's other side and the live page all
// show; nothing reads the text back.
#pragma once

#include <cstdint>
#include <string>

namespace bench {

// A key event's number as the timeline and the run data write it: "0x1019A".
std::string FormatKey(std::uint32_t event);

enum class EventKind : std::uint8_t {
    kLoaded,          // file, gauge, x, y, shown: a module loaded and placed
    kOwns,            // variable, value: a name the scenario registers
    kWrites,          // variable, value
    kWriteRefused,    // variable: no gauge registers it now
    kHost,            // token, reading: a host variable set
    kRamp,            // token, reading, reading_to, until
    kClicked,         // x, y (the gauge's pixel), at_panel, panel_x, panel_y
    kClickMissed,     // the same: the click hit no mouse area
    kClickOffGauges,  // panel_x, panel_y: the click hit no gauge
    kEngineModel,     // on
    kKilled,
    kInstalled,
    kReloaded,        // file, shown: a new build of the module put in the gauge's place (--watch), its overlay as it starts
    kGaugeError,      // error: what the gauge's install or initialize reported
    kUndeclared,      // error: a service call its roster entry does not declare (bench/core/declarations.h)
    kNoUpdate,        // the gauge gets no update this tick
    kPictureChanged,  // shown: the overlay
    kKeyEvent,        // key, key_value, last_tick, count: a run at consecutive ticks is one entry
    kSoundStarts,     // sound, looping
    kSoundStopped,    // sound
    kSoundEnded,      // sound
    kSoundLost,       // sound: lost by the device
    kSoundSilenced,   // sound: its buffer released while it played
    kEngineSpinsUp,   // key: the starter's key turns the engine (the module is the engine)
    kEngineCancelled, // key
    kEngineNoFuel,    // key: the fuel pump's key
    kEnginePasses,    // reading: the engine takes it as running
    kEngineRunning,   // reading
    kEngineFalls,     // reading
    kEngineStopped,
};
constexpr int kEventKinds = static_cast<int>(EventKind::kEngineStopped) + 1;

// One timeline entry. Only the fields its kind lists (ForEachField) mean
// anything; the rest keep their defaults.
struct TimelineEntry {
    int tick = 0;
    std::string module;  // a module alias, "scenario", or an engine of the model
    EventKind kind = EventKind::kKilled;

    std::string file, gauge;  // the module file and the gauge's name
    std::string variable;
    std::string sound;
    std::string error;
    int x = 0, y = 0;                   // a gauge's place, or a pixel of the gauge
    bool at_panel = false;              // a click given as a panel pixel
    int panel_x = 0, panel_y = 0;
    bool shown = false;                 // the overlay
    bool on = false;                    // the engine model
    bool looping = false;
    std::int32_t value = 0;
    std::uint32_t token = 0;
    double reading = 0, reading_to = 0;
    int until = 0;
    std::uint32_t key = 0, key_value = 0;
    // A key event's run: the entry grows in place while the same gauge sends
    // the same event at consecutive ticks (the fuel pump sends its event at
    // every update).
    int last_tick = 0;
    int count = 1;

    bool operator==(const TimelineEntry&) const = default;
};

// The stable name of a kind ("sound-silenced"), as the pipe and the page
// carry it; false for a name that is none.
const char* EventKindName(EventKind kind);
bool EventKindFromName(const std::string& name, EventKind& kind);

// The event's text: "sound ROAR starts looping".
std::string EventText(const TimelineEntry& entry);
// The timeline line: tick, seconds, module, then the event's text.
std::string FormatEntry(const TimelineEntry& entry);

// Calls visit(name, field) for each field the entry's kind has, in a fixed
// order: the pipe writes and reads them, the page is sent them, by this one
// list. `name` is the field's name on the page.
enum : std::uint32_t {
    kFieldFile = 1u << 0, kFieldGauge = 1u << 1, kFieldPlace = 1u << 2, kFieldClick = 1u << 3,
    kFieldPanelPixel = 1u << 4, kFieldShown = 1u << 5, kFieldVariable = 1u << 6, kFieldValue = 1u << 7,
    kFieldToken = 1u << 8, kFieldReading = 1u << 9, kFieldRamp = 1u << 10, kFieldOn = 1u << 11,
    kFieldError = 1u << 12, kFieldKey = 1u << 13, kFieldKeyRun = 1u << 14, kFieldSound = 1u << 15,
    kFieldLooping = 1u << 16,
};
std::uint32_t EventFields(EventKind kind);

template <class Entry, class Visit>
void ForEachField(Entry& e, Visit&& visit) {
    const std::uint32_t f = EventFields(e.kind);
    if (f & kFieldFile) visit("file", e.file);
    if (f & kFieldGauge) visit("gauge", e.gauge);
    if (f & (kFieldPlace | kFieldClick)) {
        visit("x", e.x);
        visit("y", e.y);
    }
    if (f & kFieldClick) visit("atPanel", e.at_panel);
    if (f & (kFieldClick | kFieldPanelPixel)) {
        visit("panelX", e.panel_x);
        visit("panelY", e.panel_y);
    }
    if (f & kFieldShown) visit("shown", e.shown);
    if (f & kFieldVariable) visit("variable", e.variable);
    if (f & kFieldValue) visit("value", e.value);
    if (f & kFieldToken) visit("token", e.token);
    if (f & (kFieldReading | kFieldRamp)) visit("reading", e.reading);
    if (f & kFieldRamp) {
        visit("readingTo", e.reading_to);
        visit("until", e.until);
    }
    if (f & kFieldOn) visit("on", e.on);
    if (f & kFieldError) visit("error", e.error);
    if (f & kFieldKey) visit("key", e.key);
    if (f & kFieldKeyRun) {
        visit("keyValue", e.key_value);
        visit("lastTick", e.last_tick);
        visit("count", e.count);
    }
    if (f & kFieldSound) visit("sound", e.sound);
    if (f & kFieldLooping) visit("looping", e.looping);
}

}  // namespace bench
