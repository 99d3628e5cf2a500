// The live targets over the real bench core: directly (CoreTarget), and in
// another process through the pipe (PipeTarget starting `bench --pipe`, as
// the Wine mode starts it under Wine). Both give the page the same panel,
// tick for tick: timeline lines, lines grown in place, pictures only when the
// panel changes, variables, readings, the mix, and the core's refusals.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/core/core.h"
#include "bench/core/files.h"
#include "bench/front_ends/live/core_target.h"
#include "bench/front_ends/pipe/pipe.h"
#include "bench/core/scenario.h"

namespace {

using bench::live::CoreTarget;
using bench::live::LiveTarget;
using bench::live::PipeTarget;

const char* const kPanel =
    "module starter engine4/crankswitch at 0 0\n"
    "module pump    feedswitch          at 72 0\n"
    "module lamp    warnlamp            at 144 14\n"
    "own start4_light\n"
    "own pump4_ok\n"
    "own pump4_light\n"
    "at 3 write gen4_on 1\n"
    "run 10\n";

// An action as a scenario's `at` line says it (its pixels the panel picture's, margin and all).
bench::Action Statement(const std::string& statement) {
    bench::Action action;
    std::string error;
    EXPECT_TRUE(bench::ParseAction("at 0 " + statement, action, error)) << statement << ": " << error;
    return action;
}

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr ? v : "";
}

std::unique_ptr<CoreTarget> Direct(bool panel_only) {
    bench::Scenario scenario;
    std::vector<std::string> errors;
    EXPECT_TRUE(bench::ParseScenario(kPanel, "live.txt", scenario, errors));
    if (panel_only) scenario.actions.clear();
    auto target = std::make_unique<CoreTarget>(scenario, Env("VXR_MODULE_DIR"));
    EXPECT_TRUE(target->Start(errors)) << (errors.empty() ? "" : errors[0]);
    return target;
}

// The panel alone, keeping a window of `ticks` ticks and `entries` timeline entries.
std::unique_ptr<CoreTarget> Windowed(int ticks, std::size_t entries) {
    bench::Scenario scenario;
    std::vector<std::string> errors;
    EXPECT_TRUE(bench::ParseScenario(kPanel, "live.txt", scenario, errors));
    scenario.actions.clear();
    auto target = std::make_unique<CoreTarget>(scenario, Env("VXR_MODULE_DIR"), ticks, entries);
    EXPECT_TRUE(target->Start(errors)) << (errors.empty() ? "" : errors[0]);
    return target;
}

std::unique_ptr<PipeTarget> Piped(bool panel_only) {
    std::string error;
    auto target = PipeTarget::Start({Env("VXR_BENCH"), "--pipe", "--modules", Env("VXR_MODULE_DIR")}, {}, "live.txt", kPanel,
                                    panel_only, error);
    EXPECT_NE(target, nullptr) << error;
    return target;
}

// Everything the server reads of a target after a step.
struct Seen {
    int tick;
    std::vector<std::string> lines;
    std::vector<bench::TimelineEntry> entries;
    std::vector<std::size_t> changed;
    std::uint64_t run;
    std::vector<std::uint8_t> picture;
    int width, height;
    std::vector<std::string> variables, readings, gauges;
    bool engine;
    std::vector<std::int16_t> audio;
    bool operator==(const Seen& o) const {
        return tick == o.tick && lines == o.lines && entries == o.entries && changed == o.changed && run == o.run && picture == o.picture &&
               width == o.width && height == o.height && variables == o.variables && readings == o.readings &&
               gauges == o.gauges && engine == o.engine && audio == o.audio;
    }
};

Seen Look(LiveTarget& t) {
    Seen s{};
    s.tick = t.Tick();
    s.lines = t.TimelineLines(0);
    s.entries = t.Timeline(0);
    s.changed = t.TimelineChanged();
    s.run = t.RunNumber();
    t.Picture(s.width, s.height, s.picture);
    for (const auto& v : t.Variables()) s.variables.push_back(v.name + " " + v.owner + " " + std::to_string(v.value));
    for (const auto& r : t.Readings()) {
        s.readings.push_back(std::to_string(r.token) + " " + std::to_string(r.value) + " " + std::to_string(r.low) + " " +
                             std::to_string(r.high) + " " + std::to_string(r.slider_low) + " " + std::to_string(r.slider_high));
    }
    for (const auto& g : t.Gauges()) {
        s.gauges.push_back(g.alias + " " + g.module + " " + g.name + " " + std::to_string(g.x) + " " + std::to_string(g.y) + " " +
                           std::to_string(g.width) + "x" + std::to_string(g.height) + (g.installed ? " installed" : " killed"));
    }
    s.engine = t.EngineModel();
    s.audio = t.TakeAudio();
    return s;
}

