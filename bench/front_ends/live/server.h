// The live front end's server: one page and its WebSocket, on a loopback
// address unless told otherwise, pacing a LiveTarget at 18 ticks a second in
// real time. It runs on one thread; the target is only ever called from it,
// between ticks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "target.h"

namespace bench::live {

struct ServerOptions {
    std::string address = "127.0.0.1";  // loopback unless told otherwise
    std::uint16_t port = 0;              // 0: the system chooses
    bool paused = false;                 // start paused (the page's pause)
    // Ask for a token on loopback too; beyond loopback one is always asked for
    // (access.h), and the links that carry the two are printed at start.
    bool token = false;
    // What one page may send (commands and pings) and leave unread; past
    // either it is told why and dropped, and the other pages and the ticks go
    // on. The page itself sends a few commands a tick at most.
    double command_burst = 200;                       // commands at once
    double commands_per_second = 100;                 // commands kept up, on the clock that paces the ticks
    std::size_t max_queued_bytes = 16 * 1024 * 1024;  // held for its unsent messages, shared ones in full
    // What the panel takes from all its pages together, whatever their
    // number; past these a command is refused with why, a page turned away.
    double panel_command_burst = 200;   // commands of all driving pages, at once
    double panel_commands_per_second = 100;
    double reloads_per_second = 1;      // a reload sets the whole panel up again
    std::size_t max_driving_pages = 8;
    std::size_t max_watching_pages = 32;
    double page_connect_burst = 8;      // pages that open at once (each is sent the whole window)
    double page_connects_per_second = 2;
    // The sources' watch (bench --live --watch), polled on the server's
    // thread; its status goes out in the state as "build". Null: none.
    LiveWatch* watch = nullptr;
};

// What the server holds for its pages and what it did about them. Safe to
// read from any thread while it runs.
struct ServerCounts {
    std::size_t pages = 0;              // WebSockets open
    std::size_t queued_bytes = 0;       // held now for all pages' unsent messages
    std::size_t most_queued_bytes = 0;  // the most one page has had held for it at any time
    std::size_t dropped_behind = 0;     // pages dropped for leaving too much unread
    std::size_t dropped_flooding = 0;   // pages dropped for sending too many commands (or pings, or frames)
    std::size_t refused_commands = 0;   // commands past the panel's budget, refused
    std::size_t refused_pages = 0;      // pages turned away: past a cap, or too many opening
    std::uint64_t ticks = 0;            // ticks run
};

// What one message queued for a page keeps in memory, as the page's cap
// counts it. A message several pages share counts in full for each: any one
// of them may be the last to hold it.
std::size_t QueuedBytes(const std::string& message);

class Server {
public:
    Server(LiveTarget& target, ServerOptions options);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Binds and listens; false and a message when the address cannot be had.
    bool Listen(std::string& error);
    std::uint16_t Port() const;
    std::string Url() const;  // http://<address>:<port>/ (bound to all addresses: one of them)
    bool IsLoopback() const;  // whether only this machine can reach it
    // The links that drive and that watch the panel; empty when no token is asked for.
    std::string DriveLink() const;
    std::string WatchLink() const;

    // Prints "live: serving http://<address>:<port>/" (and, with tokens,
    // "live: drive the panel: LINK" and "live: watch the panel: LINK", the
    // only places a token is ever written), then serves and paces until
    // SIGINT, SIGTERM or Stop().
    void Run();
    // May be called from any thread or a signal-free context.
    void Stop();
    ServerCounts Counts() const;  // from any thread

    class Impl;  // in server_impl.h, with the files that share it

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace bench::live
