/*
 * Watches the sources of a panel's modules, rebuilds those that changed and swaps the new files
 * into the running panel. RosterWatch works out which files and folders each module is built from,
 * CommandBuilder runs cmake as a child process without blocking, and HotReload ties them together.
 * Start copies the built modules and stamps their sources, and has to come before Poll. Each Poll
 * collects a finished build, scans when a scan is due, and starts the next build once changes have
 * settled; one build runs at a time. The panel loads private copies, so a build can overwrite its
 * own outputs meanwhile.
 */
#include "bench/front_ends/live/hot_reload.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace bench::live {

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// What a build may print that is kept; the rest is read and dropped.
constexpr std::size_t kMaxOutputBytes = 256 * 1024;
// Counted after escaping, so an escaped byte takes four of them; the newline is not included.
constexpr std::size_t kMaxLineBytes = 300;

// Works on the text of the path alone, so the file need not exist and links are not resolved. One
// spelling per path lets roots be compared as strings.
std::string Normal(const fs::path& p) { return p.lexically_normal().string(); }

bool SameBytes(const std::string& a, const std::string& b) {
    std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
    if (!fa || !fb) return false;
    // The form of equal with both ends checks the lengths too: a file that is only the start of
    // the other does not match. A file that cannot be opened counted as different above.
    return std::equal(std::istreambuf_iterator<char>(fa), std::istreambuf_iterator<char>(),
                      std::istreambuf_iterator<char>(fb), std::istreambuf_iterator<char>());
}

// A copy of a file at `to`, its folders made; false with a message.
bool CopyFile(const std::string& from, const std::string& to, std::string& error) {
    std::error_code ec;
    // Folders that exist already are no error here. The copy is tried only when this step
    // succeeded, so ec holds the first failure.
    fs::create_directories(fs::path(to).parent_path(), ec);
    if (!ec) fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    if (ec) error = "cannot copy " + from + " to " + to + ": " + ec.message();
    return !ec;
}

// Editors' swap and backup files are not sources.
bool Ignored(const fs::path& file) {
    // Skips ".gauge.cpp.swp" and "gauge.cpp~", for example, so that merely opening a file in an
    // editor starts no build.
    const std::string name = file.filename().string();
    return name.empty() || name[0] == '.' || name.back() == '~';
}

}  // namespace

// --- What each module is built from -------------------------------------------------

bool RosterWatch(const std::string& source_dir, const std::string& module_dir,
                 const std::vector<std::pair<std::string, std::string>>& panel, std::vector<WatchedModule>& out,
                 std::vector<std::string>& notes, std::string& error) {
    const fs::path source(source_dir);
    const std::string roster_file = Normal(source / "gauges" / "roster.json");
    json roster;
    try {
        std::ifstream in(roster_file);
        if (!in) return error = "cannot read " + roster_file, false;
        roster = json::parse(in);
    } catch (const json::exception& e) {
        return error = roster_file + ": " + e.what(), false;
    }
    try {
        for (const auto& [alias, path] : panel) {
            const auto& modules = roster.at("modules");
            const auto entry = std::find_if(modules.begin(), modules.end(),
                                            [&](const json& m) { return m.at("file").get<std::string>() == path; });
            if (entry == modules.end()) {
                // A module outside the roster is noted and passed over; the others are still
                // watched and the call succeeds.
                notes.push_back(alias + " (" + path + ") is not in the roster: not watched");
                continue;
            }
            const json& m = *entry;
            const fs::path folder = source / "gauges" / m.at("folder").get<std::string>();
            WatchedModule w;
            w.alias = alias;
            w.path = path;
            w.target = m.at("target").get<std::string>();
            w.built = Normal(fs::path(module_dir) / (path + ".so"));
            w.sources = {Normal(folder)};
            // The folder is a root already, but a roster file may lie outside it:
            // "../shared/a.bmp" from folder "x" normalizes to gauges/shared/a.bmp, which the
            // folder's own scan would miss.
            for (const auto& [id, file] : m.at("bitmaps").items()) w.sources.push_back(Normal(folder / file.get<std::string>()));
            for (const json& wave : m.at("waves")) w.sources.push_back(Normal(folder / wave.at(1).get<std::string>()));
            if (const std::string rc = m.value("rc_extra", ""); !rc.empty()) w.sources.push_back(Normal(folder / rc));
            // These roots are common to all the watched modules, so one change below them marks
            // every module for a rebuild.
            for (const char* shared : {"frame", "formats", "platform/include"}) w.sources.push_back(Normal(source / shared));
            const json& libs = m.at("libs");
            if (std::find(libs.begin(), libs.end(), "vxr_sound") != libs.end()) w.sources.push_back(Normal(source / "sound"));
            // Sorting brings equal paths together, as unique drops neighbours only; a root named
            // twice in the roster is then kept once.
            std::sort(w.sources.begin(), w.sources.end());
            w.sources.erase(std::unique(w.sources.begin(), w.sources.end()), w.sources.end());
            out.push_back(std::move(w));
        }
    } catch (const json::exception& e) {
        return error = roster_file + ": " + e.what(), false;
    }
    return true;
}

