// bench: runs a panel of gauge modules from a scenario file and shows what
// happened. See --help.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/runner.h"
#include "bench/scenario.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

extern const char* const kDefaultScenario;
extern const char* const kDefaultScenarioName;

namespace {

const char* kHelp = R"(usage: bench [options] SCENARIO
       bench [options] --default

Loads the modules a scenario names into one simulated panel, plays the
scenario against them at 18 ticks a second, and writes what happened into
the output folder:

  timeline.txt      one line per event (also printed): tick, seconds, module,
                    what happened
  panel-tNNNN.png   the panel as the pilot sees it at each "picture" tick
                    (.ppm from the win32 build; the Wine run script converts)
  chart.png         readings, named variables, sounds and key events over time
  cockpit.wav       what the cockpit sounded like (native build: the software
                    sound device's mix; under Wine: the ALSA capture, made by
                    the Wine run script)
  run.json          the run's data, from which the chart is drawn

options:
  --default         run the built-in default scenario (the engine-4 start)
  --print-default   print the default scenario and exit
  --check           parse the scenario, report errors, run nothing
  --out DIR         output folder (default out/); created if missing
  --modules DIR     where the modules are (default: the build's modules/
                    folder beside this program's folder)
  --realtime        pace the ticks at 18 a second instead of running flat out
                    (Wine's DirectSound plays in real time)
  --quiet           do not print the timeline
  --help            this text

Scenario language (one statement a line; # starts a comment; a time is a
number of ticks, as 36, or seconds, as 2s or 2.5s, rounded to the tick):

  module ALIAS PATH [at X Y]    load PATH (relative to the module folder, no
                                extension, as engine4/crankswitch) at panel
                                pixel X,Y; ALIAS names it in the scenario
  own NAME [VALUE]              register the named variable NAME as another
                                gauge of the panel would (initial VALUE, 0)
  engine on|off                 the built-in engine model (default on): the
                                starter's roar key spins the engine-4 reading
                                (host 240) or engine-2 reading (host 170) up
                                past 8092; cancel keys and the fuel pump's key
                                spin it down. Off: script the readings yourself
  run TIME                      how long to run (required)
  picture TIME                  save a panel picture after that tick's updates
                                (default: the last tick)
  at TIME write NAME VALUE      write a 32-bit integer into a named variable
  at TIME host TOKEN VALUE      set a host variable's reading
  at TIME host TOKEN ramp A to B until TIME2
                                move it in a straight line from A to B
  at TIME click ALIAS [X Y]     click the gauge at its pixel X,Y (default: the
                                centre of its picture), before that tick's
                                updates

Each tick: the engine model and the scenario set their readings, clicks are
made, every gauge is updated in module order, then generated and drawn.
)";

std::string ExecutableDir() {
#if defined(_WIN32)
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
#else
    char path[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return ".";
#endif
    return std::filesystem::path(path).parent_path().string();
}

int Usage(const std::string& problem) {
    std::cerr << "bench: " << problem << "\n(bench --help tells how to use it)\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string scenario_path;
    bool use_default = false, check = false, quiet = false;
    bench::RunOptions options;
    options.out_dir = "out";
    options.module_dir = (std::filesystem::path(ExecutableDir()) / ".." / "modules").lexically_normal().string();
#if defined(VXR_BENCH_CHART_SCRIPT)
    options.chart_python = VXR_BENCH_PYTHON;
    options.chart_script = VXR_BENCH_CHART_SCRIPT;
#endif
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](const char* option) -> std::string {
            if (i + 1 >= argc) {
                Usage(std::string(option) + " needs a value");
                std::exit(2);
            }
            return argv[++i];
        };
        if (arg == "--help" || arg == "-h") {
            std::cout << kHelp;
            return 0;
        } else if (arg == "--print-default") {
            std::cout << kDefaultScenario;
            return 0;
        } else if (arg == "--default") use_default = true;
        else if (arg == "--check") check = true;
        else if (arg == "--quiet") quiet = true;
        else if (arg == "--realtime") options.realtime = true;
        else if (arg == "--out") options.out_dir = value("--out");
        else if (arg == "--modules") options.module_dir = value("--modules");
        else if (!arg.empty() && arg[0] == '-') return Usage("unknown option " + arg);
        else if (scenario_path.empty()) scenario_path = arg;
        else return Usage("one scenario at a time (got " + scenario_path + " and " + arg + ")");
    }
    if (use_default == !scenario_path.empty()) return Usage("name a scenario file, or give --default");

    std::string text, name;
    if (use_default) {
        text = kDefaultScenario;
        name = kDefaultScenarioName;
    } else {
        std::ifstream in(scenario_path, std::ios::binary);
        if (!in) return Usage("cannot read " + scenario_path);
        std::stringstream buffer;
        buffer << in.rdbuf();
        text = buffer.str();
        name = scenario_path;
    }

    bench::Scenario scenario;
    std::vector<std::string> errors;
    if (!bench::ParseScenario(text, name, scenario, errors)) {
        for (const std::string& e : errors) std::cerr << e << "\n";
        std::cerr << "bench: " << name << " not run: " << errors.size() << " error(s)\n";
        return 1;
    }
    if (check) {
        std::cout << name << ": ok, " << scenario.modules.size() << " module(s), " << scenario.run_ticks << " ticks\n";
        return 0;
    }

    bench::RunResult result;
    if (!bench::RunScenario(scenario, options, result, errors)) {
        for (const std::string& e : errors) std::cerr << e << "\n";
        std::cerr << "bench: " << name << " not run\n";
        return 1;
    }
    if (!quiet) {
        std::cout << bench::TimelineHeader() << "\n";
        for (const bench::TimelineEntry& e : result.timeline) std::cout << bench::FormatEntry(e) << "\n";
        if (!bench::SoundsVisible()) std::cout << "# sounds are not visible to this build: hear them in the WAV\n";
    }
    std::printf("\n%s: %d ticks (%.1f s of panel time) ran in %.3f s\n", name.c_str(), scenario.run_ticks,
                static_cast<double>(scenario.run_ticks) / bench::kTicksPerSecond, result.seconds);
    std::cout << "timeline: " << result.timeline_file << "\n";
    for (const std::string& p : result.pictures) std::cout << "picture:  " << p << "\n";
    if (!result.chart.empty()) std::cout << "chart:    " << result.chart << "\n";
    if (!result.wav.empty()) std::cout << "audio:    " << result.wav << "\n";
    std::cout << "data:     " << result.data_file << "\n";
    for (const std::string& n : result.notes) std::cout << "note: " << n << "\n";
    return 0;
}
