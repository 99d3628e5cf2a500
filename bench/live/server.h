// The live front end's server: one page and one WebSocket on a loopback
// address, pacing a LiveTarget at 18 ticks a second in real time. It runs on
// one thread; the target is only ever called from it, between ticks.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "target.h"

namespace bench::live {

struct ServerOptions {
    std::string address = "127.0.0.1";  // loopback unless told otherwise
    std::uint16_t port = 0;              // 0: the system chooses
    bool paused = false;                 // start paused (the page's pause)
};

class Server {
public:
    Server(LiveTarget& target, ServerOptions options);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Binds and listens; false and a message when the address cannot be had.
    bool Listen(std::string& error);
    std::uint16_t Port() const;
    std::string Url() const;  // http://<address>:<port>/
    bool IsLoopback() const;  // whether only this machine can reach it

    // Prints "live: serving http://<address>:<port>/", then serves and paces
    // until SIGINT, SIGTERM or Stop().
    void Run();
    // May be called from any thread or a signal-free context.
    void Stop();

    class Impl;  // in server.cpp, with the sessions it serves

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace bench::live
