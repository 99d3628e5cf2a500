// The panel the live tick-cost drivers count: the default panel, powered,
// its pump on, and how they drive it.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/core/scenario.h"
#include "bench/front_ends/live/core_target.h"

namespace tick_cost {

inline void Act(bench::live::CoreTarget& target, const std::string& statement) {
    bench::Action action;
    std::string error;
    if (!bench::ParseAction("at 0 " + statement, action, error) || !target.Act(action, error)) {
        std::fprintf(stderr, "tick cost: %s: %s\n", statement.c_str(), error.c_str());
    }
}

// Ticks as the server runs them: the audio taken at every one.
inline void Run(bench::live::CoreTarget& target, int ticks) {
    for (int t = 0; t < ticks; ++t) {
        target.Step();
        target.TakeAudio();
    }
}

// The panel started, powered and its pump clicked on, 36 ticks in; null
// (with the errors printed) when it cannot start.
inline std::unique_ptr<bench::live::CoreTarget> PoweredPanel(const char* module_dir) {
    const char* const panel =
        "module starter engine4/crankswitch at 0 0\n"
        "module pump    feedswitch          at 72 0\n"
        "module lamp    warnlamp            at 144 14\n"
        "own start4_light\nown pump4_ok\nown pump4_light\nrun 1\n";
    bench::Scenario scenario;
    std::vector<std::string> errors;
    if (!bench::ParseScenario(panel, "tick-cost.txt", scenario, errors)) return nullptr;
    auto target = std::make_unique<bench::live::CoreTarget>(scenario, module_dir);
    if (!target->Start(errors)) {
        for (const std::string& e : errors) std::fprintf(stderr, "%s\n", e.c_str());
        return nullptr;
    }
    for (const char* name : {"startvolts4_on", "volts4_on", "gen4_on", "aclamp4_off"}) Act(*target, "write " + std::string(name) + " 1");
    Act(*target, "click pump");
    Run(*target, 36);
    return target;
}

}  // namespace tick_cost
