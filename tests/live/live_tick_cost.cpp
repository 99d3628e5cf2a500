// What one live tick costs the target over the core, counted by callgrind
// (no page: the server's part is not in it). `live_tick_cost MODULE_DIR`
// runs the default panel and, under callgrind, collects only around the
// ticks of each state and dumps them under its label;
// live_tick_cost.py prints the instructions per tick. Outside valgrind it
// runs every state uncounted.
#include <valgrind/callgrind.h>

#include <cstdio>
#include <string>

#include "tests/live/tick_cost_panel.h"

namespace {

constexpr int kCountedTicks = 90;

void Count(bench::live::CoreTarget& target, const char* label) {
    CALLGRIND_TOGGLE_COLLECT;
    tick_cost::Run(target, kCountedTicks);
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
    auto panel = tick_cost::PoweredPanel(argv[1]);
    if (!panel) return 1;
    bench::live::CoreTarget& target = *panel;
    Count(target, "idle: powered, pump on, nothing changing");
    tick_cost::Act(target, "click starter");
    tick_cost::Run(target, 110);  // past the roar's delay (kRoarDelay)
    Count(target, "roaring: the starter engaged, the engine turning");
    return 0;
}
