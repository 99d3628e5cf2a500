// The live server in front of the fake panel, for the browser tests:
//   fake_live [--port N] [--paused]
// prints "live: serving http://127.0.0.1:<port>/" once it listens.
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "fake_panel.h"
#include "server.h"

int main(int argc, char** argv) {
    bench::live::ServerOptions options;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--port") && i + 1 < argc) {
            char* end = nullptr;
            const long port = std::strtol(argv[++i], &end, 10);
            if (*end || port < 0 || port > 65535) {
                std::cerr << "fake_live: --port takes 0 to 65535\n";
                return 2;
            }
            options.port = static_cast<std::uint16_t>(port);
        } else if (!std::strcmp(argv[i], "--paused")) {
            options.paused = true;
        } else {
            std::cerr << "usage: fake_live [--port N] [--paused]\n";
            return 2;
        }
    }
    live_test::FakePanel panel;
    bench::live::Server server(panel, options);
    std::string error;
    if (!server.Listen(error)) {
        std::cerr << "fake_live: " << error << "\n";
        return 1;
    }
    std::cout << "live: serving " << server.Url() << std::endl;
    server.Run();
    std::cout << "live: stopped at tick " << panel.Tick() << std::endl;
    return 0;
}
