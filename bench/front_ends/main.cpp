// bench: runs whole panels of gauge modules from scenarios. This file reads
// the command line and hands it to one of the front ends (front_ends.h).
// See --help.
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/core/action.h"
#include "bench/core/files.h"
#include "bench/front_ends/front_ends.h"
#include "bench/core/scenario.h"
#include "host/tick.h"

// Turns the argument list into an Options and a LiveOptions, then ends in printed text or in one
// front end, whose return value becomes the exit status. The argument loop records the switches,
// and the tests for which of them go together run after it. Pipe and batch modes leave before a
// scenario is read; a check, a single run and a live panel that is on offer need one loaded and
// parsed first. A command line problem or an unreadable scenario file gives status 2, a scenario
// that does not parse gives 1.
extern const char* const kDefaultScenario;
extern const char* const kDefaultScenarioName;

namespace bench {

// Returns the status instead of exiting, so main can write "return Usage(...)". The problem is
// printed as it stands: callers pass text that came from the user through EscapeText first.
int Usage(const std::string& problem) {
    std::cerr << "bench: " << problem << "\n(bench --help tells how to use it)\n";
    return 2;
}

}  // namespace bench

namespace {

using bench::ActionInfo;
using bench::kActions;

// A template: Help() fills in the marks between at signs. The tick and preset marks may stand in
// many places, the actions mark in one. As a raw string it takes quotes and backslashes freely,
// but a closing parenthesis directly followed by a double quote would end it.
const char* const kHelpText = R"(usage: bench [options] SCENARIO
       bench [options] --default
       bench [options] --batch LIST
       bench --live [SCENARIO] [--port N] [--address A] [--token] [--wine | --watch [--source DIR]]

Loads the modules a scenario names into one simulated panel, plays the
scenario against them at @TICKS@ ticks a second, and writes what happened into
the output folder (and nowhere else):

  timeline.txt      one line per event (also printed): tick, seconds, module,
                    what happened
  panel-tNNNN.png   the panel as the pilot sees it at each "picture" tick
                    (.ppm from the win32 build; the Wine run script converts)
  chart.png         readings, named variables, sounds and key events over time
  cockpit.wav       what the cockpit sounded like: the software sound
                    device's mix (under Wine with Wine's own DirectSound, the
                    ALSA capture that the Wine run script makes instead)
  run.json          the run's data, from which the chart is drawn

