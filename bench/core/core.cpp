/*
 * Runs one panel through a scenario tick by tick and records what its gauges do. SetUp loads the
 * modules and must succeed before Step is called; each Step sets the readings, applies the actions
 * due, updates and draws the gauges, then samples the state; Finish closes the run and leaves the
 * panel there to be looked at. Gauges are told apart by index, and the panel, the record and the
 * per-gauge lists all keep the same order. With a window set, Trim drops old history, and what a
 * later save still needs of it is folded into a base state that WindowStart writes out as scenario
 * lines.
 */
#include "bench/core/core.h"

#include <algorithm>
#include <cstdio>

#include "bench/core/files.h"
#include "host/services.h"

namespace bench {

// The watcher is used without a null test from SetUp on, so it must be given.
Core::Core(std::unique_ptr<SoundWatch> sound) : sound_(std::move(sound)) {}

Core::~Core() {
    if (!finished_) Finish();
}

// A tick count of 0 or less means no window: the whole history is kept and nothing is folded.
void Core::KeepWindow(int ticks, std::size_t entries) {
    window_ticks_ = ticks;
    window_entries_ = entries;
}

// --- Set-up -------------------------------------------------------------------

bool Core::SetUp(const Scenario& scenario, const std::string& module_dir, std::vector<std::string>& errors) {
    // Finishing comes before the reset, because it needs the old panel to kill its gauges and
    // close the open sounds.
    if (!finished_) Finish();
    panel_.reset();  // one panel at a time: the old one unloads first
    scenario_ = scenario;
    record_ = RunRecord{};
    record_.scenario = scenario_.file;
    record_.sounds_visible = sound_->SeesSounds();
    engine_ = EngineModel();
    engine_on_ = scenario_.engine_model;
    tick_ = 0;
    queued_.clear();
    ramps_.clear();
    owned_.clear();
    owners_.clear();
    last_values_.clear();
    shown_.clear();
    declared_.clear();
    undeclared_seen_.clear();
    key_seen_ = 0;
    key_runs_.clear();
    playing_.clear();
    grown_.clear();
    initial_values_.clear();
    base_row_ = TickRow{};
    base_killed_.clear();
    base_engine_on_ = engine_on_;
    base_ramps_.clear();
    // True as long as the applied actions reach back to tick 0, so that a save can replay the run
    // from its start.
    whole_save_ = true;
    // Preamble reads scenario_, so this has to follow the copy above. The 64 bytes cover the fixed
    // text of the other lines, which is about 40 bytes even with a ten-digit tick count.
    save_bytes_ = scenario_.file.size() + Preamble().size() + 64;  // and its header, engine and run lines

    sound_->Reset();
    panel_ = std::make_unique<host::Panel>(host::ServiceTable());
    host::Panel& panel = *panel_;
    const std::string& file = scenario_.file;
    for (const ModuleLine& m : scenario_.modules) {
        std::string error;
        // module_files_ outlasts a SetUp, so a gauge that was replaced during the last run loads
        // from its new file again.
        const auto rebuilt = module_files_.find(m.alias);
        const std::string path = rebuilt != module_files_.end() ? rebuilt->second : host::ModuleFile(module_dir, m.path);
        host::Gauge* gauge = panel.Load(path, &error);
        // A module that fails does not end the loop, so one attempt reports them all.
        if (gauge == nullptr) {
            errors.push_back(file + ":" + std::to_string(m.line) + ": module " + m.path + " does not load: " + error);
            continue;
        }
        gauge->Place(m.x, m.y);
        record_.modules.push_back(m.alias);
        Declared declared;
        // A module without a declaration still gets an empty entry, which keeps this list in step
        // with the gauge indexes.
        declared_.push_back(DeclarationOf(m.path, declared) ? std::optional<Declared>(declared) : std::nullopt);
    }
    // From here on one index serves the scenario's modules, the record and the panel's gauges,
    // which holds only if each module loaded.
    if (!errors.empty()) return false;
    // Owned variables are made before the gauges install, so their storage is there when a module
    // asks for the name.
    for (const OwnLine& o : scenario_.owns) owned_[o.name] = panel.OwnVar(o.name, o.initial);
    panel.SetTick(0);
    panel.InstallAll();
    for (std::size_t i = 0; i < panel.gauges().size(); ++i) {
        const host::Gauge& g = *panel.gauges()[i];
        if (!g.error().empty()) errors.push_back(file + ":" + std::to_string(scenario_.modules[i].line) + ": " + g.error());
    }
    panel.InitializeAll();
    // Reads the call log, so it must run before ScanCalls below clears it.
    LearnNames();
    for (const auto& [name, storage] : owned_) {
        record_.variables.insert(name);
        owners_[name] = "";  // no gauge of this panel: the one elsewhere that the own line stands for
        // If the name now leads to other storage than the scenario's own, a module has registered
        // it too.
        if (panel.Named(name) != storage) {
            const auto& own = *std::find_if(scenario_.owns.begin(), scenario_.owns.end(), [&](const OwnLine& o) { return o.name == name; });
            errors.push_back(file + ":" + std::to_string(own.line) + ": a module registers \"" + name +
                             "\" itself; the scenario cannot own it too");
        }
    }
    // Names are known only after the gauges have initialized, so writes cannot be checked any
    // earlier.
    for (const Action& a : scenario_.actions) {
        if (a.kind == ActionKind::Write && panel.Named(a.name) == nullptr) {
            errors.push_back(file + ":" + std::to_string(a.line) + ": no module registers \"" + a.name +
                             "\"; add \"own " + a.name + "\" if another gauge of the panel owns it");
        }
    }
    // Gauges are killed before their modules unload. The null panel then makes Queue,
    // ReplaceModule and Finish turn back at once.
    if (!errors.empty()) {
        panel.KillAll();
        panel_.reset();
        return false;
    }
    // The baseline for AfterRoutine: what the gauges set while they installed and initialized is
    // not reported as a write.
    for (const std::string& name : record_.variables) last_values_[name] = Value(name);
    // Kept apart from last_values_, which moves on; WindowStart leaves out variables that still
    // hold these values.
    initial_values_ = last_values_;
    sound_->LearnWaves(panel);
    for (std::size_t i = 0; i < panel.gauges().size(); ++i) {
        const host::Gauge& g = *panel.gauges()[i];
        shown_.push_back(g.overlay_shown());
        TimelineEntry& e = Add(0, record_.modules[i], EventKind::kLoaded);
        e.file = scenario_.modules[i].path;
        e.gauge = g.name();
        e.x = g.x();
        e.y = g.y();
        e.shown = g.overlay_shown();
    }
    for (const OwnLine& o : scenario_.owns) {
        TimelineEntry& e = Add(0, "scenario", EventKind::kOwns);
        e.variable = o.name;
        e.value = o.initial;
    }
    ScanCalls(0);
    skip_.assign(panel.gauges().size(), false);

    schedule_.clear();
    // These point into the member copy of the scenario, so scenario_.actions must not change while
    // the run lasts.
    for (const Action& a : scenario_.actions) schedule_.push_back(&a);
    // The stable sort keeps file order within a tick: actions at 5, 3 and 5 run as the second, the
    // first, then the third.
    std::stable_sort(schedule_.begin(), schedule_.end(), [](const Action* a, const Action* b) { return a->tick < b->tick; });
    next_scheduled_ = 0;
    finished_ = false;
    return true;
}

// The names the modules registered or bound, and who registered each.
void Core::LearnNames() {
    for (const host::ServiceCall& c : panel_->calls()) {
        if (c.service != host::Service::RegisterNamedVar && c.service != host::Service::BindNamedVar) continue;
        record_.variables.insert(c.name);
        // A gauge that merely binds a name does not become its owner. If a name is registered
        // again, the latest registration counts.
        if (c.service == host::Service::RegisterNamedVar && c.gauge >= 0) owners_[c.name] = record_.modules[static_cast<std::size_t>(c.gauge)];
    }
}

// --- One tick -------------------------------------------------------------------

void Core::Step() {
    // Needs a panel from a successful SetUp. Readings and actions are settled before the first
    // gauge updates, so all gauges see the same inputs for the tick.
    const int tick = tick_;
    host::Panel& panel = *panel_;
    grown_.clear();
    panel.SetTick(tick);
    // Tick 0 has no time before it. Three steps advance the sound twice here and Finish adds the
    // third, so the sound runs as long as the panel.
    if (tick > 0) sound_->AdvanceTick();
    // The -1 stands for no gauge: these events come from time passing, not from a routine that has
    // just run.
    DrainSounds(tick, -1);
    if (engine_on_) {
        std::vector<EngineNote> notes;
        engine_.Step(notes);
        for (const EngineNote& n : notes) AddNote(tick, n);
        // The model's readings go in first, so a ramp or a plain set later in this step can still
        // override them.
        for (const EngineModel::Reading& r : engine_.readings()) panel.SetHostVar(r.token, r.value);
    }
    // Ramps move first, so that a plain set at the same tick wins. A ramp
    // leaves the list at its last tick.
    for (const Action& r : ramps_) {
        // A straight line by tick: from 0 at tick 10 to 100 at tick 20, tick 15 gives 0 + 100 * 5
        // / 10 = 50. The product is a double before the division, so no fraction is lost. Apply
        // sets the starting value itself, as a new ramp joins the list after this loop.
        panel.SetHostVar(r.token, r.value + (r.value_to - r.value) * (tick - r.tick) / (r.until - r.tick));
    }
    ramps_.erase(std::remove_if(ramps_.begin(), ramps_.end(), [&](const Action& r) { return r.until <= tick; }), ramps_.end());
    // The cursor relies on the sorted schedule and on ticks rising by one, so that no action's
    // tick is passed over.
    for (; next_scheduled_ < schedule_.size() && schedule_[next_scheduled_]->tick == tick; ++next_scheduled_) {
        Apply(*schedule_[next_scheduled_], tick);
    }
    // Live operations follow the scheduled ones, so on the same tick a live write or reading wins.
    // The list is emptied before they apply.
    std::vector<Action> queued = std::move(queued_);
    queued_.clear();
    for (Action& a : queued) {
        a.tick = tick;
        Apply(a, tick);
    }
    for (std::size_t i = 0; i < panel.gauges().size(); ++i) {
        host::Gauge& g = *panel.gauges()[i];
        if (!g.installed() || skip_[i]) continue;
        g.Update();
        // Looking after each single update credits a change to the gauge that made it; one look
        // after the whole loop could not tell them apart.
        AfterRoutine(tick, static_cast<int>(i));
    }
    // Drawing waits until all updates are done, so a picture shows the tick's final values. A
    // skipped gauge misses its update but is still drawn.
    for (auto& g : panel.gauges()) {
        if (!g->installed()) continue;
        g->Generate(0);
        g->Draw();
    }
    skip_.assign(skip_.size(), false);
    // Follows the drawing, so readings fetched while drawing count too, and comes before Sample,
    // so a token first read in this tick is sampled in this tick.
    ScanCalls(tick);
    Sample();
    ++tick_;
    // tick_ is now the number of ticks run. Past the longest run a scenario may ask for, a full
    // replay can no longer be saved.
    if (window_ticks_ > 0 && whole_save_ && tick_ > kMaxRunTicks) FoldBeforeWindow();
    Trim();
}

// A second call does nothing. The panel stays loaded, so its picture and variables can still be
// read after the run.
void Core::Finish() {
    if (finished_ || panel_ == nullptr) return;
    const int end = tick_;
    sound_->AdvanceTick();
    DrainSounds(end, -1);
    for (auto& g : panel_->gauges()) {
        if (g->installed()) g->Kill();
    }
    for (SoundSpan& s : record_.sounds) {
        // A negative end marks a sound still playing; it is closed at the tick after the last one
        // stepped.
        if (s.end < 0) s.end = end;
    }
    finished_ = true;
}

// --- Operations -----------------------------------------------------------------

int Core::GaugeIndex(const std::string& alias) const {
    // The position in the record is also the gauge's index in the panel; -1 means that no gauge
    // has the alias.
    const auto it = std::find(record_.modules.begin(), record_.modules.end(), alias);
    return it == record_.modules.end() ? -1 : static_cast<int>(it - record_.modules.begin());
}

// Checks the operation now and leaves it for the next Step to apply, so a caller hears of a
// refusal at once.
bool Core::Queue(Action a, std::string& error) {
    if (panel_ == nullptr || finished_) return error = "no panel is running", false;
    a.line = 0;
    a.tick = tick_;
    if (a.kind == ActionKind::Write && panel_->Named(a.name) == nullptr) {
        return error = "no gauge of the panel registers \"" + a.name + "\"", false;
    }
    // The panel as it will stand once the operations queued before this one apply.
    ActionState state{{record_.modules.begin(), record_.modules.end()}, {}, engine_on_};
    for (std::size_t i = 0; i < record_.modules.size(); ++i) {
        if (!panel_->gauges()[i]->installed()) state.killed.insert(record_.modules[i]);
    }
    std::string ignored;
    // Replays what is waiting: with a kill of a gauge queued, a second kill is refused but an
    // install is accepted. The errors are dropped, as each of these passed when it was queued. The
    // schedule is not replayed, so Apply tests the gauge's state again.
    for (const Action& q : queued_) CheckAction(q, state, ignored);
    if (!CheckAction(a, state, error)) return false;
    queued_.push_back(std::move(a));
    return true;
}

void Core::Apply(const Action& a, int tick) {
    host::Panel& panel = *panel_;
    // Recorded before it takes effect, as the save replays this list in order.
    record_.applied.push_back(a);
    record_.applied.back().tick = tick;
    if (window_ticks_ > 0 && whole_save_) {
        // The added byte is the line's newline. The total tracks the size of a full save, which
        // must fit the input limit to be read back.
        save_bytes_ += FormatAction(record_.applied.back()).size() + 1;
        if (save_bytes_ > kMaxInputBytes) FoldBeforeWindow();
    }
    switch (a.kind) {
        case ActionKind::Write:
            // The name may be gone by now, for instance when a kill earlier in the tick withdrew
            // it.
            if (std::int32_t* storage = panel.Named(a.name)) {
                *storage = a.int_value;
                TimelineEntry& e = Add(tick, "scenario", EventKind::kWrites);
                e.variable = a.name;
                e.value = a.int_value;
                // Without this, the next gauge to be looked at would be credited with the
                // scenario's write.
                last_values_[a.name] = a.int_value;
            } else {
                Add(tick, "scenario", EventKind::kWriteRefused).variable = a.name;
            }
            break;
        case ActionKind::Host: {
            panel.SetHostVar(a.token, a.value);
            // Puts the token on the chart even if no gauge ever reads it.
            record_.tokens.insert(a.token);
            TimelineEntry& e = Add(tick, "scenario", EventKind::kHost);
            e.token = a.token;
            e.reading = a.value;
            break;
        }
        case ActionKind::Ramp: {
            panel.SetHostVar(a.token, a.value);
            record_.tokens.insert(a.token);
            TimelineEntry& e = Add(tick, "scenario", EventKind::kRamp);
            e.token = a.token;
            e.reading = a.value;
            e.reading_to = a.value_to;
            e.until = a.until;
            ramps_.push_back(a);
            ramps_.back().tick = tick;
            break;
        }
        case ActionKind::Click:
        case ActionKind::ClickPanel: ApplyClick(a, tick); break;
        case ActionKind::Engine:
            // Turning on a model that already runs adopts nothing, so it carries on undisturbed.
            if (a.on && !engine_on_) {
                // The model moves on from the readings the scenario left.
                engine_.Adopt(kEngine4Token, panel.HostVarValue(kEngine4Token));
                engine_.Adopt(kEngine2Token, panel.HostVarValue(kEngine2Token));
            }
            engine_on_ = a.on;
            Add(tick, "scenario", EventKind::kEngineModel).on = a.on;
            break;
        case ActionKind::Kill: {
            const int i = GaugeIndex(a.name);
            host::Gauge& g = *panel.gauges()[static_cast<std::size_t>(i)];
            if (!g.installed()) break;
            Add(tick, a.name, EventKind::kKilled);
            g.Kill();
            // Picks up what the kill caused, such as a sound cut off when its buffer was released.
            AfterRoutine(tick, i);
            break;
        }
        case ActionKind::Install: {
            const int i = GaugeIndex(a.name);
            host::Gauge& g = *panel.gauges()[static_cast<std::size_t>(i)];
            if (g.installed()) break;
            Add(tick, a.name, EventKind::kInstalled);
            // No values are handed over, so the gauge keeps those it sets itself, unlike after a
            // replacement.
            StartGauge(tick, i, {});
            AfterRoutine(tick, i);
            break;
        }
        case ActionKind::Skip: {
            const int i = GaugeIndex(a.name);
            // Actions apply before the update loop, so this takes effect in the same tick; Step
            // clears it afterwards.
            skip_[static_cast<std::size_t>(i)] = true;
            Add(tick, a.name, EventKind::kNoUpdate);
            break;
        }
    }
}

bool Core::ReplaceModule(const std::string& alias, const std::string& file, std::string& error) {
    if (panel_ == nullptr || finished_) return error = "no panel is running", false;
    const int i = GaugeIndex(alias);
    if (i < 0) return error = "no gauge " + alias + " on the panel", false;
    host::Panel& panel = *panel_;
    // Asked before the swap: a gauge that was killed stays killed under its new module.
    const bool installed = panel.gauges()[static_cast<std::size_t>(i)]->installed();
    std::map<std::string, std::int32_t> kept;  // its own names, which its kill withdraws
    for (const auto& [name, owner] : owners_) {
        // A killed gauge has withdrawn its names, so nothing is kept for it.
        if (owner == alias && panel.Named(name) != nullptr) kept[name] = *panel.Named(name);
    }
    if (panel.Replace(i, file, &error) == nullptr) return false;
    // Noted only once the replacement has succeeded, so that a later SetUp does not pick up a file
    // that failed.
    module_files_[alias] = file;
    const int tick = tick_;
    // The entry's place is noted because its picture state can be filled in only after the new
    // gauge has started.
    const std::size_t reloaded = record_.timeline.size();
    Add(tick, alias, EventKind::kReloaded).file = scenario_.modules[static_cast<std::size_t>(i)].path;
    DrainSounds(tick, i);  // what the old one's kill silenced
    if (installed) {
        StartGauge(tick, i, kept);
        sound_->LearnWaves(panel);
    }
    // What it kept to itself starts afresh: the entry says how it starts.
    record_.timeline[reloaded].shown = panel.gauges()[static_cast<std::size_t>(i)]->overlay_shown();
    AfterRoutine(tick, i);
    return true;
}

// Installs and initializes gauge `i` (an error it reports goes in the
// timeline), sets `values` back into the names it registers, and learns them.
void Core::StartGauge(int tick, int i, const std::map<std::string, std::int32_t>& values) {
    host::Gauge& g = *panel_->gauges()[static_cast<std::size_t>(i)];
    g.Install();
    g.Initialize();
    if (!g.error().empty()) Add(tick, record_.modules[static_cast<std::size_t>(i)], EventKind::kGaugeError).error = g.error();
    // Set back after Initialize, which would otherwise overwrite them. A name the gauge no longer
    // registers is dropped.
    for (const auto& [name, value] : values) {
        if (std::int32_t* storage = panel_->Named(name)) *storage = value;
    }
    LearnNames();
    // Only names new to the record get a baseline here. A known one keeps its last value, so if it
    // held 7 and restarts at 0, AfterRoutine reports a write of 0.
    for (const std::string& name : record_.variables) last_values_.try_emplace(name, Value(name));
}

void Core::ApplyClick(const Action& a, int tick) {
    host::Panel& panel = *panel_;
    int gauge = GaugeIndex(a.name);
    int x = a.x, y = a.y;
    if (a.kind == ActionKind::ClickPanel) {
        const host::PanelHit hit = panel.GaugeAt(a.x, a.y);
        // A click that meets no gauge is logged and runs no gauge routine, so there is nothing to
        // look at afterwards.
        if (hit.gauge == nullptr) {
            TimelineEntry& e = Add(tick, "scenario", EventKind::kClickOffGauges);
            e.panel_x = a.x;
            e.panel_y = a.y;
            return;
        }
        gauge = hit.gauge->index();
        x = hit.x;
        y = hit.y;
    } else if (!a.at_pixel) {
        const host::Gauge& g = *panel.gauges()[static_cast<std::size_t>(gauge)];
        // Integer halves: a picture 101 pixels wide is clicked at x = 50.
        x = g.width() / 2;
        y = g.height() / 2;
    }
    host::Gauge& g = *panel.gauges()[static_cast<std::size_t>(gauge)];
    const std::string& alias = record_.modules[static_cast<std::size_t>(gauge)];
    const bool hit = panel.Click(g, x, y);
    TimelineEntry& e = Add(tick, alias, hit ? EventKind::kClicked : EventKind::kClickMissed);
    e.x = x;
    e.y = y;
    if (a.kind == ActionKind::ClickPanel) {
        e.at_panel = true;
        e.panel_x = a.x;
        e.panel_y = a.y;
    }
    // Runs after a miss as well as a hit.
    AfterRoutine(tick, gauge);
}

// --- What the gauges did --------------------------------------------------------

TimelineEntry& Core::Add(int tick, const std::string& module, EventKind kind) {
    // The timeline is a deque, so the returned reference survives further entries at its end, but
    // not Trim, which rebuilds it.
    TimelineEntry& e = record_.timeline.emplace_back();
    e.tick = tick;
    e.last_tick = tick;
    e.module = module;
    e.kind = kind;
    return e;
}

// The module field holds the engine's name here, not a gauge's alias.
void Core::AddNote(int tick, const EngineNote& note) {
    TimelineEntry& e = Add(tick, note.engine, note.kind);
    e.key = note.key;
    e.reading = note.reading;
}

std::int32_t Core::Value(const std::string& name) const {
    const std::int32_t* p = panel_->Named(name);
    // A withdrawn name reads as 0, so it can still be sampled.
    return p != nullptr ? *p : 0;
}

// What a gauge's routine did that the panel can see.
void Core::AfterRoutine(int tick, int gauge) {
    const std::string& module = record_.modules[static_cast<std::size_t>(gauge)];
    for (const std::string& name : record_.variables) {
        const std::int32_t* storage = panel_->Named(name);
        if (storage == nullptr) continue;  // withdrawn by a kill: not a write
        // Writes are found by comparing with the last known value, so a gauge that stores the same
        // value again leaves no entry.
        if (*storage != last_values_[name]) {
            TimelineEntry& e = Add(tick, module, EventKind::kWrites);
            e.variable = name;
            e.value = *storage;
            last_values_[name] = *storage;
        }
    }
    const auto& keys = panel_->key_events();
    // The panel's key log grows through the tick, and key_seen_ marks how far it has been read, so
    // an event is credited once.
    for (; key_seen_ < keys.size(); ++key_seen_) {
        const host::KeyEvent& k = keys[key_seen_];
        const auto run = key_runs_.find({module, k.event});
        // A key sent on consecutive ticks is one growing entry: ticks 4, 5 and 6 give an entry at
        // 4 with last_tick 6. A gap, or the same key twice in one tick, starts a new one.
        if (run != key_runs_.end() && record_.timeline[run->second].last_tick + 1 == tick) {
            TimelineEntry& e = record_.timeline[run->second];
            e.last_tick = tick;
            e.count += 1;
            // Lists older entries that changed in this step, which a reader who asks only for new
            // entries would miss.
            grown_.push_back(run->second);
        } else {
            key_runs_[{module, k.event}] = record_.timeline.size();
            TimelineEntry& e = Add(tick, module, EventKind::kKeyEvent);
            e.key = k.event;
            e.key_value = k.value;
        }
        record_.keys.push_back({tick, module, k.event});
        if (engine_on_) {
            std::vector<EngineNote> notes;
            // The model reacts at once, but its new readings reach the panel with the next Step.
            engine_.OnKey(k.event, notes);
            for (const EngineNote& n : notes) AddNote(tick, n);
        }
    }
    const host::Gauge& g = *panel_->gauges()[static_cast<std::size_t>(gauge)];
    if (g.overlay_shown() != shown_[static_cast<std::size_t>(gauge)]) {
        shown_[static_cast<std::size_t>(gauge)] = g.overlay_shown();
        Add(tick, module, EventKind::kPictureChanged).shown = g.overlay_shown();
    }
    DrainSounds(tick, gauge);
}

void Core::DrainSounds(int tick, int gauge) {
    std::vector<SoundEvent> events;
    sound_->Drain(gauge, events);
    for (const SoundEvent& e : events) {
        // Uses the event's own gauge, since the parameter may be -1.
        const std::string& module = record_.modules[static_cast<std::size_t>(e.gauge)];
        // Only a buffer released while it sounds is heard to stop.
        if (e.kind == SoundEvent::Kind::Released && playing_.count(e.buffer) == 0) continue;
        EventKind kind = EventKind::kSoundStarts;
        const bool looping = e.kind == SoundEvent::Kind::StartLooping;
        switch (e.kind) {
            case SoundEvent::Kind::Start:
            case SoundEvent::Kind::StartLooping:
                record_.sounds.push_back({module, e.name, tick, -1, looping});
                // Maps the buffer to its span, so that a later stop, end, loss or release closes
                // the right one.
                playing_[e.buffer] = record_.sounds.size() - 1;
                break;
            case SoundEvent::Kind::Stop: kind = EventKind::kSoundStopped; break;
            case SoundEvent::Kind::End: kind = EventKind::kSoundEnded; break;
            case SoundEvent::Kind::Lost: kind = EventKind::kSoundLost; break;
            case SoundEvent::Kind::Released: kind = EventKind::kSoundSilenced; break;
        }
        if (kind != EventKind::kSoundStarts) {
            if (auto p = playing_.find(e.buffer); p != playing_.end()) {
                record_.sounds[p->second].end = tick;
                playing_.erase(p);
            }
        }
        TimelineEntry& entry = Add(tick, module, kind);
        entry.sound = e.name;
        entry.looping = looping;
    }
}

// Notes the host variables the gauges read, for the chart, and the first
// time each gauge makes a call its roster entry does not declare; the log is
// then dropped so that a long run does not hold every call.
void Core::ScanCalls(int tick) {
    for (const host::ServiceCall& c : panel_->calls()) {
        const auto gauge = static_cast<std::size_t>(c.gauge);
        if (c.gauge >= 0 && gauge < declared_.size() && declared_[gauge]) {
            std::string fact = UndeclaredFact(*declared_[gauge], c);
            // The set holds pairs of gauge and fact, so the same fact is reported once per gauge
            // in a run.
            if (!fact.empty() && undeclared_seen_.insert({c.gauge, fact}).second) {
                Add(tick, record_.modules[gauge], EventKind::kUndeclared).error = std::move(fact);
            }
        }
        if (c.service == host::Service::RefreshHostVar && c.args[1] != host::kTickToken) {
            record_.tokens.insert(static_cast<std::uint32_t>(c.args[1]));
        }
    }
    panel_->ClearLog();
    // The log is empty again, so the reading mark has to go back with it.
    key_seen_ = 0;
}

void Core::Sample() {
    // The first tick plus the ticks held gives the current tick: 100 + 50 is tick 150. Trim lowers
    // one by as much as it raises the other, which keeps this true.
    const int tick = record_.first_tick + record_.ticks++;
    for (std::uint32_t token : record_.tokens) record_.readings[token].Record(tick, panel_->HostVarValue(token));
    for (const std::string& name : record_.variables) record_.values[name].Record(tick, Value(name));
    const auto& gauges = panel_->gauges();
    record_.overlays.resize(gauges.size());
    for (std::size_t i = 0; i < gauges.size(); ++i) record_.overlays[i].Record(tick, gauges[i]->overlay_shown());
}

// --- The window -------------------------------------------------------------------

// Moves the window on by a quarter of it at a time, so that the timeline
// restarts (and a page is sent it whole) rarely; a flood of entries moves
// it sooner, keeping the newest.
void Core::Trim() {
    if (window_ticks_ <= 0) return;
    // With a window of 1000 ticks this waits for 1250, then cuts back to the last 1000.
    const bool late = tick_ - record_.first_tick >= window_ticks_ + std::max(1, window_ticks_ / 4);
    const bool crowded = record_.timeline.size() >= 2 * std::max<std::size_t>(window_entries_, 1);
    if (!late && !crowded) return;
    // A crowded timeline can force a trim before the window is full; the start then stays put and
    // only the entry limit bites.
    const int start = std::max(record_.first_tick, tick_ - window_ticks_);
    if (record_.first_tick < start) {
        // Must be read before the tracks below drop their past.
        base_row_ = RowAt(start - 1);
        for (auto& [token, track] : record_.readings) track.DropBefore(start - 1);
        for (auto& [name, track] : record_.values) track.DropBefore(start - 1);
        for (Track<bool>& track : record_.overlays) track.DropBefore(start - 1);
        record_.ticks -= start - record_.first_tick;
        record_.first_tick = start;
    }
    // While the whole run can still be saved, its actions stay, however old they are.
    if (!whole_save_) {
        for (; !record_.applied.empty() && record_.applied.front().tick < start; record_.applied.pop_front()) Fold(record_.applied.front());
    }
    base_ramps_.erase(std::remove_if(base_ramps_.begin(), base_ramps_.end(), [&](const Action& r) { return r.until <= start; }),
                      base_ramps_.end());
    while (!record_.keys.empty() && record_.keys.front().tick < start) record_.keys.pop_front();

    // Sounds that ended before the window go; one still playing stays.
    std::map<std::size_t, const void*> buffers;
    // Inverts the map from buffer to span, because dropping old spans shifts the rest: if span 0
    // goes, span 1 becomes 0 and its buffer must follow.
    for (const auto& [buffer, index] : playing_) buffers[index] = buffer;
    std::deque<SoundSpan> sounds;
    playing_.clear();
    for (std::size_t i = 0; i < record_.sounds.size(); ++i) {
        SoundSpan& s = record_.sounds[i];
        if (s.end >= 0 && s.end < start) continue;
        if (const auto b = buffers.find(i); b != buffers.end()) playing_[b->second] = sounds.size();
        sounds.push_back(std::move(s));
    }
    record_.sounds = std::move(sounds);

    // Entries that last into the window stay (a key run that still grows),
    // at most window_entries_ of them.
    std::deque<TimelineEntry> timeline;
    for (TimelineEntry& e : record_.timeline) {
        if (e.last_tick >= start) timeline.push_back(std::move(e));
    }
    while (timeline.size() > window_entries_) timeline.pop_front();
    record_.timeline = std::move(timeline);
    key_runs_.clear();
    // Places in the timeline have changed, so the runs are found anew. Going upwards leaves the
    // newest entry for each gauge and key, the only one that can still grow.
    for (std::size_t i = 0; i < record_.timeline.size(); ++i) {
        const TimelineEntry& e = record_.timeline[i];
        if (e.kind == EventKind::kKeyEvent) key_runs_[{e.module, e.key}] = i;
    }
    grown_.clear();
    // Tells readers that the indexes they hold into the timeline no longer apply.
    ++timeline_restarts_;
}

// The readings and variables recorded by tick `tick`, as they stood then.
TickRow Core::RowAt(int tick) const {
    TickRow row;
    for (const auto& [token, track] : record_.readings) {
        // A name or token first recorded after this tick is left out instead of being given a
        // made-up value.
        if (track.Known(tick)) row.readings[token] = track.At(tick);
    }
    for (const auto& [name, track] : record_.values) {
        if (track.Known(tick)) row.variables[name] = track.At(tick);
    }
    return row;
}

// An action that fell out of the window, as far as the panel's state at the
// window's start needs it; writes and readings are in base_row_.
void Core::Fold(const Action& a) {
    switch (a.kind) {
        case ActionKind::Kill: base_killed_.insert(a.name); break;
        // Cancels an earlier kill, so the set ends up with just the gauges that are down at the
        // window's start.
        case ActionKind::Install: base_killed_.erase(a.name); break;
        case ActionKind::Engine: base_engine_on_ = a.on; break;
        case ActionKind::Ramp: base_ramps_.push_back(a); break;
        default: break;
    }
}

// The save no longer replays whole: the actions before the window fold into
// the panel's state at its start, as the window's own do from now on.
void Core::FoldBeforeWindow() {
    // Stays false until the next SetUp, as the actions folded here are gone from the list.
    whole_save_ = false;
    // Actions are recorded in tick order, so the loop can stop at the first one inside the window.
    for (; !record_.applied.empty() && record_.applied.front().tick < record_.first_tick; record_.applied.pop_front()) {
        Fold(record_.applied.front());
    }
}

// The panel as it stood at the window's first tick, as the lines that set it
// at tick 0 of a scenario: what a save of a moved window starts with.
std::string Core::WindowStart() const {
    const int start = record_.first_tick;
    std::string text;
    std::string at0;
    bool engine_readings = false;
    for (const auto& [token, value] : base_row_.readings) {
        if (value == 0) continue;  // as a panel starts
        engine_readings = engine_readings || IsEngineReading(token);
        at0 += "at 0 host " + std::to_string(token) + " " + FormatReading(value) + "\n";
    }
    for (const Action& r : base_ramps_) {
        if (r.until <= start) continue;
        Action from = r;
        from.tick = 0;
        // Restarts a ramp part way: 0 to 100 over ticks 10 to 20, with the window at 14, becomes
        // 40 to 100 until 6.
        from.value = r.value + (r.value_to - r.value) * (start - r.tick) / (r.until - r.tick);
        from.until = r.until - start;
        engine_readings = engine_readings || IsEngineReading(r.token);
        at0 += FormatAction(from) + "\n";
    }
    // The model is off while the readings are set, and takes them up when on.
    if (!base_engine_on_ || engine_readings) text += "engine off\n";
    std::string writes;
    for (const auto& [name, value] : base_row_.variables) {
        const auto initial = initial_values_.find(name);
        // A variable still at its initial value needs no line, as loading the panel gives it that
        // value anyway.
        if (initial == initial_values_.end() || initial->second != value) {
            writes += "at 0 write " + name + " " + std::to_string(value) + "\n";
        }
    }
    // Ramps come after the plain readings within at0, so for a token that has both, the ramp has
    // the last word.
    text += writes + at0;
    if (base_engine_on_ && engine_readings) text += "at 0 engine on\n";
    // Kills come last: a kill withdraws the gauge's names, and a write after it would be refused.
    for (const std::string& alias : base_killed_) text += "at 0 kill " + alias + "\n";
    return text;
}

// --- Observers --------------------------------------------------------------------

// The scenario's module and own lines, as a save repeats them.
std::string Core::Preamble() const {
    // SetUp counts the length of this text towards the size of a save, so what it prints must be
    // what ScenarioText uses.
    std::string text;
    for (const ModuleLine& m : scenario_.modules) {
        text += "module " + m.alias + " " + m.path + " at " + std::to_string(m.x) + " " + std::to_string(m.y) + "\n";
    }
    for (const OwnLine& o : scenario_.owns) text += "own " + o.name + " " + std::to_string(o.initial) + "\n";
    return text;
}

std::string Core::ScenarioText() const {
    const int start = whole_save_ ? 0 : record_.first_tick;
    std::string text = "# " + scenario_.file + ", as it ran\n";
    if (start > 0) {
        text += "# from tick " + std::to_string(start) + " of the session (tick 0 here), the last " +
                std::to_string(tick_ - start) + " ticks it keeps: the whole session is more than a scenario holds\n"
                "# (an hour of ticks, a file of 1 MiB). The lines at 0 set the named variables, readings, kills\n"
                "# and engine model as they stood then; what a gauge keeps to itself (a rocker's position, a\n"
                "# timer running, a sound playing) is not carried, so it may differ from the session's from there.\n";
    }
    text += Preamble();
    if (start > 0) {
        text += WindowStart();
    } else if (!scenario_.engine_model) {
        // Gives the setting the run began with; later switches are among the applied actions.
        text += "engine off\n";
    }
    for (const Action& a : record_.applied) {
        Action moved = a;
        // Ticks count from the window's start: with a start of 250, an action at 300 is saved at
        // 50, and a ramp's end moves by the same amount.
        moved.tick -= start;
        if (moved.kind == ActionKind::Ramp) moved.until -= start;
        text += FormatAction(moved) + "\n";
    }
    // A save made before the first step still asks for one tick.
    return text + "run " + std::to_string(std::max(tick_ - start, 1)) + "\n";
}

// Returns copies, so the caller may keep them while the run goes on. An index at or past the end
// gives an empty list.
std::vector<TimelineEntry> Core::TimelineSince(std::size_t index) const {
    if (index >= record_.timeline.size()) return {};
    return {record_.timeline.begin() + static_cast<std::ptrdiff_t>(index), record_.timeline.end()};
}

// Without a panel the picture is an empty image.
host::Image Core::PanelPicture() const { return panel_ != nullptr ? panel_->Compose(kPanelMargin) : host::Image{}; }

std::vector<VariableInfo> Core::Variables() const {
    std::vector<VariableInfo> out;
    if (panel_ == nullptr) return out;
    for (const auto& [name, storage] : panel_->named()) {
        // A name with no recorded owner is listed with an empty one, just like a name the scenario
        // owns.
        const auto owner = owners_.find(name);
        out.push_back({name, *storage, owner != owners_.end() ? owner->second : ""});
    }
    return out;
}

std::vector<ReadingInfo> Core::Readings() const {
    std::vector<ReadingInfo> out;
    if (panel_ == nullptr) return out;
    // Covers the tokens that gauges have read or actions have set so far, with their current
    // values.
    for (std::uint32_t token : record_.tokens) out.push_back({token, panel_->HostVarValue(token)});
    return out;
}

}  // namespace bench
