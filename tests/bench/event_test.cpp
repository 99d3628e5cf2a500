// Timeline entries: the text of each kind, made in one place, and each
// entry through the pipe's encoding with every field it has.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "bench/core/event.h"
#include "bench/front_ends/pipe/pipe.h"
#include "support/event_cases.h"

namespace {

using bench::EventKind;
using bench::TimelineEntry;
using testing_support::EventCases;

// Labels a failed check with the entry's kind and tick, as "killed at tick 0", because one loop
// runs through many entries.
std::string Name(const TimelineEntry& e) { return std::string(bench::EventKindName(e.kind)) + " at tick " + std::to_string(e.tick); }

TEST(Events, EachKindReadsAsItsText) {
    for (const auto& c : EventCases()) EXPECT_EQ(bench::EventText(c.entry), c.text) << Name(c.entry);
}

TEST(Events, TheTableHasEveryKind) {
    std::set<int> seen;
    for (const auto& c : EventCases()) seen.insert(static_cast<int>(c.entry.kind));
    // A set counts a value as 0 or 1, so this asks that the kind be present and lets the table
    // hold it more than once. It relies on the kinds being numbered from 0 without gaps.
    for (int k = 0; k < bench::kEventKinds; ++k) EXPECT_EQ(seen.count(k), 1u) << bench::EventKindName(static_cast<EventKind>(k));
}

TEST(Events, ALineIsTickSecondsModuleAndText) {
    using testing_support::At;
    TimelineEntry click = At(36, "starter", EventKind::kClicked);
    click.x = 28;
    click.y = 47;
    TimelineEntry cancel = At(150, "engine4", EventKind::kEngineCancelled);
    cancel.key = 0x10199;
    struct Row {
        TimelineEntry entry;
        const char* line;
    };
    // Seconds are ticks over 18: 36 gives 2.000 and 150 gives 8.333. The last row overfills both
    // the seconds and the alias columns: the text moves right and nothing is cut.
    const Row rows[] = {
        {At(0, "lamp", EventKind::kKilled), "      0    0.000  lamp       killed"},
        {click, "     36    2.000  starter    clicked at (28, 47)"},
        {cancel, "    150    8.333  engine4    cancel key 0x10199: spins down"},
        {At(1234567, "a_long_module_alias", EventKind::kKilled), "1234567 68587.056  a_long_module_alias killed"},
    };
    for (const Row& r : rows) EXPECT_EQ(bench::FormatEntry(r.entry), r.line);
}

TEST(Events, KindNamesAreDistinctAndReadBack) {
    std::set<std::string> names;
    for (int k = 0; k < bench::kEventKinds; ++k) {
        const auto kind = static_cast<EventKind>(k);
        const std::string name = bench::EventKindName(kind);
        // insert reports false for a name already in the set, which is how two kinds sharing a
        // name show up.
        EXPECT_TRUE(names.insert(name).second) << name << " twice";
        EventKind back = EventKind::kKilled;
        EXPECT_TRUE(bench::EventKindFromName(name, back)) << name;
        EXPECT_EQ(back, kind) << name;
    }
    EventKind kind = EventKind::kKilled;
    // Near misses of a real name: its first word, another case, a trailing blank. The whole name
    // has to match exactly.
    for (const char* none : {"", "sound", "Sound-silenced", "sound-silenced "}) EXPECT_FALSE(bench::EventKindFromName(none, kind)) << none;
}

// Every entry in one run of the encoding, read back in order: each the same, field for field.
TEST(Events, EveryEntryCrossesThePipeWhole) {
    bench::live::PipeWriter w;
    const auto cases = EventCases();
    // The entries go into one text back to back, so a field that the writer and reader treat
    // differently also upsets the entries after it.
    for (const auto& c : cases) bench::live::WriteEntry(w, c.entry);
    bench::live::PipeReader r(w.text());
    for (const auto& c : cases) {
        // A fresh entry each time, so a field the reader leaves out cannot keep the previous
        // entry's value.
        TimelineEntry back;
        ASSERT_TRUE(bench::live::ReadEntry(r, back)) << Name(c.entry);
        EXPECT_EQ(back, c.entry) << Name(c.entry) << ": read back as " << bench::EventText(back);
    }
    // Text left over would mean that the reader took less than was written.
    EXPECT_TRUE(r.done());
}

TEST(Events, ThePipeRefusesWhatDoesNotRead) {
    const auto entry = [](EventKind kind) { return testing_support::At(3, "starter", kind); };
    auto encoded = [](const TimelineEntry& e) {
        bench::live::PipeWriter w;
        bench::live::WriteEntry(w, e);
        return w.text();
    };
    TimelineEntry silenced = entry(EventKind::kSoundSilenced);
    silenced.sound = "ROAR";
    const std::string good = encoded(silenced);
    struct Row {
        const char* what;
        std::string text;
    };
    // Strings carry their length, as 7:starter, and numbers end in a blank. Kind, tick and module
    // come first, then the kind's own fields. 4294967296 is 2^32, one past an unsigned 32-bit key;
    // 2147483648 is 2^31, one past a signed 32-bit tick.
    const Row rows[] = {
        {"a kind it does not know", "13:sound-muffled3 7:starter4:ROAR"},
        {"cut short", good.substr(0, good.size() - 1)},
        {"no fields", "14:sound-silenced3 7:starter"},
        {"a flag past 1", "15:picture-changed3 7:starter2 "},
        {"a key past 32 bits", "9:key-event3 7:starter4294967296 0 3 1 "},
        {"a tick past 32 bits", "6:killed2147483648 7:starter"},
    };
    TimelineEntry back;
    {
        // The unchanged text must read first, or the refusals below would prove nothing.
        bench::live::PipeReader r(good);
        ASSERT_TRUE(bench::live::ReadEntry(r, back));
        EXPECT_EQ(back, silenced);
    }
    for (const Row& row : rows) {
        bench::live::PipeReader r(row.text);
        EXPECT_FALSE(bench::live::ReadEntry(r, back)) << row.what;
    }
}

}  // namespace
