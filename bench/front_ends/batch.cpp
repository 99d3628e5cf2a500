// --batch: many scenarios in one process, each as if alone, each into a
// folder of its own under --out.
#include <cctype>
#include <filesystem>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/core/files.h"
#include "bench/front_ends/front_ends.h"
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
    const std::string shown_list = EscapeText(list_path);
    OutFolderLock lock;
    if (!lock.Take(out_dir, error)) return Fail({EscapeText(error)}, shown_list + " not run");
    // A list from a Windows editor: a byte order mark, CR LF or CR alone.
    if (list.compare(0, 3, "\xEF\xBB\xBF") == 0) list.erase(0, 3);
    for (char& c : list) {
        if (c == '\r') c = '\n';
    }
    std::map<std::string, std::string> stems;  // case folded, as Windows compares names: as listed
    int scenarios = 0, failed = 0;
    std::istringstream lines(list);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#') continue;
        line = line.substr(first, line.find_last_not_of(" \t") + 1 - first);
        const std::string shown = EscapeText(line);
        std::filesystem::path path(line);
        if (path.is_relative()) path = list_dir / path;
        const std::string stem = path.stem().string();
        // The folder is a plain name under --out: nothing lands beside it.
        if (stem.empty() || stem == "." || stem == ".." || stem.find_first_of("/\\:") != std::string::npos) {
            std::cerr << "bench: " << shown_list << ": " << shown << " names no scenario file\n";
            return 1;
        }
        std::string folded = stem;
        for (char& c : folded) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const auto [earlier, added] = stems.emplace(folded, stem);
        if (!added) {
            std::cerr << "bench: " << shown_list << ": two scenarios named " << EscapeText(earlier->second)
                      << (earlier->second == stem ? "" : " and " + EscapeText(stem))
                      << " would share a folder (Windows names a folder the same in any case)\n";
            return 1;
        }
        ++scenarios;
        std::string text;
        Scenario scenario;
        std::vector<std::string> errors;
        if (!ReadInputFile(path.string(), kMaxInputBytes, text, error)) errors.push_back(error);
        else ParseScenario(text, line, scenario, errors);
        if (errors.empty()) {
            options.out_dir = JoinPath(out_dir, stem);
            if (RunScenario(scenario, options, true) != 0) ++failed;
        } else {
            for (const std::string& e : errors) std::cerr << EscapeText(e) << "\n";
            std::cerr << "bench: " << shown << " not run\n";
            ++failed;
        }
        for (const ModuleLine& m : scenario.modules) {
            if (host::ModuleStillLoaded(host::ModuleFile(options.module_dir, m.path))) {
                std::cerr << "bench: " << EscapeText(m.path) << " stayed loaded after " << shown
                          << ": its state would leak into the next scenario\n";
                return 1;
            }
        }
    }
    if (scenarios == 0) return Fail({shown_list + " names no scenario file"}, shown_list + " not run");
    std::cout << shown_list << ": " << scenarios << " scenario(s), " << failed << " failed\n";
    return failed == 0 ? 0 : 1;
}

}  // namespace bench
