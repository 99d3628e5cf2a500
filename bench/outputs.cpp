/*
 * Writes a run's results as files (a text timeline, JSON with one series per name, a picture, a
 * WAV) and starts other programs. The writers share one order of calls: open an OutputFile, write,
 * then Commit, whose result decides success, with the error string passed along. The two text
 * writers build their whole text in memory first, while picture and sound data go to the file as
 * they are produced. Picture writing and program running come in two variants chosen by _WIN32:
 * libpng with posix_spawn, or plain PPM with a RunProgram that refuses.
 */
#include "bench/outputs.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "bench/files.h"
#include "formats/wave_file.h"
#include "host/tick.h"

#if !defined(_WIN32)
#include <png.h>
#include <spawn.h>
#include <sys/wait.h>
extern char** environ;
#endif

namespace bench {

namespace {

std::string JsonString(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
            out += escape;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// JSON has no infinities; the scenario's bound keeps readings finite, and
// this keeps the file JSON whatever a reading is.
std::string JsonNumber(double v) { return std::isfinite(v) ? FormatReading(v) : "null"; }

// A missing key gives a value-initialised result, 0 for a number, so a tick without an entry still
// fills its place in a series. The map is const and is not added to.
template <class Map, class Key> auto Get(const Map& map, const Key& key) {
    const auto it = map.find(key);
    return it != map.end() ? it->second : typename Map::mapped_type{};
}

// The result of Write is not looked at here; Commit gives the verdict for the whole file.
bool WriteWhole(const std::string& path, const std::string& text, std::string& error) {
    OutputFile out;
    if (!out.Open(path, error)) return false;
    out.Write(text);
    return out.Commit(error);
}

}  // namespace

const char* const kSoundsNotVisible = "# sounds are not visible to this build: hear them in the WAV";

std::string TimelineHeader() { return "#  tick  seconds  module     event"; }

std::string FormatEntry(const TimelineEntry& e) {
    char head[64];
    // The widths line the columns up with TimelineHeader. snprintf cuts the head at 63 characters,
    // so the event text is appended separately and has no such limit.
    std::snprintf(head, sizeof head, "%7d %8.3f  %-10s ", e.tick, static_cast<double>(e.tick) / host::kTicksPerSecond, e.module.c_str());
    std::string line = head + e.what;
    // A key entry can stand for a run of repeats: with count 3 and last_tick 14 the line ends ",
    // at every update until tick 14 (3 times)".
    if (e.is_key && e.count > 1) {
        line += ", at every update until tick " + std::to_string(e.last_tick) + " (" + std::to_string(e.count) + " times)";
    }
    return line;
}

// Text files as bytes (OutputFile is binary): LF line ends on both targets.
bool WriteTimeline(const std::string& path, const RunRecord& record, std::string& error) {
    std::ostringstream out;
    out << "# " << EscapeText(record.scenario) << ": " << record.rows.size() << " ticks at " << host::kTicksPerSecond << " a second\n";
    if (!record.sounds_visible) out << kSoundsNotVisible << "\n";
    out << TimelineHeader() << "\n";
    for (const TimelineEntry& e : record.timeline) out << FormatEntry(e) << "\n";
    return WriteWhole(path, out.str(), error);
}

// Turns the per-tick rows into one array per name. Each array has rows.size() elements, so index t
// means the same tick in readings, variables and overlays.
bool WriteRunData(const std::string& path, const RunRecord& record, const std::vector<int>& pictures, std::string& error) {
    std::ostringstream out;
    const auto& rows = record.rows;
    out << "{\n  \"scenario\": " << JsonString(record.scenario) << ",\n  \"ticks_per_second\": " << host::kTicksPerSecond
        << ",\n  \"run_ticks\": " << rows.size() << ",\n  \"sounds_visible\": " << (record.sounds_visible ? "true" : "false")
        << ",\n  \"readings\": {";
    // Tracks whether a comma is due before the next entry, as JSON allows none after the last. It
    // is set again for the variables, which start an object of their own.
    bool first = true;
    for (std::uint32_t token : record.tokens) {
        out << (first ? "\n" : ",\n") << "    \"" << token << "\": [";
        for (std::size_t t = 0; t < rows.size(); ++t) out << (t ? "," : "") << JsonNumber(Get(rows[t].readings, token));
        out << "]";
        first = false;
    }
    out << "\n  },\n  \"variables\": {";
    first = true;
    for (const std::string& name : record.variables) {
        out << (first ? "\n" : ",\n") << "    " << JsonString(name) << ": [";
        for (std::size_t t = 0; t < rows.size(); ++t) out << (t ? "," : "") << Get(rows[t].variables, name);
        out << "]";
        first = false;
    }
    out << "\n  },\n  \"overlays\": {";
    for (std::size_t g = 0; g < record.modules.size(); ++g) {
        out << (g ? ",\n" : "\n") << "    " << JsonString(record.modules[g]) << ": [";
        // Overlays are matched by position, not by name: element g of a row belongs to
        // record.modules[g], so each row needs an entry for every module.
        for (std::size_t t = 0; t < rows.size(); ++t) out << (t ? "," : "") << (rows[t].overlays[g] ? 1 : 0);
        out << "]";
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
    }
    out << "\n  ],\n  \"pictures\": [";
    for (std::size_t i = 0; i < pictures.size(); ++i) out << (i ? ", " : "") << pictures[i];
    out << "]\n}\n";
    return WriteWhole(path, out.str(), error);
}

#if !defined(_WIN32)
const char* PictureExtension() { return ".png"; }

std::string WritePicture(const host::Image& image, const std::string& base, std::string& error) {
    const std::string path = base + ".png";
    OutputFile out;
    if (!out.Open(path, error)) return "";
    std::FILE* file = out.stream();
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    // Reached a second time if libpng fails below: it jumps back here with a nonzero result.
    // png_destroy_write_struct accepts null handles, so this cleanup also serves a creation that
    // failed halfway.
    if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return error = "libpng failed writing " + path, "";
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < image.height; ++y) {
        // Each row is width * 3 bytes, directly after the one before; the casts make the
        // multiplication run in size_t rather than int.
        png_write_row(png, image.rgb.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) * 3);
    }
    png_write_end(png, nullptr);
    // The encoder is done with the stream before Commit finishes the file.
    png_destroy_write_struct(&png, &info);
    if (!out.Commit(error)) return "";
    return path;
}

