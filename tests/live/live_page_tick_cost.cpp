// What a live tick costs the server's thread, with a page connected or
// without, counted by callgrind: `live_page_tick_cost MODULE_DIR SECONDS
// idle|roar page|none` serves the default panel in real time for SECONDS,
// a page reading everything when asked, and prints the ticks run.
// live_tick_cost.py runs it under callgrind (one count a thread) and
// prints the instructions per tick. Built, never run as a test.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <utility>  // before Asio 1.74, whose awaitable.hpp needs std::exchange
#include <vector>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include "bench/front_ends/live/server.h"
#include "tests/live/tick_cost_panel.h"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;

// Reads every message the server sends until `until`.
void Page(std::uint16_t port, std::chrono::steady_clock::time_point until) {
    asio::io_context io;
    beast::websocket::stream<beast::tcp_stream> ws(io);
    beast::get_lowest_layer(ws).connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    const std::string host = "127.0.0.1:" + std::to_string(port);
    ws.set_option(beast::websocket::stream_base::decorator(
        [host](beast::websocket::request_type& request) { request.set(beast::http::field::origin, "http://" + host); }));
    ws.handshake(host, "/ws");
    beast::flat_buffer buffer;
    std::function<void()> read = [&] {
        ws.async_read(buffer, [&](beast::error_code ec, std::size_t) {
            if (ec) return;
            buffer.consume(buffer.size());
            read();
        });
    };
    read();
    io.run_until(until);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5 || (std::strcmp(argv[3], "idle") != 0 && std::strcmp(argv[3], "roar") != 0) ||
        (std::strcmp(argv[4], "page") != 0 && std::strcmp(argv[4], "none") != 0)) {
        std::fprintf(stderr, "usage: live_page_tick_cost MODULE_DIR SECONDS idle|roar page|none\n");
        return 2;
    }
    auto panel = tick_cost::PoweredPanel(argv[1]);
    if (!panel) return 1;
    bench::live::CoreTarget& target = *panel;
    if (std::strcmp(argv[3], "roar") == 0) {
        tick_cost::Act(target, "engine off");  // the engine never catches: the roar holds
        tick_cost::Act(target, "click starter");
        tick_cost::Run(target, 110);  // past the roar's delay
    }
    bench::live::Server server(target, {});
    std::string error;
    if (!server.Listen(error)) {
        std::fprintf(stderr, "live_page_tick_cost: %s\n", error.c_str());
        return 1;
    }
    std::thread serving([&] { server.Run(); });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(std::atoi(argv[2]));
    if (std::strcmp(argv[4], "page") == 0) Page(server.Port(), until);
    std::this_thread::sleep_until(until);
    server.Stop();
    serving.join();
    std::printf("ticks %llu\n", static_cast<unsigned long long>(server.Counts().ticks));
    return 0;
}
