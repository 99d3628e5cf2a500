/*
 * Encodes and decodes the values that cross the pipe and runs the child's request loop. The values
 * carry no type marks, so a reader must ask for the same types in the same order as the writer put
 * them. ServePipe owns one CoreTarget at a time, created by "setup", and the later requests act on
 * it. State describes that panel after a change, and Sent remembers what earlier states carried.
 */
#include "bench/front_ends/pipe/pipe.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <type_traits>

#include "bench/front_ends/live/core_target.h"
#include "bench/core/scenario.h"
#include "formats/little_endian.h"

namespace bench::live {

// --- The encoding ------------------------------------------------------------

PipeWriter& PipeWriter::Int(long long v) {
    text_ += std::to_string(v) + " ";
    return *this;
}

// 17 significant digits bring a double back exactly, and the longest such text fits the buffer
// easily. An infinity or NaN would be written as a word that PipeReader::Num refuses.
PipeWriter& PipeWriter::Num(double v) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g ", v);
    text_ += text;
    return *this;
}

PipeWriter& PipeWriter::Str(const std::string& s) { return Bytes(s.data(), s.size()); }

// The length counts bytes, so the data may hold spaces, colons, newlines and zeros. No separator
// follows: the next value starts right after the last byte.
PipeWriter& PipeWriter::Bytes(const void* data, std::size_t size) {
    text_ += std::to_string(size) + ":";
    text_.append(static_cast<const char*>(data), size);
    return *this;
}

// The bounds are inclusive. The position moves only on success, but v may have changed on failure.
// 20 characters is the length of the lowest long long, sign included.
bool PipeReader::Int(long long& v, long long low, long long high) {
    const std::size_t end = text_.find(' ', at_);
    if (end == std::string::npos || end == at_ || end - at_ > 20) return false;
    const std::string word = text_.substr(at_, end - at_);
    char* stop = nullptr;
    // strtoll reports overflow only through errno, which it does not clear itself.
    errno = 0;
    v = std::strtoll(word.c_str(), &stop, 10);
    if (errno != 0 || *stop != '\0' || v < low || v > high) return false;
    at_ = end + 1;
    return true;
}

bool PipeReader::Num(double& v) {
    const std::size_t end = text_.find(' ', at_);
    if (end == std::string::npos || end == at_ || end - at_ > 32) return false;
    const std::string word = text_.substr(at_, end - at_);
    char* stop = nullptr;
    v = std::strtod(word.c_str(), &stop);
    // strtod accepts "inf" and "nan" and turns overflow into infinity; the finite test refuses all
    // of these.
    if (*stop != '\0' || !std::isfinite(v)) return false;
    at_ = end + 1;
    return true;
}

bool PipeReader::Str(std::string& s) {
    const std::size_t colon = text_.find(':', at_);
    if (colon == std::string::npos || colon == at_ || colon - at_ > 12) return false;
    char* stop = nullptr;
    const std::string word = text_.substr(at_, colon - at_);
    const unsigned long long size = std::strtoull(word.c_str(), &stop, 10);
    // Compared with the bytes left after the colon before anything is copied. Twelve characters
    // cannot overflow the conversion, and a negative length wraps to a huge number that fails
    // here.
    if (*stop != '\0' || size > text_.size() - colon - 1) return false;
    s = text_.substr(colon + 1, size);
    at_ = colon + 1 + size;
    return true;
}

// --- Timeline entries -----------------------------------------------------

void WriteEntry(PipeWriter& w, const TimelineEntry& entry) {
    w.Str(EventKindName(entry.kind)).Int(entry.tick).Str(entry.module);
    ForEachField(entry, [&w](const char*, const auto& field) {
        using T = std::decay_t<decltype(field)>;
        if constexpr (std::is_same_v<T, std::string>) w.Str(field);
        else if constexpr (std::is_same_v<T, double>) w.Num(field);
        else w.Int(static_cast<long long>(field));
    });
}

