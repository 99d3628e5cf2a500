// bench: the command-line front end of the bench core. Reads a scenario,
// plays it through the core tick by tick, and writes what happened into the
// output folder. See --help.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <chrono>
#include <thread>

#include "bench/core.h"
#include "bench/files.h"
#include "bench/outputs.h"
#include "bench/scenario.h"
#include "bench/live/pipe.h"
#include "host/module.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>

#include "bench/live/core_target.h"
#include "bench/live/server.h"
#endif

// Turns the command line into one of several jobs: print help or the default scenario, check a
// scenario, run one, run a list of them, serve the live calls over a pipe, or, outside Windows,
// serve a live panel page. main parses all the options first, refuses combinations that make no
// sense, and then hands over to Run, RunBatch, ServePipe or Live. Run is the core of both single
// and batch runs: it sets up a fresh Core, steps it through the ticks and writes the outputs.
// RunBatch calls it once for each readable scenario with a changed output folder, and relies on
// the Core being gone when Run returns. Exit status 2 stands for wrong usage, 1 for a failed job.
extern const char* const kDefaultScenario;
extern const char* const kDefaultScenarioName;

namespace {

// A raw string, printed as it stands except for the @TICKS@ marks, which Help fills in. A new
// option in main needs its lines here too.
const char* const kHelpText = R"(usage: bench [options] SCENARIO
       bench [options] --default
       bench [options] --batch LIST
       bench --live [SCENARIO] [--port N] [--address A] [--wine]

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
  --address A       the address to serve on (default 127.0.0.1; any other
                    lets every machine that reaches it drive the panel)
  --wine            run the panel in the win32 bench under Wine, with the
                    real .gau files and the software sound device; the page
                    is served from here
  --wine-bench EXE  the win32 bench (default: the win32 build's, beside this
                    build); --modules then names the .gau folder (default:
                    the win32 build's modules/); WINEPREFIX the Wine prefix
                    (default: the win32 build's wineprefix/)
  --pipe            serve the live calls on standard input and output (what
                    --wine starts under Wine)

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
  at TIME host TOKEN VALUE      set a host variable's reading (a number
                                from -1e9 to 1e9)
  at TIME host TOKEN ramp A to B until TIME2
                                move it in a straight line from A to B
  at TIME click ALIAS [X Y]     click the gauge at its pixel X,Y (default: the
                                centre of its picture), before that tick's
                                updates
  at TIME click panel X Y       click at panel pixel X,Y (counted as module
                                positions are; the pictures add an 8-pixel
                                margin): the host finds the gauge on top there
  at TIME engine on|off         the engine model on or off from that tick
  at TIME kill ALIAS            kill the gauge as the host would (its module
                                stays loaded); it is no longer updated or drawn
  at TIME install ALIAS         install and initialize a killed gauge again
  at TIME skip ALIAS            the gauge gets no update at that tick

Bounds: a scenario file of at most 1 MiB, lines of at most 1000
characters; a run of at most an hour, at most 1000 picture lines, panel
positions and pixels from 0 to 4096, at most 100 million pixels of pictures
in all; each module once on a panel.

Each tick: the engine model and the scenario set their readings, clicks are
made, every gauge is updated in module order, then generated and drawn.
)";

// The help, with this build's tick rate.
std::string Help() {
    std::string text = kHelpText;
    // Each pass searches from the start and replaces the 7 characters of one mark; the loop ends
    // because the number put in contains no mark.
    for (std::size_t at; (at = text.find("@TICKS@")) != std::string::npos;) text.replace(at, 7, std::to_string(host::kTicksPerSecond));
    return text;
}

// The default module folder and the win32 build are both found relative to this folder.
std::string ExecutableDir() {
#if defined(_WIN32)
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
#else
    char path[4096] = {};
    // readlink adds no terminating zero. The zero-filled buffer and the size less one provide it,
    // even when the path is cut short.
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    // Without a readable link the current folder stands in.
    if (n <= 0) return ".";
#endif
    return std::filesystem::path(path).parent_path().string();
}

// Returns 2, so a script can tell a wrong command line from a run that failed with 1.
int Usage(const std::string& problem) {
    std::cerr << "bench: " << problem << "\n(bench --help tells how to use it)\n";
    return 2;
}

// What Run needs besides the scenario. RunBatch takes it by value, so the changes it makes for
// each scenario do not reach main.
struct Options {
    std::string module_dir;
    // In a batch, RunBatch sets this anew for each scenario, to a folder named after the file.
    std::string out_dir;
    bool realtime = false;     // pace the ticks (real sound under Wine)
    std::string chart_python;  // natively: the interpreter, script and settings folder for the chart
    // Empty unless the build defines a chart script, and then Run draws no chart.
    std::string chart_script;
    std::string chart_settings;
    bool batch = false;        // one of a --batch list: no chart, one line of summary
};

// Joined by hand: the win32 build's std::filesystem would use a backslash.
std::string OutFile(const Options& options, const std::string& file) {
    // Trailing separators go, so "out//" and "run.json" give "out/run.json"; the size test in the
    // loop keeps a lone "/" from becoming empty.
    std::string dir = options.out_dir;
    while (dir.size() > 1 && (dir.back() == '/' || dir.back() == '\\')) dir.pop_back();
    return dir + "/" + file;
}

// Tick 120 gives panel-t0120. No extension here: Run adds it for the list of outputs but passes
// the bare path to WritePicture, so the two must agree on this name.
std::string PictureName(int tick) {
    char name[32];
    std::snprintf(name, sizeof name, "panel-t%04d", tick);
    return name;
}

// Prints each error on a line of its own, then the summary, and gives the caller its exit status.
int Fail(const std::vector<std::string>& errors, const std::string& summary) {
    for (const std::string& e : errors) std::cerr << e << "\n";
    std::cerr << "bench: " << summary << "\n";
    return 1;
}

// The steps depend on their order: the panel's size is known only after SetUp, the cost check must
// precede any change to the output folder, and the record is complete for writing only after the
// last tick. Output failures are collected, and the run goes on to the remaining files.
int Run(const bench::Scenario& scenario, const Options& options, bool quiet) {
    const std::string name = bench::EscapeText(scenario.file);
    std::vector<std::string> errors;
    bench::Core core;
    // If SetUp fails, the output folder has not been touched yet.
    if (!core.SetUp(scenario, options.module_dir, errors)) return Fail(errors, name + " not run");
    // What the pictures will cost, now that the panel's size is known.
    const host::Image panel = core.PanelPicture();
    // Widened before multiplying, so that large panels and many pictures cannot overflow an int:
    // 1000 by 800 with 50 pictures is 40000000 pixels.
    const long long pixels = static_cast<long long>(panel.width) * panel.height * static_cast<long long>(scenario.pictures.size());
    if (pixels > bench::kMaxPicturePixels) {
        return Fail({name + ": " + std::to_string(scenario.pictures.size()) + " picture(s) of the " + std::to_string(panel.width) + " by " +
                     std::to_string(panel.height) + " panel come to " + std::to_string(pixels) + " pixels; a run writes at most " +
                     std::to_string(bench::kMaxPicturePixels) + ": take fewer pictures, or place the gauges nearer the corner"},
                    name + " not run");
    }
    // A batch draws no charts, even when the build has a chart script.
    const bool charted = !options.chart_script.empty() && !options.batch;
    std::vector<std::string> outputs = {"timeline.txt", "run.json"};
    // A mix rate of 0 means there is no mixed sound to save; the same test guards the writing
    // further down.
    if (core.mix_rate() != 0) outputs.push_back("cockpit.wav");
    if (charted) outputs.push_back("chart.png");
    for (int tick : scenario.pictures) outputs.push_back(PictureName(tick) + bench::PictureExtension());
    std::string error;
    // Comes after all the checks, because from here on the folder may change.
    if (!bench::PrepareOutFolder(options.out_dir, outputs, error)) return Fail({error}, name + " not run");

    std::vector<std::string> written, problems;
    const auto started = std::chrono::steady_clock::now();
    std::size_t next_picture = 0;
    for (int tick = 0; tick < scenario.run_ticks; ++tick) {
        if (options.realtime) {
            // Due times count from the start of the run, so delays do not add up. Multiplying
            // before dividing keeps the fraction: at 18 ticks a second, tick 9 is due at 500000
            // microseconds.
            std::this_thread::sleep_until(started + std::chrono::microseconds(static_cast<long long>(tick) * 1000000 / host::kTicksPerSecond));
        }
        core.Step();
        // Relies on the pictures being in ascending order without repeats, since the cursor moves
        // on only when its own tick comes up. The picture is taken after Step, so it shows that
        // tick's updates.
        if (next_picture < scenario.pictures.size() && scenario.pictures[next_picture] == tick) {
            ++next_picture;
            const std::string path = bench::WritePicture(core.PanelPicture(), OutFile(options, PictureName(tick)), error);
            if (!path.empty()) written.push_back("picture:  " + path);
            else problems.push_back(error);
        }
    }
    // Stops the clock before the closing writes; pictures and pacing are included.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    core.Finish();
    const bench::RunRecord& record = core.record();

    const std::string timeline = OutFile(options, "timeline.txt");
    // error is reused by each writer, so its text is copied into problems straight away.
    if (!bench::WriteTimeline(timeline, record, error)) problems.push_back(error);
    const std::string data = OutFile(options, "run.json");
    // The chart script reads this file, so its success decides whether a chart is tried at all.
    const bool data_written = bench::WriteRunData(data, record, scenario.pictures, error);
    if (!data_written) problems.push_back(error);
    std::string chart, wav;
    if (core.mix_rate() != 0) {
        wav = OutFile(options, "cockpit.wav");
        // The comma runs both parts on failure: note the problem, then empty the path so that the
        // summary leaves it out.
        if (!bench::WriteWav(wav, core.TakeMixedSamples(), core.mix_rate(), error)) problems.push_back(error), wav.clear();
    }
    if (charted && data_written) {
        chart = OutFile(options, "chart.png");
        // matplotlib keeps its settings and font cache where it is told, not under $HOME.
        if (!bench::RunProgram({options.chart_python, options.chart_script, data, chart},
                               {"MPLCONFIGDIR=" + options.chart_settings, "PYTHONDONTWRITEBYTECODE=1"}, error)) {
            problems.push_back("chart not drawn: " + error);
            chart.clear();
        }
    }

    // A batch run prints one line on success and only errors on failure, then returns before the
    // longer summary.
    if (options.batch) {
        if (!problems.empty()) return Fail(problems, name + ": " + std::to_string(problems.size()) + " output(s) not written");
        std::cout << name << ": " << scenario.run_ticks << " ticks, " << record.timeline.size() << " timeline lines\n";
        return 0;
    }
    if (!quiet) {
        std::cout << bench::TimelineHeader() << "\n";
        for (const bench::TimelineEntry& e : record.timeline) std::cout << bench::FormatEntry(e) << "\n";
        if (!record.sounds_visible) std::cout << bench::kSoundsNotVisible << "\n";
    }
    // The panel time comes from the tick count, not the clock: at 18 ticks a second, 900 ticks are
    // 50.0 s however fast they ran.
    std::printf("\n%s: %d ticks (%.1f s of panel time) ran in %.3f s\n", name.c_str(), scenario.run_ticks,
                static_cast<double>(scenario.run_ticks) / host::kTicksPerSecond, seconds);
    std::cout << "timeline: " << timeline << "\n";
    for (const std::string& w : written) std::cout << w << "\n";
    if (!chart.empty()) std::cout << "chart:    " << chart << "\n";
    if (!wav.empty()) std::cout << "audio:    " << wav << "\n";
    std::cout << "data:     " << data << "\n";
    // Pushes the summary out ahead of the errors that Fail sends to the other stream.
    std::cout.flush();
    // The files that did get written stay and were listed above; the status still reports the
    // failure.
    if (!problems.empty()) return Fail(problems, name + ": " + std::to_string(problems.size()) + " output(s) not written");
    return 0;
}

// Runs each scenario of the list as if alone: a new core for each, whose
// panel (and with it every module) is gone before the next loads, and whose
// sound watcher starts the device afresh.
int RunBatch(const std::string& list_path, Options options) {
    std::string list, error;
    // A list that cannot be read counts as wrong usage and gives 2, unlike a scenario that cannot
    // be read, which is counted as failed.
    if (!bench::ReadInputFile(list_path, bench::kMaxInputBytes, list, error)) return Usage(bench::EscapeText(error));
    const std::filesystem::path list_dir = std::filesystem::path(list_path).parent_path();
    // The base folder is kept apart because options.out_dir is overwritten for each scenario;
    // building on that instead would nest the folders.
    const std::string out_dir = options.out_dir;
    std::set<std::string> stems;
    int failed = 0;
    std::istringstream lines(list);
    // Carriage returns and spaces at the end are dropped, so a list with Windows line ends works.
    // Leading spaces stay part of the path.
    for (std::string line; std::getline(lines, line);) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        // A comment has to start in the first column; a # further along belongs to the path.
        if (line.empty() || line[0] == '#') continue;
        std::filesystem::path path(line);
        // Makes the list independent of the current folder: "cold.txt" in sets/list.txt means
        // sets/cold.txt.
        if (path.is_relative()) path = list_dir / path;
        // File name without folder or last extension: sets/cold.txt gives "cold", and its outputs
        // go to that folder under --out.
        const std::string stem = path.stem().string();
        // The folder is a plain name under --out: nothing lands beside it.
        if (stem.empty() || stem == "." || stem == ".." || stem.find_first_of("/\\:") != std::string::npos) {
            // Ends the whole batch, not just this entry; scenarios run before it keep their
            // outputs.
            std::cerr << "bench: " << list_path << ": " << line << " names no scenario file\n";
            return 1;
        }
        // Compares stems, not paths, so a/cold.txt and b/cold.txt clash: the second would write
        // over the first one's outputs.
        if (!stems.insert(stem).second) {
            std::cerr << "bench: " << list_path << ": two scenarios named " << stem << " would share a folder\n";
            return 1;
        }
        std::string text;
        bench::Scenario scenario;
        std::vector<std::string> errors;
        // Reading and parsing both report through errors, so the test below covers either one.
        if (!bench::ReadInputFile(path.string(), bench::kMaxInputBytes, text, error)) errors.push_back(error);
        else bench::ParseScenario(text, line, scenario, errors);
        if (errors.empty()) {
            options.out_dir = out_dir + "/" + stem;
            // Run has printed its own errors by now; the batch only counts the failure and moves
            // on.
            if (Run(scenario, options, true) != 0) ++failed;
        } else {
            for (const std::string& e : errors) std::cerr << e << "\n";
            std::cerr << "bench: " << line << " not run\n";
            ++failed;
        }
        // Only meaningful after Run has returned and its Core is destroyed. Going on with a module
        // still in memory would give the next scenario its leftover state, so the batch stops. If
        // parsing failed, this goes over whatever modules were read.
        for (const bench::ModuleLine& m : scenario.modules) {
            if (host::ModuleStillLoaded(host::ModuleFile(options.module_dir, m.path))) {
                std::cerr << "bench: " << m.path << " stayed loaded after " << line
                          << ": its state would leak into the next scenario\n";
                return 1;
            }
        }
    }
    // The first number is the entries taken from the list, including those that failed.
    std::cout << list_path << ": " << stems.size() << " scenario(s), " << failed << " failed\n";
    return failed == 0 ? 0 : 1;
}

