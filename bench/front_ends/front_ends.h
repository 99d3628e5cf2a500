// The bench's front ends over its core, one file each; main.cpp reads the
// command line and hands it to one of them. CMake picks per target which
// files make them up (the live page is served by the native build only).
//
//   run.cpp          one scenario, its outputs into --out
//   batch.cpp        a list of scenarios in one process, each into a folder of its own
//   live_front.cpp   the live page's server (native, live/); ../win32/live_none.cpp says so on win32
//   pipe_front.cpp   the live calls served over standard input and output (pipe/)
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bench/core/scenario.h"

namespace bench {

struct Options {
    std::string module_dir;
    std::string out_dir;
    bool realtime = false;     // pace the ticks (real sound under Wine)
    std::string chart_python;  // the interpreter, script and settings folder for the chart (empty: none)
    std::string chart_script;
    std::string chart_settings;
    bool batch = false;        // one of a --batch list: no chart, one line of summary
    bool pictures = true;      // the scenario's "picture" lines written (--no-pictures: none)
};

struct LiveOptions {
    std::string address = "127.0.0.1";
    bool address_given = false;
    std::uint16_t port = 0;
    bool paused = false;
    bool token = false;       // ask for the links' tokens on loopback too
    bool wine = false;
    std::string wine_bench;
    bool modules_given = false;
    bool watch = false;       // rebuild and reload the panel's modules as their sources change
    std::string source_dir;   // the tree they are built in (default: this build's)
};

// The build preset this bench comes from ("native"), whose tree --watch rebuilds.
extern const char* const kBuildPreset;

// The usage error (exit 2) and the run's failure (exit 1), printed.
int Usage(const std::string& problem);
int Fail(const std::vector<std::string>& errors, const std::string& summary);

int RunScenario(const Scenario& scenario, const Options& options, bool quiet);
int RunBatch(const std::string& list_path, Options options);
// Whether this build serves the live page, and the page for a scenario (its
// `at` lines dropped when `panel_only`).
bool LiveOffered();
int RunLive(const std::string& name, const std::string& text, bool panel_only, const Options& options, const LiveOptions& live);
int RunPipe(const Options& options);

}  // namespace bench
