#include "bench/outputs/outputs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "bench/core/files.h"
#include "formats/wave_file.h"
#include "host/tick.h"


namespace bench {

namespace {

// A name as the timeline shows it (bytes outside printable ASCII as \xNN),
// so that the file is JSON, which must be UTF-8, whatever bytes a file name holds.
std::string JsonString(const std::string& s) {
    std::string out = "\"";
    for (char c : EscapeText(s)) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// JSON has no infinities; the scenario's bound keeps readings finite, and
// this keeps the file JSON whatever a reading is.
std::string JsonNumber(double v) { return std::isfinite(v) ? FormatReading(v) : "null"; }

// A track's value at each tick of the record, in order: `put` prints one.
template <class T, class Put>
void PutTrack(std::ostringstream& out, const Track<T>* track, const RunRecord& record, Put put) {
    static const std::vector<typename Track<T>::Change> kNone;
    const auto& changes = track != nullptr ? track->changes() : kNone;
    std::size_t next = 0;
    T value{};
    for (int t = record.first_tick; t < record.first_tick + record.ticks; ++t) {
        for (; next < changes.size() && changes[next].tick <= t; ++next) value = changes[next].value;
        if (t > record.first_tick) out << ",";
        put(value);
    }
}

template <class Map, class Key> const typename Map::mapped_type* Find(const Map& map, const Key& key) {
    const auto it = map.find(key);
    return it != map.end() ? &it->second : nullptr;
}

// Hands the text so far to `file`, so that the run data, which holds every
// name at every tick, is never whole in memory.
void Flush(std::ostringstream& out, OutputFile& file) {
    file.Write(out.str());
    out.str("");
}

bool WriteWhole(const std::string& path, const std::string& text, std::string& error) {
    OutputFile out;
    if (!out.Open(path, error)) return false;
    out.Write(text);
    return out.Commit(error);
}

}  // namespace

const char* const kSoundsNotVisible = "# sounds are not visible to this build: hear them in the WAV";

std::string TimelineHeader() { return "#  tick  seconds  module     event"; }

// Text files as bytes (OutputFile is binary): LF line ends on both targets.
bool WriteTimeline(const std::string& path, const RunRecord& record, std::string& error) {
    std::ostringstream out;
    out << "# " << EscapeText(record.scenario) << ": " << record.ticks << " ticks at " << host::kTicksPerSecond << " a second\n";
    if (!record.sounds_visible) out << kSoundsNotVisible << "\n";
    out << TimelineHeader() << "\n";
    for (const TimelineEntry& e : record.timeline) out << FormatEntry(e) << "\n";
    return WriteWhole(path, out.str(), error);
}

bool WriteRunData(const std::string& path, const RunRecord& record, const std::vector<int>& pictures, std::string& error) {
    OutputFile file;
    if (!file.Open(path, error)) return false;
    std::ostringstream out;
    out << "{\n  \"scenario\": " << JsonString(record.scenario) << ",\n  \"ticks_per_second\": " << host::kTicksPerSecond
        << ",\n  \"run_ticks\": " << record.ticks << ",\n  \"sounds_visible\": " << (record.sounds_visible ? "true" : "false")
        << ",\n  \"readings\": {";
    bool first = true;
    for (std::uint32_t token : record.tokens) {
        out << (first ? "\n" : ",\n") << "    \"" << token << "\": [";
        PutTrack(out, Find(record.readings, token), record, [&](double v) { out << JsonNumber(v); });
        out << "]";
        Flush(out, file);
        first = false;
    }
    out << "\n  },\n  \"variables\": {";
    first = true;
    for (const std::string& name : record.variables) {
        out << (first ? "\n" : ",\n") << "    " << JsonString(name) << ": [";
        PutTrack(out, Find(record.values, name), record, [&](std::int32_t v) { out << v; });
        out << "]";
        Flush(out, file);
        first = false;
    }
    out << "\n  },\n  \"overlays\": {";
    for (std::size_t g = 0; g < record.modules.size(); ++g) {
        out << (g ? ",\n" : "\n") << "    " << JsonString(record.modules[g]) << ": [";
        PutTrack(out, g < record.overlays.size() ? &record.overlays[g] : nullptr, record, [&](bool v) { out << (v ? 1 : 0); });
        out << "]";
        Flush(out, file);
    }
    out << "\n  },\n  \"sounds\": [";
    for (std::size_t i = 0; i < record.sounds.size(); ++i) {
        const SoundSpan& s = record.sounds[i];
        out << (i ? ",\n" : "\n") << "    {\"module\": " << JsonString(s.module) << ", \"name\": " << JsonString(s.name)
            << ", \"start\": " << s.start << ", \"end\": " << s.end << ", \"looping\": " << (s.looping ? "true" : "false") << "}";
    }
    out << "\n  ],\n  \"keys\": [";
    for (std::size_t i = 0; i < record.keys.size(); ++i) {
        const KeyMark& k = record.keys[i];
        out << (i ? ",\n" : "\n") << "    {\"tick\": " << k.tick << ", \"module\": " << JsonString(k.module)
            << ", \"event\": " << JsonString(FormatKey(k.event)) << "}";
        if (out.tellp() > 64 * 1024) Flush(out, file);
    }
    out << "\n  ],\n  \"pictures\": [";
    for (std::size_t i = 0; i < pictures.size(); ++i) out << (i ? ", " : "") << pictures[i];
    out << "]\n}\n";
    Flush(out, file);
    return file.Commit(error);
}


bool WriteWav(const std::string& path, const std::vector<std::int16_t>& samples, std::uint32_t rate, std::string& error) {
    // The header, then the samples a block at a time through one fixed
    // buffer: a few large writes, and memory that does not grow with the run.
    constexpr std::size_t kBlockSamples = 32 * 1024;
    std::vector<std::uint8_t> buffer;
    buffer.reserve(2 * kBlockSamples);
    vxr::AppendWaveHeader(buffer, {.rate = rate, .bits = 16}, static_cast<std::uint32_t>(samples.size()));
    OutputFile out;
    if (!out.Open(path, error)) return false;
    out.Write(buffer.data(), buffer.size());
    for (std::size_t at = 0; at < samples.size(); at += kBlockSamples) {
        buffer.clear();
        vxr::AppendLe16Samples(buffer, samples.data() + at, std::min(kBlockSamples, samples.size() - at));
        out.Write(buffer.data(), buffer.size());
    }
    return out.Commit(error);
}

}  // namespace bench
