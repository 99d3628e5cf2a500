// A bench scenario: which modules make up the panel, what the rest of the
// panel (other gauges, the simulator) does to them, and when.
//
// The text is parsed whole before anything runs; any bad line makes the whole
// scenario rejected, with one message per bad line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "bench/core/action.h"

namespace bench {

// What one scenario may ask for (besides what one action may: action.h).
constexpr int kMaxPictures = 1000;      // picture lines
constexpr long long kMaxPicturePixels = 100'000'000;  // all pictures of a run together
// The run data holds each reading, named variable and overlay at every tick
// (names times ticks). The run keeps only what changed, but writes, and the
// chart reads, every value: about 0.4 us and 2.5 bytes of file each.
constexpr long long kMaxRecordedValues = 100'000'000;
// The chart holds and draws each reading at every tick: about 90 bytes each.
constexpr long long kMaxRecordedReadings = 10'000'000;
constexpr std::size_t kMaxLineBytes = 1000;  // a scenario line
constexpr std::size_t kMaxErrors = 20;       // messages for one file; then how many more
constexpr int kMaxRunTicks = 18 * 60 * 60;   // a run line: an hour of panel time is plenty for a bench run

struct ModuleLine {
    int line = 0;
    std::string alias;   // how the rest of the scenario and the timeline name it
    std::string path;    // relative to the module folder, without extension
    int x = 0;           // position on the panel picture
    int y = 0;
};

// A named variable that "another gauge" of the panel registers.
struct OwnLine {
    int line = 0;
    std::string name;
    std::int32_t initial = 0;
};

struct Scenario {
    std::string file;
    std::vector<ModuleLine> modules;
    std::vector<OwnLine> owns;
    std::vector<Action> actions;  // in file order; the core keeps that order within a tick
    std::vector<int> pictures;    // ticks, ascending, no repeats
    bool engine_model = true;     // at tick 0
    int run_ticks = 0;
};

// Parses a scenario. On failure returns false and fills `errors` with
// "file:line: what was expected" messages (at most kMaxErrors, then one that
// says how many more); `out` is then not to be used.
bool ParseScenario(const std::string& text, const std::string& file, Scenario& out,
                   std::vector<std::string>& errors);

// One `at` line on its own, as the pipe to a bench under Wine carries a live
// action; false with `error` (what was expected) when it is not one.
bool ParseAction(const std::string& line, Action& action, std::string& error);

// Text as a message or the timeline shows it: bytes outside printable
// ASCII as \xNN, so that no byte of a name can break a line or hide.
std::string EscapeText(const std::string& text);

}  // namespace bench