bool ReadEntry(PipeReader& r, TimelineEntry& entry) {
    std::string kind;
    long long tick = 0;
    entry = TimelineEntry{};
    // The kind has to be known before ForEachField runs, because it decides which fields follow.
    // On false the entry may be half filled and is not to be used.
    bool ok = r.Str(kind) && EventKindFromName(kind, entry.kind) && r.Int(tick, INT32_MIN, INT32_MAX) && r.Str(entry.module);
    entry.tick = entry.last_tick = static_cast<int>(tick);
    ForEachField(entry, [&](const char*, auto& field) {
        using T = std::decay_t<decltype(field)>;
        // The visit cannot be stopped midway, so after a failure the remaining fields are passed
        // over.
        if (!ok) return;
        if constexpr (std::is_same_v<T, std::string>) {
            ok = r.Str(field);
        } else if constexpr (std::is_same_v<T, double>) {
            ok = r.Num(field);
        } else {
            long long v = 0;
            // The limits of the field's own type are the bounds, so an accepted value fits it: a
            // bool takes only 0 or 1.
            ok = r.Int(v, std::numeric_limits<T>::min(), std::numeric_limits<T>::max());
            field = static_cast<T>(v);
        }
    });
    return ok;
}

// --- The child's side ----------------------------------------------------------

namespace {

// False with an empty error means the input ended cleanly between requests; false with a text
// means a broken request. ServePipe turns the difference into its return value.
bool ReadRequest(std::FILE* in, std::string& name, std::string& payload, std::string& error) {
    std::string header;
    for (int c; (c = std::fgetc(in)) != '\n';) {
        if (c == EOF) {
            error = header.empty() ? "" : "the request ends early";
            return false;
        }
        if (header.size() > 64) return error = "a request header is too long", false;
        header += static_cast<char>(c);
    }
    const std::size_t space = header.find(' ');
    if (space == std::string::npos) return error = "a request header is \"NAME LENGTH\"", false;
    name = header.substr(0, space);
    char* stop = nullptr;
    const unsigned long long size = std::strtoull(header.c_str() + space + 1, &stop, 10);
    // Checked before the resize, so a wrong length cannot ask for more memory than the limit.
    if (*stop != '\0' || size > kMaxPipeRequest) return error = "a request's length is out of bounds", false;
    payload.resize(size);
    if (size != 0 && std::fread(&payload[0], 1, size, in) != size) return error = "the request ends early", false;
    return true;
}

void Reply(std::FILE* out, bool ok, const std::string& payload) {
    std::fprintf(out, "%s %zu\n", ok ? "ok" : "error", payload.size());
    std::fwrite(payload.data(), 1, payload.size(), out);
    // The other side waits for this reply before its next request; left in the buffer, it would
    // keep both waiting.
    std::fflush(out);
}

// What the parent has had of the panel, so that each state carries only what is new.
struct Sent {
    std::uint64_t run = 0, picture = 0;
    std::size_t lines = 0;
};

// The order of the writes is the format. Call it once for each reply: it updates sent, so a second
// call would leave out the picture and the new entries.
std::string State(CoreTarget& target, Sent& sent) {
    PipeWriter w;
    w.Int(target.Tick()).Int(static_cast<long long>(target.RunNumber())).Int(target.EngineModel()).Int(target.AudioRate());
    const auto gauges = target.Gauges();
    w.Int(static_cast<long long>(gauges.size()));
    for (const LiveGauge& g : gauges) {
        w.Str(g.alias).Str(g.module).Str(g.name).Int(g.x).Int(g.y).Int(g.width).Int(g.height).Int(g.installed);
    }
    const auto variables = target.Variables();
    w.Int(static_cast<long long>(variables.size()));
    for (const LiveVariable& v : variables) w.Str(v.name).Str(v.owner).Int(v.value);
    const auto readings = target.Readings();
    w.Int(static_cast<long long>(readings.size()));
    for (const LiveReading& r : readings) w.Int(r.token).Num(r.value).Num(r.low).Num(r.high).Num(r.slider_low).Num(r.slider_high);

    // Worked out before sent.run is updated below. A new run sends its timeline from entry 0.
    const bool afresh = target.RunNumber() != sent.run;
    w.Int(static_cast<long long>(target.PictureVersion()));
    if (target.PictureVersion() != sent.picture) {
        int width = 0, height = 0;
        std::vector<std::uint8_t> rgb;
        target.Picture(width, height, rgb);
        w.Int(1).Int(width).Int(height).Bytes(rgb.data(), rgb.size());
        sent.picture = target.PictureVersion();
    } else {
        w.Int(0);
    }
    if (afresh) sent.lines = 0;
    // With 10 entries sent and 13 present, from is 10 and three follow. A change to entry 7 is
    // then sent below with its index, while one to entry 11 is skipped, having just gone out
    // whole.
    const std::size_t from = sent.lines;
    const auto entries = target.Timeline(from);
    w.Int(static_cast<long long>(from)).Int(static_cast<long long>(entries.size()));
    for (const TimelineEntry& e : entries) WriteEntry(w, e);
    std::vector<std::size_t> changed;
    if (!afresh) {
        for (std::size_t i : target.TimelineChanged()) {
            if (i < from) changed.push_back(i);
        }
    }
    w.Int(static_cast<long long>(changed.size()));
    for (std::size_t i : changed) WriteEntry(w.Int(static_cast<long long>(i)), target.TimelineAt(i));
    sent.lines = target.TimelineCount();
    sent.run = target.RunNumber();

    const std::vector<std::int16_t> audio = target.TakeAudio();
    std::string bytes;
    // Samples go as bytes in a fixed order, so the length written counts two for each sample.
    vxr::AppendLe16Samples(bytes, audio.data(), audio.size());
    w.Str(bytes);
    return w.text();
}

}  // namespace

