// Timeline entries of every kind the core makes, each with its fields set
// away from their defaults, and the text each must read as: the table the
// text, the pipe and the page's JSON are all checked against.
#pragma once

#include <string>
#include <vector>

#include "bench/core/event.h"

namespace testing_support {

// One row of the table, built by position in EventCases(), so the order of the two members
// matters: swapping them or putting another between them breaks every row.
struct EventCase {
    // Holds the tick and module as well as the kind's own fields, though the expected text repeats
    // neither the entry's module nor its starting tick.
    bench::TimelineEntry entry;
    // The wording of the event alone. The entry at tick 310 from "scenario" reads "writes pump4_ok
    // = -7", with no tick or module in front. Ticks appear only where they belong to the event, as
    // in "until tick 200" for a ramp.
    std::string text;
};

// Fills in what every entry needs and leaves the other fields at the defaults of TimelineEntry.
// Some rows use the result as it is to check those defaults: kEngineModel without `on` must read
// "engine model off", and kPictureChanged without `shown` must read "overlay hidden".
inline bench::TimelineEntry At(int tick, const std::string& module, bench::EventKind kind) {
    bench::TimelineEntry e;
    // Both ends are set, so the entry covers a single tick. A row for a repeated event moves
    // last_tick itself and sets count to match: ticks 0 to 13 with an event at each update make 14
    // times.
    e.tick = e.last_tick = tick;
    e.module = module;
    e.kind = kind;
    return e;
}

// Lets a row set its extra fields inside one expression, so the whole table can be a single
// initializer list. The entry comes in by value and the changed copy goes back out.
template <class Fill>
bench::TimelineEntry With(bench::TimelineEntry e, Fill fill) {
    // The callable must take its argument by reference. One that takes it by value would still
    // compile, but its changes would be lost and the row would keep the defaults.
    fill(e);
    return e;
}

// Builds a new vector at each call, so a caller that keeps references to rows must keep the vector
// too. The rows are written by hand, not derived from the enum: a new kind needs its own row.
inline std::vector<EventCase> EventCases() {
    using K = bench::EventKind;
    using E = bench::TimelineEntry;
    // Kinds with optional parts have a row for each form. A click names its panel pixel only with
    // at_panel set, and a key event names its value only when that is not 0: 0x10199 with
    // key_value 5 ends in "value 5". Numbers are exact too: keys print in upper-case hex, and a
    // reading of 10 prints as "10", not "10.0".
    return {
        {With(At(0, "pump", K::kLoaded), [](E& e) { e.file = "feedswitch", e.gauge = "VXR Jet Engine 4 Fuel Pump", e.x = 72; }),
         "loaded feedswitch: \"VXR Jet Engine 4 Fuel Pump\" at (72, 0), overlay hidden"},
        {With(At(0, "lamp", K::kLoaded), [](E& e) { e.file = "warnlamp", e.gauge = "Lamp", e.x = 144, e.y = 14, e.shown = true; }),
         "loaded warnlamp: \"Lamp\" at (144, 14), overlay shown"},
        {With(At(0, "scenario", K::kOwns), [](E& e) { e.variable = "pump4_ok", e.value = 3; }), "owns pump4_ok = 3"},
        {With(At(310, "scenario", K::kWrites), [](E& e) { e.variable = "pump4_ok", e.value = -7; }), "writes pump4_ok = -7"},
        {With(At(61, "scenario", K::kWriteRefused), [](E& e) { e.variable = "gen4_on"; }),
         "cannot write gen4_on: no gauge registers it now"},
        {With(At(2, "scenario", K::kHost), [](E& e) { e.token = 241, e.reading = 12.5; }), "host 241 = 12.5"},
        {With(At(150, "scenario", K::kRamp), [](E& e) { e.token = 241, e.reading = 10, e.reading_to = 400.5, e.until = 200; }),
         "host 241 ramps 10 to 400.5 until tick 200"},
        {With(At(36, "starter", K::kClicked), [](E& e) { e.x = 28, e.y = 47; }), "clicked at (28, 47)"},
        {With(At(18, "pump", K::kClicked), [](E& e) { e.x = 28, e.y = 47, e.at_panel = true, e.panel_x = 100, e.panel_y = 46; }),
         "clicked at (28, 47), panel pixel (100, 46)"},
        {With(At(14, "pump", K::kClickMissed), [](E& e) { e.x = 1, e.y = 2; }), "click at (1, 2) hits no mouse area"},
        {With(At(15, "pump", K::kClickMissed), [](E& e) { e.x = 3, e.y = 2, e.at_panel = true, e.panel_x = 75, e.panel_y = 2; }),
         "click at (3, 2), panel pixel (75, 2) hits no mouse area"},
        {With(At(20, "scenario", K::kClickOffGauges), [](E& e) { e.panel_x = 140, e.panel_y = 5; }),
         "click at panel pixel (140, 5) hits no gauge"},
        {With(At(310, "scenario", K::kEngineModel), [](E& e) { e.on = true; }), "engine model on"},
        {At(300, "scenario", K::kEngineModel), "engine model off"},
        {At(60, "lamp", K::kKilled), "killed"},
        {At(80, "lamp", K::kInstalled), "installed and initialized"},
        {With(At(90, "starter", K::kReloaded), [](E& e) { e.file = "engine4/crankswitch"; }),
         "reloaded: a new build of engine4/crankswitch; it starts as loaded, overlay hidden, with nothing the old one "
         "kept to itself (a position, a timer, a sound)"},
        {With(At(80, "lamp", K::kGaugeError), [](E& e) { e.error = "the background picture (resource 3) does not load"; }),
         "the background picture (resource 3) does not load"},
        {With(At(36, "starter", K::kUndeclared),
              [](E& e) { e.error = "sends key event 0x10199, which its roster entry does not declare (its sends: 0x1019A)"; }),
         "undeclared: sends key event 0x10199, which its roster entry does not declare (its sends: 0x1019A)"},
        {At(45, "starter", K::kNoUpdate), "gets no update this tick"},
        {With(At(10, "starter", K::kPictureChanged), [](E& e) { e.shown = true; }), "picture changed: overlay shown"},
        {At(11, "starter", K::kPictureChanged), "picture changed: overlay hidden"},
        {With(At(138, "starter", K::kKeyEvent), [](E& e) { e.key = 0x1019A; }), "key event 0x1019A"},
        {With(At(139, "starter", K::kKeyEvent), [](E& e) { e.key = 0x10199, e.key_value = 5; }), "key event 0x10199 value 5"},
        {With(At(4, "pump", K::kKeyEvent), [](E& e) { e.key = 0x101D2, e.last_tick = 5, e.count = 2; }),
         "key event 0x101D2, at every update until tick 5 (2 times)"},
        {With(At(0, "pump", K::kKeyEvent), [](E& e) { e.key = 0x101D2, e.key_value = 1, e.last_tick = 13, e.count = 14; }),
         "key event 0x101D2 value 1, at every update until tick 13 (14 times)"},
        {With(At(37, "starter", K::kSoundStarts), [](E& e) { e.sound = "SPOOL"; }), "sound SPOOL starts"},
        {With(At(138, "starter", K::kSoundStarts), [](E& e) { e.sound = "ROAR", e.looping = true; }), "sound ROAR starts looping"},
        {With(At(40, "pump", K::kSoundStopped), [](E& e) { e.sound = "CLICK"; }), "sound CLICK stopped"},
        {With(At(41, "pump", K::kSoundEnded), [](E& e) { e.sound = "CLICK"; }), "sound CLICK ended"},
        {With(At(42, "pump", K::kSoundLost), [](E& e) { e.sound = "CLICK"; }), "sound CLICK lost by the device"},
        {With(At(150, "starter", K::kSoundSilenced), [](E& e) { e.sound = "ROAR"; }),
         "sound ROAR silenced: its buffer released while it played"},
        {With(At(138, "engine4", K::kEngineSpinsUp), [](E& e) { e.key = 0x1019A; }), "starter key 0x1019A: spins up"},
        {With(At(150, "engine4", K::kEngineCancelled), [](E& e) { e.key = 0x10199; }), "cancel key 0x10199: spins down"},
        {With(At(151, "engine4", K::kEngineNoFuel), [](E& e) { e.key = 0x101D2; }), "fuel pump key 0x101D2: no fuel, spins down"},
        {With(At(206, "engine4", K::kEnginePasses), [](E& e) { e.reading = 8160; }), "reading passes 8092 (8160)"},
        {With(At(214, "engine4", K::kEngineRunning), [](E& e) { e.reading = 9000; }), "running at 9000"},
        {With(At(260, "engine4", K::kEngineFalls), [](E& e) { e.reading = 8040; }), "reading falls to 8092 or below (8040)"},
        {At(400, "engine2", K::kEngineStopped), "stopped"},
    };
}

}  // namespace testing_support