WatchedGenerator AssetGenerator(const std::string& source_dir) {
    return {"assets", {Normal(fs::path(source_dir) / "tools" / "assetgen")}};
}

// --- The build tool -------------------------------------------------------------------

CommandBuilder::CommandBuilder(std::string source_dir, std::string preset)
    : source_dir_(std::move(source_dir)), preset_(std::move(preset)) {}

CommandBuilder::~CommandBuilder() {
    // The negative pid signals the whole process group, which exists because Start put the child
    // at the head of one of its own. The wait then reaps cmake, so no zombie is left behind.
    if (pid_ > 0) {
        kill(-pid_, SIGTERM);  // its own group: the build tool and what it started
        waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
}

bool CommandBuilder::Start(const std::vector<std::string>& targets, std::string& error) {
    // pid_ stays set until Finished has reaped the child, so a build that has ended but was not
    // collected still blocks a new one.
    if (pid_ > 0) return error = "a build is running", false;
    std::vector<std::string> args = {"cmake", "--build", "--preset", preset_, "-j", "4", "--target"};
    args.insert(args.end(), targets.begin(), targets.end());
    // The pointers lead into the strings of args, which therefore must not change or go away until
    // the spawn below has returned.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Not the jobserver of a make that started this bench (make live).
    std::vector<char*> envp;
    for (char** e = environ; *e != nullptr; ++e) {
        if (std::strncmp(*e, "MAKEFLAGS=", 10) != 0 && std::strncmp(*e, "MFLAGS=", 7) != 0 && std::strncmp(*e, "MAKELEVEL=", 10) != 0) {
            envp.push_back(*e);
        }
    }
    envp.push_back(nullptr);

    int pipe_fds[2];
    // With close-on-exec neither pipe end leaks into cmake under its own number; the copies made
    // on 1 and 2 do not carry the flag and stay open.
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) return error = std::string("no pipe for the build: ") + std::strerror(errno), false;
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    // Standard input comes from /dev/null, so a build step that reads it sees end of file instead
    // of taking the bench's input.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 2);
    // cmake looks for the presets in its working directory, so the child has to run in the source
    // tree.
    posix_spawn_file_actions_addchdir_np(&actions, source_dir_.c_str());
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    // Group 0 means a new group numbered like the child's own pid, which the destructor's kill
    // relies on.
    posix_spawnattr_setpgroup(&attr, 0);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, "cmake", &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // The parent's write end has to go, or the reads would never see end of file after the build's
    // processes have left.
    close(pipe_fds[1]);
    // posix_spawnp returns the error number itself, so rc and not errno is turned into text.
    if (rc != 0) {
        close(pipe_fds[0]);
        return error = std::string("cannot run cmake: ") + std::strerror(rc), false;
    }
    // Non-blocking, so Read comes back when the pipe is empty and the caller's loop is not held up
    // by a silent build.
    fcntl(pipe_fds[0], F_SETFL, fcntl(pipe_fds[0], F_GETFL) | O_NONBLOCK);
    pid_ = pid;
    out_ = pipe_fds[0];
    output_.clear();
    return true;
}