// One user's session, the same on any target: what each call answered.
std::vector<std::string> Session(LiveTarget& t, std::vector<Seen>& seen, std::vector<bool>& picture_changed) {
    std::vector<std::string> answers;
    auto answer = [&](bool ok, const std::string& error) { answers.push_back(ok ? "ok" : "refused: " + error); };
    auto step = [&](int n) {
        for (int i = 0; i < n; ++i) {
            const std::uint64_t version = t.PictureVersion();
            t.Step();
            picture_changed.push_back(t.PictureVersion() != version);
            seen.push_back(Look(t));
        }
    };
    std::string e;
    step(2);
    answer(t.Act(Statement("write startvolts4_on 1"), e), e);
    answer(t.Act(Statement("write nobody 1"), e), e);
    answer(t.Act(Statement("host 240 5000"), e), e);  // the engine model drives it
    bench::Action beyond;  // no scenario line says it: the core's own check
    beyond.kind = bench::ActionKind::Host;
    beyond.token = 241;
    beyond.value = 2e9;
    answer(t.Act(beyond, e), e);
    answer(t.Act(Statement("host 241 12.5"), e), e);
    answer(t.Act(Statement("click panel 3 3"), e), e);       // the picture's margin
    step(1);
    answer(t.Act(Statement("click panel 36 55"), e), e);
    step(12);
    answer(t.Act(Statement("kill pump"), e), e);
    answer(t.Act(Statement("kill pump"), e), e);
    step(1);
    answer(t.Act(Statement("install pump"), e), e);
    answer(t.Act(Statement("engine off"), e), e);
    step(2);
    answers.push_back(t.SaveScenario());
    answer(t.Reload(e), e);
    seen.push_back(Look(t));
    step(2);
    return answers;
}

TEST(LiveCoreTarget, ThePipeCarriesTheSameSessionTickForTick) {
    auto direct = Direct(true);
    auto piped = Piped(true);
    ASSERT_TRUE(direct && piped);
    std::vector<Seen> a, b;
    std::vector<bool> pa, pb;
    const auto answers_a = Session(*direct, a, pa);
    const auto answers_b = Session(*piped, b, pb);
    EXPECT_EQ(answers_a, answers_b);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) EXPECT_TRUE(a[i] == b[i]) << "after step " << i << " (tick " << a[i].tick << ")";
    EXPECT_EQ(pa, pb);
}

// The picture is composed again only when a gauge's shown picture, place or
// presence changed: after every tick it is still the panel composed afresh,
// and its version moves exactly when its pixels did.
TEST(LiveCoreTarget, ThePictureIsThePanelAfterEveryTick) {
    auto t = Direct(true);
    ASSERT_TRUE(t);
    struct Step {
        const char* statement;  // before the ticks; null: a reload
        int ticks;
        bool changes;           // whether the picture changed over them
    };
    const Step steps[] = {
        {"write volts4_on 1", 3, true},   // the lamp, lit at load, out at its first update
        {"write startvolts4_on 1", 3, false},
        {"click pump", 1, true},          // the rocker at ON
        {"click starter", 1, true},       // held
        {"write gen4_on 1", 10, true},    // the starter springs back within these
        {"kill pump", 1, true},           // gone from the panel
        {"install pump", 1, true},        // back, at OFF
        {nullptr, 2, true},               // set up afresh: the lamp lit at load again, then out
    };
    std::string e;
    std::uint64_t version = t->PictureVersion();
    std::vector<std::uint8_t> before;
    int width = 0, height = 0;
    t->Picture(width, height, before);
    for (const Step& step : steps) {
        const std::string name = step.statement != nullptr ? step.statement : "reload";
        ASSERT_TRUE(step.statement != nullptr ? t->Act(Statement(step.statement), e) : t->Reload(e)) << name << ": " << e;
        if (step.statement == nullptr) {  // the panel as set up, before its first tick
            t->Picture(width, height, before);
            ASSERT_TRUE(before == t->core().PanelPicture().rgb) << name;
            version = t->PictureVersion();
        }
        bool changed = false;
        for (int i = 0; i < step.ticks; ++i) {
            t->Step();
            std::vector<std::uint8_t> now;
            t->Picture(width, height, now);
            const host::Image fresh = t->core().PanelPicture();
            ASSERT_TRUE(now == fresh.rgb) << name << ", tick " << t->Tick() << ": the picture is not the panel now";
            ASSERT_EQ(t->PictureVersion() != version, now != before) << name << ", tick " << t->Tick();
            changed = changed || now != before;
            version = t->PictureVersion();
            before = std::move(now);
        }
        EXPECT_EQ(changed, step.changes) << name;
    }
}

