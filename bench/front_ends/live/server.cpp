#include "server.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cctype>
#include <deque>
#include <iostream>
#include <limits>
#include <malloc.h>
#include <map>
#include <set>
#include <utility>  // before Asio 1.74, whose awaitable.hpp needs std::exchange

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>

#include "access.h"
#include "assets.h"
#include "bench/core/engine.h"
#include "event_json.h"
#include "host/tick.h"
#include "host_variables.h"
#include "pacer.h"
#include "protocol.h"

namespace bench::live {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr double kTicksPerSecond = host::kTicksPerSecond;
constexpr std::size_t kHeaderLimit = 8 * 1024;
// After a refused request the rest of it is read and dropped, up to this, so
// that the client reads the answer rather than a reset.
constexpr std::size_t kDrainBytes = 4 * 1024 * 1024;
constexpr auto kDrainTime = std::chrono::seconds(5);
// A frame above this closes the connection; one above kMaxCommandBytes gets an error.
constexpr std::size_t kMaxFrameBytes = 64 * 1024;
// A page being dropped has this long to take its last messages and the close.
constexpr auto kDropGrace = std::chrono::seconds(2);
constexpr auto kHttpTimeout = std::chrono::seconds(30);
// How often a watch of the sources is polled (it scans at its own rate).
constexpr auto kWatchPeriod = std::chrono::milliseconds(100);
// What one page's connection may bring that no frame's length bounds: bytes
// a second, and bytes that end no message (empty fragments, pings) before
// the page is dropped.
constexpr std::size_t kPageReadBytesPerSecond = 256 * 1024;
constexpr std::size_t kMaxBytesBetweenMessages = kMaxFrameBytes + 16 * 1024;
constexpr auto kPageCheckPeriod = std::chrono::seconds(1);
// Memory the pages held goes back to the system this long after they leave.
constexpr auto kTrimDelay = std::chrono::seconds(1);

// At most `burst` at once and `rate` a second after that, refilled on the
// steady clock whether the run is paused or not.
class TokenBucket {
public:
    TokenBucket(double burst, double rate) : burst_(burst), rate_(rate), tokens_(burst), refilled_(Clock::now()) {}
    bool Take() {
        const Clock::time_point now = Clock::now();
        tokens_ = std::min(burst_, tokens_ + std::chrono::duration<double>(now - refilled_).count() * rate_);
        refilled_ = now;
        if (tokens_ < 1) return false;
        tokens_ -= 1;
        return true;
    }
    std::string Text(const char* what) const {
        return "at most " + std::to_string(std::lround(burst_)) + " " + what + " at once and " +
               std::to_string(std::lround(rate_)) + " a second";
    }

private:
    double burst_, rate_, tokens_;
    Clock::time_point refilled_;
};

// A page's connection reads through this: it caps the bytes a second and
// counts those since the page's last whole message.
class PageReadPolicy {
public:
    std::size_t since_message = 0;

private:
    friend class beast::rate_policy_access;
    std::size_t available_read_bytes() const { return budget_; }
    std::size_t available_write_bytes() const { return std::numeric_limits<std::size_t>::max(); }
    void transfer_read_bytes(std::size_t n) {
        budget_ -= std::min(n, budget_);
        since_message += n;
    }
    void transfer_write_bytes(std::size_t) {}
    void on_timer() { budget_ = kPageReadBytesPerSecond; }
    std::size_t budget_ = kPageReadBytesPerSecond;
};
using PageStream = beast::basic_stream<tcp, asio::any_io_executor, PageReadPolicy>;

std::string_view View(beast::string_view v) { return {v.data(), v.size()}; }

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

using Shared = std::shared_ptr<const std::string>;
// A page's queue holds these, one per message.
constexpr std::size_t kQueueEntryBytes = sizeof(Shared) + 2 * sizeof(std::size_t);

Shared ErrorMessage(const std::string& text) {
    const json error = {{"type", "error"}, {"message", text}};
    return std::make_shared<const std::string>(error.dump(-1, ' ', false, json::error_handler_t::replace));
}

// An address as a URL and a Host header write it: IPv6 in brackets.
std::string HostName(const asio::ip::address& address) {
    return address.is_v6() ? "[" + address.to_string() + "]" : address.to_string();
}

// What a page without a valid token is shown instead of the panel.
constexpr std::string_view kRefusalPage =
    "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>Live panel: no entry</title></head>\n"
    "<body><h1>This panel is shared by link</h1>\n"
    "<p>Open one of the two links the bench printed when it started: one drives the panel, the other only watches it. "
    "This address without its token, or with a wrong or an old one, shows nothing more.</p></body></html>\n";

// Whether a Host header's name (an address, IPv6 in brackets, or "localhost") is this machine's loopback.
bool LoopbackName(const std::string& name) {
    if (name == "localhost") return true;
    beast::error_code bad;
    const std::string bare = name.front() == '[' ? name.substr(1, name.size() - 2) : name;
    const asio::ip::address address = asio::ip::make_address(bare, bad);
    return !bad && address.is_loopback();
}

// The state as the target gives it: what the pages were last sent, and what
// the next state is told against, without building JSON for what did not
// change.
struct PanelState {
    int tick = 0;
    bool paused = false;
    double speed = 1;
    bool engine = false;
    std::vector<LiveGauge> gauges;
    std::vector<LiveVariable> variables;
    std::vector<LiveReading> readings;
    bool watched = false;  // the build's status is part of it
    LiveBuild build;
};

bool Same(const LiveGauge& a, const LiveGauge& b) {
    return a.alias == b.alias && a.module == b.module && a.name == b.name && a.x == b.x && a.y == b.y &&
           a.width == b.width && a.height == b.height && a.installed == b.installed;
}
bool Same(const LiveVariable& a, const LiveVariable& b) { return a.name == b.name && a.owner == b.owner && a.value == b.value; }
bool Same(const LiveBuild& a, const LiveBuild& b) { return a.state == b.state && a.text == b.text && a.output == b.output; }

// Each reading says what it is, and whether the engine model moves it now
// (the core refuses to set it then).
bool Driven(const LiveReading& r, bool engine) { return engine && IsEngineReading(r.token); }
bool Same(const LiveReading& a, bool a_engine, const LiveReading& b, bool b_engine) {
    return a.token == b.token && a.value == b.value && a.low == b.low && a.high == b.high && a.slider_low == b.slider_low &&
           a.slider_high == b.slider_high && Driven(a, a_engine) == Driven(b, b_engine);
}

const std::string& Key(const LiveGauge& g) { return g.alias; }
const std::string& Key(const LiveVariable& v) { return v.name; }
std::uint32_t Key(const LiveReading& r) { return r.token; }

json Entry(const LiveGauge& g, bool) {
    return {{"alias", g.alias}, {"module", g.module}, {"name", g.name}, {"x", g.x}, {"y", g.y},
            {"width", g.width}, {"height", g.height}, {"installed", g.installed}};
}
json Entry(const LiveVariable& v, bool) { return {{"name", v.name}, {"owner", v.owner}, {"value", v.value}}; }
json Entry(const LiveReading& r, bool engine) {
    return {{"token", r.token}, {"label", HostVariableLabel(r.token)}, {"value", r.value}, {"low", r.low}, {"high", r.high},
            {"sliderLow", r.slider_low}, {"sliderHigh", r.slider_high}, {"driven", Driven(r, engine)}};
}
json Build(const LiveBuild& b) { return {{"state", b.state}, {"text", b.text}, {"output", b.output}}; }

template <class T> bool SameEntry(const T& a, bool, const T& b, bool) { return Same(a, b); }
bool SameEntry(const LiveReading& a, bool a_engine, const LiveReading& b, bool b_engine) { return Same(a, a_engine, b, b_engine); }

template <class T> json EntriesJson(const std::vector<T>& list, bool engine) {
    json entries = json::array();
    for (const T& e : list) entries.push_back(Entry(e, engine));
    return entries;
}

// The whole state, as a page is given it on connecting.
json StateJson(const PanelState& s) {
    json state = {{"type", "state"}, {"tick", s.tick}, {"paused", s.paused}, {"speed", s.speed}, {"engine", s.engine},
                  {"gauges", EntriesJson(s.gauges, s.engine)}, {"variables", EntriesJson(s.variables, s.engine)},
                  {"readings", EntriesJson(s.readings, s.engine)}};
    if (s.watched) state["build"] = Build(s.build);
    return state;
}

// Of one list: the entries new or changed, in the list's order, and the keys
// of those that went, in key order.
template <class T>
void ListDelta(const char* name, const std::vector<T>& before, bool before_engine, const std::vector<T>& now, bool now_engine,
               json& delta) {
    // Mostly the same entries in the same order: compared in place.
    bool aligned = before.size() == now.size();
    for (std::size_t i = 0; aligned && i < now.size(); ++i) aligned = Key(before[i]) == Key(now[i]);
    if (aligned) {
        json changed = json::array();
        for (std::size_t i = 0; i < now.size(); ++i) {
            if (!SameEntry(before[i], before_engine, now[i], now_engine)) changed.push_back(Entry(now[i], now_engine));
        }
        if (!changed.empty()) delta[name] = std::move(changed);
        return;
    }
    std::map<std::decay_t<decltype(Key(now.front()))>, const T*> had;
    for (const T& e : before) had[Key(e)] = &e;
    json changed = json::array();
    for (const T& e : now) {
        const auto it = had.find(Key(e));
        if (it == had.end() || !SameEntry(*it->second, before_engine, e, now_engine)) changed.push_back(Entry(e, now_engine));
        if (it != had.end()) had.erase(it);
    }
    if (!changed.empty()) delta[name] = std::move(changed);
    if (!had.empty()) {
        json gone = json::array();
        for (const auto& [key, entry] : had) gone.push_back(key);
        delta[std::string(name) + "Gone"] = std::move(gone);
    }
}

// What a page that has `before` needs to have `now`: the fields that changed,
// of each list the entries new or changed and, as "<list>Gone", the keys of
// those that went. The tick always: it names the state.
json StateDelta(const PanelState& before, const PanelState& now) {
    json delta = {{"type", "state"}, {"tick", now.tick}};
    if (before.paused != now.paused) delta["paused"] = now.paused;
    if (before.speed != now.speed) delta["speed"] = now.speed;
    if (before.engine != now.engine) delta["engine"] = now.engine;
    if (now.watched && (!before.watched || !Same(before.build, now.build))) delta["build"] = Build(now.build);
    ListDelta("gauges", before.gauges, before.engine, now.gauges, now.engine, delta);
    ListDelta("variables", before.variables, before.engine, now.variables, now.engine, delta);
    ListDelta("readings", before.readings, before.engine, now.readings, now.engine, delta);
    return delta;
}

bool Silent(const std::vector<std::int16_t>& samples) {
    return std::all_of(samples.begin(), samples.end(), [](std::int16_t v) { return v == 0; });
}

}  // namespace

