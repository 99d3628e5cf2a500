/*
 * Gives each kind of timeline entry its name, the entry fields it uses and its wording. One table
 * in enum order holds names and fields, and compile-time checks keep it complete and in order, so
 * a lookup by kind is plain indexing, while a lookup by name searches the rows. EventText picks
 * the wording by kind and fills it from the entry; FormatEntry puts tick, time and module in
 * front. Nothing is cached: an entry changed since, such as a key run that grew, gives a new text
 * at the next call.
 */
#include "bench/core/event.h"

#include <cstdio>

#include "bench/core/action.h"
#include "bench/core/engine.h"
#include "host/tick.h"

namespace bench {

namespace {

struct KindInfo {
    EventKind kind;
    const char* name;
    // A mask of kField bits, one or more for what the kind fills in; 0 when the kind alone says it
    // all.
    std::uint32_t fields;
};

// By kind, in the enum's order.
constexpr KindInfo kKinds[] = {
    {EventKind::kLoaded, "loaded", kFieldFile | kFieldGauge | kFieldPlace | kFieldShown},
    {EventKind::kOwns, "owns", kFieldVariable | kFieldValue},
    {EventKind::kWrites, "writes", kFieldVariable | kFieldValue},
    {EventKind::kWriteRefused, "write-refused", kFieldVariable},
    {EventKind::kHost, "host", kFieldToken | kFieldReading},
    {EventKind::kRamp, "ramp", kFieldToken | kFieldRamp},
    {EventKind::kClicked, "clicked", kFieldClick},
    {EventKind::kClickMissed, "click-missed", kFieldClick},
    {EventKind::kClickOffGauges, "click-off-gauges", kFieldPanelPixel},
    {EventKind::kEngineModel, "engine-model", kFieldOn},
    {EventKind::kKilled, "killed", 0},
    {EventKind::kInstalled, "installed", 0},
    {EventKind::kReloaded, "reloaded", kFieldFile | kFieldShown},
    {EventKind::kGaugeError, "gauge-error", kFieldError},
    {EventKind::kUndeclared, "undeclared", kFieldError},
    {EventKind::kNoUpdate, "no-update", 0},
    {EventKind::kPictureChanged, "picture-changed", kFieldShown},
    {EventKind::kKeyEvent, "key-event", kFieldKey | kFieldKeyRun},
    {EventKind::kSoundStarts, "sound-starts", kFieldSound | kFieldLooping},
    {EventKind::kSoundStopped, "sound-stopped", kFieldSound},
    {EventKind::kSoundEnded, "sound-ended", kFieldSound},
    {EventKind::kSoundLost, "sound-lost", kFieldSound},
    {EventKind::kSoundSilenced, "sound-silenced", kFieldSound},
    {EventKind::kEngineSpinsUp, "engine-spins-up", kFieldKey},
    {EventKind::kEngineCancelled, "engine-cancelled", kFieldKey},
    {EventKind::kEngineNoFuel, "engine-no-fuel", kFieldKey},
    {EventKind::kEnginePasses, "engine-passes", kFieldReading},
    {EventKind::kEngineRunning, "engine-running", kFieldReading},
    {EventKind::kEngineFalls, "engine-falls", kFieldReading},
    {EventKind::kEngineStopped, "engine-stopped", 0},
};
static_assert(sizeof kKinds / sizeof kKinds[0] == kEventKinds, "every kind has its row");

// Catches swapped or doubled rows, which the count check above would let through. Being constexpr,
// it runs in the static_assert below and costs nothing at run time.
constexpr bool InOrder() {
    for (int i = 0; i < kEventKinds; ++i) {
        if (static_cast<int>(kKinds[i].kind) != i) return false;
    }
    return true;
}
static_assert(InOrder(), "the rows follow the enum");

// Indexes without a range check, relying on the two static_asserts: a new kind needs its row at
// the same place as in the enum, and a value outside the enum must not be passed.
const KindInfo& Info(EventKind kind) { return kKinds[static_cast<int>(kind)]; }

// Texts are built by appending: GCC 12 warns (-Wrestrict, falsely) on
// "text" + std::string chains inlined on the 32-bit target.
std::string Pixel(int x, int y) {
    // Room for the longest pair: two ints of 11 characters each with their signs, 4 characters
    // around them and the final null make 27.
    char text[32];
    std::snprintf(text, sizeof text, "(%d, %d)", x, y);
    return text;
}

// An engine's reading as its notes give it: whole steps.
std::string Whole(double reading) { return std::to_string(static_cast<long long>(reading)); }

std::string Overlay(bool shown) { return shown ? "shown" : "hidden"; }

// Shared by hits and misses, so both give the place alike: "(12, 30)", or "(12, 30), panel pixel
// (20, 38)" when at_panel says that the panel coordinates are set too.
std::string Click(const TimelineEntry& e) {
    std::string text = Pixel(e.x, e.y);
    if (e.at_panel) text.append(", panel pixel ").append(Pixel(e.panel_x, e.panel_y));
    return text;
}

}  // namespace

std::string FormatKey(std::uint32_t event) {
    // "0x", at most 8 digits for 32 bits and the null take 11 characters. The digits are upper
    // case and unpadded, as in 0x1019A, the way the roster writes key events.
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(event));
    return text;
}

const char* EventKindName(EventKind kind) { return Info(kind).name; }

// The inverse of EventKindName, by exact match. For an unknown name `kind` keeps its old value, so
// the result must be checked before `kind` is used.
bool EventKindFromName(const std::string& name, EventKind& kind) {
    for (const KindInfo& k : kKinds) {
        if (name == k.name) {
            kind = k.kind;
            return true;
        }
    }
    return false;
}

std::uint32_t EventFields(EventKind kind) { return Info(kind).fields; }