// A sound whose buffer is released while it plays (the starter killed during
// its roar) ends as "silenced": the entry crosses the pipe as a structure,
// its kind and fields as the core made them.
TEST(LiveCoreTarget, ASilencedSoundCrossesThePipeWithItsFields) {
    auto direct = Direct(true);
    auto piped = Piped(true);
    ASSERT_TRUE(direct && piped);
    using bench::EventKind;
    auto find = [](const LiveTarget& t, EventKind kind, const std::string& sound) -> std::optional<bench::TimelineEntry> {
        for (const auto& e : t.Timeline(0)) {
            if (e.kind == kind && e.sound == sound) return e;
        }
        return std::nullopt;
    };
    int killed_at = -1;
    for (LiveTarget* t : {static_cast<LiveTarget*>(direct.get()), static_cast<LiveTarget*>(piped.get())}) {
        std::string e;
        ASSERT_TRUE(t->Act(Statement("write startvolts4_on 1"), e)) << e;
        ASSERT_TRUE(t->Act(Statement("click panel 36 55"), e)) << e;
        for (int i = 0; i < 200 && !find(*t, EventKind::kSoundStarts, "ROAR"); ++i) t->Step();
        const auto roar = find(*t, EventKind::kSoundStarts, "ROAR");
        ASSERT_TRUE(roar) << "no roar";
        EXPECT_EQ(roar->module, "starter");
        EXPECT_TRUE(roar->looping);
        for (int i = 0; i < 5; ++i) t->Step();
        ASSERT_FALSE(find(*t, EventKind::kSoundSilenced, "ROAR")) << "silenced before the kill";
        ASSERT_TRUE(t->Act(Statement("kill starter"), e)) << e;
        t->Step();
        killed_at = t->Tick();
        const auto silenced = find(*t, EventKind::kSoundSilenced, "ROAR");
        ASSERT_TRUE(silenced) << "the roar did not end at the kill";
        EXPECT_EQ(silenced->tick, killed_at);
        EXPECT_EQ(silenced->module, "starter");
        EXPECT_EQ(bench::EventText(*silenced), "sound ROAR silenced: its buffer released while it played");
    }
    EXPECT_EQ(piped->Timeline(0), direct->Timeline(0));
}