std::size_t QueuedBytes(const std::string& message) {
    // Its bytes and the string around them, the shared block holding the
    // string (two counts and a vtable), its entry in the queue, and an
    // allocator's header on each of the two blocks: an upper estimate.
    constexpr std::size_t kAllocationHeader = 16;
    constexpr std::size_t kSharedBlock = sizeof(std::string) + 2 * sizeof(void*);
    return message.capacity() + 1 + kSharedBlock + kQueueEntryBytes + 2 * kAllocationHeader;
}

class WsSession;
class HttpSession;

class Server::Impl {
public:
    Impl(LiveTarget& target, ServerOptions options)
        : target_(target), options_(std::move(options)), acceptor_(io_), tick_timer_(io_), flush_timer_(io_), watch_timer_(io_),
          signals_(io_), grace_(io_), trim_timer_(io_),
          panel_commands_(options_.panel_command_burst, options_.panel_commands_per_second),
          reloads_(1, options_.reloads_per_second),
          connects_(options_.page_connect_burst, options_.page_connects_per_second) {
        paused_ = options_.paused;
        beast::error_code ec;
        const asio::ip::address address = asio::ip::make_address(options_.address, ec);
        host_ = ec ? options_.address : HostName(address);
    }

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
    void Accept();
    void Arm();
    void OnTick(std::uint64_t generation);
    void RunTick();
    void Publish();
    void SendChanges(bool stepped);
    void HeldBack(int tick, std::vector<std::size_t>& send);
    void TakeHeld(int tick, std::vector<std::size_t>& send);
    void SendGrown(std::vector<std::size_t> indices);
    void SendState();
    void FlushSoon();
    void WatchSoon();
    Shared PictureMessage() const;
    void Apply(WsSession& session, const Command& command);
    void Shutdown();