options:
  --default         run the built-in default scenario (the engine-4 start)
  --print-default   print the default scenario and exit
  --check           parse the scenario, report errors, run nothing
  --out DIR         output folder (default out/); created if missing, refused
                    if it is a file. Each output is written whole and renamed
                    into place; the files of the bench's last run there (which
                    .bench-run lists) are removed first, and nothing else
  --modules DIR     where the modules are (default: the build's modules/
                    folder beside this program's folder)
  --batch LIST      run every scenario file LIST names (one path a line,
                    relative to LIST's folder; # starts a comment) in this
                    one process, each into a folder of its own under --out
                    named after the file (without .txt): its timeline,
                    run.json, cockpit.wav and pictures, no chart. Each
                    scenario loads its modules afresh and starts a fresh
                    sound device; one line a scenario is printed
  --realtime        pace the ticks at @TICKS@ a second instead of running flat out
                    (Wine's own DirectSound plays in real time)
  --quiet           do not print the timeline
  --no-pictures     write none of the scenario's pictures (the rest as ever)
  --help            this text

The live panel (native build):
  --live            run the panel in real time and serve a page to drive it
                    (the address is printed): click the gauges, set the
                    variables and readings, hear the cockpit, save what you
                    did as a scenario. Without SCENARIO: the default
                    scenario's panel, none of its "at" lines; with one, its
                    "at" lines play at their ticks and the run goes on after
                    its end
  --port N          the page's port (default: one the system chooses)
  --address A       the address to serve on (default 127.0.0.1; 0.0.0.0 or
                    :: for all of this machine's). Beyond loopback the page
                    is served only by link: two are printed, each with a
                    secret token, one that drives the panel and one that
                    only watches it
  --token           ask for the links' tokens on loopback too
  --wine            run the panel in the win32 bench under Wine, with the
                    real .gau files and the software sound device; the page
                    is served from here
  --wine-bench EXE  the win32 bench (default: the win32 build's, beside this
                    build); --modules then names the .gau folder (default:
                    the win32 build's modules/); WINEPREFIX the Wine prefix
                    (default: the win32 build's wineprefix/)
  --watch           watch the sources of the panel's modules (what the
                    roster says each is built from: its folder, pictures
                    and waves, the shared frame and sound code); on a change
                    rebuild them with `cmake --build --preset @PRESET@
                    --target <module>` and reload each into the running
                    panel, keeping the named variables and readings. A failed
                    build shows on the page and the old module runs on.
                    Native modules only (not with --wine)
  --source DIR      with --watch: the source tree to watch and build in
                    (default: the one this bench was built from); the
                    modules then come from its build/@PRESET@/modules/
  --pipe            serve the live calls on standard input and output (what
                    --wine starts under Wine)

Scenario language (one statement a line; # starts a comment; a time is a
number of ticks, as 36, or seconds, as 2s or 2.5s, rounded to the tick):

  module <alias> <path> [at <x> <y>]
                                load the module at <path> (relative to the
                                module folder, no extension, as
                                engine4/crankswitch) at panel pixel x,y;
                                <alias> names it in the scenario
  own <name> [<value>]          register the named variable as another gauge
                                of the panel would (initial value, or 0)
  engine on|off                 the built-in engine model (default on): the
                                starter's roar key spins the engine-4 reading
                                (host 240) or engine-2 reading (host 170) up
                                past 8092; cancel keys and the fuel pump's key
                                spin it down. Off: script the readings yourself
  run <time>                    how long to run (required)
  picture <time>                save a panel picture after that tick's updates
                                (default: the last tick)
@ACTIONS@

Bounds: a scenario file of at most 1 MiB, lines of at most 1000
characters; a run of at most an hour, at most 1000 picture lines, panel
positions and pixels from 0 to 4096, at most 100 million pixels of pictures
in all; each module once on a panel.

Each tick: the engine model and the scenario set their readings, clicks are
made, every gauge is updated in module order, then generated and drawn.
)";

// The `at` lines of the help, from the action table: each statement, and
// what it does in words wrapped beside it.
std::string ActionHelp() {
    // Column 32 is where the words of the hand-written statements in kHelpText start too, so
    // change both together. No wrapped line passes 78 characters unless a single word is too long
    // for it.
    constexpr std::size_t kColumn = 32, kWidth = 78;
    std::string text;
    for (const ActionInfo& info : kActions) {
        std::string line = "  at <time> " + std::string(info.form);
        // A form of up to 30 characters, indent and "at <time>" included, keeps its words on the
        // same line with at least two spaces between; one of 31 gets a line to itself.
        if (line.size() + 2 > kColumn) {  // no room for a space before the words
            text += line + "\n";
            line.clear();
        }
        // The line is empty or at most 30 characters here, so this pads and never cuts.
        line.resize(kColumn, ' ');
        std::istringstream words(info.what);
        bool first = true;
        // Splitting on white space means that spacing and line breaks in the table's text do not
        // show in the help.
        for (std::string word; words >> word; first = false) {
            // The 1 is the joining space: after 70 characters a word of 7 makes 78 and fits, one
            // of 8 wraps. The first word on a line is not tested, so an overlong word is printed
            // past the margin instead of leaving a blank line before it.
            if (!first && line.size() + 1 + word.size() > kWidth) {
                text += line + "\n";
                line.assign(kColumn, ' ');
                first = true;
            }
            line += (first ? "" : " ") + word;
        }
        text += line + "\n";
    }
    // The line of the actions mark in kHelpText has its own newline, so the last one here would
    // leave an extra blank line. The table must hold at least one action, since pop_back needs a
    // string that is not empty.
    text.pop_back();
    return text;
}

// The help, with this build's tick rate and the actions of the table.
std::string Help() {
    std::string text = kHelpText;
    // Each search starts again from the beginning, so a replacement must not contain its own mark
    // or the loop would not end. The 7, and the 8 and 9 below, are the lengths of the marks and
    // must change with them.
    for (std::size_t at; (at = text.find("@TICKS@")) != std::string::npos;) text.replace(at, 7, std::to_string(host::kTicksPerSecond));
    for (std::size_t at; (at = text.find("@PRESET@")) != std::string::npos;) text.replace(at, 8, bench::kBuildPreset);
    // Filled in last, so a tick or preset mark within an action's words would be printed
    // unchanged. The mark has to be in the template: replace throws std::out_of_range when given
    // npos.
    const std::size_t at = text.find("@ACTIONS@");
    text.replace(at, 9, ActionHelp());
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace bench;
    // An empty string stands for "not given" in both of these, so giving an empty value is the
    // same as leaving the option out.
    std::string scenario_path, batch_list;
    bool use_default = false, check = false, quiet = false, live_mode = false, pipe = false;
    LiveOptions live;
    Options options;
    options.out_dir = "out";
    // With the program in /b/bin this gives /b/modules. The path is tidied as text only: the
    // folder need not exist yet, and symbolic links are not followed.
    options.module_dir = (std::filesystem::path(ProgramDir()) / ".." / "modules").lexically_normal().string();
    // Empty where the build draws no chart itself (win32: the Wine run script does).
    options.chart_python = VXR_BENCH_PYTHON;
    options.chart_script = VXR_BENCH_CHART_SCRIPT;
    options.chart_settings = VXR_BENCH_CHART_SETTINGS;
    // Arguments are taken from left to right, and a repeated option keeps its last value. --help
    // and --print-default act as soon as they are met, so a mistake to their right goes unreported
    // while one to their left is reported first.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Steps i past the value, so that the loop does not read it as an argument of its own.
        // Whatever comes next is taken, even with a leading dash: "--out --quiet" names a folder
        // "--quiet". It has to return a string, so a missing value exits here.
        auto value = [&](const char* option) -> std::string {
            if (i + 1 >= argc) {
                Usage(std::string(option) + " needs a value");
                std::exit(2);
            }
            return argv[++i];
        };
        if (arg == "--help" || arg == "-h") {
            std::cout << Help();
            return 0;
        } else if (arg == "--print-default") {
            std::cout << kDefaultScenario;
            return 0;
        } else if (arg == "--default") use_default = true;
        else if (arg == "--check") check = true;
        else if (arg == "--quiet") quiet = true;
        else if (arg == "--realtime") options.realtime = true;
        else if (arg == "--no-pictures") options.pictures = false;
        else if (arg == "--batch") batch_list = value("--batch");
        else if (arg == "--out") options.out_dir = value("--out");
        else if (arg == "--modules") {
            options.module_dir = value("--modules");
            // Remembered because module_dir has a default: the --source step below may replace
            // that default, but not a folder the user named.
            live.modules_given = true;
        } else if (arg == "--pipe") pipe = true;
        else if (arg == "--live") live_mode = true;
        else if (arg == "--wine") live.wine = true;
        else if (arg == "--watch") live.watch = true;
        else if (arg == "--token") live.token = true;
        else if (arg == "--source") live.source_dir = value("--source");
        else if (arg == "--wine-bench") live.wine_bench = value("--wine-bench");
        else if (arg == "--address") {
            live.address = value("--address");
            // Lets --address be refused without --live even when the address given equals the
            // default.
            live.address_given = true;
        } else if (arg == "--port") {
            const std::string port = value("--port");
            char* end = nullptr;
            const long n = std::strtol(port.c_str(), &end, 10);
            // strtol turns an empty string into 0 without complaint, hence the separate test. In
            // "80x" it stops at the x, which the end test catches, and a number too large for a
            // long comes back as the largest long and fails the range.
            if (port.empty() || *end != '\0' || n < 0 || n > 65535) return Usage("--port takes 0 to 65535");
            live.port = static_cast<std::uint16_t>(n);
        } else if (!arg.empty() && arg[0] == '-') return Usage("unknown option " + EscapeText(arg));
        else if (scenario_path.empty()) scenario_path = arg;
        else return Usage("one scenario at a time (got " + EscapeText(scenario_path) + " and " + EscapeText(arg) + ")");
    }
    if (!options.pictures && (pipe || live_mode)) return Usage("--no-pictures goes with a scenario's run, not --pipe or --live");
    // The panel comes in the "setup" request, so nothing on the command line may name one.
    if (pipe) {
        if (use_default || live_mode || !scenario_path.empty()) return Usage("--pipe takes its panel through the pipe");
        return RunPipe(options);
    }
    // RunBatch gets the list's path and reads the scenarios itself, so this leaves before the code
    // below asks for one.
    if (!batch_list.empty()) {
        if (use_default || !scenario_path.empty() || check || live_mode) return Usage("--batch runs its list alone");
        options.batch = true;
        return RunBatch(batch_list, options);
    }
    // A port of 0 counts as not given. --source is missing from this test because the next one
    // ties it to --watch, which is tied to --live here.
    if (!live_mode && (live.wine || !live.wine_bench.empty() || live.address_given || live.port != 0 || live.watch || live.token)) {
        return Usage("--wine, --wine-bench, --address, --port, --token and --watch go with --live");
    }
    if (!live.source_dir.empty() && !live.watch) return Usage("--source goes with --watch");
    // Under Wine the panel's modules are .gau files in another process: they are not reloaded.
    if (live.watch && live.wine) return Usage("--watch reloads the native modules; it does not go with --wine");
    // Watching a tree at /src loads modules from its build/ folder for this preset, so that what a
    // rebuild writes is what the panel loads.
    if (live.watch && !live.source_dir.empty() && !live.modules_given) {
        options.module_dir = (std::filesystem::path(live.source_dir) / "build" / kBuildPreset / "modules").lexically_normal().string();
    }
    // Tested before a scenario is chosen or read, so in a build without the live panel no scenario
    // error can come ahead of RunLive's own result.
    if (live_mode && !LiveOffered()) return RunLive("", "", true, options, live);
    if (live_mode && (use_default || check)) return Usage("--live runs the default panel without a scenario; --check does not go with it");
    if (live_mode && scenario_path.empty()) use_default = true;
    // Both sides are truth values, and equal ones are refused: true and true is --default together
    // with a file, false and false is neither. A live run without a file has just had use_default
    // set and passes.
    if (use_default == !scenario_path.empty()) return Usage("name a scenario file, or give --default");

    std::string text, name;
    if (use_default) {
        text = kDefaultScenario;
        name = kDefaultScenarioName;
    } else {
        std::string error;
        if (!ReadInputFile(scenario_path, kMaxInputBytes, text, error)) return Usage(EscapeText(error));
        // The path as typed becomes the scenario's name in messages; the default has a name of its
        // own for this.
        name = scenario_path;
    }

    Scenario scenario;
    std::vector<std::string> errors;
    // All the errors collected are printed, not just the first, and nothing has been run by then.
    if (!ParseScenario(text, name, scenario, errors)) {
        for (const std::string& e : errors) std::cerr << e << "\n";
        std::cerr << "bench: " << EscapeText(name) << " not run\n";
        return 1;
    }
    // The live front end takes the text, not the Scenario parsed above, so for it the parse serves
    // as a check before anything starts. The third argument is true for the default scenario,
    // which then gives only its panel.
    if (live_mode) return RunLive(name, text, scenario_path.empty(), options, live);
    if (check) {
        std::cout << EscapeText(name) << ": ok, " << scenario.modules.size() << " module(s), " << scenario.run_ticks << " ticks\n";
        return 0;
    }
    return RunScenario(scenario, options, quiet);
}