TEST(LiveCoreTarget, WhatThePageIsGiven) {
    auto target = Direct(true);
    std::vector<Seen> seen;
    std::vector<bool> picture_changed;
    const auto answers = Session(*target, seen, picture_changed);
    ASSERT_EQ(answers.size(), 13u);
    EXPECT_EQ(answers[0], "ok");
    EXPECT_NE(answers[1].find("refused: no gauge of the panel registers \"nobody\""), std::string::npos) << answers[1];
    EXPECT_NE(answers[2].find("engine model drives"), std::string::npos) << answers[2];
    EXPECT_NE(answers[3].find("-1e9 to 1e9"), std::string::npos) << answers[3];
    EXPECT_EQ(answers[4], "ok");
    EXPECT_NE(answers[5].find("margin"), std::string::npos) << answers[5];
    EXPECT_EQ(answers[6], "ok");
    EXPECT_EQ(answers[7], "ok");
    EXPECT_NE(answers[8].find("killed already"), std::string::npos) << answers[8];
    EXPECT_EQ(answers[9], "ok");
    EXPECT_EQ(answers[10], "ok");
    EXPECT_NE(answers[11].find("at 15 kill pump\n"), std::string::npos) << answers[11];
    EXPECT_NE(answers[11].find("at 16 engine off\n"), std::string::npos) << answers[11];
    EXPECT_EQ(answers[12], "ok");

    // The ticks: the last one run, from 0.
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(seen[i].tick, static_cast<int>(i));
    // The pump's key event (unpowered, at every update) is one line that grows:
    // from the second tick on it is among the lines changed, never a new line.
    const std::string key = "key event 0x101D2, at every update until tick ";
    std::size_t key_line = 0;
    for (std::size_t i = 0; i < seen[0].lines.size(); ++i) {
        if (seen[0].lines[i].find("pump       key event 0x101D2") != std::string::npos) key_line = i;
    }
    ASSERT_GT(key_line, 0u);
    EXPECT_TRUE(seen[0].changed.empty());
    for (int i = 1; i < 3; ++i) {
        EXPECT_EQ(seen[i].changed, std::vector<std::size_t>{key_line}) << "tick " << i;
        EXPECT_NE(seen[i].lines[key_line].find(key + std::to_string(i) + " (" + std::to_string(i + 1) + " times)"), std::string::npos)
            << seen[i].lines[key_line];
    }
    // The picture: a new version at the click (the starter held), at its
    // spring back, at the kill and at the reinstall; the same on idle ticks.
    EXPECT_FALSE(picture_changed[1]);
    EXPECT_FALSE(picture_changed[2]);
    EXPECT_TRUE(picture_changed[3]) << "the click";
    int changes = 0;
    for (bool c : picture_changed) changes += c;
    EXPECT_GE(changes, 4);
    EXPECT_LT(changes, 8);
    EXPECT_EQ(seen[3].width, 72 + 72 + 65 + 16);
    EXPECT_EQ(seen[3].height, 94 + 16);
    // Readings: what the gauges read, the core's bounds, a pilot's sliders.
    EXPECT_EQ(seen[3].readings, (std::vector<std::string>{"240 0.000000 -1000000000.000000 1000000000.000000 0.000000 10000.000000",
                                                          "241 12.500000 -1000000000.000000 1000000000.000000 0.000000 1000.000000"}));
    // Sound: the start's mix reaches the target.
    bool heard = false;
    for (std::size_t i = 3; i < 10; ++i) {
        for (std::int16_t v : seen[i].audio) heard = heard || v > 1000 || v < -1000;
    }
    EXPECT_TRUE(heard);
    // A reload starts the run over: a new run number, the timeline from its loading lines.
    const Seen& reloaded = seen[seen.size() - 3];
    EXPECT_EQ(reloaded.run, seen[0].run + 1);
    EXPECT_EQ(reloaded.tick, -1);
    EXPECT_NE(reloaded.lines.front().find("loaded engine4/crankswitch"), std::string::npos);
}