void CommandBuilder::Read() {
    char buffer[4096];
    for (ssize_t n; out_ >= 0 && (n = read(out_, buffer, sizeof buffer)) != 0;) {
        if (n < 0) {
            if (errno == EINTR) continue;
            return;  // EAGAIN: nothing more for now
        }
        // The pipe is emptied even when nothing more is kept, or a full pipe would stall the
        // build. With 262000 bytes kept, room is 262144 - 262000 = 144: a read of 4096 adds 144,
        // and later ones add none.
        const std::size_t room = kMaxOutputBytes - std::min(kMaxOutputBytes, output_.size());
        output_.append(buffer, std::min(room, static_cast<std::size_t>(n)));
    }
    if (out_ >= 0) {  // end of file: every writer has gone
        close(out_);
        out_ = -1;
    }
}

// Meant to be called again and again while a build runs: each call drains the pipe, and only the
// call that reaps the child returns true and fills both results.
bool CommandBuilder::Finished(bool& ok, std::string& output) {
    if (pid_ <= 0) return false;
    Read();
    int status = 0;
    // WNOHANG makes this return 0 while the build runs, which is not the pid, so the caller simply
    // tries again later.
    if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
    pid_ = -1;
    // Output written between the first read and the exit is still in the pipe and is fetched here.
    Read();
    // A process the build left behind may still hold the write end; the pipe is closed without
    // waiting for it.
    if (out_ >= 0) {
        close(out_);
        out_ = -1;
    }
    // A build ended by a signal has no exit code and counts as failed.
    ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    output = std::move(output_);
    output_.clear();
    return true;
}

namespace {

// The length of the printable character at `at`: printable ASCII, or a
// well-formed UTF-8 sequence past the C1 controls (compilers quote names in
// curly quotes); 0 for a byte to show as \xNN.
std::size_t PrintableAt(const std::string& text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned lead = byte(at);
    // Control characters fall through to 0, the tab among them, which an excerpt therefore shows
    // as \x09.
    if (lead >= 0x20 && lead < 0x7F) return 1;
    std::size_t length = 0;
    unsigned low = 0x80, high = 0xBF;  // the second byte's range
    // The limits on the second byte depend on the lead. After 0xC2 it starts at 0xA0, which leaves
    // out the C1 controls; after 0xE0 and 0xF0 the raised limit refuses overlong forms, after 0xED
    // the lowered one refuses surrogates, and after 0xF4 it stops at U+10FFFF. A curly quote, E2
    // 80 98, passes with length 3.
    if (lead >= 0xC2 && lead <= 0xDF) length = 2, low = lead == 0xC2 ? 0xA0 : 0x80;
    else if (lead >= 0xE0 && lead <= 0xEF) length = 3, low = lead == 0xE0 ? 0xA0 : 0x80, high = lead == 0xED ? 0x9F : 0xBF;
    else if (lead >= 0xF0 && lead <= 0xF4) length = 4, low = lead == 0xF0 ? 0x90 : 0x80, high = lead == 0xF4 ? 0x8F : 0xBF;
    // A sequence cut off at the end of the text has no character to show, so its bytes are escaped
    // one by one.
    if (length == 0 || at + length > text.size()) return 0;
    if (byte(at + 1) < low || byte(at + 1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
    }
    return length;
}

}  // namespace

std::string BuildOutputExcerpt(const std::string& output, std::size_t lines) {
    std::vector<std::string> all;
    for (std::size_t at = 0; at < output.size();) {
        std::size_t end = output.find('\n', at);
        if (end == std::string::npos) end = output.size();
        all.push_back(output.substr(at, end - at));
        // Steps over the newline, so output that ends in one does not yield an empty last line.
        at = end + 1;
    }
    auto first = std::find_if(all.begin(), all.end(), [](const std::string& l) {
        return l.find("error") != std::string::npos || l.find("Error") != std::string::npos;
    });
    // Without an error line the end of the output is shown: of 100 lines with a limit of 40, the
    // excerpt starts at the 61st. With one, it starts there and runs on for at most `lines` lines.
    if (first == all.end()) first = all.size() > lines ? all.end() - static_cast<std::ptrdiff_t>(lines) : all.begin();
    std::string text;
    for (auto it = first; it != all.end() && static_cast<std::size_t>(it - first) < lines; ++it) {
        std::string line;
        for (std::size_t i = 0; i < it->size();) {
            const std::size_t length = PrintableAt(*it, i);
            if (length > 0) {
                if (line.size() + length > kMaxLineBytes) break;  // whole characters only
                line.append(*it, i, length);
                i += length;
                continue;
            }
            // Room for the backslash, the x, two digits and the closing zero: byte 0x1B becomes
            // \x1B.
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>((*it)[i]));
            if (line.size() + 4 > kMaxLineBytes) break;
            line += hex;
            ++i;
        }
        text += line + "\n";
    }
    return text;
}