    PanelFacts Facts() const;
    PanelState State() const;
    Shared TimelineMessage(std::size_t from) const;
    void Broadcast(const Shared& message, bool binary);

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

// One WebSocket: the page's commands in, the run's messages out, in order.
class WsSession : public std::enable_shared_from_this<WsSession> {
public:
    // `role`: as Admit() let it in.
    WsSession(Server::Impl& server, tcp::socket socket, Role role)
        : server_(server), ws_(std::move(socket)), role_(role), deadline_(ws_.get_executor()), check_(ws_.get_executor()),
          commands_(server.Options().command_burst, server.Options().commands_per_second) {}
    ~WsSession() {
        while (!queue_.empty()) Pop();
        server_.Leave(role_);
    }

    void Start(http::request<http::empty_body> request) {
        ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
        ws_.set_option(websocket::stream_base::decorator([](websocket::response_type& response) {
            response.set(http::field::server, "vxr-live");
        }));
        ws_.read_message_max(kMaxFrameBytes);
        // Beast answers a ping by itself; a ping costs the page a command.
        ws_.control_callback([this](websocket::frame_type kind, beast::string_view) {
            if (kind == websocket::frame_type::ping && !commands_.Take()) pinged_too_much_ = true;
        });
        ws_.async_accept(request, beast::bind_front_handler(&WsSession::OnAccept, shared_from_this()));
    }

    bool Drives() const { return role_ == Role::kDrive; }

    void Send(const Shared& message, bool binary) {
        if (closing_) return;
        const std::size_t held = QueuedBytes(*message);
        const std::size_t limit = server_.Options().max_queued_bytes;
        if (queued_bytes_ + held > limit) {
            Drop("this page fell too far behind: more than " + std::to_string(limit) + " bytes waiting for it", false);
            return;
        }
        Push({message, binary, held});
    }

    // Ends the session: what is being written goes out, then `reason` as an
    // error when there is one, then the close; the rest is not sent.
    void Close(const std::string& reason = "") {
        if (closing_) return;
        closing_ = true;
        while (queue_.size() > (writing_ ? 1U : 0U)) Pop(/*back=*/true);
        if (!reason.empty()) {
            const Shared error = ErrorMessage(reason);
            Push({error, false, QueuedBytes(*error)});
        }
        if (!writing_ && queue_.empty()) SendClose();
        // A page that reads nothing would keep the write, and so the close,
        // waiting for ever: it is cut off.
        deadline_.expires_after(kDropGrace);
        deadline_.async_wait([self = shared_from_this()](beast::error_code ec) {
            if (!ec) beast::get_lowest_layer(self->ws_).close();
        });
    }

private:
    struct Outgoing {
        Shared data;
        bool binary;
        std::size_t held;  // what QueuedBytes() counted for it
    };
    static_assert(sizeof(Outgoing) <= kQueueEntryBytes, "a queue entry is counted whole");

    void Push(Outgoing outgoing) {
        queued_bytes_ += outgoing.held;
        server_.Holding(queued_bytes_, outgoing.held);
        queue_.push_back(std::move(outgoing));
        if (!writing_) WriteNext();
    }

    void Pop(bool back = false) {
        const std::size_t held = back ? queue_.back().held : queue_.front().held;
        back ? queue_.pop_back() : queue_.pop_front();
        queued_bytes_ -= held;
        server_.Released(held);
    }

    void Drop(const std::string& reason, bool flooding) {
        std::cerr << "live: closing a page: " << reason << "\n";
        server_.Dropped(flooding);
        Close(reason);
    }

    // What no message's reading sees: too many pings, or bytes that end no
    // message; looked at once a second while the page is open.
    void CheckSoon() {
        check_.expires_after(kPageCheckPeriod);
        check_.async_wait([self = shared_from_this()](beast::error_code ec) {
            if (ec || self->closing_) return;
            if (self->pinged_too_much_) {
                self->Drop("too many pings: " + self->commands_.Text("commands and pings"), true);
            } else if (self->ws_.next_layer().rate_policy().since_message > kMaxBytesBetweenMessages) {
                self->Drop("frames that end no message: more than " + std::to_string(kMaxBytesBetweenMessages) +
                               " bytes since the last whole one",
                           true);
            } else {
                self->CheckSoon();
            }
        });
    }