#if !defined(_WIN32)
// Settings that matter only to --live; the given flags record that an option was used, which its
// value alone may not show.
struct LiveOptions {
    bench::live::ServerOptions server;
    // Lets main refuse --address without --live even when it repeats the default address.
    bool address_given = false;
    bool wine = false;
    // Empty means the bench in the win32 build next to this one.
    std::string wine_bench;
    // Under Wine the default module folder would be the native build's, so Live uses
    // options.module_dir there only when this is set.
    bool modules_given = false;
};

// The win32 build beside this native one (build/native/bench/bench -> build/win32/...).
std::string Win32Build(const std::string& what) {
    // Goes two folders up from the program and into win32; lexically_normal removes the ".." parts
    // by text alone, without asking the file system. From build/native/bench, "modules" becomes
    // build/win32/modules.
    return (std::filesystem::path(ExecutableDir()) / ".." / ".." / "win32" / what).lexically_normal().string();
}

// Builds one of two targets behind the same LiveTarget interface, a child process under Wine or a
// core in this process, and then serves it the same way. Returns once the server stops.
int Live(const std::string& name, const std::string& text, bool panel_only, const Options& options, LiveOptions live) {
    std::unique_ptr<bench::live::LiveTarget> target;
    std::string error;
    if (live.wine) {
        const std::string exe = live.wine_bench.empty() ? Win32Build("bench/bench.exe") : live.wine_bench;
        const std::string modules = live.modules_given ? options.module_dir : Win32Build("modules");
        const char* prefix = std::getenv("WINEPREFIX");
        // Made absolute because "Z:" in front gives the right place only for a path that starts at
        // the root.
        const std::string absolute_modules = std::filesystem::absolute(modules).lexically_normal().string();
        // Wine maps the Unix root to drive Z:; the software device's dsound.dll lies beside bench.exe.
        target = bench::live::PipeTarget::Start(
            {"wine", exe, "--pipe", "--modules", "Z:" + absolute_modules},
            {"WINEPREFIX=" + std::string(prefix != nullptr ? prefix : Win32Build("wineprefix")), "WINEDEBUG=-all",
             "WINEDLLOVERRIDES=dsound=n,b"},
            name, text, panel_only, error);
        // Start returns null both when the process does not start and when its setup is refused;
        // error holds the reason.
        if (target == nullptr) return Fail({error}, name + ": the Wine bench did not set the panel up");
    } else {
        bench::Scenario scenario;
        std::vector<std::string> errors;
        // Only this branch parses here. The Wine branch sends the text itself through the pipe,
        // since the scenario is needed in the other process.
        if (!bench::ParseScenario(text, name, scenario, errors)) return Fail(errors, name + " not run");
        // Drops the timed "at" actions but keeps the rest of the scenario.
        if (panel_only) scenario.actions.clear();
        auto core = std::make_unique<bench::live::CoreTarget>(std::move(scenario), options.module_dir);
        if (!core->Start(errors)) return Fail(errors, name + " not run");
        // Handed over only after Start has succeeded, which takes the vector of errors that
        // LiveTarget's users do not see.
        target = std::move(core);
    }
    // Holds a reference to the target. As target is declared earlier it is destroyed later, which
    // the server depends on.
    bench::live::Server server(*target, live.server);
    if (!server.Listen(error)) return Fail({error}, "the live page is not served");
    if (!server.IsLoopback()) {
        std::cerr << "live: warning: " << live.server.address << " is not a loopback address: any machine that reaches it can "
                  << "load the page and drive this panel\n";
    }
    server.Run();
    // Read after the server has stopped but while the target still exists.
    std::cout << "live: stopped at tick " << target->Tick() << std::endl;
    return 0;
}
#endif

}  // namespace

