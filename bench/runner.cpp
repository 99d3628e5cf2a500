/*
 * Plays one scenario against a panel of loaded gauge modules and writes what happened as a
 * timeline, JSON data, pictures and, where the build allows, a WAV and a chart. RunScenario makes
 * the output folder, then takes a Run through SetUp, Go and Write, in that order. Each tick feeds
 * host variables in, runs the gauges and compares the panel with the last known state to learn
 * what a gauge did. Gauges, aliases and the scenario's module lines share one index, on which
 * these comparisons rely. Failures in set-up stop the run, while failures in writing outputs
 * become notes in the result.
 */
#include "bench/runner.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "bench/engine.h"
#include "bench/outputs.h"
#include "host/panel.h"

#if defined(VXR_BENCH_SOUND)
#include "platform/resources.h"
#include "platform/sim_sound.h"
#endif

namespace bench {

namespace {

// Used both for capturing the mix and for writing the WAV; the two must agree or the file plays at
// the wrong speed.
constexpr std::uint32_t kMixRate = 22050;

std::string Hex(std::uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(v));
    return text;
}

// Readings print as the shortest text that reads back the same.
std::string Number(double v) {
    char text[40];
    // Whole numbers take this path to avoid an exponent: 100000 would otherwise come out of the
    // loop as 1e+05.
    if (v == static_cast<double>(static_cast<long long>(v)) && v > -1e15 && v < 1e15) return std::to_string(static_cast<long long>(v));
    // Tries ever more digits until the text reads back as the same double. 0.1 stops at one digit
    // and 1/3 at sixteen; seventeen are enough for any finite double.
    for (int precision = 1; precision <= 17; ++precision) {
        std::snprintf(text, sizeof text, "%.*g", precision, v);
        if (std::strtod(text, nullptr) == v) break;
    }
    return text;
}

// Adds the surrounding quotes itself, so callers pass bare text. A quote or backslash inside gets
// a backslash in front.
std::string JsonString(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

#if defined(VXR_BENCH_SOUND)
// Assembles the little-endian value byte by byte, so neither alignment nor the machine's byte
// order matters: 22 56 00 00 in hex gives 22050. The casts come before the shifts to keep the top
// byte out of a signed int.
std::uint32_t ReadU32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// The length of a RIFF/WAVE file's sample data: the buffer length by which
// the sound device's log names the wave. 0 when it is not a wave.
std::uint32_t WaveDataBytes(const unsigned char* bytes, std::uint32_t size) {
    if (size < 12 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0) return 0;
    std::uint32_t at = 12;
    while (at + 8 <= size) {
        const std::uint32_t chunk = ReadU32(bytes + at + 4);
        if (std::memcmp(bytes + at, "data", 4) == 0) return chunk;
        // Steps over the eight-byte chunk header, the contents and the pad byte that follows an
        // odd length. A 16-byte chunk at offset 12 leads to offset 36; a 5-byte chunk takes up 14
        // bytes.
        at += 8 + chunk + (chunk & 1);
    }
    return 0;
}
#endif

// One playing of a sound, not one wave: each Play adds another. DrainSounds fills in the end when
// the device reports it, and Go closes whatever is still playing after the last tick.
struct Sound {
    std::string module;
    std::string name;
    int start = 0;
    int end = -1;  // -1 while it plays
    bool looping = false;
};

// One run, used once: SetUp, then Go if that succeeded, then Write. It keeps references to the
// scenario, options and result, so these have to outlive it.
class Run {
public:
    Run(const Scenario& s, const RunOptions& o, RunResult& r) : scenario_(s), options_(o), result_(r) {}

    // Loads, installs and initializes the gauges, and checks the scenario against what they
    // register. Errors are gathered within each stage so that one attempt reports several. On
    // success the current state is taken as the baseline for later comparisons.
    bool SetUp(std::vector<std::string>& errors) {
#if defined(VXR_BENCH_SOUND)
        // The sound log is shared outside this object, so entries from before this run are dropped
        // before a gauge can play anything.
        sim::ClearSoundLog();
        sim::EnableMixCapture(kMixRate);
#endif
        for (const ModuleLine& m : scenario_.modules) {
            std::string error;
            const std::string path = host::ModuleFile(options_.module_dir, m.path);
            host::Gauge* gauge = panel_.Load(path, &error);
            if (gauge == nullptr) {
                errors.push_back(scenario_.file + ":" + std::to_string(m.line) + ": module " + m.path + " does not load: " + error);
                continue;
            }
            gauge->Place(m.x, m.y);
            // Added only for a module that loaded. The aliases therefore line up with the panel's
            // gauges, and with the scenario's module lines once the check below has ruled out
            // failed loads.
            aliases_.push_back(m.alias);
        }
        if (!errors.empty()) return false;
        // The scenario's own variables exist before the modules install, so a gauge that binds one
        // by name can find it. The returned storage is kept for the ownership check below.
        for (const OwnLine& o : scenario_.owns) owned_[o.name] = panel_.OwnVar(o.name, o.initial);
        panel_.SetTick(0);
        panel_.InstallAll();
        for (std::size_t i = 0; i < panel_.gauges().size(); ++i) {
            const host::Gauge& g = *panel_.gauges()[i];
            if (!g.error().empty()) errors.push_back(scenario_.file + ":" + std::to_string(scenario_.modules[i].line) + ": " + g.error());
        }
        panel_.InitializeAll();
        // The names come from the calls the gauges made while installing and initializing, so this
        // has to happen before the log is cleared.
        for (const host::ServiceCall& c : panel_.calls()) {
            if (c.service == host::Service::RegisterNamedVar || c.service == host::Service::BindNamedVar) names_.insert(c.name);
        }
        for (const auto& [name, storage] : owned_) {
            names_.insert(name);
            // Different storage under the same name means a module has registered the variable as
            // well. The scenario would then hold one value and the panel another.
            if (panel_.Named(name) != storage) {
                // The search cannot come up empty, since the keys of owned_ were taken from this
                // same list.
                const auto& own = *std::find_if(scenario_.owns.begin(), scenario_.owns.end(), [&](const OwnLine& o) { return o.name == name; });
                errors.push_back(scenario_.file + ":" + std::to_string(own.line) + ": a module registers \"" + name +
                                 "\" itself; the scenario cannot own it too");
            }
        }
        for (const Action& a : scenario_.actions) {
            // Apply writes through the pointer Named returns without testing it, so a write to an
            // unknown name has to be turned away here.
            if (a.kind == ActionKind::Write && panel_.Named(a.name) == nullptr) {
                errors.push_back(scenario_.file + ":" + std::to_string(a.line) + ": no module registers \"" + a.name +
                                 "\"; add \"own " + a.name + "\" if another gauge of the panel owns it");
            }
        }
        if (!errors.empty()) {
            // By now the modules are installed and initialized, so leaving early has to shut them
            // down; the earlier return for failed loads comes before that.
            panel_.KillAll();
            return false;
        }
        // Taken after initialization, so that values the gauges set while starting are not
        // reported as changes at tick 0.
        for (const std::string& name : names_) last_values_[name] = Value(name);
#if defined(VXR_BENCH_SOUND)
        for (std::size_t i = 0; i < panel_.gauges().size(); ++i) {
            const auto* dir = reinterpret_cast<const vxr::NativeResourceDirectory*>(panel_.gauges()[i]->module());
            for (std::uint32_t k = 0; dir != nullptr && k < dir->count; ++k) {
                const vxr::NativeResource& res = dir->entries[k];
                if (res.type != 10 || res.name == nullptr) continue;
                // The sound log identifies a wave by its data length, so that length and the gauge
                // form the key. If two waves of one gauge have the same length, the later name
                // replaces the earlier.
                if (const std::uint32_t bytes = WaveDataBytes(res.bytes, res.size)) wave_names_[{static_cast<int>(i), bytes}] = res.name;
            }
        }
#endif
        for (std::size_t i = 0; i < panel_.gauges().size(); ++i) {
            host::Gauge& g = *panel_.gauges()[i];
            shown_.push_back(g.overlay_shown());
            Add(0, aliases_[i], "loaded " + scenario_.modules[i].path + ": \"" + g.name() + "\" at (" + std::to_string(g.x()) +
                                    ", " + std::to_string(g.y()) + "), overlay " + (g.overlay_shown() ? "shown" : "hidden"));
        }
        for (const OwnLine& o : scenario_.owns) Add(0, "scenario", "owns " + o.name + " = " + std::to_string(o.initial));
        // Drops the calls made during set-up, so a host variable read only then does not become a
        // series in the data.
        panel_.ClearLog();
        return true;
    }

    // Runs the ticks in a fixed order: sound clock, engine model, ramps, scenario actions, gauge
    // updates, drawing, then recording. Host values are thus in place before a gauge runs, and the
    // recorded row shows the state after the whole tick.
    void Go() {
        const auto started = std::chrono::steady_clock::now();
        readings_.resize(static_cast<std::size_t>(scenario_.run_ticks));
        std::size_t next_action = 0;
        std::vector<const Action*> actions;
        for (const Action& a : scenario_.actions) actions.push_back(&a);
        // The loop below consumes actions from the front, so they must be in tick order. The
        // stable sort keeps the scenario's order within a tick: of two sets of one variable at
        // tick 5, the later one stands.
        std::stable_sort(actions.begin(), actions.end(), [](const Action* a, const Action* b) { return a->tick < b->tick; });
        std::vector<const Action*> ramps;

        for (int tick = 0; tick < scenario_.run_ticks; ++tick) {
            if (options_.realtime) {
                std::this_thread::sleep_until(started + std::chrono::microseconds(static_cast<long long>(tick) * 1000000 / kTicksPerSecond));
            }
            panel_.SetTick(tick);
#if defined(VXR_BENCH_SOUND)
            // Tick 0 has no time before it, and one more step follows the loop. A run of 18 ticks
            // therefore advances 17 times here and once there, 18 ticks of sound in total.
            if (tick > 0) sim::AdvanceMilliseconds(1000.0 / kTicksPerSecond);
            // Picks up sounds that ended while the clock moved. No gauge's routine has just run,
            // hence -1.
            DrainSounds(tick, -1);
#endif
            // The model writes its readings before ramps and actions, so the scenario can override
            // one. The override has to be repeated to last, because the model sets its readings
            // again next tick.
            if (scenario_.engine_model) {
                std::vector<EngineNote> notes;
                engine_.Step(notes);
                for (const EngineNote& n : notes) Add(tick, n.engine, n.what);
                for (const EngineModel::Reading& r : engine_.readings()) panel_.SetHostVar(r.token, r.value);
            }
            // Ramps move first, so that a plain set at the same tick wins.
            for (const Action* r : ramps) {
                // Apply has already set the starting value at the ramp's own tick, so movement
                // begins one tick later. From 0 at tick 10 to 100 at tick 20, tick 15 gives 50 and
                // tick 20 exactly 100. A ramp with no length never passes the test, which also
                // keeps the divisor above zero.
                if (tick > r->tick && tick <= r->until) {
                    const double v = r->value + (r->value_to - r->value) * (tick - r->tick) / (r->until - r->tick);
                    panel_.SetHostVar(r->token, v);
                }
            }
            for (; next_action < actions.size() && actions[next_action]->tick == tick; ++next_action) {
                const Action& a = *actions[next_action];
                Apply(a, tick);
                if (a.kind == ActionKind::HostRamp) ramps.push_back(&a);
            }
            for (std::size_t i = 0; i < panel_.gauges().size(); ++i) {
                panel_.gauges()[i]->Update();
                // Checked straight after each update, while it is still known which gauge ran;
                // checking once after the loop would lose who changed what.
                AfterRoutine(tick, static_cast<int>(i));
            }
            // Drawing waits until the updates are done, so a gauge drawn early still sees
            // variables written by a later one.
            for (auto& g : panel_.gauges()) {
                g->Generate(0);
                g->Draw();
            }
            // Comes before Sample, so a host variable first read in this tick already has its
            // value in this tick's row.
            ScanCalls();
            // The binary search needs the picture ticks in ascending order.
            if (std::binary_search(scenario_.pictures.begin(), scenario_.pictures.end(), tick)) Picture(tick);
            Sample(tick);
        }
        result_.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        const int end = scenario_.run_ticks;
#if defined(VXR_BENCH_SOUND)
        sim::AdvanceMilliseconds(1000.0 / kTicksPerSecond);
        // Drained, and the mix taken, before the gauges are shut down, so that sounds cut off by
        // the shutdown are not logged as events of the run.
        DrainSounds(end, -1);
        mixed_ = sim::TakeMixedSamples();
#endif
        panel_.KillAll();
        for (Sound& s : sounds_) {
            // The end is the tick after the last one run: in a run of 100 ticks, a sound still
            // playing gets end 100.
            if (s.end < 0) s.end = end;
        }
    }

    // Writes the files from what Go gathered. A failure becomes a note and the next output is
    // still tried. Keys are merged first, so the timeline in the file and the one in the result
    // are the same.
    void Write() {
        MergeKeys();
        result_.timeline_file = Out("timeline.txt");
        std::ofstream timeline(result_.timeline_file);
        timeline << "# " << scenario_.file << ": " << scenario_.run_ticks << " ticks at 18 a second\n";
        if (!SoundsVisible()) timeline << "# sounds are not visible to this build: hear them in the WAV\n";
        timeline << TimelineHeader() << "\n";
        for (const TimelineEntry& e : result_.timeline) timeline << FormatEntry(e) << "\n";
        if (!timeline) result_.notes.push_back("cannot write " + result_.timeline_file);

        result_.data_file = Out("run.json");
        WriteData(result_.data_file);

#if defined(VXR_BENCH_SOUND)
        std::string error;
        const std::string wav = Out("cockpit.wav");
        if (WriteWav(wav, mixed_, kMixRate, error)) result_.wav = wav;
        else result_.notes.push_back(error);
#endif
#if !defined(_WIN32)
        if (!options_.chart_script.empty()) {
            const std::string chart = Out("chart.png");
            std::string problem;
            // The script is given the path of run.json, so the data file has to be written before
            // this point.
            if (RunProgram({options_.chart_python, options_.chart_script, result_.data_file, chart}, problem)) result_.chart = chart;
            else result_.notes.push_back("chart not drawn: " + problem);
        }
#endif
    }

private:
    // Joined by hand: the win32 build's std::filesystem would use a backslash.
    std::string Out(const std::string& file) const {
        // Trailing separators are cut so that "out/" and "out" give the same path; the length test
        // leaves a lone slash standing.
        std::string dir = options_.out_dir;
        while (dir.size() > 1 && (dir.back() == '/' || dir.back() == '\\')) dir.pop_back();
        return dir + "/" + file;
    }

    // An unregistered name reads as 0, so comparisons and samples need no separate case for it.
    std::int32_t Value(const std::string& name) const {
        const std::int32_t* p = panel_.Named(name);
        return p != nullptr ? *p : 0;
    }

    void Add(int tick, const std::string& module, const std::string& what) {
        TimelineEntry e;
        e.tick = tick;
        e.last_tick = tick;
        e.module = module;
        e.what = what;
        result_.timeline.push_back(e);
    }

    void Apply(const Action& a, int tick) {
        switch (a.kind) {
            case ActionKind::Write:
                *panel_.Named(a.name) = a.int_value;
                Add(tick, "scenario", "writes " + a.name + " = " + std::to_string(a.int_value));
                // Recorded as already known; otherwise the next AfterRoutine would report the
                // scenario's write as the work of whichever gauge ran.
                last_values_[a.name] = a.int_value;
                break;
            case ActionKind::HostSet:
                panel_.SetHostVar(a.token, a.value);
                tokens_.insert(a.token);
                Add(tick, "scenario", "host " + std::to_string(a.token) + " = " + Number(a.value));
                break;
            case ActionKind::HostRamp:
                // Sets just the starting value. Go adds the action to its ramps afterwards and
                // moves it from the next tick on.
                panel_.SetHostVar(a.token, a.value);
                tokens_.insert(a.token);
                Add(tick, "scenario", "host " + std::to_string(a.token) + " ramps " + Number(a.value) + " to " +
                                          Number(a.value_to) + " until tick " + std::to_string(a.until));
                break;
            case ActionKind::Click: {
                // The position of the alias is the gauge's index, so the name has to be one of the
                // loaded aliases. With a repeated alias, the first gauge is the one clicked.
                const std::size_t i = static_cast<std::size_t>(
                    std::find(aliases_.begin(), aliases_.end(), a.name) - aliases_.begin());
                host::Gauge& g = *panel_.gauges()[i];
                int x = a.x, y = a.y;
                // Without a given pixel the click goes to the middle of the gauge's picture: 200
                // by 101 gives (100, 50).
                if (!a.at_pixel) {
                    const host::Image picture = g.Compose();
                    x = picture.width / 2;
                    y = picture.height / 2;
                }
                const std::string where = "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
                if (panel_.Click(g, x, y)) Add(tick, a.name, "clicked at " + where);
                else Add(tick, a.name, "click at " + where + " hits no mouse area");
                // A click runs gauge code too, so its effects are collected now and credited to
                // this gauge, not to the first one updated afterwards.
                AfterRoutine(tick, static_cast<int>(i));
                break;
            }
        }
    }

    // What a gauge's routine did that the panel can see.
    void AfterRoutine(int tick, int gauge) {
        const std::string& module = aliases_[static_cast<std::size_t>(gauge)];
        // Changes are found by comparing values. Writing the same value again leaves no trace, and
        // of several writes within one routine just the last value shows.
        for (const std::string& name : names_) {
            const std::int32_t now = Value(name);
            if (now != last_values_[name]) {
                Add(tick, module, "writes " + name + " = " + std::to_string(now));
                last_values_[name] = now;
            }
        }
        // Key events pile up over the tick, and key_seen_ marks how far they have been read, so
        // each is credited to the routine that sent it.
        const auto& keys = panel_.key_events();
        for (; key_seen_ < keys.size(); ++key_seen_) {
            const host::KeyEvent& k = keys[key_seen_];
            TimelineEntry e;
            e.tick = e.last_tick = tick;
            e.module = module;
            e.is_key = true;
            e.key = k.event;
            e.what = "key event " + Hex(k.event) + (k.value != 0 ? " value " + std::to_string(k.value) : "");
            result_.timeline.push_back(e);
            key_marks_.push_back({tick, module, k.event});
            if (scenario_.engine_model) {
                std::vector<EngineNote> notes;
                // The model hears of the key at once and its notes carry this tick, but its
                // readings reach the panel when Go steps it in the next tick.
                engine_.OnKey(k.event, notes);
                for (const EngineNote& n : notes) Add(tick, n.engine, n.what);
            }
        }
        host::Gauge& g = *panel_.gauges()[static_cast<std::size_t>(gauge)];
        if (g.overlay_shown() != shown_[static_cast<std::size_t>(gauge)]) {
            shown_[static_cast<std::size_t>(gauge)] = g.overlay_shown();
            Add(tick, module, std::string("picture changed: overlay ") + (g.overlay_shown() ? "shown" : "hidden"));
        }
#if defined(VXR_BENCH_SOUND)
        DrainSounds(tick, gauge);
#endif
    }

#if defined(VXR_BENCH_SOUND)
    // The device's log since last time. `gauge` is the gauge whose routine
    // just ran (it made any Play); -1 between routines.
    void DrainSounds(int tick, int gauge) {
        for (const sim::SoundLogEntry& e : sim::SoundLog()) {
            // A Play during a routine assigns the buffer to that gauge. Later entries for the
            // buffer, such as its end between ticks, are credited through this map; buffers
            // without an owner are passed over.
            if (e.action == sim::SoundAction::Play && gauge >= 0) buffer_owner_[e.buffer] = gauge;
            const auto owner = buffer_owner_.find(e.buffer);
            if (owner == buffer_owner_.end()) continue;
            const int g = owner->second;
            const auto named = wave_names_.find({g, e.buffer_bytes});
            const std::string name = named != wave_names_.end() ? named->second : std::to_string(e.buffer_bytes) + "-byte sound";
            const std::string& module = aliases_[static_cast<std::size_t>(g)];
            std::string what;
            switch (e.action) {
                case sim::SoundAction::Play: {
                    const bool looping = (e.flags & DSBPLAY_LOOPING) != 0;
                    what = "sound " + name + (looping ? " starts looping" : " starts");
                    sounds_.push_back({module, name, tick, -1, looping});
                    // Holds an index and not a pointer, because sounds_ may move its elements as
                    // it grows.
                    playing_[e.buffer] = sounds_.size() - 1;
                    break;
                }
                case sim::SoundAction::Stop: what = "sound " + name + " stopped"; break;
                case sim::SoundAction::Ended: what = "sound " + name + " ended"; break;
                case sim::SoundAction::Lost: what = "sound " + name + " lost by the device"; break;
                case sim::SoundAction::Released:
                // The continue goes on to the next log entry, so a release adds no timeline line
                // and closes no sound.
                case sim::SoundAction::DeviceReleased: continue;
            }
            if (e.action != sim::SoundAction::Play) {
                // A buffer no longer listed as playing still gets its timeline line, but the end
                // already stored stays as it is.
                if (auto p = playing_.find(e.buffer); p != playing_.end()) {
                    sounds_[p->second].end = tick;
                    playing_.erase(p);
                }
            }
            TimelineEntry entry;
            entry.tick = entry.last_tick = tick;
            entry.module = module;
            entry.what = what;
            entry.is_sound = true;
            result_.timeline.push_back(entry);
        }
        sim::ClearSoundLog();
    }
#endif

    // Host variables the gauges read, for the chart; the log is then dropped
    // so that a long run does not hold every call.
    void ScanCalls() {
        for (const host::ServiceCall& c : panel_.calls()) {
            // The tick counter's own token is left out, so reading the time does not add a series
            // to the data.
            if (c.service == host::Service::RefreshHostVar && c.args[1] != host::Panel::kTickToken) {
                tokens_.insert(static_cast<std::uint32_t>(c.args[1]));
            }
        }
        panel_.ClearLog();
        // Belongs with clearing the log: key events are counted from index 0 again, and an old
        // position would skip the next tick's first keys.
        key_seen_ = 0;
    }

    // Composes the gauges into one picture in two passes, since the panel's size is known only
    // after each picture's far edge has been seen. Gauges are copied in index order, so a later
    // one covers an earlier one where they overlap.
    void Picture(int tick) {
        int width = 0, height = 0;
        std::vector<host::Image> images;
        for (auto& g : panel_.gauges()) {
            images.push_back(g->Compose());
            // The far edge counts, not the width alone: a gauge at x 100 that is 200 wide needs
            // 300, and the margins make that 316.
            width = std::max(width, g->x() + images.back().width);
            height = std::max(height, g->y() + images.back().height);
        }
        constexpr int kMargin = 8;
        host::Image panel;
        panel.width = width + 2 * kMargin;
        panel.height = height + 2 * kMargin;
        panel.rgb.assign(static_cast<std::size_t>(panel.width) * static_cast<std::size_t>(panel.height) * 3, 0x30);
        for (std::size_t i = 0; i < images.size(); ++i) {
            const host::Image& img = images[i];
            const int ox = panel_.gauges()[i]->x() + kMargin, oy = panel_.gauges()[i]->y() + kMargin;
            for (int y = 0; y < img.height; ++y) {
                // Copies one row at a time because the panel's rows are longer than the gauge's.
                // Offsets are in pixels, times three for the colour bytes.
                std::memcpy(&panel.rgb[(static_cast<std::size_t>(oy + y) * static_cast<std::size_t>(panel.width) + static_cast<std::size_t>(ox)) * 3],
                            &img.rgb[static_cast<std::size_t>(y) * static_cast<std::size_t>(img.width) * 3],
                            static_cast<std::size_t>(img.width) * 3);
            }
        }
        char base[32];
        std::snprintf(base, sizeof base, "panel-t%04d", tick);
        std::string error;
        const std::string path = WritePicture(panel, Out(base), error);
        if (!path.empty()) result_.pictures.push_back(path);
        else result_.notes.push_back(error);
    }

    // Stores the tick's closing state. tokens_ can still grow during the run, so earlier rows may
    // lack a variable that later ones have.
    void Sample(int tick) {
        auto& row = readings_[static_cast<std::size_t>(tick)];
        for (std::uint32_t token : tokens_) row.tokens[token] = panel_.HostVarValue(token);
        for (const std::string& name : names_) row.vars[name] = Value(name);
        for (const auto& g : panel_.gauges()) row.overlays.push_back(g->overlay_shown());
    }

    // Folds a key that a gauge sends tick after tick into one entry: sent at ticks 5, 6 and 7, it
    // keeps its place at tick 5 and runs until tick 7. A gap, or a second press within one tick,
    // starts a new entry. The value is not compared, so the text shows the first one.
    void MergeKeys() {
        std::vector<TimelineEntry> merged;
        std::map<std::pair<std::string, std::uint32_t>, std::size_t> open;  // run still growing
        for (const TimelineEntry& e : result_.timeline) {
            if (!e.is_key) {
                merged.push_back(e);
                continue;
            }
            const auto key = std::make_pair(e.module, e.key);
            auto it = open.find(key);
            if (it != open.end() && merged[it->second].last_tick + 1 == e.tick) {
                merged[it->second].last_tick = e.tick;
                merged[it->second].count += 1;
                continue;
            }
            // The size before the push is the index the entry is about to get. It replaces an
            // older run of the same key, which can no longer grow.
            open[key] = merged.size();
            merged.push_back(e);
        }
        for (TimelineEntry& e : merged) {
            if (e.is_key && e.count > 1) {
                e.what += ", at every update until tick " + std::to_string(e.last_tick) + " (" + std::to_string(e.count) + " times)";
            }
        }
        result_.timeline = std::move(merged);
    }

    // Writes each variable as an array with one value per tick, so the position in the array is
    // the tick. Sounds and keys are lists of events that carry their own ticks.
    void WriteData(const std::string& path) {
        std::ofstream out(path);
        out << "{\n  \"scenario\": " << JsonString(scenario_.file) << ",\n  \"ticks_per_second\": " << kTicksPerSecond
            << ",\n  \"run_ticks\": " << scenario_.run_ticks << ",\n  \"sounds_visible\": " << (SoundsVisible() ? "true" : "false")
            << ",\n  \"readings\": {";
        bool first = true;
        for (std::uint32_t token : tokens_) {
            out << (first ? "\n" : ",\n") << "    \"" << token << "\": [";
            // A row from before the variable was first seen has no entry; the lookup adds a 0,
            // which keeps the arrays equally long.
            for (std::size_t t = 0; t < readings_.size(); ++t) out << (t ? "," : "") << Number(readings_[t].tokens[token]);
            out << "]";
            first = false;
        }
        out << "\n  },\n  \"variables\": {";
        first = true;
        for (const std::string& name : names_) {
            out << (first ? "\n" : ",\n") << "    " << JsonString(name) << ": [";
            for (std::size_t t = 0; t < readings_.size(); ++t) out << (t ? "," : "") << readings_[t].vars[name];
            out << "]";
            first = false;
        }
        out << "\n  },\n  \"overlays\": {";
        for (std::size_t g = 0; g < aliases_.size(); ++g) {
            out << (g ? ",\n" : "\n") << "    " << JsonString(aliases_[g]) << ": [";
            for (std::size_t t = 0; t < readings_.size(); ++t) out << (t ? "," : "") << (readings_[t].overlays[g] ? 1 : 0);
            out << "]";
        }
        out << "\n  },\n  \"sounds\": [";
        for (std::size_t i = 0; i < sounds_.size(); ++i) {
            const Sound& s = sounds_[i];
            out << (i ? ",\n" : "\n") << "    {\"module\": " << JsonString(s.module) << ", \"name\": " << JsonString(s.name)
                << ", \"start\": " << s.start << ", \"end\": " << s.end << ", \"looping\": " << (s.looping ? "true" : "false") << "}";
        }
        out << "\n  ],\n  \"keys\": [";
        for (std::size_t i = 0; i < key_marks_.size(); ++i) {
            // Taken from the separate marks and not from the merged timeline, so a key held over
            // many ticks appears once for each time it was sent.
            const KeyMark& k = key_marks_[i];
            out << (i ? ",\n" : "\n") << "    {\"tick\": " << k.tick << ", \"module\": " << JsonString(k.module)
                << ", \"event\": " << JsonString(Hex(k.event)) << "}";
        }
        out << "\n  ],\n  \"pictures\": [";
        for (std::size_t i = 0; i < scenario_.pictures.size(); ++i) out << (i ? ", " : "") << scenario_.pictures[i];
        out << "]\n}\n";
        if (!out) result_.notes.push_back("cannot write " + path);
    }

    struct Row {
        std::map<std::uint32_t, double> tokens;
        std::map<std::string, std::int32_t> vars;
        std::vector<bool> overlays;  // by gauge
    };
    struct KeyMark {
        int tick;
        std::string module;
        std::uint32_t event;
    };

    const Scenario& scenario_;
    const RunOptions& options_;
    RunResult& result_;
    host::Panel panel_;
    EngineModel engine_;
    std::vector<std::string> aliases_;          // by gauge index
    // The storage OwnVar returned, kept to detect a module that registers the same name.
    std::map<std::string, std::int32_t*> owned_;
    std::set<std::string> names_;               // every named variable of the panel
    std::map<std::string, std::int32_t> last_values_;
    // The overlay state last reported for each gauge, by index; AfterRoutine adds an entry when it
    // differs.
    std::vector<bool> shown_;
    std::size_t key_seen_ = 0;
    std::set<std::uint32_t> tokens_;
    std::vector<Row> readings_;
    std::vector<KeyMark> key_marks_;
    std::vector<Sound> sounds_;
#if defined(VXR_BENCH_SOUND)
    std::map<std::pair<int, std::uint32_t>, std::string> wave_names_;  // (gauge, data bytes) -> wave name
    // Stays filled after a sound ends, so that a late entry for the buffer still finds its gauge;
    // playing_ holds just the sounds that have not ended.
    std::map<const void*, int> buffer_owner_;
    std::map<const void*, std::size_t> playing_;
    std::vector<std::int16_t> mixed_;
#endif
};

}  // namespace

bool SoundsVisible() {
#if defined(VXR_BENCH_SOUND)
    return true;
#else
    return false;
#endif
}

std::string TimelineHeader() { return "#  tick  seconds  module     event"; }

// At 18 ticks a second, tick 9 shows as 0.500 seconds. The fixed buffer cuts off a very long
// module name, but the event text is appended afterwards and stays whole.
std::string FormatEntry(const TimelineEntry& e) {
    char head[64];
    std::snprintf(head, sizeof head, "%7d %8.3f  %-10s ", e.tick, static_cast<double>(e.tick) / kTicksPerSecond, e.module.c_str());
    return head + e.what;
}

// False means the run did not take place, with the reasons in errors. True does not promise that
// each file was written: those problems are in the result's notes. The result is reset first, so
// nothing from an earlier run remains in it.
bool RunScenario(const Scenario& scenario, const RunOptions& options, RunResult& result, std::vector<std::string>& errors) {
    errors.clear();
    result = RunResult{};
    std::error_code ec;
    // A folder that already exists is not an error here, and the error code variant reports
    // failure without throwing.
    std::filesystem::create_directories(options.out_dir, ec);
    if (ec) {
        errors.push_back("cannot make the output folder " + options.out_dir + ": " + ec.message());
        return false;
    }
    Run run(scenario, options, result);
    if (!run.SetUp(errors)) return false;
    run.Go();
    run.Write();
    return true;
}

}  // namespace bench
