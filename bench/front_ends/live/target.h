// What the live server needs from a running panel. The bench core implements
// it; the server calls everything on its one thread, between ticks, so an
// implementation needs no locking.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "bench/core/action.h"
#include "bench/core/event.h"

namespace bench::live {

using bench::Action;
using bench::ActionKind;
using bench::EventKind;
using bench::TimelineEntry;

struct LiveGauge {
    std::string alias, module, name;
    int x, y, width, height;  // panel pixels
    bool installed;
};

struct LiveVariable {
    std::string name;
    std::string owner;  // a gauge alias, or "" for a name an own line holds for a gauge elsewhere
    std::int32_t value;
};

// A host reading the modules read (240, 170, 241): the bounds a value may take,
// and the narrower range a pilot's slider moves over.
struct LiveReading {
    std::uint32_t token;
    double value, low, high;
    double slider_low, slider_high;
};

class LiveTarget {
public:
    virtual ~LiveTarget() = default;

    virtual int Tick() const = 0;
    virtual void Step() = 0;  // run one panel tick

    virtual std::vector<LiveGauge> Gauges() const = 0;
    virtual std::vector<LiveVariable> Variables() const = 0;
    virtual std::vector<LiveReading> Readings() const = 0;
    virtual bool EngineModel() const = 0;

    virtual std::uint64_t PictureVersion() const = 0;  // changes when the panel picture changes
    virtual void Picture(int& width, int& height, std::vector<std::uint8_t>& rgb) const = 0;  // top-down RGB
    virtual void PictureSize(int& width, int& height) const = 0;  // the picture's, without a copy of it

    virtual std::size_t TimelineCount() const = 0;
    virtual std::vector<TimelineEntry> Timeline(std::size_t from) const = 0;  // the entries from `from` on
    // Entries that changed in place in the last Step (a key event sent at
    // every update is one entry that grows), by index; none are past the
    // entries the Step found.
    virtual std::vector<std::size_t> TimelineChanged() const { return {}; }
    virtual TimelineEntry TimelineAt(std::size_t index) const { return Timeline(index).front(); }
    // The entries' lines, exactly as timeline.txt has them.
    std::vector<std::string> TimelineLines(std::size_t from) const {
        std::vector<std::string> lines;
        for (const TimelineEntry& e : Timeline(from)) lines.push_back(bench::FormatEntry(e));
        return lines;
    }
    // Changes when the timeline starts over: the panel set up afresh (a
    // reload), or the session's window moving on (its oldest lines dropped);
    // the lines are then counted from the oldest kept.
    virtual std::uint64_t RunNumber() const { return 0; }

    // The mix, mono at AudioRate(), since the last call: a tick's sound is
    // heard after its updates, so a step brings the tick before it.
    virtual std::vector<std::int16_t> TakeAudio() = 0;
    virtual std::uint32_t AudioRate() const = 0;
    // The picture's margin around the panel: a scenario's `click panel X Y`
    // is the picture's pixel less it.
    virtual int PanelMargin() const { return 0; }

    // An action (action.h), applied at the next tick; false and a message
    // when refused. A click's pixel is the panel picture's, margin and all.
    virtual bool Act(const Action& action, std::string& error) = 0;
    // Sets the panel up afresh, as it was first set up.
    virtual bool Reload(std::string& error) = 0;

    virtual std::string SaveScenario() const = 0;  // what the user did, as a scenario file's text
};

// What the page shows of a session that rebuilds its modules as their
// sources change (bench --live --watch).
struct LiveBuild {
    std::string state;   // "watching", "waiting" (for saves to settle), "building", "reloaded", "failed"
    std::string text;    // one line for the page
    std::string output;  // a failed build's first lines, printable text only
};

// Polled by the server between ticks, whether or not the panel runs.
class LiveWatch {
public:
    virtual ~LiveWatch() = default;
    // True when the status or the panel changed (a module reloaded).
    virtual bool Poll() = 0;
    virtual LiveBuild Status() const = 0;
};

}  // namespace bench::live
