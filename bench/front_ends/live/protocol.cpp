/*
 * Turns one text message from a page into a checked Command, and packs pictures, sound and
 * timeline entries for the way back. A command passes through ever narrower gates: its size,
 * strict JSON, a known type, exactly the fields that type lists, and last the values, which for an
 * action are held against the panel. The order matters, since the value checks index fields
 * without asking whether they are there. The first gate that refuses sets the error text and ends
 * the parse. Nothing is kept between calls but the constant table of message types.
 */
#include "protocol.h"

#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <set>

#include <nlohmann/json.hpp>

#include "event_json.h"
#include "formats/little_endian.h"

namespace bench::live {
namespace {

using nlohmann::json;

// One row of the table of message types. The field list is both the allowed and the required set,
// so a field the parsing code reads has to be listed here.
struct Shape {
    CommandType type;
    ActionKind action;             // kAct
    std::set<std::string> fields;  // besides "type"; every one is required
};

// The fields of each action the page offers, on the wire.
std::set<std::string> WireFields(ActionKind kind) {
    // An action also needs its case in ParseAction: one that falls to the default here may carry
    // no fields, and the default there refuses it.
    switch (kind) {
        case ActionKind::Write: return {"name", "value"};
        case ActionKind::Host: return {"token", "value"};
        case ActionKind::ClickPanel: return {"x", "y"};
        case ActionKind::Engine: return {"on"};
        case ActionKind::Kill:
        case ActionKind::Install: return {"alias"};
        default: return {};
    }
}

const std::map<std::string, Shape>& Shapes() {
    // Built on the first call and shared by all later ones, so an iterator from one call to
    // Shapes() can be compared with end() from another.
    static const std::map<std::string, Shape> shapes = [] {
        std::map<std::string, Shape> out = {
            {"pause", {CommandType::kPause, {}, {"on"}}},   {"step", {CommandType::kStep, {}, {}}},
            {"speed", {CommandType::kSpeed, {}, {"value"}}}, {"reload", {CommandType::kReload, {}, {}}},
            {"save", {CommandType::kSave, {}, {}}},
        };
        for (const ActionInfo& info : kActions) {
            // Assignment by key: an action whose verb equals one of the session's own types would
            // replace that row.
            if (info.live) out[info.verb] = {CommandType::kAct, info.kind, WireFields(info.kind)};
        }
        return out;
    }();
    return shapes;
}

// A name from the page, quoted for an error message, cut to a readable length.
std::string Quoted(const std::string& s) {
    std::string out = "\"";
    // The cast matters where char is signed: bytes of 0x80 and up would be negative there, and
    // every UTF-8 letter outside ASCII would turn into question marks.
    for (char c : s.substr(0, kMaxNameBytes)) out += (static_cast<unsigned char>(c) < 0x20) ? '?' : c;
    return out + (s.size() > kMaxNameBytes ? "...\"" : "\"");
}

// Accepts whole numbers only; 5.0 is parsed as a float and refused. On a range failure `out` has
// already been written, so only the result says whether to use it.
bool Integer(const json& v, std::int64_t low, std::int64_t high, std::int64_t& out) {
    // Asked first because is_number_integer() is also true for unsigned values. Without the limit
    // below, 9223372036854775808 would wrap to a negative number in the cast.
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return false;
        out = static_cast<std::int64_t>(u);
    } else if (v.is_number_integer()) {
        out = v.get<std::int64_t>();
    } else {
        return false;
    }
    return out >= low && out <= high;
}

bool Name(const json& v, const char* what, std::string& out, std::string& error) {
    if (!v.is_string()) {
        error = std::string(what) + " must be a string";
        return false;
    }
    out = v.get<std::string>();
    // The length is in bytes, not letters: 33 two-byte letters make 66 and are refused.
    if (out.empty() || out.size() > kMaxNameBytes) {
        error = std::string(what) + " must have 1 to " + std::to_string(kMaxNameBytes) + " characters";
        return false;
    }
    return true;
}

// An action's fields, checked against the panel as it stands.
bool ParseAction(const json& message, const PanelFacts& panel, Action& action, std::string& error) {
    const std::string type = InfoOf(action.kind).verb;
    // The message is const here, and indexing a const json by a key it lacks is undefined, so each
    // case relies on ParseCommand having checked the fields.
    switch (action.kind) {
    case ActionKind::ClickPanel: {
        std::int64_t x = 0, y = 0;
        // Both bounds are inclusive, hence the minus one: a panel 200 wide takes x from 0 to 199.
        // With a width of 0 the upper bound is -1 and every click is refused.
        if (!Integer(message["x"], 0, panel.width - 1, x) || !Integer(message["y"], 0, panel.height - 1, y)) {
            error = "click: x and y must be a pixel of the " + std::to_string(panel.width) + "x" +
                    std::to_string(panel.height) + " panel";
            return false;
        }
        action.x = static_cast<int>(x);
        action.y = static_cast<int>(y);
        return true;
    }
    case ActionKind::Write: {
        if (!Name(message["name"], "write: name", action.name, error)) return false;
        bool known = false;
        for (const LiveVariable& v : panel.variables) known = known || v.name == action.name;
        if (!known) {
            error = "write: no named variable " + Quoted(action.name) + " on this panel";
            return false;
        }
        std::int64_t value = 0;
        if (!Integer(message["value"], std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(), value)) {
            error = "write: value must be a 32-bit integer";
            return false;
        }
        // Loses nothing, as the range was checked just above.
        action.int_value = static_cast<std::int32_t>(value);
        return true;
    }
    case ActionKind::Host: {
        std::int64_t token = 0;
        // The upper bound keeps the later cast to 32 bits exact; a larger token could otherwise
        // wrap onto another variable's number.
        if (!Integer(message["token"], 0, std::numeric_limits<std::uint32_t>::max(), token)) {
            error = "host: token must be a host variable number";
            return false;
        }
        const LiveReading* reading = nullptr;
        for (const LiveReading& r : panel.readings) {
            if (r.token == token) reading = &r;
        }
        if (!reading) {
            error = "host: host variable " + std::to_string(token) + " is not one this panel reads";
            return false;
        }
        const json& value = message["value"];
        // Finiteness comes before the range test, because a NaN compares false with both limits
        // and would pass it.
        if (!value.is_number() || !std::isfinite(value.get<double>())) {
            error = "host: value must be a finite number";
            return false;
        }
        action.token = static_cast<std::uint32_t>(token);
        action.value = value.get<double>();
        if (action.value < reading->low || action.value > reading->high) {
            // The limits are written by the JSON library for its short form: 0.5 reads "0.5",
            // where std::to_string would give "0.500000".
            error = "host: " + std::to_string(token) + " takes values from " + json(reading->low).dump() + " to " +
                    json(reading->high).dump();
            return false;
        }
        return true;
    }
    case ActionKind::Engine:
        if (!message["on"].is_boolean()) {
            error = type + ": on must be true or false";
            return false;
        }
        action.on = message["on"].get<bool>();
        return true;
    case ActionKind::Kill:
    case ActionKind::Install: {
        if (!Name(message["alias"], (type + ": alias").c_str(), action.name, error)) return false;
        // A match on the alias is enough for both verbs; whether the gauge is installed at the
        // moment is not looked at.
        for (const LiveGauge& g : panel.gauges) {
            if (g.alias == action.name) return true;
        }
        error = type + ": no gauge " + Quoted(action.name) + " on this panel";
        return false;
    }
    default:
        error = type + ": not offered on the live page";
        return false;
    }
}

// The JSON layer, stricter than the parser: it would skip a leading byte
// order mark and let a repeated key overwrite the first, so that the server
// could act on something other than what the page's text says.
bool ParseStrictJson(const std::string& text, json& out, std::string& error) {
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test.
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) {
        error = "message starts with a byte order mark";
        return false;
    }
    // One set per nesting level: {"a":1,"a":2} is a repeat, while {"a":{"a":1}} is not, as the
    // inner key goes into a set of its own.
    std::vector<std::set<std::string>> open;  // the keys of each object being read, innermost last
    std::optional<std::string> repeated;
    const json::parser_callback_t check = [&open, &repeated](int, json::parse_event_t event, json& parsed) {
        if (event == json::parse_event_t::object_start) {
            open.emplace_back();
        } else if (event == json::parse_event_t::object_end) {
            open.pop_back();
        } else if (event == json::parse_event_t::key && !open.back().insert(parsed.get<std::string>()).second &&
                   !repeated) {
            // Only the first repeat is kept, for the message. Parsing goes on, so text that is
            // also malformed is reported as not JSON.
            repeated = parsed.get<std::string>();
        }
        // Returning false would drop the value from the result.
        return true;
    };
    // With exceptions off, bad text comes back as a discarded value, which has to be tested before
    // `out` is used.
    out = json::parse(text, check, /*allow_exceptions=*/false);
    if (out.is_discarded()) {
        error = "message is not JSON";
        return false;
    }
    if (repeated) {
        error = "message repeats the key " + Quoted(*repeated);
        return false;
    }
    return true;
}

}  // namespace

