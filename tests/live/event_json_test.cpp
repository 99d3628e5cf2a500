// Timeline entries as the live page is sent them: the kind by name, the
// tick, the module, the line to show, and the kind's own fields by name,
// read back as the page reads them.
#include <gtest/gtest.h>

#include <string>
#include <type_traits>

#include "bench/front_ends/live/event_json.h"
#include "support/event_cases.h"

namespace {

using bench::TimelineEntry;
using nlohmann::json;

// The entry the page has: what it reads of each field, by the field's name.
TimelineEntry AsThePageReadsIt(const json& j, const TimelineEntry& like) {
    TimelineEntry back;
    back.kind = like.kind;
    back.tick = back.last_tick = j.at("tick").get<int>();
    back.module = j.at("module").get<std::string>();
    bench::ForEachField(back, [&](const char* name, auto& field) { field = j.at(name).get<std::decay_t<decltype(field)>>(); });
    return back;
}

TEST(LiveEventJson, EveryEntryReadsBackWholeFromItsFields) {
    for (const auto& c : testing_support::EventCases()) {
        const json j = bench::live::EventJson(c.entry);
        SCOPED_TRACE(j.dump());
        EXPECT_EQ(j.at("kind"), bench::EventKindName(c.entry.kind));
        EXPECT_EQ(j.at("text"), bench::FormatEntry(c.entry));
        EXPECT_EQ(AsThePageReadsIt(j, c.entry), c.entry);
        // Nothing beyond the kind's own fields: none the page could take for another kind's.
        std::size_t fields = 0;
        bench::ForEachField(c.entry, [&](const char*, const auto&) { ++fields; });
        EXPECT_EQ(j.size(), 4 + fields);
    }
}

// The names the page draws the strip chart from.
TEST(LiveEventJson, TheChartsFieldsByName) {
    using testing_support::At;
    using K = bench::EventKind;
    struct Row {
        TimelineEntry entry;
        json expected;
    };
    TimelineEntry roar = At(138, "starter", K::kSoundStarts);
    roar.sound = "ROAR";
    roar.looping = true;
    TimelineEntry silenced = At(150, "starter", K::kSoundSilenced);
    silenced.sound = "ROAR";
    TimelineEntry key = At(0, "pump", K::kKeyEvent);
    key.key = 0x101D2;
    key.last_tick = 13;
    key.count = 14;
    const std::string head_roar = bench::FormatEntry(roar), head_silenced = bench::FormatEntry(silenced), head_key = bench::FormatEntry(key);
    const Row rows[] = {
        {roar, {{"kind", "sound-starts"}, {"tick", 138}, {"module", "starter"}, {"text", head_roar}, {"sound", "ROAR"}, {"looping", true}}},
        {silenced, {{"kind", "sound-silenced"}, {"tick", 150}, {"module", "starter"}, {"text", head_silenced}, {"sound", "ROAR"}}},
        {key,
         {{"kind", "key-event"}, {"tick", 0}, {"module", "pump"}, {"text", head_key}, {"key", 0x101D2}, {"keyValue", 0},
          {"lastTick", 13}, {"count", 14}}},
    };
    for (const Row& r : rows) EXPECT_EQ(bench::live::EventJson(r.entry), r.expected);
}

}  // namespace