// A request that is read gets exactly one reply, even when it fails. If reading itself fails, the
// place in the stream is lost, so the loop ends without a reply and returns 1.
int ServePipe(std::FILE* in, std::FILE* out, const std::string& module_dir) {
    std::unique_ptr<CoreTarget> target;
    Sent sent;
    std::string name, payload, error;
    while (ReadRequest(in, name, payload, error)) {
        PipeReader r(payload);
        std::string s, message;
        bool ok = false, state = false;
        if (name == "quit") {
            Reply(out, true, "");
            return 0;
        } else if (name == "setup") {
            std::string text;
            long long panel_only = 0;
            if (!r.Str(s) || !r.Str(text) || !r.Int(panel_only, 0, 1) || !r.done()) {
                message = "setup: bad arguments";
            } else {
                Scenario scenario;
                std::vector<std::string> errors;
                if (ParseScenario(text, s, scenario, errors)) {
                    if (panel_only) scenario.actions.clear();
                    // A scenario that does not parse leaves the earlier panel in place; one that
                    // parses but does not start leaves none.
                    target = std::make_unique<CoreTarget>(std::move(scenario), module_dir);
                    // The new panel must not be measured against what was sent of the old one.
                    sent = Sent{};
                    if (target->Start(errors)) ok = state = true;
                    else target.reset();
                }
                for (const std::string& e : errors) message += (message.empty() ? "" : "\n") + e;
            }
        } else if (target == nullptr) {
            message = "no panel is set up";
        } else if (name == "step") {
            target->Step();
            ok = state = true;
        } else if (name == "reload") {
            ok = state = target->Reload(message);
        } else if (name == "act") {
            Action action;
            // Each step runs only if the one before succeeded, so Act never sees a half-read
            // action.
            ok = r.Str(s) && r.done() && ParseAction(s, action, message) && target->Act(action, message);
        } else if (name == "save") {
            ok = r.done();
            if (ok) message = PipeWriter().Str(target->SaveScenario()).text();
        } else {
            message = "unknown request " + name.substr(0, 32);
        }
        if (!ok && message.empty()) message = name + ": bad arguments";
        // state is set only where target exists and the request succeeded, so the dereference
        // holds. Otherwise message is the payload: the error, or the saved scenario.
        Reply(out, ok, state ? State(*target, sent) : message);
    }
    if (!error.empty()) std::fprintf(stderr, "bench --pipe: %s\n", error.c_str());
    return error.empty() ? 0 : 1;
}

}  // namespace bench::live