    void SendClose() {
        if (close_sent_) return;
        close_sent_ = true;
        beast::get_lowest_layer(ws_).expires_after(std::chrono::seconds(1));
        ws_.async_close(websocket::close_code::normal, [self = shared_from_this()](beast::error_code) {
            self->Finish();
        });
    }

    void OnAccept(beast::error_code ec) {
        if (ec) return;
        accepted_ = true;
        server_.Connected(shared_from_this());
        CheckSoon();
        Read();
    }

    void Read() {
        ws_.async_read(buffer_, beast::bind_front_handler(&WsSession::OnRead, shared_from_this()));
    }

    void OnRead(beast::error_code ec, std::size_t) {
        if (ec) {
            Finish();
            return;
        }
        ws_.next_layer().rate_policy().since_message = 0;
        if (!closing_ && !commands_.Take()) Drop("too many commands: " + commands_.Text("commands"), true);
        if (!closing_) {
            const std::string text = beast::buffers_to_string(buffer_.data());
            buffer_.consume(buffer_.size());
            server_.Received(*this, text, ws_.got_binary());
        }
        buffer_.consume(buffer_.size());
        // A closing page's commands are not read on; the close reads past them.
        if (!closing_) Read();
    }

    void WriteNext() {
        writing_ = true;
        ws_.binary(queue_.front().binary);
        ws_.async_write(asio::buffer(*queue_.front().data),
                        beast::bind_front_handler(&WsSession::OnWrite, shared_from_this()));
    }

    void OnWrite(beast::error_code ec, std::size_t) {
        writing_ = false;
        Pop();
        if (ec) {
            Finish();
        } else if (!queue_.empty()) {
            WriteNext();
        } else if (closing_) {
            SendClose();
        }
    }

    void Finish() {
        if (finished_) return;
        finished_ = true;
        closing_ = true;
        deadline_.cancel();
        check_.cancel();
        while (queue_.size() > (writing_ ? 1U : 0U)) Pop(/*back=*/true);
        if (accepted_) server_.Closed(this);
    }

    Server::Impl& server_;
    websocket::stream<PageStream> ws_;
    const Role role_;
    asio::steady_timer deadline_;
    asio::steady_timer check_;
    beast::flat_buffer buffer_;
    std::deque<Outgoing> queue_;  // the front is being written when writing_
    std::size_t queued_bytes_ = 0;
    TokenBucket commands_;  // what this page may still send
    bool pinged_too_much_ = false;
    bool accepted_ = false, writing_ = false, closing_ = false, close_sent_ = false, finished_ = false;
};

// One HTTP connection: the page's files, or the upgrade to the WebSocket.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
public:
    HttpSession(Server::Impl& server, tcp::socket socket) : server_(server), stream_(std::move(socket)) {}

    void Start() { Read(); }
    void Close() {
        beast::error_code ec;
        stream_.socket().close(ec);
    }

private:
    void Read() {
        parser_.emplace();
        parser_->header_limit(kHeaderLimit);
        parser_->body_limit(0);
        stream_.expires_after(kHttpTimeout);
        http::async_read(stream_, buffer_, *parser_, beast::bind_front_handler(&HttpSession::OnRead, shared_from_this()));
    }

    void OnRead(beast::error_code ec, std::size_t) {
        if (ec) {
            Refuse(ec);
            return;
        }
        http::request<http::empty_body> request = parser_->release();
        const bool upgrade = websocket::is_upgrade(request);
        std::string why;
        const http::status allowed = server_.Allowed(request, upgrade, why);
        if (allowed != http::status::ok) {
            Respond(Plain(request, allowed, why + "\n"), false);
            return;
        }
        std::string_view path(request.target().data(), request.target().size());
        path = path.substr(0, path.find('?'));
        const Role role = server_.RoleOf(request);
        if (role == Role::kNone) {
            http::response<http::string_body> response{http::status::forbidden, request.version()};
            response.set(http::field::content_type, upgrade ? "text/plain; charset=utf-8" : "text/html; charset=utf-8");
            response.body() = upgrade ? "forbidden: this panel is shared by link, and this page's token is missing or wrong\n"
                                      : std::string(kRefusalPage);
            response.prepare_payload();
            Respond(std::move(response), false);
            return;
        }
        if (upgrade) {
            if (path != "/ws") {
                Respond(Plain(request, http::status::not_found, "no WebSocket here\n"), false);
                return;
            }
            std::string full;
            if (!server_.Admit(role, full)) {
                auto response = Plain(request, http::status::service_unavailable, full + "\n");
                response.set(http::field::retry_after, "1");
                Respond(std::move(response), false);
                return;
            }
            stream_.expires_never();
            std::make_shared<WsSession>(server_, stream_.release_socket(), role)->Start(std::move(request));
            return;
        }
        if (request.method() != http::verb::get && request.method() != http::verb::head) {
            auto response = Plain(request, http::status::method_not_allowed, "only GET\n");
            response.set(http::field::allow, "GET, HEAD");
            Respond(std::move(response), request.keep_alive());
            return;
        }
        const PageAsset* asset = FindPageAsset(path);
        if (!asset) {
            Respond(Plain(request, http::status::not_found, "not found\n"), request.keep_alive());
            return;
        }
        http::response<http::string_body> response{http::status::ok, request.version()};
        response.set(http::field::content_type, std::string(asset->content_type));
        // The link's token kept for a reload of the page without it.
        const std::string_view token = QueryValue(View(request.target()), "token");
        if (!token.empty()) {
            response.set(http::field::set_cookie,
                         server_.CookieName() + "=" + std::string(token) + "; Path=/; HttpOnly; SameSite=Strict");
        }
        if (request.method() == http::verb::get) response.body() = std::string(asset->body);
        response.prepare_payload();
        if (request.method() == http::verb::head) response.content_length(asset->body.size());
        Respond(std::move(response), request.keep_alive());
    }

