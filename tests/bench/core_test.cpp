// The bench core driven tick by tick, as a live front end drives it: every
// operation shows in the timeline, a session written out as a scenario
// replays to the same timeline, and the observers show the panel as it is.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bench/core/core.h"
#include "bench/outputs/outputs.h"
#include "gauges/crankswitch/constants.h"
#include "support/modules.h"

namespace {

using bench::Core;

// Three gauges side by side: pump's left edge is at 72 and lamp's at 144. The `own` lines hold
// names that no gauge on this panel registers, which is what lets a test write pump4_ok.
const char* const kPanel =
    "module starter engine4/crankswitch at 0 0\n"
    "module pump    feedswitch          at 72 0\n"
    "module lamp    warnlamp            at 144 14\n"
    "own start4_light\n"
    "own pump4_ok\n"
    "own pump4_light\n";

using testing_support::ModuleDir;

// A failed parse is reported with EXPECT because a function that returns a value cannot use
// ASSERT. The caller then goes on with whatever the parser left in the scenario.
bench::Scenario Parse(const std::string& text) {
    bench::Scenario s;
    std::vector<std::string> errors;
    EXPECT_TRUE(bench::ParseScenario(text, "t.txt", s, errors)) << (errors.empty() ? "" : errors[0]);
    return s;
}

// Timelines are compared as printed text, so two runs are the same when every formatted line
// matches in order.
std::vector<std::string> Lines(const bench::RunRecord& record) {
    std::vector<std::string> lines;
    for (const bench::TimelineEntry& e : record.timeline) lines.push_back(bench::FormatEntry(e));
    return lines;
}

// A line as timeline.txt has it: tick, seconds, module, what happened.
std::string Line(int tick, const std::string& module, const std::string& what) {
    // 18 ticks make a second, so tick 20 prints as 1.111. The widths must match those of
    // bench::FormatEntry, since Has compares whole lines; the fixed part takes 29 characters when
    // no field overflows its width.
    char head[64];
    std::snprintf(head, sizeof head, "%7d %8.3f  %-10s ", tick, tick / 18.0, module.c_str());
    return head + what;
}

// The match is on the whole line, tick included. A misspelled text would therefore pass any
// EXPECT_FALSE unnoticed, so the same wording should also appear in a positive check.
bool Has(const std::vector<std::string>& lines, int tick, const std::string& module, const std::string& what) {
    for (const std::string& l : lines) {
        if (l == Line(tick, module, what)) return true;
    }
    return false;
}

// Runs `text` (its `run` line gives the length) with `live(core)` called
// before each tick and once after the last; the record's timeline as printed.
std::vector<std::string> Play(const std::string& text, const std::function<void(Core&)>& live = nullptr,
                              bench::RunRecord* record = nullptr) {
    const bench::Scenario s = Parse(text);
    Core core;
    std::vector<std::string> errors;
    EXPECT_TRUE(core.SetUp(s, ModuleDir(), errors)) << (errors.empty() ? "" : errors[0]);
    // Without a panel there is nothing to step, so the caller gets an empty timeline and `record`
    // is left untouched.
    if (!errors.empty()) return {};
    for (int t = 0; t < s.run_ticks; ++t) {
        // Here core.tick() equals t, so what `live` queues takes effect in the Step that follows
        // and is logged at that tick.
        if (live) live(core);
        core.Step();
    }
    // This extra call sees tick() equal to run_ticks, with every step done but Finish still to
    // come. It is the place to save the whole session.
    if (live) live(core);
    core.Finish();
    if (record != nullptr) *record = core.record();
    return Lines(core.record());
}

// An action as a scenario's `at` line says it.
bench::Action Statement(const std::string& statement) {
    // The parser wants a full `at` line, so a tick of 0 is put in front. It does not decide when
    // the action runs: a statement queued at tick 18 shows in the timeline at tick 18.
    bench::Action action;
    std::string error;
    EXPECT_TRUE(bench::ParseAction("at 0 " + statement, action, error)) << statement << ": " << error;
    return action;
}

// Actions no scenario line could say, as a live front end may make them.
bench::Action Reading(bench::ActionKind kind, std::uint32_t token, double value, double to = 0, int until = 0) {
    // Fills the action directly and so passes by ParseAction and its range checks; Core::Queue is
    // then the first to judge the values. `to` and `until` matter for ramps only.
    bench::Action action;
    action.kind = kind;
    action.token = token;
    action.value = value;
    action.value_to = to;
    action.until = until;
    return action;
}

// Takes panel pixels, not gauge pixels, and leaves out the parser's limits so that a test can go
// one past the edge.
bench::Action PanelClick(int x, int y) {
    bench::Action action;
    action.kind = bench::ActionKind::ClickPanel;
    action.x = x;
    action.y = y;
    return action;
}

// Drives a session through Queue, saves it with ScenarioText, then plays the saved text with no
// live calls and expects an identical timeline. An operation that is not saved, or is saved at
// another tick, makes the two differ.
TEST(Core, ALiveSessionKeptAsAScenarioReplaysToTheSameTimeline) {
    std::string saved;
    std::vector<std::string> refused;
    const auto live = Play(std::string(kPanel) + "run 320\n", [&](Core& core) {
        std::string error;
        // Refusals are gathered with their tick instead of failing on the spot, so one run shows
        // them all.
        auto ok = [&](bool done) { if (!done) refused.push_back(std::to_string(core.tick()) + ": " + error); };
        switch (core.tick()) {
            case 0:
                for (const char* name : {"startvolts4_on", "volts4_on", "gen4_on", "aclamp4_off"}) ok(core.Queue(Statement(std::string("write ") + name + " 1"), error));
                ok(core.Queue(Statement("host 241 0"), error));
                break;
            // The pump stands at x 72 and y 0, so panel pixel (100, 47) reaches it as (28, 47).
            case 18: ok(core.Queue(Statement("click panel 100 47"), error)); break;     // the pump, through the host's routing
            // The pump is 56 wide and ends before x 128, while the lamp begins at 144, so 140
            // falls in the gap.
            case 20: ok(core.Queue(Statement("click panel 140 5"), error)); break;          // between pump and lamp
            case 36: ok(core.Queue(Statement("click starter"), error)); break;
            // This tick has to be the click's tick, 36, plus crankswitch::kReleaseDelay. It is
            // written out here, so a change of that constant means moving this number and the
            // checks at 45 and 46 below.
            case 45: ok(core.Queue(Statement("skip starter"), error)); break;             // its release deadline goes unseen
            case 60: ok(core.Queue(Statement("kill lamp"), error)); break;
            case 80: ok(core.Queue(Statement("install lamp"), error)); break;
            case 150: ok(core.Queue(Statement("host 241 ramp 0 to 400 until 200"), error)); break;
            // The order matters: host 240 is refused while the engine model drives it, so the
            // model must be off first. Queue takes account of actions already waiting, so both can
            // go in at the same tick.
            case 300: ok(core.Queue(Statement("engine off"), error)); ok(core.Queue(Statement("host 240 100"), error)); break;
            case 310: ok(core.Queue(Statement("engine on"), error)); ok(core.Queue(Statement("write pump4_ok -7"), error)); break;
            // Saved after the last step, so that the text covers the operations of every tick
            // before it.
            case 320: saved = core.ScenarioText(); break;
        }
    });
    // Checked first, since a refused operation would leave the expectations below without their
    // cause.
    EXPECT_EQ(refused, std::vector<std::string>{});

    EXPECT_TRUE(Has(live, 18, "pump", "clicked at (28, 47), panel pixel (100, 47)"));
    EXPECT_TRUE(Has(live, 20, "scenario", "click at panel pixel (140, 5) hits no gauge"));
    EXPECT_TRUE(Has(live, 45, "starter", "gets no update this tick"));
    EXPECT_FALSE(Has(live, 45, "starter", "picture changed: overlay hidden"));
    // The tick after the skipped one is checked too, because a late spring-back would most likely
    // show there.
    EXPECT_FALSE(Has(live, 46, "starter", "picture changed: overlay hidden"));
    EXPECT_TRUE(Has(live, 60, "lamp", "killed"));
    EXPECT_TRUE(Has(live, 80, "lamp", "installed and initialized"));
    EXPECT_TRUE(Has(live, 300, "scenario", "engine model off"));
    EXPECT_TRUE(Has(live, 300, "scenario", "host 240 = 100"));
    EXPECT_TRUE(Has(live, 310, "scenario", "engine model on"));

    // The saved text has to carry the panel, the run length and all the operations itself, as
    // nothing else is passed in. It is printed on failure.
    EXPECT_EQ(Play(saved), live) << saved;
}

TEST(Core, ADeadlineAtASkippedUpdateGoesUnseen) {
    const std::string panel = std::string(kPanel) + "at 0 write startvolts4_on 1\nat 1 click starter\n";
    // The starter's lever springs back at the update kReleaseDelay ticks
    // after the click, and only then: a deadline fires on the exact tick.
    const int release = 1 + static_cast<int>(crankswitch::kReleaseDelay);
    // Ticks 0 to run - 1 are stepped, so the deadline and three ticks after it are covered. With a
    // delay of 9, release would be 10, run 14, and the ticks looked at 10 to 13.
    const int run = release + 4;
    const std::string run_line = "run " + std::to_string(run) + "\n";
    const auto skip_at = [](int tick) { return "at " + std::to_string(tick) + " skip starter\n"; };
    // The control run: with no skip the overlay does go at the deadline, which proves the wording
    // that the loop below expects to be absent.
    EXPECT_TRUE(Has(Play(panel + run_line), release, "starter", "picture changed: overlay hidden"));
    const auto skipped = Play(panel + skip_at(release) + run_line);
    for (int tick = release; tick < run; ++tick) {
        EXPECT_FALSE(Has(skipped, tick, "starter", "picture changed: overlay hidden")) << tick;
    }
    // Missing the update just before the deadline changes nothing, so it is the exact tick that
    // counts and not the number of updates received.
    const auto skipped_before = Play(panel + skip_at(release - 1) + run_line);
    EXPECT_TRUE(Has(skipped_before, release, "starter", "picture changed: overlay hidden"));
    // Only that gauge misses its update: the pump's key run goes on unbroken.
    EXPECT_TRUE(Has(skipped, 0, "pump", "key event 0x101D2, at every update until tick " + std::to_string(run - 1) + " (" +
                                            std::to_string(run) + " times)"));
}

TEST(Core, AKilledGaugeLeavesThePanelAndComesBackAtInstall) {
    const bench::Scenario s = Parse(std::string(kPanel) + "run 100\n");
    Core core;
    std::vector<std::string> errors;
    ASSERT_TRUE(core.SetUp(s, ModuleDir(), errors)) << (errors.empty() ? "" : errors[0]);
    // Reads the variables afresh at each call and tells three cases apart: a gauge's name, an
    // empty owner for a name from an `own` line, and a marker for a name that is not there at all.
    auto owner_of = [&](const std::string& name) {
        for (const bench::VariableInfo& v : core.Variables()) {
            if (v.name == name) return v.owner;
        }
        return std::string("(not registered)");
    };
    EXPECT_EQ(owner_of("gen4_on"), "lamp");
    EXPECT_EQ(owner_of("startvolts4_on"), "starter");
    EXPECT_EQ(owner_of("pump4_ok"), "") << "an own line: no gauge of this panel registers it";
    // Kept from before the kill, to show later that the reinstalled lamp takes its old place.
    const int full_width = core.PanelPicture().width;
    std::string error;
    EXPECT_FALSE(core.Queue(Statement("install lamp"), error)) << "installed already";
    ASSERT_TRUE(core.Queue(Statement("kill lamp"), error)) << error;
    // No step lies between the two kills, so the lamp is still on the panel. The second is refused
    // because Queue counts the one already waiting.
    EXPECT_FALSE(core.Queue(Statement("kill lamp"), error)) << "a second kill queued after the first";
    core.Step();
    EXPECT_EQ(owner_of("gen4_on"), "(not registered)") << "kill withdraws the lamp's names";
    // With the lamp gone the pump is the rightmost gauge: its left edge at 72 plus its width of
    // 56, with a margin on both sides.
    EXPECT_EQ(core.PanelPicture().width, 72 + 56 + 2 * bench::kPanelMargin) << "the lamp is off the panel";
    // The name left with the lamp, so a write to it is refused, unlike pump4_ok, which an `own`
    // line keeps.
    EXPECT_FALSE(core.Queue(Statement("write gen4_on 1"), error));
    EXPECT_EQ(error, "no gauge of the panel registers \"gen4_on\"");
    ASSERT_TRUE(core.Queue(Statement("install lamp"), error)) << error;
    core.Step();
    EXPECT_EQ(owner_of("gen4_on"), "lamp");
    // Only the acceptance is tested: no step follows, so this write is never carried out.
    EXPECT_TRUE(core.Queue(Statement("write gen4_on 1"), error)) << error;
    EXPECT_EQ(core.PanelPicture().width, full_width);
    core.Finish();
}

TEST(Core, KillEndsTheSoundsOfTheGauge) {
    bench::RunRecord record;
    const auto lines = Play(std::string(kPanel) + "at 0 write startvolts4_on 1\nat 1 click starter\nat 20 kill starter\nrun 30\n",
                            nullptr, &record);
    // The record itself tells whether sounds can be seen, so the run has to come before the
    // decision to skip.
    if (!record.sounds_visible) GTEST_SKIP() << "this build cannot see sounds";
    EXPECT_TRUE(Has(lines, 1, "starter", "sound SPOOL starts"));
    EXPECT_TRUE(Has(lines, 20, "starter", "sound SPOOL silenced: its buffer released while it played"));
    // ASSERT, because the lines below index into the list.
    ASSERT_EQ(record.sounds.size(), 3u);  // CLICK, SPOOL, and the CLICK of the lever springing back
    EXPECT_EQ(record.sounds[1].name, "SPOOL");
    EXPECT_EQ(record.sounds[1].end, 20);
}

TEST(Core, OperationsThatCannotApplyAreRefusedAndTheRunGoesOn) {
    const bench::Scenario s = Parse(std::string(kPanel) + "run 10\n");
    Core core;
    std::vector<std::string> errors;
    ASSERT_TRUE(core.SetUp(s, ModuleDir(), errors)) << (errors.empty() ? "" : errors[0]);
    // Each action is paired with the exact message expected, so a change of wording in the core
    // must be made here as well.
    struct Case {
        bench::Action action;
        const char* error;
    };
    using bench::ActionKind;
    // Actions a live front end may make that no scenario line could say: the
    // core checks them itself, with the checker the scenario parser uses.
    const Case cases[] = {
        {Statement("write nobody 1"), "no gauge of the panel registers \"nobody\""},
        {Reading(ActionKind::Host, 241, 1e300), "expected a reading within -1e9 to 1e9; got \"1e+300\""},
        {Reading(ActionKind::Host, 241, -1e9 - 1), "expected a reading within -1e9 to 1e9; got \"-1000000001\""},
        {Reading(ActionKind::Ramp, 241, 0, 1e308, 5),
         "expected a reading within -1e9 to 1e9; got \"1e+308\""},
        {Reading(ActionKind::Ramp, 241, 0, 1, 0),
         "expected the ramp to end after it starts (until 0 is not after tick 0)"},
        {Reading(ActionKind::Host, 1, 5), "host 1 is the tick counter, which the bench advances itself"},
        {Statement("host 240 5"),
         "host 240 is an engine reading that the engine model drives; turn the model off (\"engine off\") to set it"},
        {Statement("click gauge9"), "no module is called \"gauge9\""},
        {PanelClick(4097, 0), "a panel pixel lies within 0 to 4096"},
        {Statement("install pump"), "\"pump\" is installed at tick 0; \"install\" follows a \"kill\""},
    };
    for (const Case& c : cases) {
        // A fresh string for each case, so that a message left from the one before cannot satisfy
        // the comparison.
        std::string error;
        EXPECT_FALSE(core.Queue(c.action, error)) << c.error;
        EXPECT_EQ(error, c.error);
    }
    std::string error;
    // The limit itself is allowed: 1e9 passes where -1e9 - 1 was refused. It also shows that the
    // refusals left the core able to accept and step.
    EXPECT_TRUE(core.Queue(Statement("host 241 1e9"), error)) << error;
    core.Step();
    EXPECT_EQ(core.tick(), 1);
    core.Finish();
}

TEST(Core, ObserversShowTheRunAsItGoes) {
    const bench::Scenario s = Parse(std::string(kPanel) + "at 0 host 241 ramp 0 to 90 until 3\nrun 10\n");
    Core core;
    std::vector<std::string> errors;
    ASSERT_TRUE(core.SetUp(s, ModuleDir(), errors)) << (errors.empty() ? "" : errors[0]);
    // SetUp may already have written entries, so the count is taken here to tell them from those
    // of the first tick.
    const std::size_t loaded = core.record().timeline.size();
    EXPECT_EQ(core.TimelineSince(0).size(), loaded);
    core.Step();
    const auto first = core.TimelineSince(loaded);
    ASSERT_FALSE(first.empty());
    // The pump, without power, sends its key at every update: one entry that grows.
    std::size_t key_entry = 0;
    for (std::size_t i = 0; i < core.record().timeline.size(); ++i) {
        // Keeps the index of the last key event entry. The loop below relies on the entry staying
        // at this index while its count rises.
        if (core.record().timeline[i].kind == bench::EventKind::kKeyEvent) key_entry = i;
    }
    for (int t = 1; t < 4; ++t) {
        const std::size_t before = core.record().timeline.size();
        core.Step();
        // Growth is reported apart from new entries: grown() names the key entry alone, while
        // TimelineSince returns just what was appended in this step.
        EXPECT_EQ(core.grown(), std::vector<std::size_t>{key_entry}) << "tick " << t;
        // Tick 0 gave the first count, so after the step of tick 1 it stands at 2.
        EXPECT_EQ(core.record().timeline[key_entry].count, t + 1);
        EXPECT_EQ(core.TimelineSince(before).size(), core.record().timeline.size() - before);
    }
    std::map<std::uint32_t, double> readings;
    for (const bench::ReadingInfo& r : core.Readings()) readings[r.token] = r.value;
    EXPECT_EQ(readings[241], 90) << "the ramp ended at its last tick";
    // Four steps were made, one before the loop and three in it. The record counts these and not
    // the 10 of the scenario's `run` line.
    EXPECT_EQ(core.record().ticks, 4);
    // The ramp climbs 90 over three ticks, 30 a tick: 0, 30, 60, then 90 at tick 3.
    EXPECT_EQ(core.record().readings.at(241).At(1), 30);
    EXPECT_EQ(core.tick(), 4);
    core.Finish();
}

// The run data holds every name at every tick, whatever the run kept: a
// reading first set at tick 3 reads 0 before it, a write holds until the next.
TEST(Core, TheRunDataHoldsEveryNameAtEveryTick) {
    bench::RunRecord record;
    // The `at` lines are out of tick order on purpose of the data: tick 3 is given before tick 2,
    // and each still applies at its own tick.
    Play("module lamp warnlamp\nengine off\nat 1 host 241 12.5\nat 3 host 500 7\nat 2 write gen4_on 1\nat 4 write gen4_on 0\n"
         "run 6\n",
         nullptr, &record);
    const std::string path = testing::TempDir() + "core_test_run.json";
    std::string error;
    ASSERT_TRUE(bench::WriteRunData(path, record, {}, error)) << error;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // At most 4096 bytes are read and the string is then cut to what came. A longer file would
    // lose its end, and with it any series stored there.
    std::string text(4096, '\0');
    text.resize(std::fread(text.data(), 1, text.size(), f));
    std::fclose(f);
    // Removed before the checks, so a failed one leaves no file behind; the text is printed in the
    // message instead.
    std::remove(path.c_str());
    // Six ticks give six values, 0 to 5. gen4_on is written 1 at tick 2 and 0 at tick 4, hence
    // 0,0,1,1,0,0.
    for (const char* series : {"\"241\": [0,12.5,12.5,12.5,12.5,12.5]", "\"500\": [0,0,0,7,7,7]", "\"gen4_on\": [0,0,1,1,0,0]",
                               "\"lamp\": [0,0,0,0,0,0]", "\"run_ticks\": 6"}) {
        EXPECT_NE(text.find(series), std::string::npos) << series << " in\n" << text;
    }
}

struct DeclaredCase {
    // What identifies the call depends on its service: the name for a named variable, the second
    // argument for a host variable, the first for a key event.
    host::ServiceCall call;
    const char* fact;  // "" when the starter's entry declares it
};

// Each kind of call against the engine-4 starter's entry, as the build wrote it from the roster.
TEST(Declarations, EachCallTheEntryDoesNotDeclareIsNamedWithWhatItDoes) {
    bench::Declared starter;
    ASSERT_TRUE(bench::DeclarationOf("engine4/crankswitch", starter));
    bench::Declared none;
    // The lookup takes the full roster path, so the bare gauge name without its engine directory
    // finds nothing.
    EXPECT_FALSE(bench::DeclarationOf("crankswitch", none)) << "a path the roster does not list";
    using S = host::Service;
    const DeclaredCase cases[] = {
        {{0, S::RegisterNamedVar, {}, "startvolts4_on"}, ""},
        {{0, S::RegisterNamedVar, {}, "startvolts2_on"},
         "registers \"startvolts2_on\", which its roster entry does not declare (its registers: \"startvolts4_on\")"},
        {{0, S::BindNamedVar, {}, "start4_light"}, ""},
        {{0, S::BindNamedVar, {}, "start2_light"},
         "binds \"start2_light\", which its roster entry does not declare (its binds: \"start4_light\")"},
        {{0, S::RefreshHostVar, {0, 240, 0}, ""}, ""},
        {{0, S::RefreshHostVar, {0, 1, 0}, ""}, ""},
        {{0, S::RefreshHostVar, {0, 170, 0}, ""},
         "reads host variable 170, which its roster entry does not declare (its reads: 1, 240)"},
        {{0, S::SendKeyEvent, {0x1019A, 0, 0}, ""}, ""},
        {{0, S::SendKeyEvent, {0x10199, 0, 0}, ""}, ""},
        {{0, S::SendKeyEvent, {0x1018E, 0, 0}, ""},
         "sends key event 0x1018E, which its roster entry does not declare (its sends: 0x10199, 0x1019A)"},
        {{0, S::UpdateElements, {}, ""}, ""},
    };
    for (const DeclaredCase& c : cases) {
        EXPECT_EQ(bench::UndeclaredFact(starter, c.call), c.fact) << host::ServiceName(c.call.service) << " " << c.call.name;
    }
}

// A reload that puts another build in a gauge's place: what the new one does
// is held to the place's entry, and the timeline says so at that tick.
TEST(Declarations, ARunNamesTheUndeclaredCallAtItsTick) {
    bench::Scenario scenario;
    std::vector<std::string> errors;
    ASSERT_TRUE(bench::ParseScenario("module starter engine4/crankswitch at 0 0\nown start4_light\nrun 10\n", "t.txt",
                                     scenario, errors));
    bench::Core core;
    ASSERT_TRUE(core.SetUp(scenario, testing_support::ModuleDir(), errors)) << errors.front();
    core.Step();
    // The control: the starter's own build keeps to its entry, so whatever is reported later comes
    // from the replacement.
    for (const bench::TimelineEntry& e : core.record().timeline) EXPECT_NE(e.kind, bench::EventKind::kUndeclared);
    std::string error;
    // The replacement keeps the name \"starter\" and with it the engine4/crankswitch entry, so the
    // feedswitch's own calls count as undeclared.
    ASSERT_TRUE(core.ReplaceModule("starter", testing_support::ModulePath("feedswitch"), error)) << error;
    core.Step();
    core.Step();  // the pump's key event again: the timeline has said so once
    std::vector<std::string> undeclared;
    for (const bench::TimelineEntry& e : core.record().timeline) {
        if (e.kind == bench::EventKind::kUndeclared) undeclared.push_back(bench::FormatEntry(e));
    }
    // Tick 0 ran before the swap, so all four lines carry tick 1, which is 0.056 seconds. The
    // order is part of the check: the registration, the two binds, then the key event.
    EXPECT_EQ(undeclared, (std::vector<std::string>{
        "      1    0.056  starter    undeclared: registers \"volts4_on\", which its roster entry does not declare (its "
        "registers: \"startvolts4_on\")",
        "      1    0.056  starter    undeclared: binds \"pump4_ok\", which its roster entry does not declare (its binds: "
        "\"start4_light\")",
        "      1    0.056  starter    undeclared: binds \"pump4_light\", which its roster entry does not declare (its binds: "
        "\"start4_light\")",
        "      1    0.056  starter    undeclared: sends key event 0x101D2, which its roster entry does not declare (its "
        "sends: 0x10199, 0x1019A)",
    }));
    core.Finish();
}

}  // namespace
