// What the pages are sent: the panel's state as the target gives it, and
// what a page that has one state needs to have the next. The sending itself
// (one state a tick, the timeline's new and grown lines, the picture when it
// changed) is the server's, in publisher.cpp.
#pragma once

#include <vector>

#include <nlohmann/json.hpp>

#include "target.h"

namespace bench::live {

// The state as the target gives it: what the pages were last sent, and what
// the next state is told against, without building JSON for what did not
// change.
struct PanelState {
    int tick = 0;
    bool paused = false;
    double speed = 1;
    bool engine = false;
    std::vector<LiveGauge> gauges;
    std::vector<LiveVariable> variables;
    std::vector<LiveReading> readings;
    bool watched = false;  // the build's status is part of it
    LiveBuild build;
};

// The whole state, as a page is given it on connecting.
nlohmann::json StateJson(const PanelState& s);

// What a page that has `before` needs to have `now`: the fields that changed,
// of each list the entries new or changed and, as "<list>Gone", the keys of
// those that went. The tick always: it names the state.
nlohmann::json StateDelta(const PanelState& before, const PanelState& now);

}  // namespace bench::live