    // A request that could not be read whole is answered when it was one
    // (too long a header, a body, a malformed line), then the connection ends.
    void Refuse(beast::error_code ec) {
        http::status status = http::status::bad_request;
        std::string text = "bad request\n";
        if (ec == http::error::header_limit) {
            status = http::status::request_header_fields_too_large;
            text = "request header fields too large (at most " + std::to_string(kHeaderLimit) + " bytes)\n";
        } else if (ec == http::error::body_limit) {
            status = http::status::payload_too_large;
            text = "a request here has no body\n";
        }
        const bool malformed = ec.category() == http::make_error_code(http::error::header_limit).category() &&
                               ec != http::error::end_of_stream && ec != http::error::partial_message;
        if (!malformed) {
            Close();  // the client went away, or timed out
            return;
        }
        http::response<http::string_body> response{status, 11};
        response.set(http::field::content_type, "text/plain; charset=utf-8");
        response.body() = std::move(text);
        response.prepare_payload();
        Respond(std::move(response), false, /*drain=*/true);
    }

    http::response<http::string_body> Plain(const http::request<http::empty_body>& request, http::status status,
                                            std::string text) {
        http::response<http::string_body> response{status, request.version()};
        response.set(http::field::content_type, "text/plain; charset=utf-8");
        response.body() = std::move(text);
        response.prepare_payload();
        return response;
    }

    void Respond(http::response<http::string_body>&& response, bool keep_alive, bool drain = false) {
        response.set(http::field::server, "vxr-live");
        response.set(http::field::cache_control, "no-store");
        response.set("X-Content-Type-Options", "nosniff");
        response.set("Referrer-Policy", "no-referrer");
        response.set("Content-Security-Policy", server_.Policy());
        response.keep_alive(keep_alive && !server_.Stopping());
        auto held = std::make_shared<http::response<http::string_body>>(std::move(response));
        http::async_write(stream_, *held, [self = shared_from_this(), held, drain](beast::error_code ec, std::size_t) {
            if (ec || !held->keep_alive()) {
                beast::error_code ignored;
                self->stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
                if (!ec && drain) {
                    self->stream_.expires_after(kDrainTime);
                    self->Drain(kDrainBytes);
                } else {
                    self->Close();
                }
                return;
            }
            self->Read();
        });
    }

    // Closing with unread bytes would reset the connection, and the client
    // could lose the answer: the rest of its request is read and dropped.
    void Drain(std::size_t left) {
        buffer_.consume(buffer_.size());
        stream_.async_read_some(buffer_.prepare(std::min<std::size_t>(left, 64 * 1024)),
                                [self = shared_from_this(), left](beast::error_code ec, std::size_t n) {
                                    if (ec || n >= left) {
                                        self->Close();
                                        return;
                                    }
                                    self->Drain(left - n);
                                });
    }

    Server::Impl& server_;
    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::empty_body>> parser_;
};

bool Server::Impl::Listen(std::string& error) {
    beast::error_code ec;
    const asio::ip::address address = asio::ip::make_address(options_.address, ec);
    if (ec) {
        error = "not an address: " + options_.address;
        return false;
    }
    const tcp::endpoint endpoint(address, options_.port);
    acceptor_.open(endpoint.protocol(), ec);
    if (!ec) acceptor_.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) acceptor_.bind(endpoint, ec);
    if (!ec) acceptor_.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        error = "cannot listen on " + options_.address + ":" + std::to_string(options_.port) + ": " + ec.message();
        return false;
    }
    port_ = acceptor_.local_endpoint().port();
    loopback_ = address.is_loopback();
    if ((!loopback_ || options_.token) && !NewTokens(tokens_, error)) return false;
    // A page names the server by an address it listens on, or by a name of
    // this machine; bound to all addresses, by any of the machine's own.
    std::vector<std::string> names = {HostName(address)};
    if (address.is_unspecified()) {
        names = InterfaceAddresses(address.is_v6());
        // The links name an address another machine can reach, when there is one.
        const auto reachable = std::find_if(names.begin(), names.end(), [](const std::string& name) { return !LoopbackName(name); });
        host_ = reachable != names.end() ? *reachable : address.is_v6() ? "[::1]" : "127.0.0.1";
    } else {
        host_ = HostName(address);
    }
    names.push_back("localhost");  // a loopback address only reaches us from this machine
    if (!loopback_ && !MachineName().empty()) names.push_back(MachineName());
    const std::string port = ":" + std::to_string(port_);
    hosts_.clear();
    for (const std::string& name : names) {
        if (LoopbackName(name) && !loopback_ && !address.is_unspecified()) continue;  // bound elsewhere: not reached so
        hosts_.insert(Lower(name) + port);
    }
    return true;
}

std::string Server::Impl::Policy() const {
    // Only our own files and our own WebSocket; no framing by another page.
    std::string sockets;
    for (const std::string& host : hosts_) sockets += " ws://" + host;
    return "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' blob: data:; connect-src 'self'" +
           sockets + "; frame-ancestors 'none'; base-uri 'none'; form-action 'none'";
}

