/*
 * Keeps the table of action kinds and the functions that print, list and check actions. The table
 * ties a kind to its verb, and both the printed line and the verb list take the word from there,
 * so they cannot drift apart. FormatAction turns an action back into scenario text, with readings
 * printed by FormatReading so that they survive the round trip. CheckAction walks a state along
 * with the actions it accepts, so a caller must pass actions in the order in which they will
 * apply.
 */
#include "bench/core/action.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "bench/core/engine.h"
#include "host/tick.h"

namespace bench {

// Kinds that share a verb must stay next to each other, as VerbList drops a repeat only when it
// follows its twin directly.
const std::array<ActionInfo, 9> kActions = {{
    {ActionKind::Write, "write", "write <name> <value>", "write a 32-bit integer into a named variable", true},
    {ActionKind::Host, "host", "host <token> <value>", "set a host variable's reading (a number from -1e9 to 1e9)", true},
    {ActionKind::Ramp, "host", "host <token> ramp <from> to <to> until <time>", "move it in a straight line", false},
    {ActionKind::Click, "click", "click <module> [<x> <y>]",
     "click the gauge at its pixel x,y (default: the centre of its picture), before that tick's updates", false},
    {ActionKind::ClickPanel, "click", "click panel <x> <y>",
     "click at a panel pixel (counted as module positions are; the pictures add an 8-pixel margin): the host finds "
     "the gauge on top there",
     true},
    {ActionKind::Engine, "engine", "engine on|off", "the engine model on or off from that tick", true},
    {ActionKind::Kill, "kill", "kill <module>",
     "kill the gauge as the host would (its module stays loaded); it is no longer updated or drawn", true},
    {ActionKind::Install, "install", "install <module>", "install and initialize a killed gauge again", true},
    {ActionKind::Skip, "skip", "skip <module>", "the gauge gets no update at that tick", false},
}};

const ActionInfo& InfoOf(ActionKind kind) {
    for (const ActionInfo& info : kActions) {
        if (info.kind == kind) return info;
    }
    // Reached only by a kind with no row in the table; it then passes for a write.
    return kActions[0];
}

// The nine rows hold seven distinct verbs, so the result is "write, host, click, engine, kill,
// install or skip".
std::string VerbList() {
    std::string verbs[kActions.size()];
    std::size_t count = 0;
    for (const ActionInfo& info : kActions) {
        if (count == 0 || verbs[count - 1] != info.verb) verbs[count++] = info.verb;
    }
    std::string list;
    for (std::size_t i = 0; i < count; ++i) list += (i == 0 ? "" : i + 1 == count ? " or " : ", ") + verbs[i];
    return list;
}

// A panel click is left out because it carries a pixel and no alias.
bool NamesModule(ActionKind kind) {
    return kind == ActionKind::Click || kind == ActionKind::Kill || kind == ActionKind::Install || kind == ActionKind::Skip;
}

// Both bounds are included, so 1e9 itself passes; NaN and the infinities do not.
bool ReadingInRange(double value) { return std::isfinite(value) && value >= -kMaxReading && value <= kMaxReading; }

std::string FormatReading(double v) {
    char text[40];
    // Whole numbers print plainly; the range test comes first, so that no
    // value beyond a long long is converted to one.
    if (v > -1e15 && v < 1e15 && v == std::trunc(v)) return std::to_string(static_cast<long long>(v));
    // Tries more digits until the text reads back equal: 2.5 gives "2" at one digit, which fails,
    // then "2.5" at two. Seventeen digits are enough for any finite double, so the loop needs no
    // further fallback.
    for (int precision = 1; precision <= 17; ++precision) {
        std::snprintf(text, sizeof text, "%.*g", precision, v);
        if (std::strtod(text, nullptr) == v) break;
    }
    return text;
}

// A ramp prints under the verb "host": tick 10, token 5, from 0 to 50.5 until 20 becomes "at 10
// host 5 ramp 0 to 50.5 until 20".
std::string FormatAction(const Action& a) {
    std::string line = "at " + std::to_string(a.tick) + " " + InfoOf(a.kind).verb + " ";
    switch (a.kind) {
        case ActionKind::Write: return line + a.name + " " + std::to_string(a.int_value);
        case ActionKind::Host: return line + std::to_string(a.token) + " " + FormatReading(a.value);
        case ActionKind::Ramp:
            return line + std::to_string(a.token) + " ramp " + FormatReading(a.value) + " to " + FormatReading(a.value_to) +
                   " until " + std::to_string(a.until);
        case ActionKind::Click:
            return line + a.name + (a.at_pixel ? " " + std::to_string(a.x) + " " + std::to_string(a.y) : "");
        case ActionKind::ClickPanel: return line + "panel " + std::to_string(a.x) + " " + std::to_string(a.y);
        case ActionKind::Engine: return line + (a.on ? "on" : "off");
        case ActionKind::Kill:
        case ActionKind::Install:
        case ActionKind::Skip: return line + a.name;
    }
    return line;
}

namespace {

bool IsPixel(int x, int y) { return x >= 0 && y >= 0 && x <= kMaxPosition && y <= kMaxPosition; }

}  // namespace

bool CheckAction(const Action& a, ActionState& state, std::string& error) {
    const std::string quoted = "\"" + a.name + "\"";
    const std::string at = " at tick " + std::to_string(a.tick);
    // Comes before the switch, so the cases below can take the alias as known. The comma operator
    // sets the error and then yields false, here and below.
    if (NamesModule(a.kind) && state.modules.count(a.name) == 0) return error = "no module is called " + quoted, false;
    switch (a.kind) {
        case ActionKind::Host:
        case ActionKind::Ramp:
            if (a.token == host::kTickToken) return error = "host 1 is the tick counter, which the bench advances itself", false;
            // A plain host action has no end value, so its one value is simply tested twice.
            for (const double v : {a.value, a.kind == ActionKind::Ramp ? a.value_to : a.value}) {
                if (!ReadingInRange(v)) return error = "expected a reading within -1e9 to 1e9; got \"" + FormatReading(v) + "\"", false;
            }
            // The model sets its readings again on each tick it runs, so a value set by hand would
            // last one tick at most.
            if (state.engine_model && IsEngineReading(a.token)) {
                return error = "host " + std::to_string(a.token) +
                               " is an engine reading that the engine model drives; turn the model off (\"engine off\") to set it",
                       false;
            }
            // The length of a ramp is a divisor when it is moved, so it must be at least one tick.
            if (a.kind == ActionKind::Ramp && a.until <= a.tick) {
                return error = "expected the ramp to end after it starts (until " + std::to_string(a.until) +
                               " is not after tick " + std::to_string(a.tick) + ")",
                       false;
            }
            return true;
        case ActionKind::Click:
            if (a.at_pixel && !IsPixel(a.x, a.y)) return error = "a gauge pixel lies within 0 to 4096", false;
            return true;
        case ActionKind::ClickPanel:
            if (!IsPixel(a.x, a.y)) return error = "a panel pixel lies within 0 to 4096", false;
            return true;
        case ActionKind::Engine: state.engine_model = a.on; return true;
        case ActionKind::Kill:
            // A refused insert leaves the set as it was, so a failed check does not change the
            // state.
            if (!state.killed.insert(a.name).second) {
                return error = quoted + " is killed already" + at + "; \"install " + a.name + "\" brings it back", false;
            }
            return true;
        case ActionKind::Install:
            if (state.killed.erase(a.name) == 0) return error = quoted + " is installed" + at + "; \"install\" follows a \"kill\"", false;
            return true;
        case ActionKind::Write:
        case ActionKind::Skip: return true;
    }
    return true;
}

}  // namespace bench
