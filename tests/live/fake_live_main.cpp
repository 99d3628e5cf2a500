// The live server in front of the fake panel, for the browser tests:
//   fake_live [--port N] [--paused]   serves the page (the server prints its address)
//   fake_live --replay FILE           replays a saved scenario and prints its timeline
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

#include "fake_panel.h"
#include "server.h"

namespace {

// Plays what SaveScenario wrote ("at T <action>" lines and "run N") against a fresh fake panel.
int Replay(const char* file) {
    std::ifstream in(file);
    if (!in) {
        std::cerr << "fake_live: cannot read " << file << "\n";
        return 1;
    }
    live_test::FakePanel panel;
    // A multimap keeps entries with equal keys in the order they were put in, so several actions
    // of one tick are played in the order of the file.
    std::multimap<int, std::vector<std::string>> actions;
    int run = 0;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;) w.push_back(word);
        // A module line is passed over because FakePanel has its one gauge built in.
        if (w.empty() || w[0][0] == '#' || w[0] == "module") continue;
        if (w[0] == "run" && w.size() == 2) {
            run = std::atoi(w[1].c_str());
        } else if (w[0] == "at" && w.size() >= 3) {
            actions.emplace(std::atoi(w[1].c_str()), std::vector<std::string>(w.begin() + 2, w.end()));
        } else {
            std::cerr << file << ":" << number << ": expected \"at T action\" or \"run N\"\n";
            return 1;
        }
    }
    // Each action is queued while the panel still stands at the tick before, and the Step below
    // runs it. A click accepted at tick 4 was saved as "at 5", and here it is handed over when
    // tick is 5 and the panel is still at 4. Actions outside 1 to run are not played.
    for (int tick = 1; tick <= run; ++tick) {
        auto [from, to] = actions.equal_range(tick);
        for (auto it = from; it != to; ++it) {
            const std::vector<std::string>& a = it->second;
            std::string error;
            bool done = true;
            // A word that is not there counts as 0, so a short statement does not read past the
            // end of a.
            auto number = [&](std::size_t i) { return i < a.size() ? std::atoi(a[i].c_str()) : 0; };
            if (a[0] == "click") done = panel.ClickPanel(number(2) + panel.kGaugeX, number(3) + panel.kGaugeY, error);
            else if (a[0] == "write") done = a.size() == 3 && panel.Write(a[1], number(2), error);
            else if (a[0] == "host") done = a.size() == 3 && panel.SetReading(number(1), std::atof(a[2].c_str()), error);
            else if (a[0] == "engine") panel.SetEngineModel(a.size() == 2 && a[1] == "on");
            else if (a[0] == "kill") done = panel.Kill(a.size() == 2 ? a[1] : "", error);
            else if (a[0] == "install") done = panel.Install(a.size() == 2 ? a[1] : "", error);
            else if (a[0] == "reload") done = panel.Reload(error);
            else done = false;
            if (!done) {
                std::cerr << file << ": at " << tick << " " << a[0] << ": refused " << error << "\n";
                return 1;
            }
        }
        panel.Step();
    }
    for (const std::string& entry : panel.TimelineLines(0)) std::cout << entry << "\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Replay is taken only as the whole command line; with more or fewer words, a leading --replay
    // falls through to the usage message and exit code 2.
    if (argc == 3 && !std::strcmp(argv[1], "--replay")) return Replay(argv[2]);
    bench::live::ServerOptions options;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--port") && i + 1 < argc) {
            char* end = nullptr;
            const long port = std::strtol(argv[++i], &end, 10);
            // The range is checked on the long, before the cast: 65536 would become 0 as a
            // std::uint16_t. Trailing text such as 80x leaves end on the x and is refused too.
            if (*end || port < 0 || port > 65535) {
                std::cerr << "fake_live: --port takes 0 to 65535\n";
                return 2;
            }
            options.port = static_cast<std::uint16_t>(port);
        } else if (!std::strcmp(argv[i], "--paused")) {
            options.paused = true;
        } else {
            std::cerr << "usage: fake_live [--port N] [--paused] | --replay FILE\n";
            return 2;
        }
    }
    // Declared before the server, so it is destroyed after it and can still give its tick once Run
    // returns.
    live_test::FakePanel panel;
    bench::live::Server server(panel, options);
    std::string error;
    if (!server.Listen(error)) {
        std::cerr << "fake_live: " << error << "\n";
        return 1;
    }
    server.Run();
    std::cout << "live: stopped at tick " << panel.Tick() << std::endl;
    return 0;
}
