// The live front end (native): the panel run in real time, behind the page
// that the server serves; with --wine the panel runs in the win32 bench under
// Wine and is driven over a pipe.
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "bench/core/files.h"
#include "bench/front_ends/front_ends.h"
#include "bench/front_ends/live/core_target.h"
#include "bench/front_ends/live/hot_reload.h"
#include "bench/front_ends/pipe/pipe.h"
#include "bench/front_ends/live/server.h"

namespace bench {

const char* const kBuildPreset = VXR_BUILD_PRESET;

bool LiveOffered() { return true; }

namespace {

// The win32 build beside this native one (build/native/bench/bench -> build/win32/...).
std::string Win32Build(const std::string& what) {
    return (std::filesystem::path(ProgramDir()) / ".." / ".." / "win32" / what).lexically_normal().string();
}

// The watch of the panel's sources, whose copies of the modules the panel
// loads; null and `errors` when it cannot start.
std::unique_ptr<bench::live::HotReload> StartWatch(const Scenario& scenario, const Options& options, const LiveOptions& live,
                                                   std::vector<std::string>& errors) {
    const std::string source = live.source_dir.empty() ? VXR_SOURCE_DIR : live.source_dir;
    std::vector<std::pair<std::string, std::string>> panel;
    for (const ModuleLine& m : scenario.modules) panel.emplace_back(m.alias, m.path);
    std::vector<bench::live::WatchedModule> modules;
    std::vector<std::string> notes;
    std::string error;
    if (!bench::live::RosterWatch(source, options.module_dir, panel, modules, notes, error)) return errors.push_back(error), nullptr;
    for (const std::string& note : notes) std::cerr << "live: " << note << "\n";
    auto watch = std::make_unique<bench::live::HotReload>(
        std::move(modules), std::make_unique<bench::live::CommandBuilder>(source, kBuildPreset),
        bench::live::HotReload::Clock::now, std::vector<bench::live::WatchedGenerator>{bench::live::AssetGenerator(source)});
    if (!watch->Start(error)) return errors.push_back(error), nullptr;
    std::cout << "live: watching the modules' sources in " << source << std::endl;
    return watch;
}

}  // namespace

int RunLive(const std::string& scenario_name, const std::string& text, bool panel_only, const Options& options,
            const LiveOptions& live) {
    // Without a scenario the panel is the default one, not its scenario: a save is headed so.
    const std::string name = panel_only ? "the default panel" : scenario_name;
    std::unique_ptr<bench::live::HotReload> watch;  // outlives the panel that runs its copies
    std::unique_ptr<bench::live::LiveTarget> target;
    std::string error;
    if (live.wine) {
        const std::string exe = live.wine_bench.empty() ? Win32Build("bench/bench.exe") : live.wine_bench;
        const std::string modules = live.modules_given ? options.module_dir : Win32Build("modules");
        const char* prefix = std::getenv("WINEPREFIX");
        const std::string absolute_modules = std::filesystem::absolute(modules).lexically_normal().string();
        // Wine maps the Unix root to drive Z:; the software device's dsound.dll lies beside bench.exe.
        target = bench::live::PipeTarget::Start(
            {"wine", exe, "--pipe", "--modules", "Z:" + absolute_modules},
            {"WINEPREFIX=" + std::string(prefix != nullptr ? prefix : Win32Build("wineprefix")), "WINEDEBUG=-all",
             "WINEDLLOVERRIDES=dsound=n,b"},
            name, text, panel_only, error);
        if (target == nullptr) return Fail({error}, name + ": the Wine bench did not set the panel up");
    } else {
        Scenario scenario;
        std::vector<std::string> errors;
        if (!ParseScenario(text, name, scenario, errors)) return Fail(errors, name + " not run");
        if (panel_only) scenario.actions.clear();
        std::string module_dir = options.module_dir;
        if (live.watch) {
            watch = StartWatch(scenario, options, live, errors);
            if (watch == nullptr) return Fail(errors, "the sources are not watched");
            module_dir = watch->ModuleDir();
        }
        auto core = std::make_unique<bench::live::CoreTarget>(std::move(scenario), module_dir);
        if (!core->Start(errors)) return Fail(errors, name + " not run");
        if (watch != nullptr) {
            watch->SetReloader([target = core.get()](const std::string& alias, const std::string& file, std::string& why) {
                return target->ReloadModule(alias, file, why);
            });
        }
        target = std::move(core);
    }
    bench::live::ServerOptions server_options{live.address, live.port, live.paused, live.token};
    server_options.watch = watch.get();
    bench::live::Server server(*target, server_options);
    if (!server.Listen(error)) return Fail({error}, "the live page is not served");
    if (!server.IsLoopback()) {
        std::cerr << "live: " << live.address << " is not a loopback address: other machines reach the page, by link "
                  << "alone; whoever has the first link below drives the panel, the second only watches it\n";
    }
    server.Run();
    std::cout << "live: stopped at tick " << target->Tick() << std::endl;
    return 0;
}

}  // namespace bench
