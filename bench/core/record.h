// What a run produced, as plain data: the core fills it tick by tick, and the
// front ends read it (the timeline, the run data, the chart input, a live
// page's stream).
#pragma once

#include <algorithm>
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

// One value at every tick, kept as the ticks where it changed, so that a run
// holds what changed rather than every name at every tick. The first change
// is the tick it was first recorded; before that it reads as T{} (0), as a
// name learnt during the run does at the ticks before.
template <class T> class Track {
public:
    struct Change {
        int tick;
        T value;
    };
    // The value after tick `tick`'s updates; ticks come in rising order.
    void Record(int tick, T value) {
        if (changes_.empty() || value != changes_.back().value) changes_.push_back({tick, value});
    }
    T At(int tick) const {
        const auto after = std::upper_bound(changes_.begin(), changes_.end(), tick, [](int t, const Change& c) { return t < c.tick; });
        return after == changes_.begin() ? T{} : std::prev(after)->value;
    }
    // Whether it was recorded by tick `tick`.
    bool Known(int tick) const { return !changes_.empty() && changes_.front().tick <= tick; }
    // Forgets what is not needed from tick `tick` on (its value then stays).
    void DropBefore(int tick) {
        const auto after = std::upper_bound(changes_.begin(), changes_.end(), tick, [](int t, const Change& c) { return t < c.tick; });
        if (after - changes_.begin() > 1) changes_.erase(changes_.begin(), std::prev(after));
    }
    const std::vector<Change>& changes() const { return changes_; }

private:
    std::vector<Change> changes_;
};

// The readings and named variables recorded by one tick, as they stood
// after its updates (what a window's save starts from).
struct TickRow {
    std::map<std::uint32_t, double> readings;
    std::map<std::string, std::int32_t> variables;
};

// Everything from the first tick, or in a live session only its last
// window (Core::KeepWindow): then `first_tick` is the first tick it holds.
struct RunRecord {
    std::string scenario;               // the scenario's file name
    std::vector<std::string> modules;   // aliases, by gauge index
    int first_tick = 0;                 // the first tick the tracks hold
    int ticks = 0;                      // ticks run from first_tick
    std::deque<TimelineEntry> timeline;
    std::map<std::uint32_t, Track<double>> readings;  // by token (tokens)
    std::map<std::string, Track<std::int32_t>> values; // by name (variables)
    std::vector<Track<bool>> overlays;  // by gauge: the overlay shown
    std::deque<SoundSpan> sounds;
    std::deque<KeyMark> keys;
    std::set<std::uint32_t> tokens;     // host variables the gauges read or the scenario set
    std::set<std::string> variables;    // named variables registered or bound
    std::deque<Action> applied;         // every action in the order it applied (a scenario's and a live one's)
    bool sounds_visible = false;        // whether the sound watcher sees what plays
};

}  // namespace bench