// --- Watching, building, reloading ----------------------------------------------------

HotReload::HotReload(std::vector<WatchedModule> modules, std::unique_ptr<Builder> builder,
                     std::function<Clock::time_point()> clock, std::vector<WatchedGenerator> generators)
    : modules_(std::move(modules)), generators_(std::move(generators)), builder_(std::move(builder)), clock_(std::move(clock)) {}

HotReload::~HotReload() {
    builder_.reset();  // a build still running stops before its outputs' copies go
    if (!private_dir_.empty()) {
        std::error_code ec;
        fs::remove_all(private_dir_, ec);
    }
}

bool HotReload::Start(std::string& error) {
    std::string pattern = Normal(fs::temp_directory_path() / "vxr-live-modules-XXXXXX");
    // mkdtemp writes the name it chose over the X's in place, so the pattern is the folder's path
    // afterwards.
    if (mkdtemp(pattern.data()) == nullptr) return error = "cannot make a folder for the modules' copies in " + pattern, false;
    private_dir_ = pattern;
    for (const WatchedModule& m : modules_) {
        const std::string copy = Normal(fs::path(ModuleDir()) / (m.path + ".so"));
        if (!CopyFile(m.built, copy, error)) return false;
        // loaded_ runs parallel to modules_: entry i is the copy that module i now runs from, and
        // EndBuild relies on that order.
        loaded_.push_back(copy);
    }
    // The first stamps are the baseline: changes count from here on, and nothing is built for
    // sources edited earlier. A root that several modules share is scanned once.
    for (const WatchedModule& m : modules_) {
        for (const std::string& root : m.sources) {
            if (stamps_.count(root) == 0) stamps_[root] = Scan(root);
        }
    }
    for (const WatchedGenerator& g : generators_) {
        for (const std::string& root : g.sources) {
            if (stamps_.count(root) == 0) stamps_[root] = Scan(root);
        }
    }
    next_scan_ = clock_() + kScanPeriod;
    status_ = {"watching", "watching the sources of " + Names({}), ""};
    if (files_seen_ >= kMaxFiles) status_.text += " (only the first " + std::to_string(kMaxFiles) + " files)";
    return true;
}

std::string HotReload::ModuleDir() const { return Normal(fs::path(private_dir_) / "0"); }

HotReload::Stamps HotReload::Scan(const std::string& root) {
    Stamps stamps;
    auto stamp = [&](const fs::path& file) {
        std::error_code ec;
        const auto size = fs::file_size(file, ec);
        const auto time = fs::last_write_time(file, ec);
        // A file that vanishes between listing and stamping gets no stamp, and neither does one
        // past the limit, whose changes therefore go unseen.
        if (ec || files_seen_ >= kMaxFiles) return;
        ++files_seen_;
        stamps[file.string()] = {static_cast<std::int64_t>(time.time_since_epoch().count()), size};
    };
    std::error_code ec;
    if (fs::is_directory(root, ec)) {
        for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end; !ec && it != end;
             it.increment(ec)) {
            if (it->is_regular_file(ec) && !Ignored(it->path())) stamp(it->path());
        }
    } else {
        stamp(root);  // a file; one that has gone has no stamp, which is a change too
    }
    return stamps;
}

