// A bench scenario: which modules make up the panel, what the rest of the
// panel (other gauges, the simulator) does to them, and when.
//
// The text is parsed whole before anything runs; any bad line makes the whole
// scenario rejected, with one message per bad line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

constexpr int kTicksPerSecond = 18;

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

enum class ActionKind { Write, HostSet, HostRamp, Click };

struct Action {
    int line = 0;
    int tick = 0;
    ActionKind kind = ActionKind::Write;
    std::string name;             // Write: the variable; Click: the module alias
    std::int32_t int_value = 0;   // Write
    std::uint32_t token = 0;      // HostSet, HostRamp
    double value = 0;             // HostSet; HostRamp: the value at `tick`
    double value_to = 0;          // HostRamp: the value at `until`
    int until = 0;                // HostRamp
    bool at_pixel = false;        // Click: x, y given; else the picture's centre
    int x = 0;
    int y = 0;
};

struct Scenario {
    std::string file;
    std::vector<ModuleLine> modules;
    std::vector<OwnLine> owns;
    std::vector<Action> actions;  // in file order; the runner keeps that order within a tick
    std::vector<int> pictures;    // ticks, ascending, no repeats
    bool engine_model = true;
    int run_ticks = 0;
};

// Parses a scenario. On failure returns false and fills `errors` with
// "file:line: what was expected" messages; `out` is then not to be used.
bool ParseScenario(const std::string& text, const std::string& file, Scenario& out,
                   std::vector<std::string>& errors);

// The engine readings the default engine model drives.
constexpr std::uint32_t kEngine4Token = 240;
constexpr std::uint32_t kEngine2Token = 170;

}  // namespace bench