// Builds the null-terminated argument and environment arrays posix_spawn expects, then blocks
// until the child ends. The char pointers point into the caller's strings, so nothing is copied.
bool RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env, std::string& error) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // This environment, with each of `env` replacing a variable of its name.
    std::vector<char*> environment;
    for (char** e = environ; *e != nullptr; ++e) {
        bool replaced = false;
        for (const std::string& add : env) {
            const std::size_t eq = add.find('=');
            // The '=' is part of the comparison: for "LANG=C" five characters are compared, which
            // matches "LANG=de" but not "LANGUAGE=de".
            replaced = replaced || std::strncmp(*e, add.c_str(), eq + 1) == 0;
        }
        if (!replaced) environment.push_back(*e);
    }
    for (const std::string& add : env) environment.push_back(const_cast<char*>(add.c_str()));
    environment.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environment.data()) != 0) {
        error = "cannot start " + argv[0];
        return false;
    }
    int status = 0;
    // WEXITSTATUS has meaning only after a normal exit, so WIFEXITED is tested first; a child
    // ended by a signal counts as failed.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error = argv[0] + " " + (argv.size() > 1 ? argv[1] : "") + " failed";
        return false;
    }
    return true;
}
#else
const char* PictureExtension() { return ".ppm"; }

std::string WritePicture(const host::Image& image, const std::string& base, std::string& error) {
    const std::string path = base + ".ppm";
    OutputFile out;
    if (!out.Open(path, error)) return "";
    // The binary PPM header: size, then 255 as the largest sample value, which means one byte per
    // colour. The pixel bytes follow directly after the newline.
    out.Write("P6\n" + std::to_string(image.width) + " " + std::to_string(image.height) + "\n255\n");
    out.Write(image.rgb.data(), image.rgb.size());
    if (!out.Commit(error)) return "";
    return path;
}

bool RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>&, std::string& error) {
    error = "cannot run " + (argv.empty() ? std::string() : argv[0]) + " from the win32 build";
    return false;
}
#endif

bool WriteWav(const std::string& path, const std::vector<std::int16_t>& samples, std::uint32_t rate, std::string& error) {
    // The header, then the samples through one fixed buffer: a few large
    // writes, and memory that does not grow with the run.
    std::vector<std::uint8_t> buffer;
    buffer.reserve(64 * 1024);
    // The sample count is known up front, so the header is complete from the start and need not be
    // rewritten after the samples.
    vxr::AppendWaveHeader(buffer, {.rate = rate, .bits = 16}, static_cast<std::uint32_t>(samples.size()));
    OutputFile out;
    if (!out.Open(path, error)) return false;
    // clear() keeps the capacity, so the same allocation is filled again after each write.
    auto flush = [&] {
        out.Write(buffer.data(), buffer.size());
        buffer.clear();
    };
    for (std::int16_t s : samples) {
        vxr::AppendLe16(buffer, static_cast<std::uint16_t>(s));
        // Writes out before the next two bytes would force the buffer to grow. With a capacity of
        // 65536, an emptied buffer goes out after 32768 samples.
        if (buffer.size() + 2 > buffer.capacity()) flush();
    }
    // Writes what the loop left behind; for a short or empty recording this is the write that
    // carries the header.
    flush();
    return out.Commit(error);
}

}  // namespace bench