// Parses everything before acting, so options may come in any order; --help and --print-default
// are the exceptions and act as soon as they are met.
int main(int argc, char** argv) {
    std::string scenario_path, batch_list;
    bool use_default = false, check = false, quiet = false, live_mode = false, pipe = false;
#if !defined(_WIN32)
    LiveOptions live;
#endif
    Options options;
    options.out_dir = "out";
    // Set before the loop so that --modules can replace it. A program in build/native/bench gets
    // build/native/modules.
    options.module_dir = (std::filesystem::path(ExecutableDir()) / ".." / "modules").lexically_normal().string();
#if defined(VXR_BENCH_CHART_SCRIPT)
    options.chart_python = VXR_BENCH_PYTHON;
    options.chart_script = VXR_BENCH_CHART_SCRIPT;
    options.chart_settings = VXR_BENCH_CHART_SETTINGS;
#endif
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Captures i by reference, so taking the value also makes the loop step over it. It cannot
        // return from main, hence the exit when the value is missing. What follows is taken as it
        // is, even if it begins with a dash.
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
        else if (arg == "--batch") batch_list = value("--batch");
        else if (arg == "--out") options.out_dir = value("--out");
        else if (arg == "--modules") {
            // Besides the path, the native build notes that it was given, because under Wine a
            // different default applies.
            options.module_dir = value("--modules");
#if !defined(_WIN32)
            live.modules_given = true;
#endif
        } else if (arg == "--pipe") pipe = true;
#if !defined(_WIN32)
        else if (arg == "--live") live_mode = true;
        else if (arg == "--wine") live.wine = true;
        else if (arg == "--wine-bench") live.wine_bench = value("--wine-bench");
        else if (arg == "--address") {
            live.server.address = value("--address");
            live.address_given = true;
        } else if (arg == "--port") {
            const std::string port = value("--port");
            char* end = nullptr;
            const long n = std::strtol(port.c_str(), &end, 10);
            // end must have reached the terminator, so "80x" is refused, and the test for empty is
            // needed because strtol accepts an empty string as 0. The range also makes the cast
            // below lossless; 0 leaves the choice to the system.
            if (port.empty() || *end != '\0' || n < 0 || n > 65535) return Usage("--port takes 0 to 65535");
            live.server.port = static_cast<std::uint16_t>(n);
        }
#endif
        else if (!arg.empty() && arg[0] == '-') return Usage("unknown option " + arg);
        else if (scenario_path.empty()) scenario_path = arg;
        else return Usage("one scenario at a time (got " + scenario_path + " and " + arg + ")");
    }
    if (pipe) {
        // The scenario arrives with the "setup" request, so naming one here as well would be
        // ambiguous.
        if (use_default || live_mode || !scenario_path.empty()) return Usage("--pipe takes its panel through the pipe");
#if defined(_WIN32)
        // The replies carry bytes: no text-mode line endings.
        _setmode(_fileno(stdin), _O_BINARY);
        _setmode(_fileno(stdout), _O_BINARY);
#endif
        return bench::live::ServePipe(stdin, stdout, options.module_dir);
    }
    if (!batch_list.empty()) {
        // The list supplies the scenarios, so options that choose one or ask for another mode are
        // refused.
        if (use_default || !scenario_path.empty() || check || live_mode || pipe) return Usage("--batch runs its list alone");
        // Switches Run to its short form: one line of summary and no chart.
        options.batch = true;
        return RunBatch(batch_list, options);
    }