// Exact comparison works because all three factors have exact binary forms; an integer 4 in the
// message converts to the same double.
bool IsOfferedSpeed(double factor) { return factor == 0.25 || factor == 1.0 || factor == 4.0; }

bool ParseCommand(const std::string& text, const PanelFacts& panel, Command& command, std::string& error) {
    // The lambda holds a reference to `panel`, which is enough as it is called, if at all, before
    // this returns.
    return ParseCommand(text, [&panel] { return panel; }, command, error);
}

bool ParseCommand(const std::string& text, const std::function<PanelFacts()>& facts, Command& command, std::string& error) {
    // Clears what an earlier parse left in a reused Command. After a refusal it may be partly
    // filled, so callers must go by the result.
    command = Command{};
    if (text.size() > kMaxCommandBytes) {
        error = "message too long (" + std::to_string(text.size()) + " bytes, at most " + std::to_string(kMaxCommandBytes) + ")";
        return false;
    }
    json message;
    if (!ParseStrictJson(text, message, error)) return false;
    // The tests must run in this order: indexing a non-object by key throws, and indexing a
    // missing key would add it as null.
    if (!message.is_object() || !message.contains("type") || !message["type"].is_string()) {
        error = "message must be an object with a \"type\"";
        return false;
    }
    const std::string type = message["type"].get<std::string>();
    const auto shape = Shapes().find(type);
    if (shape == Shapes().end()) {
        error = "unknown message type " + Quoted(type);
        return false;
    }
    // Together with the loop below this demands an exact match: {"type":"step","on":true} fails
    // here on "on", and {"type":"pause"} fails there for lack of it.
    for (const auto& [key, value] : message.items()) {
        if (key != "type" && !shape->second.fields.count(key)) {
            error = type + ": unexpected field " + Quoted(key);
            return false;
        }
    }
    for (const std::string& field : shape->second.fields) {
        if (!message.contains(field)) {
            error = type + ": missing field \"" + field + "\"";
            return false;
        }
    }
    command.type = shape->second.type;
    command.action.kind = shape->second.action;

    switch (command.type) {
    // The only place the facts are asked for, so a session command never costs a look at the
    // panel.
    case CommandType::kAct: return ParseAction(message, facts(), command.action, error);
    case CommandType::kPause:
        if (!message["on"].is_boolean()) {
            error = type + ": on must be true or false";
            return false;
        }
        command.on = message["on"].get<bool>();
        return true;
    case CommandType::kSpeed:
        if (!message["value"].is_number() || !IsOfferedSpeed(message["value"].get<double>())) {
            error = "speed: value must be 0.25, 1 or 4";
            return false;
        }
        command.speed = message["value"].get<double>();
        return true;
    case CommandType::kStep:
    case CommandType::kReload:
    case CommandType::kSave:
        return true;
    }
    // Every listed command type has returned by now; one added to the enum without a case would
    // end here, refused.
    error = "unknown message";
    return false;
}