http::status Server::Impl::Allowed(const http::request<http::empty_body>& request, bool upgrade, std::string& why) const {
    // Two of either would leave it to each reader which one counts.
    if (request.count(http::field::host) != 1 || request.count(http::field::origin) > 1) {
        why = "bad request: one Host header, and at most one Origin";
        return http::status::bad_request;
    }
    // A page of another site may reach a loopback server; the browser's Origin
    // tells it apart, and Host tells a rebound name apart from ours.
    const auto host = request.find(http::field::host);
    if (!hosts_.count(Lower(std::string(host->value())))) {
        why = "forbidden: Host is not this server's address";
        return http::status::forbidden;
    }
    const auto origin = request.find(http::field::origin);
    if (origin == request.end()) {
        // A browser always names the page that opens a WebSocket.
        if (upgrade) {
            why = "forbidden: a WebSocket needs an Origin";
            return http::status::forbidden;
        }
        return http::status::ok;
    }
    const std::string value = Lower(std::string(origin->value()));
    for (const std::string& own : hosts_) {
        if (value == "http://" + own) return http::status::ok;
    }
    why = "forbidden: Origin is not this server's page";
    return http::status::forbidden;
}

Role Server::Impl::RoleOf(const http::request<http::empty_body>& request) const {
    const auto cookie = request.find(http::field::cookie);
    const std::string_view cookies = cookie == request.end() ? std::string_view() : View(cookie->value());
    return bench::live::RoleOf(tokens_, View(request.target()), cookies, CookieName());
}

void Server::Impl::Track(const std::shared_ptr<HttpSession>& session) {
    requests_.erase(std::remove_if(requests_.begin(), requests_.end(), [](const auto& w) { return w.expired(); }),
                    requests_.end());
    requests_.push_back(session);
}

void Server::Impl::Accept() {
    acceptor_.async_accept([this](beast::error_code ec, tcp::socket socket) {
        if (stopping_) return;
        if (ec) {
            // Out of descriptors, say: try again in a moment rather than spin.
            auto retry = std::make_shared<asio::steady_timer>(io_, std::chrono::milliseconds(100));
            retry->async_wait([this, retry](beast::error_code) {
                if (!stopping_) Accept();
            });
            return;
        }
        // Every write is a whole message: none waits for the last one's acknowledgement.
        socket.set_option(tcp::no_delay(true), ec);
        auto session = std::make_shared<HttpSession>(*this, std::move(socket));
        Track(session);
        session->Start();
        Accept();
    });
}

void Server::Impl::Run() {
    signals_.add(SIGINT);
    signals_.add(SIGTERM);
    signals_.async_wait([this](beast::error_code ec, int) {
        if (!ec) Shutdown();
    });
    Accept();
    pacer_.Restart(Clock::now(), speed_);
    if (!paused_) Arm();
    if (options_.watch != nullptr) WatchSoon();
    // The one line a person (or a test) needs to find the page.
    std::cout << "live: serving " << Url() << std::endl;
    if (tokens_.Required()) {
        std::cout << "live: drive the panel: " << Link(tokens_.drive) << "\n"
                  << "live: watch the panel: " << Link(tokens_.watch) << std::endl;
    }
    io_.run();
}

void Server::Impl::Arm() {
    tick_timer_.expires_at(pacer_.Next(Clock::now()));
    const std::uint64_t generation = ++tick_generation_;
    tick_timer_.async_wait([this, generation](beast::error_code) { OnTick(generation); });
}

void Server::Impl::OnTick(std::uint64_t generation) {
    if (generation != tick_generation_ || paused_ || stopping_) return;
    RunTick();
    Arm();
}

void Server::Impl::RunTick() {
    target_.Step();
    ++tally_.ticks;
    Publish();
}

void Server::Impl::Publish() {
    // Taken whether or not a page listens, so the sound does not pile up.
    const std::vector<std::int16_t> audio = target_.TakeAudio();
    if (pages_.empty()) return;
    SendChanges(true);
    SendState();
    // The page plays silence by itself when no sound comes.
    if (!audio.empty() && !Silent(audio)) {
        // Labelled with the tick it was heard in: the one before the tick just run.
        Broadcast(std::make_shared<const std::string>(AudioFrame(target_.AudioRate(), target_.Tick() - 1, audio)), true);
    }
}

// One state a tick, with what changed since the last; none when nothing did.
void Server::Impl::SendState() {
    PanelState now = State();
    json delta = StateDelta(state_sent_, now);
    const bool moved = state_sent_.tick != now.tick;
    state_sent_ = std::move(now);
    if (!moved && delta.size() == 2) return;  // the type and the tick: nothing new
    Broadcast(std::make_shared<const std::string>(delta.dump(-1, ' ', false, json::error_handler_t::replace)), false);
}

// Paused, no tick carries what the commands changed: it goes out once, a
// tick's time after the first of them.
void Server::Impl::FlushSoon() {
    if (flush_armed_ || stopping_) return;
    flush_armed_ = true;
    flush_timer_.expires_after(pacer_.Period());
    flush_timer_.async_wait([this](beast::error_code) {
        flush_armed_ = false;
        if (stopping_ || pages_.empty()) return;
        SendChanges(false);
        SendState();
    });
}

// A rebuild's news (and a module it reloaded) goes out when the watch has it,
// paused or not.
void Server::Impl::WatchSoon() {
    watch_timer_.expires_after(kWatchPeriod);
    watch_timer_.async_wait([this](beast::error_code ec) {
        if (ec || stopping_) return;
        if (options_.watch->Poll() && !pages_.empty()) {
            SendChanges(false);
            SendState();
        }
        WatchSoon();
    });
}

