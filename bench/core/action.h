// What can be done to a running panel, as a scenario's `at` line, the live
// page and the pipe to a bench under Wine all say it: one Action type, each
// kind named once in one table (its verb is the scenario's word, the live
// page's message type and the pipe's text alike), and one checker that the
// scenario parser and the core's queue both call.
#pragma once

#include <array>
#include <cstdint>
#include <set>
#include <string>

namespace bench {

// What one action may ask for.
constexpr int kMaxPosition = 4096;  // a panel pixel, either axis
// A reading is a finite number within this bound: a gauge reads it as a
// 32-bit integer, and ramps between two such readings cannot overflow.
constexpr double kMaxReading = 1e9;

enum class ActionKind {
    Write,       // write a named variable
    Host,        // set a host variable's reading
    Ramp,        // move it in a straight line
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
    std::uint32_t token = 0;      // Host, Ramp
    double value = 0;             // Host; Ramp: the value at `tick`
    double value_to = 0;          // Ramp: the value at `until`
    int until = 0;                // Ramp
    bool at_pixel = false;        // Click: x, y given; else the picture's centre
    int x = 0;                    // Click, ClickPanel
    int y = 0;
    bool on = false;              // Engine
};

struct ActionInfo {
    ActionKind kind;
    const char* verb;   // the word after "at <time>"
    const char* form;   // the whole statement after "at <time> "
    const char* what;   // what it does, for the help
    bool live;          // offered on the live page
};

extern const std::array<ActionInfo, 9> kActions;
const ActionInfo& InfoOf(ActionKind kind);
// The verbs, each once, in the table's order: "write, host, ... or skip".
std::string VerbList();
// Whether the action names a module by its alias.
bool NamesModule(ActionKind kind);

// An action as the `at` line that does it (ticks as whole ticks), so that a
// live session can be kept as a scenario.
std::string FormatAction(const Action& action);

// A reading as the shortest text that reads back the same.
std::string FormatReading(double value);
// Whether a reading is one the host holds: finite, within kMaxReading.
bool ReadingInRange(double value);

// What an action is checked against: the panel's modules by alias, those
// killed, and whether the engine model drives its readings.
struct ActionState {
    std::set<std::string> modules;
    std::set<std::string> killed;
    bool engine_model = true;
};

// Whether `action` can apply at its tick to a panel in `state`; false with
// `error` set when it cannot (an unknown module, a kill of a killed gauge, an
// install of one not killed, an engine reading while the model drives it, a
// reading or pixel out of bounds). When it can, `state` moves on as the
// action moves it.
bool CheckAction(const Action& action, ActionState& state, std::string& error);

}  // namespace bench
