// What one live tick costs the target over the core, counted by callgrind
// (no page: the server's part is not in it). `live_tick_cost MODULE_DIR`
// runs the default panel and, under callgrind, collects only around the
// ticks of each state and dumps them under its label;
// live_tick_cost.py prints the instructions per tick. Outside valgrind it
// runs every state uncounted.
#include <valgrind/callgrind.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/front_ends/live/core_target.h"
#include "bench/core/scenario.h"

namespace {

constexpr int kCountedTicks = 90;

// The default panel, powered, its pump on.
const char* const kPanel =
    "module starter engine4/crankswitch at 0 0\n"
    "module pump    feedswitch          at 72 0\n"
    "module lamp    warnlamp            at 144 14\n"
    "own start4_light\nown pump4_ok\nown pump4_light\nrun 1\n";

void Act(bench::live::CoreTarget& target, const std::string& statement) {
    bench::Action action;
    std::string error;
    if (!bench::ParseAction("at 0 " + statement, action, error) || !target.Act(action, error)) {
        std::fprintf(stderr, "live_tick_cost: %s: %s\n", statement.c_str(), error.c_str());
    }
}

void Run(bench::live::CoreTarget& target, int ticks) {
    for (int t = 0; t < ticks; ++t) {
        target.Step();
        target.TakeAudio();  // as the server does at every tick
    }
}

void Count(bench::live::CoreTarget& target, const char* label) {
    CALLGRIND_TOGGLE_COLLECT;
    Run(target, kCountedTicks);
    CALLGRIND_TOGGLE_COLLECT;
    const std::string dump = std::string(label) + "|" + std::to_string(kCountedTicks);  // read by valgrind in place
    CALLGRIND_DUMP_STATS_AT(dump.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: live_tick_cost MODULE_DIR\n");
        return 2;
    }
    bench::Scenario scenario;
    std::vector<std::string> errors;
    if (!bench::ParseScenario(kPanel, "tick-cost.txt", scenario, errors)) return 1;
    bench::live::CoreTarget target(scenario, argv[1]);
    if (!target.Start(errors)) {
        for (const std::string& e : errors) std::fprintf(stderr, "%s\n", e.c_str());
        return 1;
    }
    for (const char* write : {"startvolts4_on", "volts4_on", "gen4_on", "aclamp4_off"}) Act(target, "write " + std::string(write) + " 1");
    Act(target, "click pump");
    Run(target, 36);
    Count(target, "idle: powered, pump on, nothing changing");
    Act(target, "click starter");
    Run(target, 110);  // past the roar's delay (kRoarDelay)
    Count(target, "roaring: the starter engaged, the engine turning");
    return 0;
}