// The size of `rgb` is not compared with the dimensions, so the caller must pass width * height *
// 3 bytes. A 2x1 picture gives 12 + 6 = 18 bytes.
std::string PictureFrame(int width, int height, const std::vector<std::uint8_t>& rgb) {
    std::string out(kFrameHeaderBytes, '\0');
    out[0] = static_cast<char>(kPictureFrame);
    vxr::StoreLe32(&out[4], static_cast<std::uint32_t>(width));
    vxr::StoreLe32(&out[8], static_cast<std::uint32_t>(height));
    out.append(reinterpret_cast<const char*>(rgb.data()), rgb.size());
    return out;
}

std::string AudioFrame(std::uint32_t rate, int tick, const std::vector<std::int16_t>& samples) {
    std::string out(kFrameHeaderBytes, '\0');
    // Two bytes a sample: 100 samples make a frame of 212 bytes, reserved up front so that
    // appending need not reallocate.
    out.reserve(kFrameHeaderBytes + 2 * samples.size());
    out[0] = static_cast<char>(kAudioFrame);
    vxr::StoreLe32(&out[4], rate);
    vxr::StoreLe32(&out[8], static_cast<std::uint32_t>(tick));
    vxr::AppendLe16Samples(out, samples.data(), samples.size());
    return out;
}

json EventJson(const TimelineEntry& entry) {
    json out = {{"kind", EventKindName(entry.kind)}, {"tick", entry.tick}, {"module", entry.module}, {"text", FormatEntry(entry)}};
    // Runs after the common keys are set, so a field named like one of them would overwrite it.
    ForEachField(entry, [&out](const char* name, const auto& field) { out[name] = field; });
    return out;
}

}  // namespace bench::live
