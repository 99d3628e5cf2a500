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

// What one scenario may ask for.
constexpr int kMaxPosition = 4096;      // a panel pixel, either axis
constexpr int kMaxPictures = 1000;      // picture lines
constexpr long long kMaxPicturePixels = 100'000'000;  // all pictures of a run together
// A reading is a finite number within this bound: a gauge reads it as a
// 32-bit integer, and ramps between two such readings cannot overflow.
constexpr double kMaxReading = 1e9;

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

// What an `at` line does; also what a live front end asks the core to do.
enum class ActionKind {
    Write,       // write a named variable
    HostSet,     // set a host variable's reading
    HostRamp,    // move it in a straight line
    Click,       // click a gauge at its pixel (or its picture's centre)
    ClickPanel,  // click at a panel pixel: the host finds the gauge
    Engine,      // the engine model on or off
    Kill,        // kill a gauge (its module stays loaded)
    Install,     // install and initialize a killed gauge again
    Skip,        // the gauge gets no update this tick
};

struct Action {
    int line = 0;                 // 0: not from a file (a live session)
    int tick = 0;
    ActionKind kind = ActionKind::Write;
    std::string name;             // Write: the variable; Click, Kill, Install, Skip: the module alias
    std::int32_t int_value = 0;   // Write
    std::uint32_t token = 0;      // HostSet, HostRamp
    double value = 0;             // HostSet; HostRamp: the value at `tick`
    double value_to = 0;          // HostRamp: the value at `until`
    int until = 0;                // HostRamp
    bool at_pixel = false;        // Click: x, y given; else the picture's centre
    int x = 0;                    // Click, ClickPanel
    int y = 0;
    bool on = false;              // Engine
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
// "file:line: what was expected" messages; `out` is then not to be used.
bool ParseScenario(const std::string& text, const std::string& file, Scenario& out,
                   std::vector<std::string>& errors);

// An action as the `at` line that does it (ticks as whole ticks), so that a
// live session can be kept as a scenario.
std::string FormatAction(const Action& action);

// A reading as the shortest text that reads back the same.
std::string FormatReading(double value);

// Whether a reading is one the host holds: finite, within kMaxReading.
bool ReadingInRange(double value);

}  // namespace bench