// The grown entries of the tick just run that go out now, and the held-back
// lines of runs that ended.
void Server::Impl::HeldBack(int tick, std::vector<std::size_t>& send) {
    std::set<std::size_t> grew;
    for (std::size_t index : target_.TimelineChanged()) {
        if (index >= timeline_sent_) continue;
        grew.insert(index);
        auto [it, first] = growing_.try_emplace(index, Growing{tick, false});
        if (first || paused_ || tick - it->second.sent_tick >= kTicksPerSecond) {
            send.push_back(index);
            it->second = {tick, false};
        } else {
            it->second.dirty = true;
        }
    }
    for (auto it = growing_.begin(); it != growing_.end();) {
        if (grew.count(it->first) != 0) {
            ++it;
            continue;
        }
        if (it->second.dirty) send.push_back(it->first);  // the run ended: its last line
        it = growing_.erase(it);
    }
}

// Every line held back, to go out now.
void Server::Impl::TakeHeld(int tick, std::vector<std::size_t>& send) {
    for (auto& [index, run] : growing_) {
        if (run.dirty) send.push_back(index);
        run = {tick, false};
    }
}

void Server::Impl::SendGrown(std::vector<std::size_t> indices) {
    if (indices.empty()) return;
    std::sort(indices.begin(), indices.end());
    json changed = json::array();
    for (std::size_t index : indices) changed.push_back({index, EventJson(target_.TimelineAt(index))});
    const json message = {{"type", "changed"}, {"events", changed}};
    Broadcast(std::make_shared<const std::string>(message.dump(-1, ' ', false, json::error_handler_t::replace)), false);
}

void Server::Impl::SendChanges(bool stepped) {
    const std::size_t count = target_.TimelineCount();
    const bool afresh = count < timeline_sent_ || target_.RunNumber() != run_sent_;
    if (afresh) {
        timeline_sent_ = 0;
        run_sent_ = target_.RunNumber();
        growing_.clear();
    } else {
        // Entries the pages have that grew in place go again, by index.
        const int tick = target_.Tick();
        std::vector<std::size_t> send;
        if (stepped) HeldBack(tick, send);
        if (paused_) TakeHeld(tick, send);  // a paused page shows every line as it stands
        SendGrown(std::move(send));
    }
    if (count != timeline_sent_ || afresh) Broadcast(TimelineMessage(timeline_sent_), false);
    timeline_sent_ = count;
    // The picture goes out only when the panel changed: it is most of the bytes.
    const std::uint64_t version = target_.PictureVersion();
    if (version != picture_sent_) {
        Broadcast(PictureMessage(), true);
        picture_sent_ = version;
    }
}

Shared Server::Impl::PictureMessage() const {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
    target_.Picture(width, height, rgb);
    return std::make_shared<const std::string>(PictureFrame(width, height, rgb));
}

Shared Server::Impl::TimelineMessage(std::size_t from) const {
    json events = json::array();
    for (const TimelineEntry& e : target_.Timeline(from)) events.push_back(EventJson(e));
    const json message = {{"type", "timeline"}, {"from", from}, {"events", events}};
    return std::make_shared<const std::string>(message.dump(-1, ' ', false, json::error_handler_t::replace));
}

PanelState Server::Impl::State() const {
    PanelState state;
    state.tick = target_.Tick();
    state.paused = paused_;
    state.speed = speed_;
    state.engine = target_.EngineModel();
    state.gauges = target_.Gauges();
    state.variables = target_.Variables();
    state.readings = target_.Readings();
    if (options_.watch != nullptr) {
        state.watched = true;
        state.build = options_.watch->Status();
    }
    return state;
}

// What a command is checked against; the picture's size without a copy of it.
PanelFacts Server::Impl::Facts() const {
    PanelFacts facts;
    target_.PictureSize(facts.width, facts.height);
    facts.gauges = target_.Gauges();
    facts.variables = target_.Variables();
    facts.readings = target_.Readings();
    return facts;
}

void Server::Impl::Broadcast(const Shared& message, bool binary) {
    // A send may close a page that fell behind; walk a copy.
    const auto pages = pages_;
    for (const auto& page : pages) page->Send(message, binary);
}

void Server::Impl::Connected(const std::shared_ptr<WsSession>& session) {
    if (stopping_) {
        session->Close();
        return;
    }
    // The pages already open get what changed since the last tick first, so
    // that from here on every page has had the same.
    if (!pages_.empty()) {
        SendChanges(false);
        std::vector<std::size_t> held;
        TakeHeld(target_.Tick(), held);
        SendGrown(std::move(held));
        SendState();
    } else {
        growing_.clear();  // nobody had their lines
    }
    pages_.push_back(session);
    tally_.pages = pages_.size();
    const json hello = {{"type", "hello"},
                        {"tickRate", kTicksPerSecond},
                        {"audioRate", target_.AudioRate()},
                        {"speeds", {0.25, 1, 4}},
                        {"maxMessage", kMaxCommandBytes},
                        {"margin", target_.PanelMargin()},
                        {"role", session->Drives() ? "drive" : "watch"}};
    session->Send(std::make_shared<const std::string>(hello.dump()), false);
    session->Send(TimelineMessage(0), false);
    session->Send(PictureMessage(), true);
    // The whole state; what follows is what changed.
    state_sent_ = State();
    json full = StateJson(state_sent_);
    full["full"] = true;
    session->Send(std::make_shared<const std::string>(full.dump(-1, ' ', false, json::error_handler_t::replace)), false);
    timeline_sent_ = target_.TimelineCount();
    run_sent_ = target_.RunNumber();
    picture_sent_ = target_.PictureVersion();
}

