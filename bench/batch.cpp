// --batch: many scenarios in one process, each as if alone, each into a
// folder of its own under --out.
#include <filesystem>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bench/files.h"
#include "bench/front_ends.h"
#include "host/module.h"

namespace bench {

// Runs each scenario of the list as if alone: a new core for each, whose
// panel (and with it every module) is gone before the next loads, and whose
// sound watcher starts the device afresh.
int RunBatch(const std::string& list_path, Options options) {
    std::string list, error;
    if (!ReadInputFile(list_path, kMaxInputBytes, list, error)) return Usage(EscapeText(error));
    const std::filesystem::path list_dir = std::filesystem::path(list_path).parent_path();
    const std::string out_dir = options.out_dir;
    std::set<std::string> stems;
    int failed = 0;
    std::istringstream lines(list);
    for (std::string line; std::getline(lines, line);) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        std::filesystem::path path(line);
        if (path.is_relative()) path = list_dir / path;
        const std::string stem = path.stem().string();
        // The folder is a plain name under --out: nothing lands beside it.
        if (stem.empty() || stem == "." || stem == ".." || stem.find_first_of("/\\:") != std::string::npos) {
            std::cerr << "bench: " << list_path << ": " << line << " names no scenario file\n";
            return 1;
        }
        if (!stems.insert(stem).second) {
            std::cerr << "bench: " << list_path << ": two scenarios named " << stem << " would share a folder\n";
            return 1;
        }
        std::string text;
        Scenario scenario;
        std::vector<std::string> errors;
        if (!ReadInputFile(path.string(), kMaxInputBytes, text, error)) errors.push_back(error);
        else ParseScenario(text, line, scenario, errors);
        if (errors.empty()) {
            options.out_dir = JoinPath(out_dir, stem);
            if (RunScenario(scenario, options, true) != 0) ++failed;
        } else {
            for (const std::string& e : errors) std::cerr << e << "\n";
            std::cerr << "bench: " << line << " not run\n";
            ++failed;
        }
        for (const ModuleLine& m : scenario.modules) {
            if (host::ModuleStillLoaded(host::ModuleFile(options.module_dir, m.path))) {
                std::cerr << "bench: " << m.path << " stayed loaded after " << line
                          << ": its state would leak into the next scenario\n";
                return 1;
            }
        }
    }
    std::cout << list_path << ": " << stems.size() << " scenario(s), " << failed << " failed\n";
    return failed == 0 ? 0 : 1;
}

}  // namespace bench