std::string EventText(const TimelineEntry& e) {
    std::string t;
    // There is no default label, so that a compiler which checks enum switches can point out a
    // kind without wording; such a kind would give an empty text.
    switch (e.kind) {
        case EventKind::kLoaded:
            t.append("loaded ").append(e.file).append(": \"").append(e.gauge).append("\" at ").append(Pixel(e.x, e.y));
            t.append(", overlay ").append(Overlay(e.shown));
            break;
        case EventKind::kOwns: t.append("owns ").append(e.variable).append(" = ").append(std::to_string(e.value)); break;
        case EventKind::kWrites: t.append("writes ").append(e.variable).append(" = ").append(std::to_string(e.value)); break;
        case EventKind::kWriteRefused: t.append("cannot write ").append(e.variable).append(": no gauge registers it now"); break;
        case EventKind::kHost: t.append("host ").append(std::to_string(e.token)).append(" = ").append(FormatReading(e.reading)); break;
        case EventKind::kRamp:
            t.append("host ").append(std::to_string(e.token)).append(" ramps ").append(FormatReading(e.reading));
            t.append(" to ").append(FormatReading(e.reading_to)).append(" until tick ").append(std::to_string(e.until));
            break;
        case EventKind::kClicked: t.append("clicked at ").append(Click(e)); break;
        case EventKind::kClickMissed: t.append("click at ").append(Click(e)).append(" hits no mouse area"); break;
        // With no gauge under the click there is no gauge position to give, so only the panel
        // coordinates are read.
        case EventKind::kClickOffGauges:
            t.append("click at panel pixel ").append(Pixel(e.panel_x, e.panel_y)).append(" hits no gauge");
            break;
        case EventKind::kEngineModel: t.append("engine model ").append(e.on ? "on" : "off"); break;
        case EventKind::kKilled: t = "killed"; break;
        case EventKind::kInstalled: t = "installed and initialized"; break;
        case EventKind::kReloaded:
            t.append("reloaded: a new build of ").append(e.file).append("; it starts as loaded, overlay ");
            t.append(Overlay(e.shown)).append(", with nothing the old one kept to itself (a position, a timer, a sound)");
            break;
        case EventKind::kGaugeError: t = e.error; break;
        // The prefix turns an UndeclaredFact text into a full line: "undeclared: sends key event
        // 0x10199, which its roster entry does not declare ...". A gauge error above stands as it
        // is.
        case EventKind::kUndeclared: t.append("undeclared: ").append(e.error); break;
        case EventKind::kNoUpdate: t = "gets no update this tick"; break;
        case EventKind::kPictureChanged: t.append("picture changed: overlay ").append(Overlay(e.shown)); break;
        case EventKind::kKeyEvent:
            t.append("key event ").append(FormatKey(e.key));
            // A zero value is left out, so an event sent with value 0 reads the same as one
            // without a value.
            if (e.key_value != 0) t.append(" value ").append(std::to_string(e.key_value));
            // One entry stands for a whole run of the same key. With count 3 and last_tick 12 it
            // reads "key event 0x1019A, at every update until tick 12 (3 times)"; a count of 1
            // gives the key alone, as the entry's own tick says when.
            if (e.count > 1) {
                t.append(", at every update until tick ").append(std::to_string(e.last_tick));
                t.append(" (").append(std::to_string(e.count)).append(" times)");
            }
            break;
        case EventKind::kSoundStarts: t.append("sound ").append(e.sound).append(e.looping ? " starts looping" : " starts"); break;
        case EventKind::kSoundStopped: t.append("sound ").append(e.sound).append(" stopped"); break;
        case EventKind::kSoundEnded: t.append("sound ").append(e.sound).append(" ended"); break;
        case EventKind::kSoundLost: t.append("sound ").append(e.sound).append(" lost by the device"); break;
        case EventKind::kSoundSilenced:
            t.append("sound ").append(e.sound).append(" silenced: its buffer released while it played");
            break;
        case EventKind::kEngineSpinsUp: t.append("starter key ").append(FormatKey(e.key)).append(": spins up"); break;
        case EventKind::kEngineCancelled: t.append("cancel key ").append(FormatKey(e.key)).append(": spins down"); break;
        case EventKind::kEngineNoFuel: t.append("fuel pump key ").append(FormatKey(e.key)).append(": no fuel, spins down"); break;
        case EventKind::kEnginePasses:
            // The limit comes from the model's constant, so the text follows a change to it. A
            // start from 0 reads "reading passes 8092 (8160)", the reading after 68 steps of 120.
            t.append("reading passes ").append(Whole(EngineModel::kStarted)).append(" (").append(Whole(e.reading)).append(")");
            break;
        case EventKind::kEngineRunning: t.append("running at ").append(Whole(e.reading)); break;
        case EventKind::kEngineFalls:
            // "Or below" because the steps of 60 need not land on the limit: from 9000 the 16th
            // step goes from 8100 to 8040, which the brackets show.
            t.append("reading falls to ").append(Whole(EngineModel::kStarted)).append(" or below (").append(Whole(e.reading));
            t.append(")");
            break;
        case EventKind::kEngineStopped: t = "stopped"; break;
    }
    return t;
}

std::string FormatEntry(const TimelineEntry& e) {
    char head[64];
    // Tick, seconds and module get fixed widths so that the texts line up in a column, for modules
    // of up to 10 characters. The cast makes the division a floating one, which keeps the fraction
    // of a second that the three decimals show.
    std::snprintf(head, sizeof head, "%7d %8.3f  %-10s ", e.tick, static_cast<double>(e.tick) / host::kTicksPerSecond, e.module.c_str());
    return head + EventText(e);
}

}  // namespace bench
