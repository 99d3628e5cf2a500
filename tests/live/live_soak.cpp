// A long live session run unpaced, for its memory: `live_soak TICKS [WINDOW]`
// drives the live target over the core on the default panel's modules for
// TICKS ticks (a click and writes now and then) and prints what the core
// holds. Measure the process with `/usr/bin/time -v`. WINDOW 0 keeps
// everything, as before the window. Built, never run as a test.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/front_ends/live/core_target.h"
#include "bench/core/scenario.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: live_soak TICKS [WINDOW]\n");
        return 2;
    }
    const long ticks = std::atol(argv[1]);
    const int window = argc > 2 ? std::atoi(argv[2]) : bench::live::kLiveWindowTicks;
    const char* modules = std::getenv("VXR_MODULE_DIR");
    const char* const panel =
        "module starter engine4/crankswitch at 0 0\n"
        "module pump    feedswitch          at 72 0\n"
        "module lamp    warnlamp            at 144 14\n"
        "own start4_light\nown pump4_ok\nown pump4_light\nrun 1\n";
    bench::Scenario scenario;
    std::vector<std::string> errors;
    if (!bench::ParseScenario(panel, "soak.txt", scenario, errors)) return 1;
    bench::live::CoreTarget target(scenario, modules != nullptr ? modules : VXR_SOAK_MODULES, window);
    if (!target.Start(errors)) {
        for (const std::string& e : errors) std::fprintf(stderr, "%s\n", e.c_str());
        return 1;
    }
    auto act = [&](const std::string& statement) {
        bench::Action action;
        std::string error;
        if (bench::ParseAction("at 0 " + statement, action, error)) target.Act(action, error);
    };
    act("write startvolts4_on 1");
    for (long t = 0; t < ticks; ++t) {
        if (t % 600 == 5) act("click panel 36 55");
        if (t % 90 == 0) act("write gen4_on " + std::to_string((t / 90) % 2));
        target.Step();
        target.TakeAudio();
    }
    const bench::RunRecord& r = target.core().record();
    std::printf("%ld ticks (%.1f h of panel time), window %d: ticks %d from tick %d, timeline %zu, actions %zu, sounds %zu, keys %zu\n",
                ticks, ticks / 18.0 / 3600, window, r.ticks, r.first_tick, r.timeline.size(), r.applied.size(),
                r.sounds.size(), r.keys.size());
    return 0;
}
