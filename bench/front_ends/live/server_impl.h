// The server's inside, shared by the files that make it up, one job each:
//
//   server.cpp             listening, accepting, the ticks' pace, the pages' coming and going, stopping
//   http_session.cpp       one HTTP connection: the page's files, or the upgrade to the WebSocket
//   websocket_session.cpp  one page's WebSocket and the queue of what it is sent
//   policy.cpp             who may come in and how much they may ask: Host, Origin, tokens, limits
//   publisher.cpp          what the pages are sent: one state a tick, deltas, held-back key lines
//   dispatch.cpp           the commands a page sends, checked and applied to the target
//
// Nothing outside the server includes it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>  // before Asio 1.74, whose awaitable.hpp needs std::exchange
#include <vector>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>

#include "access.h"
#include "host/tick.h"
#include "pacer.h"
#include "policy.h"
#include "protocol.h"
#include "publisher.h"
#include "server.h"

namespace bench::live {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr double kTicksPerSecond = host::kTicksPerSecond;

inline std::string_view View(beast::string_view v) { return {v.data(), v.size()}; }

using Shared = std::shared_ptr<const std::string>;
// A page's queue holds these, one per message.
constexpr std::size_t kQueueEntryBytes = sizeof(Shared) + 2 * sizeof(std::size_t);

class WsSession;
class HttpSession;

class Server::Impl {
public:
    Impl(LiveTarget& target, ServerOptions options);

    bool Listen(std::string& error);
    std::uint16_t Port() const { return port_; }
    std::string Url() const { return "http://" + host_ + ":" + std::to_string(port_) + "/"; }
    bool IsLoopback() const { return loopback_; }
    std::string Link(const std::string& token) const { return token.empty() ? "" : Url() + "?token=" + token; }
    const Tokens& TokensGiven() const { return tokens_; }
    void Run();
    void Stop() {
        asio::post(io_, [this] { Shutdown(); });
    }

    // For the sessions.
    // http::status::ok when the request may be served, else the status to refuse it with.
    http::status Allowed(const http::request<http::empty_body>& request, bool upgrade, std::string& why) const;
    // What the request's token lets it do (everything when none is asked for).
    Role RoleOf(const http::request<http::empty_body>& request) const;
    // The cookie in which a page keeps its token across a reload: one per
    // port, since a browser's cookies do not tell ports apart.
    std::string CookieName() const { return "vxr_live_" + std::to_string(port_); }
    void Connected(const std::shared_ptr<WsSession>& session);
    void Received(WsSession& session, const std::string& text, bool binary);
    void Closed(WsSession* session);
    void Track(const std::shared_ptr<HttpSession>& session);
    // Whether a page of `role` may open now (within the caps on pages and on
    // pages opening); false and why when not. Each page admitted leaves once.
    bool Admit(Role role, std::string& why);
    void Leave(Role role) { --(role == Role::kDrive ? tally_.driving : tally_.watching); }
    std::string Policy() const;
    bool Stopping() const { return stopping_; }
    const ServerOptions& Options() const { return options_; }

    // The sessions' accounting of what they hold, for Counts().
    void Holding(std::size_t page_bytes, std::size_t added) {
        tally_.queued_bytes += added;
        if (page_bytes > tally_.most_queued_bytes) tally_.most_queued_bytes = page_bytes;
    }
    void Released(std::size_t bytes) { tally_.queued_bytes -= bytes; }
    void Dropped(bool flooding) { ++(flooding ? tally_.dropped_flooding : tally_.dropped_behind); }
    ServerCounts Counts() const {
        ServerCounts counts;
        counts.pages = tally_.pages;
        counts.queued_bytes = tally_.queued_bytes;
        counts.most_queued_bytes = tally_.most_queued_bytes;
        counts.dropped_behind = tally_.dropped_behind;
        counts.dropped_flooding = tally_.dropped_flooding;
        counts.ticks = tally_.ticks;
        counts.refused_commands = tally_.refused_commands;
        counts.refused_pages = tally_.refused_pages;
        return counts;
    }

private:
    // server.cpp
    void Accept();
    void Arm();
    void OnTick(std::uint64_t generation);
    void RunTick();
    void FlushSoon();
    void WatchSoon();
    void Shutdown();

    // policy.cpp: the tokens, and the names a Host header may give, once the
    // address is bound.
    bool SetUpAccess(const asio::ip::address& address, std::string& error);

    // publisher.cpp
    void Publish();
    void SendChanges(bool stepped);
    void HeldBack(int tick, std::vector<std::size_t>& send);
    void TakeHeld(int tick, std::vector<std::size_t>& send);
    void SendGrown(std::vector<std::size_t> indices);
    void SendState();
    // Before a page joins: the pages already open catch up with it.
    void CatchUp();
    // A page that joins: the hello, the whole timeline, the picture and the state.
    void Welcome(WsSession& session);
    Shared PictureMessage() const;
    PanelState State() const;
    Shared TimelineMessage(std::size_t from) const;
    void Broadcast(const Shared& message, bool binary);

    // dispatch.cpp
    void Apply(WsSession& session, const Command& command);
    PanelFacts Facts() const;

    LiveTarget& target_;
    ServerOptions options_;
    // Written on the server's thread only, read from any; before io_, so that
    // a session freed with it still finds it.
    struct Tally {
        std::atomic<std::size_t> pages{0}, queued_bytes{0}, most_queued_bytes{0}, dropped_behind{0}, dropped_flooding{0};
        std::atomic<std::size_t> driving{0}, watching{0};  // pages admitted and not yet gone
        std::atomic<std::size_t> refused_commands{0}, refused_pages{0};
        std::atomic<std::uint64_t> ticks{0};
    } tally_;
    asio::io_context io_;
    tcp::acceptor acceptor_;
    asio::steady_timer tick_timer_;
    asio::steady_timer flush_timer_;  // paused: what commands changed goes out a tick's time later
    asio::steady_timer watch_timer_;  // the sources' watch, polled whether or not the panel runs
    asio::signal_set signals_;
    asio::steady_timer grace_;
    asio::steady_timer trim_timer_;  // gives the memory of pages that left back
    bool trim_armed_ = false;
    TokenBucket panel_commands_, reloads_, connects_;
    std::uint16_t port_ = 0;
    std::string host_;  // the address the links name, as a Host header does
    bool loopback_ = true;
    std::set<std::string> hosts_;  // what Host may say: our own names and addresses
    Tokens tokens_;

    std::vector<std::shared_ptr<WsSession>> pages_;
    std::vector<std::weak_ptr<HttpSession>> requests_;

    bool paused_ = false;
    double speed_ = 1.0;
    TickPacer pacer_{kTicksPerSecond, 1.0};
    std::uint64_t tick_generation_ = 0;  // a cancelled wait finds it moved on
    std::size_t timeline_sent_ = 0;
    std::uint64_t run_sent_ = 0;
    std::uint64_t picture_sent_ = 0;
    // Key runs that grew since their line went out (index -> the tick it
    // went out at; `dirty`: it grew since). While the panel runs a run's line
    // goes out again at most once a second, and once more when it stops
    // growing: the fuel pump's runs at every tick, which would otherwise be
    // an idle panel's whole traffic.
    struct Growing {
        int sent_tick;
        bool dirty;
    };
    std::map<std::size_t, Growing> growing_;
    PanelState state_sent_;  // the state as every page has it
    bool flush_armed_ = false;
    bool stopping_ = false;
};

}  // namespace bench::live