bool Server::Impl::Admit(Role role, std::string& why) {
    const bool drives = role == Role::kDrive;
    const std::size_t cap = drives ? options_.max_driving_pages : options_.max_watching_pages;
    std::atomic<std::size_t>& open = drives ? tally_.driving : tally_.watching;
    if (open >= cap) {
        ++tally_.refused_pages;
        why = "this panel has its " + std::to_string(cap) + (drives ? " driving" : " watching") + " pages already";
        return false;
    }
    if (!connects_.Take()) {
        ++tally_.refused_pages;
        why = "too many pages opening: the panel lets " + connects_.Text("pages") + " open";
        return false;
    }
    ++open;
    return true;
}

void Server::Impl::Closed(WsSession* session) {
    pages_.erase(std::remove_if(pages_.begin(), pages_.end(), [session](const auto& p) { return p.get() == session; }),
                 pages_.end());
    tally_.pages = pages_.size();
    // What the pages that left held goes back to the system, not only to the heap.
    if (!trim_armed_ && !stopping_) {
        trim_armed_ = true;
        trim_timer_.expires_after(kTrimDelay);
        trim_timer_.async_wait([this](beast::error_code ec) {
            trim_armed_ = false;
            if (!ec) malloc_trim(0);
        });
    }
    if (stopping_ && pages_.empty()) grace_.cancel();  // the last page said goodbye: stop now
}

void Server::Impl::Received(WsSession& session, const std::string& text, bool binary) {
    auto refuse = [&session](const std::string& message) {
        const json error = {{"type", "error"}, {"message", message}};
        session.Send(std::make_shared<const std::string>(error.dump(-1, ' ', false, json::error_handler_t::replace)), false);
    };
    if (!session.Drives()) {
        refuse("this page only watches the panel: it sends no commands");
        return;
    }
    if (!panel_commands_.Take()) {
        ++tally_.refused_commands;
        refuse("not applied: the panel takes " + panel_commands_.Text("commands") + " from all its pages together");
        return;
    }
    if (binary) {
        refuse("binary messages are not accepted");
        return;
    }
    Command command;
    std::string error;
    if (!ParseCommand(text, [this] { return Facts(); }, command, error)) {
        refuse(error);
        return;
    }
    Apply(session, command);
}

void Server::Impl::Apply(WsSession& session, const Command& command) {
    std::string error;
    bool done = true;
    switch (command.type) {
    case CommandType::kAct: done = target_.Act(command.action, error); break;
    case CommandType::kReload:
        if (!reloads_.Take()) {
            done = false;
            error = "not reloaded: the panel reloads at most " + std::to_string(std::lround(options_.reloads_per_second)) +
                    " times a second";
            break;
        }
        done = target_.Reload(error);
        break;
    case CommandType::kPause:
        if (command.on != paused_) {
            paused_ = command.on;
            ++tick_generation_;
            tick_timer_.cancel();
            if (!paused_) {
                pacer_.Restart(Clock::now(), speed_);
                Arm();
            }
        }
        break;
    case CommandType::kStep:
        // One tick by hand: the run stays paused after it.
        if (!paused_) {
            paused_ = true;
            ++tick_generation_;
            tick_timer_.cancel();
        }
        RunTick();
        break;
    case CommandType::kSpeed:
        speed_ = command.speed;
        pacer_.Restart(Clock::now(), speed_);
        if (!paused_) {
            ++tick_generation_;
            tick_timer_.cancel();
            Arm();
        }
        break;
    case CommandType::kSave: {
        const json reply = {{"type", "scenario"}, {"text", target_.SaveScenario()}};
        session.Send(std::make_shared<const std::string>(reply.dump(-1, ' ', false, json::error_handler_t::replace)), false);
        return;
    }
    }
    if (!done) {
        const json reply = {{"type", "error"}, {"message", error.empty() ? "refused" : error}};
        session.Send(std::make_shared<const std::string>(reply.dump(-1, ' ', false, json::error_handler_t::replace)), false);
    }
    // Running, the next tick's state answers every command since the last;
    // paused (a pause, a reload), one state a tick's time later does.
    if (paused_) FlushSoon();
}

void Server::Impl::Shutdown() {
    if (stopping_) return;
    stopping_ = true;
    beast::error_code ec;
    acceptor_.close(ec);
    signals_.cancel(ec);
    ++tick_generation_;
    tick_timer_.cancel();
    flush_timer_.cancel();
    watch_timer_.cancel();
    trim_timer_.cancel();
    const auto pages = pages_;
    for (const auto& page : pages) page->Close();
    for (const auto& weak : requests_) {
        if (auto request = weak.lock()) request->Close();
    }
    // A page that does not answer the close in time is simply dropped.
    grace_.expires_after(std::chrono::seconds(2));
    grace_.async_wait([this](beast::error_code) { io_.stop(); });
    if (pages.empty()) grace_.cancel();
}

Server::Server(LiveTarget& target, ServerOptions options) : impl_(std::make_unique<Impl>(target, std::move(options))) {}
Server::~Server() = default;
bool Server::Listen(std::string& error) { return impl_->Listen(error); }
std::uint16_t Server::Port() const { return impl_->Port(); }
std::string Server::Url() const { return impl_->Url(); }
bool Server::IsLoopback() const { return impl_->IsLoopback(); }
std::string Server::DriveLink() const { return impl_->Link(impl_->TokensGiven().drive); }
std::string Server::WatchLink() const { return impl_->Link(impl_->TokensGiven().watch); }
void Server::Run() { impl_->Run(); }
void Server::Stop() { impl_->Stop(); }
ServerCounts Server::Counts() const { return impl_->Counts(); }

}  // namespace bench::live
