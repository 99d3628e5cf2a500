// The command line's own front end: one scenario played through the core,
// what happened written into the output folder (and nowhere else).
#include <chrono>
#include <cstdio>
#include <iostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bench/core/core.h"
#include "bench/core/files.h"
#include "bench/front_ends/front_ends.h"
#include "bench/outputs/outputs.h"

namespace bench {

namespace {

// Plays one scenario through a Core and writes the results to the output folder. RunScenario sets
// the core up, weighs the cost of pictures and recorded values against fixed limits, and only then
// prepares the folder, so a refused run leaves it alone. It then steps the core tick by tick,
// saving pictures on the way, and writes the timeline, data, sound and chart from the finished
// record. A failed output does not stop the others: messages gather in one list, and Fail prints
// them at the end and gives the exit status.
std::string OutFile(const Options& options, const std::string& file) { return JoinPath(options.out_dir, file); }

// Pads to four digits: tick 36 gives panel-t0036, and ticks from 10000 on simply grow longer.
std::string PictureName(int tick) {
    char name[32];
    std::snprintf(name, sizeof name, "panel-t%04d", tick);
    return name;
}

}  // namespace

// Returns 0 when all went well and Fail's 1 otherwise. quiet only drops the printed timeline; the
// batch branch returns before it is looked at.
int RunScenario(const Scenario& scenario, const Options& options, bool quiet) {
    const std::string name = EscapeText(scenario.file);
    std::vector<std::string> errors;
    Core core;
    if (!core.SetUp(scenario, options.module_dir, errors)) return Fail(errors, name + " not run");
    const std::vector<int> no_pictures;
    // Both choices are const vectors, so this binds to one of them without a copy; no_pictures has
    // to be a named local to live as long.
    const std::vector<int>& pictures = options.pictures ? scenario.pictures : no_pictures;
    // What the pictures will cost, now that the panel's size is known.
    const host::Image panel = core.PanelPicture();
    // The casts make the whole product 64-bit: 20 pictures of an 800 by 600 panel come to 9600000
    // pixels.
    const long long pixels = static_cast<long long>(panel.width) * panel.height * static_cast<long long>(pictures.size());
    if (pixels > kMaxPicturePixels) {
        return Fail({name + ": " + std::to_string(pictures.size()) + " picture(s) of the " + std::to_string(panel.width) + " by " +
                     std::to_string(panel.height) + " panel come to " + std::to_string(pixels) + " pixels; a run writes at most " +
                     std::to_string(kMaxPicturePixels) + ": take fewer pictures, or place the gauges nearer the corner"},
                    name + " not run");
    }
    // What the run's data will cost: the names known now (the gauges', and
    // each the scenario owns, writes or sets), at every tick.
    std::set<std::uint32_t> tokens = core.record().tokens;
    // Sets, so a name that a gauge uses and the scenario also writes counts once.
    std::set<std::string> variables = core.record().variables;
    for (const Action& a : scenario.actions) {
        if (a.kind == ActionKind::Host || a.kind == ActionKind::Ramp) tokens.insert(a.token);
        if (a.kind == ActionKind::Write) variables.insert(a.name);
    }
    const long long names = static_cast<long long>(tokens.size() + variables.size() + core.record().modules.size());
    // Each name costs one value a tick: 20 names over 3600 ticks come to 72000.
    if (names * scenario.run_ticks > kMaxRecordedValues) {
        return Fail({name + ": " + std::to_string(names) + " readings, named variables and gauges over " + std::to_string(scenario.run_ticks) +
                     " ticks come to " + std::to_string(names * scenario.run_ticks) + " recorded values; a run records at most " +
                     std::to_string(kMaxRecordedValues) + ": run shorter, or with fewer names"},
                    name + " not run");
    }
    // Readings are already part of the sum above, but have a limit of their own as well.
    const long long readings = static_cast<long long>(tokens.size()) * scenario.run_ticks;
    if (readings > kMaxRecordedReadings) {
        return Fail({name + ": " + std::to_string(tokens.size()) + " readings over " + std::to_string(scenario.run_ticks) + " ticks come to " +
                     std::to_string(readings) + " recorded readings; a run records at most " + std::to_string(kMaxRecordedReadings) +
                     ", which the chart draws at every tick: run shorter, or with fewer readings"},
                    name + " not run");
    }
    const bool charted = !options.chart_script.empty() && !options.batch;
    // Must name each file that the code below may write, under the same conditions, because
    // PrepareOutFolder gets the list before the run starts.
    std::vector<std::string> outputs = {"timeline.txt", "run.json"};
    if (core.mix_rate() != 0) outputs.push_back("cockpit.wav");
    if (charted) outputs.push_back("chart.png");
    for (int tick : pictures) outputs.push_back(PictureName(tick) + PictureExtension());
    std::string error;
    // Declared at function level so that it lasts until the return, after the last output is
    // written.
    OutFolderLock lock;
    if (!PrepareOutFolder(options.out_dir, outputs, lock, error)) return Fail({error}, name + " not run");

    std::vector<std::string> written, problems;
    const auto started = std::chrono::steady_clock::now();
    std::size_t next_picture = 0;
    for (int tick = 0; tick < scenario.run_ticks; ++tick) {
        if (options.realtime) {
            // Each tick is timed from the start and not from the tick before, so a slow tick does
            // not push back the rest. At 18 ticks a second, tick 27 is due at 1.5 s.
            std::this_thread::sleep_until(started + std::chrono::microseconds(static_cast<long long>(tick) * 1000000 / host::kTicksPerSecond));
        }
        core.Step();
        // One cursor walks the list, which therefore has to be in ascending order without repeats;
        // an entry that is passed over would block those after it.
        if (next_picture < pictures.size() && pictures[next_picture] == tick) {
            ++next_picture;
            const std::string path = WritePicture(core.PanelPicture(), OutFile(options, PictureName(tick)), error);
            if (!path.empty()) written.push_back("picture:  " + path);
            else problems.push_back(error);
        }
    }
    // Taken before Finish and the final writes, so it covers the ticks, their pictures and any
    // pacing.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    core.Finish();
    const RunRecord& record = core.record();

    const std::string timeline = OutFile(options, "timeline.txt");
    if (!WriteTimeline(timeline, record, error)) problems.push_back(error);
    const std::string data = OutFile(options, "run.json");
    // Remembered because the chart is drawn from this file; without it the chart step is skipped.
    const bool data_written = WriteRunData(data, record, pictures, error);
    if (!data_written) problems.push_back(error);
    std::string chart, wav;
    if (core.mix_rate() != 0) {
        wav = OutFile(options, "cockpit.wav");
        // Cleared on failure so that the summary does not list a file that was not written.
        if (!WriteWav(wav, core.TakeMixedSamples(), core.mix_rate(), error)) problems.push_back(error), wav.clear();
    }
    if (charted && data_written) {
        chart = OutFile(options, "chart.png");
        // matplotlib keeps its settings and font cache where it is told, not under $HOME.
        if (!RunProgram({options.chart_python, options.chart_script, data, chart},
                               {"MPLCONFIGDIR=" + options.chart_settings, "PYTHONDONTWRITEBYTECODE=1"}, error)) {
            problems.push_back("chart not drawn: " + error);
            chart.clear();
        }
    }

    // A module that does what its roster entry does not declare fails the run,
    // after its outputs are written to show it.
    std::vector<std::string> undeclared;
    for (const TimelineEntry& e : record.timeline) {
        if (e.kind == EventKind::kUndeclared) undeclared.push_back(name + ": " + FormatEntry(e));
    }
    // Reads both lists when called, and the callers make sure that one of them has entries.
    // Undeclared calls take over the summary line, while output problems are still printed above
    // them.
    const auto failed = [&] {
        if (!undeclared.empty()) {
            problems.insert(problems.end(), undeclared.begin(), undeclared.end());
            return Fail(problems, name + ": " + std::to_string(undeclared.size()) +
                                      " call(s) the modules' roster entries do not declare (gauges/roster.json)");
        }
        return Fail(problems, name + ": " + std::to_string(problems.size()) + " output(s) not written");
    };

    if (options.batch) {
        // A failed batch run prints its errors in place of the summary line.
        if (!problems.empty() || !undeclared.empty()) return failed();
        std::cout << name << ": " << scenario.run_ticks << " ticks, " << record.timeline.size() << " timeline lines\n";
        return 0;
    }
    if (!quiet) {
        std::cout << TimelineHeader() << "\n";
        for (const TimelineEntry& e : record.timeline) std::cout << FormatEntry(e) << "\n";
        if (!record.sounds_visible) std::cout << kSoundsNotVisible << "\n";
    }
    std::printf("\n%s: %d ticks (%.1f s of panel time) ran in %.3f s\n", name.c_str(), scenario.run_ticks,
                static_cast<double>(scenario.run_ticks) / host::kTicksPerSecond, seconds);
    std::cout << "timeline: " << timeline << "\n";
    for (const std::string& w : written) std::cout << w << "\n";
    if (!chart.empty()) std::cout << "chart:    " << chart << "\n";
    if (!wav.empty()) std::cout << "audio:    " << wav << "\n";
    std::cout << "data:     " << data << "\n";
    // Sends the summary out before failed() writes to the error stream, so the two come in order.
    std::cout.flush();
    if (!problems.empty() || !undeclared.empty()) return failed();
    return 0;
}

// Returns 1 so that a caller can report and leave in one statement.
int Fail(const std::vector<std::string>& errors, const std::string& summary) {
    for (const std::string& e : errors) std::cerr << e << "\n";
    std::cerr << "bench: " << summary << "\n";
    return 1;
}

}  // namespace bench