bool HotReload::ScanAll() {
    // The limit covers one pass over all the roots together, so the count starts afresh with each
    // pass.
    files_seen_ = 0;
    std::set<std::string> changed;
    for (auto& [root, stamps] : stamps_) {
        Stamps now = Scan(root);
        if (now != stamps) {
            changed.insert(root);
            // The new stamps become the baseline, so a change is reported by one scan and not
            // again by the next.
            stamps = std::move(now);
        }
    }
    bool any = false;
    for (std::size_t i = 0; i < modules_.size(); ++i) {
        for (const std::string& root : modules_[i].sources) {
            if (changed.count(root) != 0) {
                // Sets of indices: a module whose sources change several times, or under several
                // roots, before its build is still built once.
                pending_.insert(i);
                any = true;
            }
        }
    }
    for (std::size_t i = 0; i < generators_.size(); ++i) {
        for (const std::string& root : generators_[i].sources) {
            if (changed.count(root) != 0) {
                generators_pending_.insert(i);
                any = true;
            }
        }
    }
    return any;
}

bool HotReload::Poll() {
    const Clock::time_point now = clock_();
    bool news = false;
    // The finished build is dealt with first, so the same call can go on to start the next one
    // when changes are waiting.
    if (is_building_) {
        bool ok = false;
        std::string output;
        if (builder_->Finished(ok, output)) {
            is_building_ = false;
            EndBuild(ok, output);
            news = true;
        }
    }
    if (now >= next_scan_) {
        next_scan_ = now + kScanPeriod;
        if (ScanAll()) {
            // Every scan that finds a change starts the settling time again, so a row of saves
            // leads to one build after the last. Changes seen during a build wait in the pending
            // sets.
            last_change_ = now;
            if (!is_building_ && status_.state != "waiting") {
                status_.state = "waiting";
                // The empty case is sorted out first because Names takes an empty set to mean
                // every module.
                status_.text = "changed: " + (pending_.empty() ? Generators(generators_pending_) : Names(pending_)) +
                               "; building once the saves settle";
                news = true;
            }
        }
    }
    // A generator runs first: the modules whose files it rewrites come after, by their own change.
    if (!is_building_ && !generators_pending_.empty() && now - last_change_ >= kSettle) {
        StartGenerator();
        news = true;
    } else if (!is_building_ && !pending_.empty() && now - last_change_ >= kSettle) {
        StartBuild();
        news = true;
    }
    return news;
}

std::string HotReload::Generators(const std::set<std::size_t>& generators) const {
    std::string text;
    for (std::size_t i : generators) text += (text.empty() ? "" : ", ") + generators_[i].target;
    return text;
}

void HotReload::StartGenerator() {
    generating_ = std::move(generators_pending_);
    // A moved-from set is valid but its contents are unspecified; clearing makes sure that nothing
    // stays pending.
    generators_pending_.clear();
    std::vector<std::string> targets;
    for (std::size_t i : generating_) targets.push_back(generators_[i].target);
    std::string error;
    // One count serves both kinds of build and rises even when the start fails; EndBuild names the
    // folder of the new copies after it.
    ++builds_;
    if (!builder_->Start(targets, error)) {
        status_ = {"failed", "the build did not start: the old modules run on", BuildOutputExcerpt(error, kOutputLines)};
        // EndBuild takes a non-empty generating_ as the sign of a generator's build, so it must
        // not outlast a start that failed.
        generating_.clear();
        return;
    }
    is_building_ = true;
    status_.state = "building";
    status_.text = "building " + Generators(generating_) + " (build " + std::to_string(builds_) + ")";
}

