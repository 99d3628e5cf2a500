// Plays a parsed scenario against a panel of modules, tick by tick, and
// records what a pilot would see and hear.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bench/scenario.h"

namespace bench {

struct TimelineEntry {
    int tick = 0;
    std::string module;   // a module alias, "scenario", or an engine of the model
    std::string what;
    // Key events: a run of the same event from the same gauge at consecutive
    // ticks is one entry (the fuel pump sends its event at every update).
    std::uint32_t key = 0;
    bool is_key = false;
    bool is_sound = false;
    int last_tick = 0;
    int count = 1;
};

struct RunOptions {
    std::string module_dir;
    std::string out_dir;
    bool realtime = false;     // pace the ticks at 18 a second (real sound under Wine)
    std::string chart_python;  // natively: the interpreter and script that draw the chart
    std::string chart_script;
};

struct RunResult {
    std::vector<TimelineEntry> timeline;
    std::vector<std::string> pictures;
    std::string timeline_file;
    std::string data_file;
    std::string chart;      // empty when not drawn
    std::string wav;        // empty when not made by the bench
    std::vector<std::string> notes;  // what was not made, and why
    double seconds = 0;     // wall time of the tick loop
};

// False with `errors` when the panel cannot be set up as the scenario says
// (a module that does not load, a variable nobody registers); nothing has run
// then.
bool RunScenario(const Scenario& scenario, const RunOptions& options, RunResult& result,
                 std::vector<std::string>& errors);

// One line of the timeline as printed and written.
std::string FormatEntry(const TimelineEntry& entry);
std::string TimelineHeader();

// Whether this build can see the sounds that play (natively: the software
// device's log; under Wine: no).
bool SoundsVisible();

}  // namespace bench
