// What a run produced, as plain data: the core fills it tick by tick, and the
// front ends read it (the timeline, the run data, the chart input, a live
// page's stream).
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "bench/core/event.h"
#include "bench/core/scenario.h"

namespace bench {

// One sound as it played: from the tick it started to the tick it stopped or
// ended (-1 while it plays).
struct SoundSpan {
    std::string module;
    std::string name;
    int start = 0;
    int end = -1;
    bool looping = false;
};

struct KeyMark {
    int tick;
    std::string module;
    std::uint32_t event;
};

// The panel after one tick's updates.
struct TickRow {
    std::map<std::uint32_t, double> readings;      // every host variable seen so far
    std::map<std::string, std::int32_t> variables; // every named variable of the panel
    std::vector<bool> overlays;                    // by gauge: the overlay shown
};

// Everything from the first tick, or in a live session only its last
// window (Core::KeepWindow): then `first_tick` is the first tick it holds.
struct RunRecord {
    std::string scenario;               // the scenario's file name
    std::vector<std::string> modules;   // aliases, by gauge index
    int first_tick = 0;                 // the tick rows[0] is
    std::deque<TimelineEntry> timeline;
    std::deque<TickRow> rows;           // one a tick run
    std::deque<SoundSpan> sounds;
    std::deque<KeyMark> keys;
    std::set<std::uint32_t> tokens;     // host variables the gauges read or the scenario set
    std::set<std::string> variables;    // named variables registered or bound
    std::deque<Action> applied;         // every action in the order it applied (a scenario's and a live one's)
    bool sounds_visible = false;        // whether the sound watcher sees what plays
};

}  // namespace bench