#if !defined(_WIN32)
    if (!live_mode && (live.wine || !live.wine_bench.empty() || live.address_given || live.server.port != 0)) {
        return Usage("--wine, --wine-bench, --address and --port go with --live");
    }
    if (live_mode && (use_default || check)) return Usage("--live runs the default panel without a scenario; --check does not go with it");
    // scenario_path stays empty here, and that is what later tells Live to serve the panel without
    // its "at" lines.
    if (live_mode && scenario_path.empty()) use_default = true;
#endif
    // True when both or neither are given: with neither, false == false; with both, true == true.
    // Exactly one passes.
    if (use_default == !scenario_path.empty()) return Usage("name a scenario file, or give --default");

    std::string text, name;
    if (use_default) {
        text = kDefaultScenario;
        name = kDefaultScenarioName;
    } else {
        std::string error;
        // An unreadable file counts as wrong usage and returns 2, while one that reads but does
        // not parse returns 1 below.
        if (!bench::ReadInputFile(scenario_path, bench::kMaxInputBytes, text, error)) return Usage(bench::EscapeText(error));
        name = scenario_path;
    }

    bench::Scenario scenario;
    std::vector<std::string> errors;
    // Done for each remaining mode, so --live also reports a faulty scenario before any server or
    // child process starts.
    if (!bench::ParseScenario(text, name, scenario, errors)) {
        for (const std::string& e : errors) std::cerr << e << "\n";
        std::cerr << "bench: " << bench::EscapeText(name) << " not run\n";
        return 1;
    }
#if !defined(_WIN32)
    // Passes the text along with the name because Live parses it again or sends it to the child.
    // The third argument is true when no scenario was named.
    if (live_mode) return Live(name, text, scenario_path.empty(), options, live);
#endif
    // Reached only after a successful parse. No module is loaded, so a wrong module path does not
    // show up here.
    if (check) {
        std::cout << bench::EscapeText(name) << ": ok, " << scenario.modules.size() << " module(s), " << scenario.run_ticks << " ticks\n";
        return 0;
    }

    return Run(scenario, options, quiet);
}
