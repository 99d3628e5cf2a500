// The scenario parser under libFuzzer. Whatever the text: the parser ends,
// its messages are few, short and printable, and a scenario it takes comes
// back the same through FormatAction, as a live session's save does.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/core/scenario.h"

namespace {

// Aborts in all builds, where an assert would vanish under NDEBUG. libFuzzer takes the abort as a
// crash and keeps the input that led to it.
void Require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "scenario fuzz: %s\n", what);
        std::abort();
    }
}

// The scenario as text again: its statements, each action as FormatAction writes it.
std::string Written(const bench::Scenario& s) {
    std::string text;
    for (const bench::ModuleLine& m : s.modules) {
        text += "module " + m.alias + " " + m.path + " at " + std::to_string(m.x) + " " + std::to_string(m.y) + "\n";
    }
    for (const bench::OwnLine& o : s.owns) text += "own " + o.name + " " + std::to_string(o.initial) + "\n";
    // Written out even when it is the default, and ahead of the actions, whose host readings are
    // checked against the model's state.
    text += s.engine_model ? "engine on\n" : "engine off\n";
    for (const bench::Action& a : s.actions) text += bench::FormatAction(a) + "\n";
    for (int tick : s.pictures) text += "picture " + std::to_string(tick) + "\n";
    return text + "run " + std::to_string(s.run_ticks) + "\n";
}

// Leaves out the action's line number, which changes when comments go and statements are
// regrouped. Readings are compared exactly, so FormatAction has to write enough digits to give
// back the same double.
bool SameAction(const bench::Action& a, const bench::Action& b) {
    return a.tick == b.tick && a.kind == b.kind && a.name == b.name && a.int_value == b.int_value && a.token == b.token &&
           a.value == b.value && a.value_to == b.value_to && a.until == b.until && a.at_pixel == b.at_pixel && a.x == b.x &&
           a.y == b.y && a.on == b.on;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Built from pointer and length, so NUL bytes in the input reach the parser.
    const std::string text(reinterpret_cast<const char*>(data), size);
    bench::Scenario scenario;
    std::vector<std::string> errors;
    const bool taken = bench::ParseScenario(text, "fuzz.txt", scenario, errors);
    Require(taken == errors.empty(), "the result and the messages disagree");
    // The one extra is the closing message that counts the errors not shown.
    Require(errors.size() <= bench::kMaxErrors + 1, "more messages than the bound");
    for (const std::string& e : errors) {
        Require(e.size() <= 400, "a message longer than 400 characters");
        // Where char is signed, bytes from 0x80 up are negative and fail the first comparison;
        // where it is unsigned, they fail the second.
        for (char c : e) Require(c >= 0x20 && c < 0x7F, "a message byte outside printable text");
    }
    if (!taken) return 0;

    bench::Scenario again;
    Require(bench::ParseScenario(Written(scenario), "fuzz.txt", again, errors), "a taken scenario, written out, is refused");
    // Must come before the loop, which indexes both lists by one counter.
    Require(again.actions.size() == scenario.actions.size(), "the written scenario has other actions");
    for (std::size_t i = 0; i < scenario.actions.size(); ++i) {
        Require(SameAction(again.actions[i], scenario.actions[i]), "an action does not come back the same");
    }
    // Pictures, run length and engine state are compared by value, modules and owned variables by
    // their number.
    Require(again.pictures == scenario.pictures && again.run_ticks == scenario.run_ticks &&
                again.engine_model == scenario.engine_model && again.modules.size() == scenario.modules.size() &&
                again.owns.size() == scenario.owns.size(),
            "the written scenario is another panel or run");
    return 0;
}
