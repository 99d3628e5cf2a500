// The bench's run core: a panel of modules set up from a scenario, run one
// tick at a time, with everything a pilot would have seen and heard kept in a
// RunRecord. Front ends drive it: the command line plays a scenario through
// it; a live page calls the same operations between ticks. Every operation is
// also a scenario statement (FormatAction), so a live session kept as a
// scenario replays to the same timeline.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "bench/core/declarations.h"
#include "bench/core/engine.h"
#include "bench/core/record.h"
#include "bench/core/scenario.h"
#include "bench/core/sound_watch.h"
#include "host/panel.h"

namespace bench {

// The margin of dark panel around the gauges in the panel picture.
constexpr int kPanelMargin = 8;

struct VariableInfo {
    std::string name;
    std::int32_t value;
    // The alias of the module that registered it; "" for a name an own line
    // holds for a gauge elsewhere on the panel (no gauge here registers it).
    std::string owner;
};

struct ReadingInfo {
    std::uint32_t token;
    double value;
};

class Core {
public:
    explicit Core(std::unique_ptr<SoundWatch> sound = MakeSoundWatch());
    ~Core();

    // A live session keeps a window: about its last `ticks` ticks of the tracks,
    // key marks, sounds and actions, and of the timeline at most `entries`
    // (the newest). What falls out is summarised: the panel's variables,
    // readings, kills and engine model at the window's first tick, which a
    // save starts from. 0 ticks (the default) keeps the whole run, as the
    // command line's outputs need. Takes effect at the next SetUp.
    void KeepWindow(int ticks, std::size_t entries);
    Core(const Core&) = delete;
    Core& operator=(const Core&) = delete;

    // Sets up a panel from the scenario's module and own lines (a panel set
    // up before is killed and unloaded first: a reload). Its `at` lines play
    // at their ticks. False with "file:line: ..." errors when the panel cannot
    // be set up as the scenario says; nothing has run then.
    bool SetUp(const Scenario& scenario, const std::string& module_dir, std::vector<std::string>& errors);

    // Runs tick `tick()`: the engine model, ramps, that tick's scenario lines
    // and then the operations queued since the last Step (in the order
    // given), then every installed gauge's update, generate and draw.
    void Step();
    // Ends the run: the device's last tick heard, every gauge killed; sounds
    // still playing end at this tick. Step is not called after.
    void Finish();

    // Puts a rebuilt module file in place of gauge `alias`'s, between ticks:
    // the old gauge killed and unloaded, the new one installed and
    // initialized if the old one was, with the values of the names it
    // registers as they stood; the readings are the panel's and stay. A
    // later SetUp loads that file for it too. False with `error` when the
    // file does not load (the old gauge runs on).
    bool ReplaceModule(const std::string& alias, const std::string& file, std::string& error);

    // Queues an action for the next Step (its tick is set to that tick):
    // what a live front end does. False with `error` when it cannot apply
    // (CheckAction's reasons, or a write to a name no gauge registers).
    bool Queue(Action action, std::string& error);

    // What has run so far as a scenario: the panel's module and own lines,
    // every action in the order it applied, and a run line of the ticks run.
    // The command-line bench replays it to the same timeline. A window keeps
    // every action from tick 0 while the save stays within what a scenario
    // may hold (an hour of ticks, a file of kMaxInputBytes); past that the
    // save starts at the window's first tick (its tick 0 there) with the
    // panel set as it stood then, and says so.
    std::string ScenarioText() const;

    // Observers.
    int tick() const { return tick_; }  // the next tick to run: the number run
    const RunRecord& record() const { return record_; }
    // How often the window dropped the timeline's oldest entries: each time,
    // an index into it from before is stale.
    std::uint64_t timeline_restarts() const { return timeline_restarts_; }
    // Timeline entries from `index` on (a live page streams the new ones).
    std::vector<TimelineEntry> TimelineSince(std::size_t index) const;
    // Key-run entries before the newest that grew in the last Step.
    const std::vector<std::size_t>& grown() const { return grown_; }
    // The panel as the pilot sees it, with kPanelMargin around the gauges.
    host::Image PanelPicture() const;
    std::vector<VariableInfo> Variables() const;
    std::vector<ReadingInfo> Readings() const;
    // The cockpit's mix since the last call (see SoundWatch).
    std::vector<std::int16_t> TakeMixedSamples() { return sound_->TakeMixedSamples(); }
    std::uint32_t mix_rate() const { return sound_->MixRate(); }
    bool engine_on() const { return engine_on_; }
    const host::Panel* panel() const { return panel_.get(); }

private:
    int GaugeIndex(const std::string& alias) const;  // -1: none
    TimelineEntry& Add(int tick, const std::string& module, EventKind kind);  // the new entry, to fill its fields
    void AddNote(int tick, const EngineNote& note);
    void Apply(const Action& action, int tick);
    void ApplyClick(const Action& action, int tick);
    void StartGauge(int tick, int gauge, const std::map<std::string, std::int32_t>& values);
    void AfterRoutine(int tick, int gauge);
    void DrainSounds(int tick, int gauge);
    void LearnNames();
    void ScanCalls(int tick);
    void Sample();
    void Trim();
    TickRow RowAt(int tick) const;
    void Fold(const Action& action);
    void FoldBeforeWindow();
    std::string Preamble() const;
    std::string WindowStart() const;
    std::int32_t Value(const std::string& name) const;

    std::unique_ptr<SoundWatch> sound_;
    std::unique_ptr<host::Panel> panel_;
    Scenario scenario_;
    std::map<std::string, std::string> module_files_;  // alias -> file loaded for it in place of the module folder's
    RunRecord record_;
    EngineModel engine_;
    bool engine_on_ = true;
    bool finished_ = true;
    int tick_ = 0;
    std::vector<const Action*> schedule_;          // the scenario's lines, by tick
    std::size_t next_scheduled_ = 0;
    std::vector<Action> queued_;                   // live operations for the next tick
    std::vector<Action> ramps_;                    // ramps still moving
    std::vector<bool> skip_;                       // by gauge: no update this tick
    std::map<std::string, std::int32_t*> owned_;
    std::vector<std::optional<Declared>> declared_;  // by gauge: its roster entry's declaration, if it has one
    std::set<std::pair<int, std::string>> undeclared_seen_;  // (gauge, fact) already in the timeline
    std::map<std::string, std::string> owners_;    // name -> alias of the gauge that registered it
    std::map<std::string, std::int32_t> last_values_;
    std::vector<bool> shown_;
    std::size_t key_seen_ = 0;
    std::map<std::pair<std::string, std::uint32_t>, std::size_t> key_runs_;  // latest run of each (module, key)
    std::map<const void*, std::size_t> playing_;   // buffer -> its span in record_.sounds
    std::vector<std::size_t> grown_;

    // The window (KeepWindow) and what fell out of it.
    int window_ticks_ = 0;                         // 0: the whole run
    std::size_t window_entries_ = 0;
    std::uint64_t timeline_restarts_ = 0;
    std::map<std::string, std::int32_t> initial_values_;  // the variables as set up
    TickRow base_row_;                             // the tick before the window
    std::set<std::string> base_killed_;
    bool base_engine_on_ = true;
    std::vector<Action> base_ramps_;               // ramps that may still move in the window
    bool whole_save_ = true;                       // every action since tick 0 is kept for a save
    std::size_t save_bytes_ = 0;                   // the length of such a save's text
};

}  // namespace bench