TEST(LiveCoreTarget, AScenarioGivenPlaysItsLinesAndTheSaveReplays) {
    auto target = Direct(false);
    for (int i = 0; i < 5; ++i) target->Step();
    const auto lines = target->TimelineLines(0);
    bool written = false;
    for (const auto& l : lines) written = written || l.find("      3    0.167  scenario   writes gen4_on = 1") == 0;
    EXPECT_TRUE(written);
    std::string e;
    ASSERT_TRUE(target->Act(Statement("click panel 36 55"), e)) << e;
    for (int i = 0; i < 3; ++i) target->Step();
    const std::string saved = target->SaveScenario();
    EXPECT_NE(saved.find("at 3 write gen4_on 1\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("at 5 click panel 28 47\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("run 8\n"), std::string::npos) << saved;
}

// A reload sets the panel up again with the engine model as the user left
// it, directly and through the pipe; the save says so at its first tick.
TEST(LiveCoreTarget, AReloadKeepsTheEngineModelAsItWas) {
    std::unique_ptr<LiveTarget> targets[] = {Direct(true), nullptr};
    for (auto& target : targets) {
        if (target == nullptr) target = Piped(true);
        ASSERT_TRUE(target);
        std::string e;
        target->Step();
        ASSERT_TRUE(target->Act(Statement("engine off"), e)) << e;
        target->Step();
        ASSERT_FALSE(target->EngineModel());
        ASSERT_TRUE(target->Reload(e)) << e;
        target->Step();
        EXPECT_FALSE(target->EngineModel());
        EXPECT_NE(target->SaveScenario().find("at 0 engine off\n"), std::string::npos) << target->SaveScenario();
        target.reset();  // one panel of these modules at a time
    }
}

// A long session holds a window, however long it runs: ticks run unpaced,
// with a click and writes that keep the timeline busy. Its actions are kept
// whole for a save until the session is longer than a scenario may run.
TEST(LiveCoreTarget, ALongSessionHoldsOnlyItsWindow) {
    constexpr int kWindow = 200;
    constexpr std::size_t kEntries = 300;
    auto target = Windowed(kWindow, kEntries);
    ASSERT_TRUE(target);
    const bench::RunRecord& record = target->core().record();
    std::string e;
    ASSERT_TRUE(target->Act(Statement("write startvolts4_on 1"), e)) << e;
    std::size_t most_rows = 0, most_changes = 0, most_entries = 0, most_applied = 0, most_sounds = 0, most_keys = 0;
    std::uint64_t restarts = 0;
    constexpr int kTicks = bench::kMaxRunTicks + 4000;
    for (int t = 0; t < kTicks; ++t) {
        if (t % 60 == 5) {
            ASSERT_TRUE(target->Act(Statement("click panel 36 55"), e)) << e;
        }
        if (t % 3 == 0) {
            ASSERT_TRUE(target->Act(Statement("write gen4_on " + std::to_string(t % 2)), e)) << e;
        }
        const std::uint64_t run = target->RunNumber();
        target->Step();
        restarts += target->RunNumber() != run;
        // The ticks are the ticks run from the window's first tick.
        ASSERT_EQ(record.ticks, t + 1 - record.first_tick) << "tick " << t;
        most_rows = std::max(most_rows, static_cast<std::size_t>(record.ticks));
        for (const auto& [name, track] : record.values) most_changes = std::max(most_changes, track.changes().size());
        for (const auto& [token, track] : record.readings) most_changes = std::max(most_changes, track.changes().size());
        most_entries = std::max(most_entries, record.timeline.size());
        most_applied = std::max(most_applied, record.applied.size());
        most_sounds = std::max(most_sounds, record.sounds.size());
        most_keys = std::max(most_keys, record.keys.size());
        if (t == bench::kMaxRunTicks + kWindow) {
            // Flat: what the run had reached by then, the rest does not pass.
            most_rows = most_changes = most_entries = most_applied = most_sounds = most_keys = 0;
        }
    }
    EXPECT_GE(record.first_tick, kTicks - kWindow - kWindow / 4);
    EXPECT_LE(most_rows, static_cast<std::size_t>(kWindow + kWindow / 4));
    EXPECT_GE(most_rows, static_cast<std::size_t>(kWindow));
    // gen4_on changes every third tick, the engine's readings at many: no track keeps more than the window.
    EXPECT_LE(most_changes, static_cast<std::size_t>(kWindow + kWindow / 4 + 1));
    EXPECT_GE(most_changes, static_cast<std::size_t>(kWindow / 3));
    EXPECT_LT(most_entries, 2 * kEntries);
    EXPECT_GE(record.timeline.size(), 1u);
    EXPECT_LE(most_applied, static_cast<std::size_t>((kWindow + kWindow / 4) / 3 + 5));
    EXPECT_LT(most_sounds, 40u);
    EXPECT_LT(most_keys, static_cast<std::size_t>(kWindow + kWindow / 4) * 4);
    // Each move of the window is one restart of the page's timeline, not one a tick.
    EXPECT_GE(restarts, static_cast<std::uint64_t>(kTicks / (kWindow + kWindow / 4)));
    EXPECT_LT(restarts, static_cast<std::uint64_t>(kTicks / 20));
    EXPECT_NE(target->SaveScenario().find("# from tick " + std::to_string(record.first_tick) + " of the session"), std::string::npos);
    // A page that connects is given the window: every line lasts into it.
    const auto lines = target->TimelineLines(0);
    EXPECT_EQ(lines.size(), record.timeline.size());
    for (const bench::TimelineEntry& entry : record.timeline) EXPECT_GE(entry.last_tick, record.first_tick);
}

// The timeline's entries that last into the window from `first_tick` on, as text.
std::vector<std::string> Entries(const bench::RunRecord& r, int first_tick) {
    std::vector<std::string> out;
    for (const bench::TimelineEntry& entry : r.timeline) {
        if (entry.last_tick < first_tick) continue;
        out.push_back(std::to_string(entry.tick) + " " + entry.module + " " + bench::EventText(entry) + " until " +
                      std::to_string(entry.last_tick) + " x" + std::to_string(entry.count));
    }
    return out;
}

// The whole run of a saved scenario, as the command-line bench runs it.
std::optional<bench::RunRecord> Replay(const std::string& saved) {
    bench::Scenario scenario;
    std::vector<std::string> errors;
    EXPECT_TRUE(bench::ParseScenario(saved, "saved.txt", scenario, errors)) << (errors.empty() ? "" : errors[0]) << "\n" << saved;
    bench::Core replay;
    if (!errors.empty() || !replay.SetUp(scenario, Env("VXR_MODULE_DIR"), errors)) return std::nullopt;
    for (int t = 0; t < scenario.run_ticks; ++t) replay.Step();
    return replay.record();
}

// A save of a session three windows long, the fuel pump's rocker clicked
// throughout and a start among them, replays from tick 0 to the session's
// own timeline: each click flips the rocker the way it did live.
TEST(LiveCoreTarget, ASaveThreeWindowsLongReplaysToTheSessionsTimeline) {
    constexpr int kWindow = 100;
    auto target = Windowed(kWindow, 1000);
    ASSERT_TRUE(target);
    std::string e;
    ASSERT_TRUE(target->Act(Statement("write startvolts4_on 1"), e)) << e;
    ASSERT_TRUE(target->Act(Statement("write volts4_on 1"), e)) << e;
    for (int t = 0; t < 3 * kWindow + 20; ++t) {
        if (t % 23 == 7) {
            ASSERT_TRUE(target->Act(Statement("click panel 108 55"), e)) << e;  // the pump's rocker
        }
        if (t == 2 * kWindow + 30) {
            ASSERT_TRUE(target->Act(Statement("click panel 36 55"), e)) << e;  // the starter
        }
        target->Step();
    }
    const bench::RunRecord& record = target->core().record();
    ASSERT_GE(record.first_tick, 2 * kWindow) << "the window moved on";
    const std::string saved = target->SaveScenario();
    EXPECT_EQ(saved.find("# from tick"), std::string::npos) << saved;
    EXPECT_NE(saved.find("at 7 click panel 100 47\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("run " + std::to_string(target->Tick() + 1) + "\n"), std::string::npos) << saved;
    const int first_tick = record.first_tick;
    const auto session = Entries(record, first_tick);
    std::size_t pump_lines = 0;
    for (const std::string& line : session) pump_lines += line.find(" pump ") != std::string::npos;
    EXPECT_GT(pump_lines, 6u) << "the pump's clicks and what they did, in the window";
    target.reset();  // one panel of these modules at a time

    const auto replay = Replay(saved);
    ASSERT_TRUE(replay);
    EXPECT_EQ(Entries(*replay, first_tick), session);
}

// Past what a scenario may hold (here 1 MiB of actions, kept while the
// session runs well within an hour), the save starts at the window's first
// tick with the panel set as it stood then, and says so; it still reads as a
// scenario.
TEST(LiveCoreTarget, ASaveBeyondWhatAScenarioHoldsStartsAtTheWindow) {
    constexpr int kWindow = 100;
    auto target = Windowed(kWindow, 1000);
    ASSERT_TRUE(target);
    std::string e;
    bool whole = true;
    int tick_past = -1;
    for (int t = 0; t < 4000 && tick_past < 0; ++t) {
        for (int i = 0; i < 20; ++i) {
            ASSERT_TRUE(target->Act(Statement("write gen4_on " + std::to_string(i % 2)), e)) << e;
        }
        target->Step();
        if (t % 25 != 0) continue;
        const std::string saved = target->SaveScenario();
        whole = saved.find("# from tick") == std::string::npos;
        EXPECT_LE(saved.size(), bench::kMaxInputBytes) << "tick " << t;
        if (!whole) tick_past = t;
    }
    ASSERT_GT(tick_past, kWindow) << "a save of that many actions starts at the window";
    const bench::RunRecord& record = target->core().record();
    const std::string saved = target->SaveScenario();
    EXPECT_NE(saved.find("# from tick " + std::to_string(record.first_tick) + " of the session"), std::string::npos) << saved.substr(0, 500);
    target.reset();
    EXPECT_TRUE(Replay(saved));
}

}  // namespace