void HotReload::StartBuild() {
    building_ = std::move(pending_);
    pending_.clear();
    std::vector<std::string> targets;
    for (std::size_t i : building_) targets.push_back(modules_[i].target);
    std::string error;
    ++builds_;
    // A start that failed is not tried again by itself: the modules have left pending_, and the
    // next change to their sources puts them back.
    if (!builder_->Start(targets, error)) {
        status_ = {"failed", "the build did not start: the old modules run on", BuildOutputExcerpt(error, kOutputLines)};
        return;
    }
    is_building_ = true;
    // A failure's output stays on the page until the next build ends.
    status_.state = "building";
    status_.text = "building " + Names(building_) + " (build " + std::to_string(builds_) + ")";
}

void HotReload::EndBuild(bool ok, const std::string& output) {
    // Tells the two kinds of build apart; a generator's build reloads nothing itself.
    if (!generating_.empty()) {
        const std::string names = Generators(generating_);
        generating_.clear();
        if (!ok) {
            status_ = {"failed", "the build of " + names + " failed: the old modules run on", BuildOutputExcerpt(output, kOutputLines)};
        } else {
            // What it rewrote is seen at the next scans, and only those modules rebuild.
            status_ = {"reloaded", "built " + names + " (build " + std::to_string(builds_) + "): the modules whose files it changed come next", ""};
        }
        return;
    }
    if (!ok) {
        status_ = {"failed", "the build of " + Names(building_) + " failed: the old module runs on",
                   BuildOutputExcerpt(output, kOutputLines)};
        return;
    }
    std::vector<std::string> reloaded, same, problems;
    for (std::size_t i : building_) {
        const WatchedModule& m = modules_[i];
        // Compared with the copy in use, not with the previous build: an edit that leaves the
        // module's bytes alone, as a changed comment may, does not disturb the running one.
        if (SameBytes(m.built, loaded_[i])) {
            same.push_back(m.alias);
            continue;
        }
        // A folder per build number, such as "3" for build 3, gives the new copy a path of its
        // own, so the file the running module was loaded from is not written over.
        const std::string copy = Normal(fs::path(private_dir_) / std::to_string(builds_) / (m.path + ".so"));
        std::string error;
        // The order matters: the copy has to be complete before the reloader is handed its path.
        // On failure the new copy is removed and loaded_[i] stays, so the next build is compared
        // with what still runs.
        if (!CopyFile(m.built, copy, error) || !reloader_ || !reloader_(m.alias, copy, error)) {
            problems.push_back(m.alias + ": " + (error.empty() ? "no panel to reload into" : error));
            std::error_code ec;
            fs::remove(copy, ec);
            continue;
        }
        std::error_code ec;
        fs::remove(loaded_[i], ec);  // the old copy: its module is unloaded by now
        loaded_[i] = copy;
        reloaded.push_back(m.alias);
    }
    auto join = [](const std::vector<std::string>& names) {
        std::string text;
        for (const std::string& n : names) text += (text.empty() ? "" : ", ") + n;
        return text;
    };
    if (!problems.empty()) {
        std::string text;
        for (const std::string& p : problems) text += p + "\n";
        status_ = {"failed", "built, but not reloaded: the old module runs on", BuildOutputExcerpt(text, kOutputLines)};
        return;
    }
    // With a reloaded, b unchanged and build 4, the status reads "reloaded a; b built the same:
    // not reloaded (build 4)".
    std::string text = reloaded.empty() ? "" : "reloaded " + join(reloaded);
    if (!same.empty()) text += (text.empty() ? "" : "; ") + join(same) + " built the same: not reloaded";
    status_ = {"reloaded", text + " (build " + std::to_string(builds_) + ")", ""};
}

std::string HotReload::Names(const std::set<std::size_t>& modules) const {
    std::string text;
    for (std::size_t i = 0; i < modules_.size(); ++i) {
        // An empty set selects every module, which Start uses to name all that it watches.
        if (!modules.empty() && modules.count(i) == 0) continue;
        text += (text.empty() ? "" : ", ") + modules_[i].alias;
    }
    return text.empty() ? "no module" : text;
}

}  // namespace bench::live
