// bench --live --watch: the panel's modules rebuilt when a file they are built
// from changes, and each rebuilt one reloaded into the running panel.
//
// Watching polls: every kScanPeriod the files under each module's sources are
// stat'ed (at most kMaxFiles of them), which costs next to nothing for a
// module tree and needs no notification API. A change waits until the files
// have been still for kSettle, so that a burst of saves gives one build. The
// build tool is run on the changed modules' targets, never on anything a file
// says; while it runs the panel runs on. A good build's files are copied into
// a private folder and loaded from there, since a build rewrites its output
// in place; a failed one leaves the old module running and its first lines
// on the page.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

#include "bench/front_ends/live/target.h"

namespace bench::live {

struct WatchedModule {
    std::string alias;                 // its gauge on the panel
    std::string path;                  // under the module folder, without extension (engine4/crankswitch)
    std::string target;                // the build tool's target that makes it
    std::string built;                 // the file that target writes
    std::vector<std::string> sources;  // the files, and folders walked whole, it is built from
};

// What writes some of the modules' sources: a change to its own sources
// runs its target first, and the files it rewrites rebuild their modules.
struct WatchedGenerator {
    std::string target;                // the build tool's target that runs it
    std::vector<std::string> sources;  // the files, and folders walked whole, it is built from
};

// The asset generator of the tree at `source_dir` (tools/assetgen, the
// `assets` target), which draws the gauges' pictures and makes their waves.
WatchedGenerator AssetGenerator(const std::string& source_dir);

// The panel's modules, (alias, path) each, as the roster of the tree at
// `source_dir` says they are built: the module's folder, its pictures, waves
// and resource script (shared ones too), and the shared frame, formats and
// platform headers, and the sound code when it links it. A module the roster
// does not list is left out with a line in `notes`. False and `error` when
// the roster cannot be read.
bool RosterWatch(const std::string& source_dir, const std::string& module_dir,
                 const std::vector<std::pair<std::string, std::string>>& panel, std::vector<WatchedModule>& out,
                 std::vector<std::string>& notes, std::string& error);

// Runs one build at a time.
class Builder {
public:
    virtual ~Builder() = default;
    virtual bool Start(const std::vector<std::string>& targets, std::string& error) = 0;
    // Whether the build last started has ended; if so, whether it succeeded and what it printed.
    virtual bool Finished(bool& ok, std::string& output) = 0;
};

// `cmake --build --preset PRESET --target T...` in the source folder, its
// output and errors read through a pipe without blocking.
class CommandBuilder : public Builder {
public:
    CommandBuilder(std::string source_dir, std::string preset);
    ~CommandBuilder() override;  // a build still running is stopped
    CommandBuilder(const CommandBuilder&) = delete;
    CommandBuilder& operator=(const CommandBuilder&) = delete;

    bool Start(const std::vector<std::string>& targets, std::string& error) override;
    bool Finished(bool& ok, std::string& output) override;

private:
    void Read();

    std::string source_dir_, preset_;
    pid_t pid_ = -1;
    int out_ = -1;
    std::string output_;
};

// A failed build's output as the page shows it: from the first line that
// names an error (else the last lines), at most `lines` lines, control bytes
// and bytes that are not UTF-8 written as \xNN.
std::string BuildOutputExcerpt(const std::string& output, std::size_t lines);

class HotReload : public LiveWatch {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr Clock::duration kScanPeriod = std::chrono::milliseconds(200);
    static constexpr Clock::duration kSettle = std::chrono::milliseconds(300);
    static constexpr std::size_t kMaxFiles = 4096;
    static constexpr std::size_t kOutputLines = 20;

    // Puts a rebuilt file in place of a gauge's; false and a message when it does not load.
    using Reloader = std::function<bool(const std::string& alias, const std::string& file, std::string& error)>;

    HotReload(std::vector<WatchedModule> modules, std::unique_ptr<Builder> builder,
              std::function<Clock::time_point()> clock = Clock::now, std::vector<WatchedGenerator> generators = {});
    ~HotReload() override;  // the private folder removed
    HotReload(const HotReload&) = delete;
    HotReload& operator=(const HotReload&) = delete;

    // Copies every module's built file into a private folder (under the
    // system's temporary folder) and takes the sources as they are now.
    bool Start(std::string& error);
    // Where the panel loads its modules from at first: the module folder's
    // layout, holding the copies.
    std::string ModuleDir() const;
    void SetReloader(Reloader reloader) { reloader_ = std::move(reloader); }

    bool Poll() override;
    LiveBuild Status() const override { return status_; }
    std::uint64_t builds() const { return builds_; }  // builds started

private:
    using Stamps = std::map<std::string, std::pair<std::int64_t, std::uintmax_t>>;  // file -> (mtime, size)
    Stamps Scan(const std::string& root);
    bool ScanAll();  // true when a module's sources changed; they join pending_
    void StartBuild();
    void StartGenerator();
    void EndBuild(bool ok, const std::string& output);
    std::string Generators(const std::set<std::size_t>& generators) const;  // their targets
    std::string Names(const std::set<std::size_t>& modules) const;  // their aliases; every module's for none

    std::vector<WatchedModule> modules_;
    std::vector<WatchedGenerator> generators_;
    std::unique_ptr<Builder> builder_;
    std::function<Clock::time_point()> clock_;
    Reloader reloader_;
    std::string private_dir_;
    std::vector<std::string> loaded_;          // by module: the copy its gauge runs
    std::map<std::string, Stamps> stamps_;     // by source root
    std::size_t files_seen_ = 0;
    std::set<std::size_t> pending_, building_;  // modules
    std::set<std::size_t> generators_pending_, generating_;
    Clock::time_point last_change_{}, next_scan_{};
    bool is_building_ = false;
    std::uint64_t builds_ = 0;
    LiveBuild status_;
};

}  // namespace bench::live
