// The live server in front of the fake panel: every command the page may
// send is checked before the panel sees it, and only our own page reaches it.
#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>  // before Asio 1.74, whose awaitable.hpp needs std::exchange
#include <vector>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>

#include "access.h"
#include "fake_panel.h"
#include "host/tick.h"
#include "host_variables.h"
#include "protocol.h"
#include "server.h"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using nlohmann::json;
using bench::live::Command;
using bench::live::CommandType;
using bench::ActionKind;
using bench::live::PanelFacts;

// Builds the facts the parser checks commands against from a panel that has run no tick, so they
// describe it at rest. Picture fills width and height through its reference arguments; the pixels
// land in rgb and are thrown away. The tables below depend on what this gives: a 160 by 100 panel,
// the variables tone_power and tone_light, the tokens 240, 170 and 241, and the gauge toner.
PanelFacts FakeFacts() {
    live_test::FakePanel panel;
    PanelFacts facts;
    std::vector<std::uint8_t> rgb;
    panel.Picture(facts.width, facts.height, rgb);
    facts.gauges = panel.Gauges();
    facts.variables = panel.Variables();
    facts.readings = panel.Readings();
    return facts;
}

// Goes over the accepted commands in two passes: a table that checks which type and action kind
// each text becomes, then two commands parsed again to see that their fields arrive in the action.
TEST(LiveCommands, TheCommandsThePageSendsAreTaken) {
    const PanelFacts facts = FakeFacts();
    struct Row {
        const char* text;
        CommandType type;
        ActionKind action = ActionKind::Write;  // kAct: which
    };
    // Many rows sit on the edge of what is allowed, and the refusal table in the next test holds
    // their neighbours one step further. On a 160 by 100 panel, 159,99 is the last pixel taken and
    // 160 or 100 is refused; 2147483647 is the last value a write takes and 2147483648 is refused.
    const Row rows[] = {
        {R"({"type":"click","x":0,"y":0})", CommandType::kAct, ActionKind::ClickPanel},
        {R"({"type":"click","x":159,"y":99})", CommandType::kAct, ActionKind::ClickPanel},
        {R"({"type":"write","name":"tone_power","value":-2147483648})", CommandType::kAct, ActionKind::Write},
        {R"({"type":"write","name":"tone_light","value":2147483647})", CommandType::kAct, ActionKind::Write},
        {R"({"type":"host","token":240,"value":9000})", CommandType::kAct, ActionKind::Host},
        {R"({"type":"host","token":241,"value":0.5})", CommandType::kAct, ActionKind::Host},
        {R"({"type":"engine","on":false})", CommandType::kAct, ActionKind::Engine},
        {R"({"type":"pause","on":true})", CommandType::kPause},
        {R"({"type":"step"})", CommandType::kStep},
        {R"({"type":"speed","value":0.25})", CommandType::kSpeed},
        {R"({"type":"speed","value":4})", CommandType::kSpeed},
        {R"({"type":"kill","alias":"toner"})", CommandType::kAct, ActionKind::Kill},
        {R"({"type":"install","alias":"toner"})", CommandType::kAct, ActionKind::Install},
        {R"({"type":"reload"})", CommandType::kReload},
        {R"({"type":"save"})", CommandType::kSave},
    };
    for (const Row& row : rows) {
        Command command;
        std::string error;
        EXPECT_TRUE(bench::live::ParseCommand(row.text, facts, command, error)) << row.text << ": " << error;
        EXPECT_EQ(command.type, row.type) << row.text;
        // The action is compared just for kAct. The rows of other types leave the table's action
        // at its default, Write, which says nothing about what the parser put there.
        if (row.type == CommandType::kAct) {
            EXPECT_EQ(command.action.kind, row.action) << row.text;
        }
    }
    Command command;
    std::string error;
    ASSERT_TRUE(bench::live::ParseCommand(R"({"type":"write","name":"tone_power","value":-7})", facts, command, error));
    EXPECT_EQ(command.action.name, "tone_power");
    EXPECT_EQ(command.action.int_value, -7);
    // The same Command is handed in a second time, after a write, so this also shows that a
    // click's x and y are set over whatever the earlier parse left.
    ASSERT_TRUE(bench::live::ParseCommand(R"({"type":"click","x":30,"y":41})", facts, command, error));
    EXPECT_EQ(command.action.x, 30);
    EXPECT_EQ(command.action.y, 41);
}

// Checks both halves of a refusal: the parser returns false, and the error it fills in holds a
// part that tells this cause from the others. Rewording a message in the parser therefore means
// changing the matching part here.
TEST(LiveCommands, ABadCommandIsRefusedWithAReason) {
    const PanelFacts facts = FakeFacts();
    struct Row {
        std::string text;
        const char* reason;  // a part of the message the page shows
    };
    // Each text is meant to break one rule. A value of 1.0 is refused for a write because JSON
    // reads it as a floating number, though it is whole. 1e999 is too large for a double, so the
    // parser itself fails and the reason is "not JSON", not the range. The step followed by
    // kMaxCommandBytes spaces would be a valid command but for its length.
    const Row rows[] = {
        {"not json", "not JSON"},
        {"[1,2]", "object"},
        {R"({"x":1})", "\"type\""},
        {R"({"type":7})", "\"type\""},
        {R"({"type":"launch"})", "unknown message type \"launch\""},
        {R"({"type":"step","extra":1})", "unexpected field \"extra\""},
        {R"({"type":"click","x":1})", "missing field \"y\""},
        {R"({"type":"click","x":160,"y":0})", "pixel of the 160x100 panel"},
        {R"({"type":"click","x":0,"y":100})", "pixel"},
        {R"({"type":"click","x":-1,"y":0})", "pixel"},
        {R"({"type":"click","x":1.5,"y":0})", "pixel"},
        {R"({"type":"write","name":"tone_powerx","value":1})", "no named variable \"tone_powerx\""},
        {R"({"type":"write","name":"","value":1})", "1 to 64 characters"},
        {R"({"type":"write","name":")" + std::string(65, 'a') + R"(","value":1})", "1 to 64 characters"},
        {R"({"type":"write","name":1,"value":1})", "must be a string"},
        {R"({"type":"write","name":"tone_power","value":2147483648})", "32-bit integer"},
        {R"({"type":"write","name":"tone_power","value":-2147483649})", "32-bit integer"},
        {R"({"type":"write","name":"tone_power","value":"1"})", "32-bit integer"},
        {R"({"type":"write","name":"tone_power","value":1.0})", "32-bit integer"},
        {R"({"type":"host","token":1,"value":0})", "not one this panel reads"},
        {R"({"type":"host","token":240,"value":9000.5})", "from 0.0 to 9000.0"},
        {R"({"type":"host","token":240,"value":-0.1})", "from 0.0"},
        {R"({"type":"host","token":240,"value":1e999})", "not JSON"},
        {R"({"type":"host","token":240,"value":null})", "finite"},
        {R"({"type":"engine","on":1})", "true or false"},
        {R"({"type":"speed","value":2})", "0.25, 1 or 4"},
        {R"({"type":"kill","alias":"starter"})", "no gauge \"starter\""},
        {"{\"type\":\"step\"}" + std::string(bench::live::kMaxCommandBytes, ' '), "too long"},
        // The parser alone would take these: a repeated key, the last one
        // winning, and a byte order mark it skips.
        {R"({"type":"exec","type":"save"})", "repeats the key \"type\""},
        {R"({"type":"save","type":"save"})", "repeats the key \"type\""},
        {R"({"":1,"":2})", "repeats the key \"\""},
        {R"({"type":"step","a":{"b":1,"b":2}})", "repeats the key \"b\""},
        {R"({"type":"step","a":[{"b":1},{"b":2}]})", "unexpected field \"a\""},  // a key again, in another object
        {R"({"type":"step","a":{"type":1}})", "unexpected field \"a\""},
        {"\xEF\xBB\xBF{\"type\":\"step\"}", "byte order mark"},
    };
    // A fresh Command and error for each row, so that no reason left by the row before can satisfy
    // the search.
    for (const Row& row : rows) {
        Command command;
        std::string error;
        EXPECT_FALSE(bench::live::ParseCommand(row.text, facts, command, error)) << row.text;
        EXPECT_NE(error.find(row.reason), std::string::npos) << row.text << " gave: " << error;
    }
}

// How long a test waits for what it expects before it fails; no test
// asserts how long anything takes.
constexpr auto kPatience = std::chrono::seconds(60);

// A server on its own thread, in front of a fake panel of its own.
struct Running {
    // The panel is declared before the server, so it exists when the server is constructed with it
    // and outlives it on destruction. Keep the members in that order.
    explicit Running(bench::live::ServerOptions options) : server(panel, std::move(options)) {}
    // The thread is joinable only if Start got as far as creating it. After a failed Listen there
    // is no Run to stop, and the destructor does nothing. When there is one, the join must come
    // before the members go: destroying a joinable std::thread ends the process, and Run is still
    // using the server and the panel.
    ~Running() {
        if (thread.joinable()) {
            server.Stop();
            thread.join();
        }
    }
    // Listen runs on the calling thread, before the server's own thread exists. A bind that fails
    // is thus reported through error, and the port is read and stored before Run can touch the
    // server. After a true return a test can connect to port at once.
    bool Start(std::string& error) {
        if (!server.Listen(error)) return false;
        port = server.Port();
        // The lambda keeps a pointer to this object, so a Running must stay where it was built
        // until its destructor has joined the thread.
        thread = std::thread([this] { server.Run(); });
        return true;
    }
    live_test::FakePanel panel;
    bench::live::Server server;
    std::uint16_t port = 0;
    std::thread thread;
};

// Bytes to the server and its one answer back.
http::response<http::string_body> Exchange(const std::string& address, std::uint16_t port, const std::string& bytes) {
    // The calls here are the forms without an error code: a failed connect, write or read throws,
    // and the test fails with the exception. The bytes go out exactly as given, with no check by
    // the client, which is what lets tests send garbage, repeated headers and oversized headers.
    asio::io_context io;
    beast::tcp_stream stream(io);
    stream.connect(tcp::endpoint(asio::ip::make_address(address), port));
    asio::write(stream, asio::buffer(bytes));
    beast::flat_buffer buffer;
    http::response<http::string_body> response;
    // Returns once one whole response has been parsed; the connection closes when the stream goes
    // out of scope. Each call is thus one connection with one request.
    http::read(stream, buffer, response);
    return response;
}

// Turns the request into text and hands it to the overload above. Nothing is added on the way: no
// Host, and no Content-Length either, since prepare_payload is not called. What a test sets on the
// request is what the server reads.
http::response<http::string_body> Exchange(const std::string& address, std::uint16_t port,
                                           http::request<http::string_body> request) {
    std::ostringstream bytes;
    bytes << request;
    return Exchange(address, port, bytes.str());
}

http::response<http::string_body> Fetch(const std::string& address, std::uint16_t port, const std::string& target,
                                        const std::string& host, const std::string& origin = "",
                                        http::verb verb = http::verb::get) {
    // 11 is how Beast writes HTTP/1.1. An Origin header is sent just when one is given, as a
    // browser leaves it out of a plain navigation, so the empty default tests a request without
    // one.
    http::request<http::string_body> request{verb, target, 11};
    request.set(http::field::host, host);
    if (!origin.empty()) request.set(http::field::origin, origin);
    return Exchange(address, port, std::move(request));
}

// The page's end of the WebSocket.
// A state as the page keeps it: the whole one it was given on connecting,
// and then each message's changes (lists by their entries' keys).
void MergeState(json& state, const json& message) {
    // A full state replaces what was kept, entries and all, so nothing of an earlier state can
    // linger. The "full" mark is dropped because it describes the message and not the panel.
    if (message.contains("full")) {
        state = message;
        state.erase("full");
        return;
    }
    // Plain fields overwrite the kept ones. The three lists are merged further down, and fields
    // ending in "Gone" are instructions to remove, so neither may be copied here: copying
    // "variables" would replace the whole list by the few entries that changed.
    for (const auto& [field, value] : message.items()) {
        if (field == "gauges" || field == "variables" || field == "readings") continue;
        // The length is tested first so that size() - 4 cannot wrap round below zero. For
        // "variablesGone", 13 characters, the comparison starts at 9 and matches.
        if (field.size() > 4 && field.compare(field.size() - 4, 4, "Gone") == 0) continue;
        state[field] = value;
    }
    // The changes of each list are matched by the field that identifies an entry. A known entry is
    // replaced in place and a new one goes to the end, so positions stay put while entries live;
    // the tests rely on this when they read variables[0] or readings[2].
    for (const auto& [list, key] : {std::pair{"gauges", "alias"}, {"variables", "name"}, {"readings", "token"}}) {
        json& entries = state[list];
        for (const json& entry : message.value(list, json::array())) {
            auto at = std::find_if(entries.begin(), entries.end(), [&](const json& e) { return e[key] == entry[key]; });
            if (at != entries.end()) *at = entry;
            else entries.push_back(entry);
        }
        // A "Gone" list holds bare keys, not entries, for example ["tone_power"]. It is applied
        // after the changes, so an entry named in both would end up removed.
        for (const json& gone : message.value(std::string(list) + "Gone", json::array())) {
            entries.erase(std::remove_if(entries.begin(), entries.end(), [&](const json& e) { return e[key] == gone; }), entries.end());
        }
    }
}

// A blocking client for one thread. The constructor makes the TCP connection, Open does the
// WebSocket handshake, and then messages are sent and read in turn. The reading calls go through
// Read, which gives up after kPatience, and states are merged on the way, so a caller sees a whole
// state however little the server sent.
class Page {
public:
    // A small receive buffer makes a page that does not read fill up soon.
    Page(const std::string& address, std::uint16_t port, int receive_buffer = 0) : ws_(io_) {
        const auto ip = asio::ip::make_address(address);
        tcp::socket& socket = beast::get_lowest_layer(ws_).socket();
        // The socket is opened by hand, not by connect, so that the receive buffer can be set
        // before the connection is made. TCP settles its window scaling as it connects, and a size
        // set later may not hold back the sender in the same way.
        socket.open(ip.is_v6() ? tcp::v6() : tcp::v4());
        if (receive_buffer > 0) socket.set_option(asio::socket_base::receive_buffer_size(receive_buffer));
        socket.connect(tcp::endpoint(ip, port));
        socket.set_option(tcp::no_delay(true));  // each command out at once
        host_ = (ip.is_v6() ? "[" + ip.to_string() + "]" : ip.to_string()) + ":" + std::to_string(port);
    }
    explicit Page(std::uint16_t port) : Page("127.0.0.1", port) {}

    void Open(const std::string& origin, beast::error_code& ec, const std::string& target = "/ws",
              const std::string& cookie = "") {
        // The decorator is stored in the stream and called during the handshake, so it holds its
        // own copies of the strings. An empty origin or cookie leaves the header out altogether,
        // which is a case of its own for the server.
        ws_.set_option(websocket::stream_base::decorator([origin, cookie](websocket::request_type& request) {
            if (!origin.empty()) request.set(http::field::origin, origin);
            if (!cookie.empty()) request.set(http::field::cookie, cookie);
        }));
        // A refusal comes back in ec and does not throw, because for several tests the refusal is
        // the expected result: a server that answers without upgrading gives upgrade_declined.
        ws_.handshake(host_, target, ec);
    }
    void Open(beast::error_code& ec) { Open("http://" + host_, ec); }
    // Throws when the connection is gone. Tests that expect to be cut off use TrySend, which
    // returns false instead.
    void Send(const std::string& text) {
        ws_.text(true);
        ws_.write(asio::buffer(text));
    }
    // False once the server no longer takes them: a ping, an empty frame that does not end its message.
    bool TryPing() {
        beast::error_code ec;
        ws_.ping({}, ec);
        return !ec;
    }
    bool TrySendFragment() {
        beast::error_code ec;
        ws_.text(true);
        // False here means that the frame is not the last of its message. The first call begins a
        // text message and the later ones continue it, with no byte of content, so the server is
        // sent frames without end and no message whose length it could measure.
        ws_.write_some(false, asio::const_buffer(), ec);
        return !ec;
    }
    // False once the server no longer takes what this page sends.
    bool TrySend(const std::string& text) {
        beast::error_code ec;
        ws_.text(true);
        ws_.write(asio::buffer(text), ec);
        return !ec;
    }
    // The next JSON message of `type`, skipping the rest.
    json Next(const std::string& type) {
        // Messages of other types are read and dropped, but their effect is kept: a state passed
        // over has already been merged and recorded, and sound frames have been counted. Waiting
        // for an "error" therefore loses no change of state.
        for (;;) {
            json message = Next();
            if (message["type"] == type) return message;
        }
    }
    // The next JSON message.
    json Next() {
        // Binary messages are skipped here, after Read has counted those that are sound. Throws
        // both when the connection ends and when nothing comes in time, so a caller that returns
        // has a real message.
        for (;;) {
            beast::flat_buffer buffer;
            beast::error_code ec;
            Read(buffer, ec);
            if (ec) throw std::runtime_error("the connection ended: " + ec.message());
            if (ws_.got_text()) return Parse(buffer);
        }
    }
    // One message of any kind; false when the connection has ended.
    bool Take() {
        // Takes exactly one message, text or binary, without merging it. A page that has to fall
        // behind by a known amount needs this, as Next may read several.
        beast::flat_buffer buffer;
        beast::error_code ec;
        Read(buffer, ec);
        return !ec;
    }
    // Every JSON message still to come, until the connection ends.
    std::vector<json> Rest() {
        // For a connection that the server is expected to end: the last thing a dropped page was
        // told is among these messages. If the server neither sends nor closes within kPatience,
        // Read throws and the test fails rather than hangs.
        std::vector<json> messages;
        for (;;) {
            beast::flat_buffer buffer;
            beast::error_code ec;
            Read(buffer, ec);
            if (ec) return messages;
            if (ws_.got_text()) messages.push_back(Parse(buffer));
        }
    }
    // The state messages as they came, before merging.
    const std::vector<json>& states() const { return states_; }
    // Binary frames of the sound taken so far.
    int audio_frames() const { return audio_frames_; }

private:
    // A message; a state as the page has it once merged.
    json Parse(const beast::flat_buffer& buffer) {
        // A state is recorded as it came and then merged, and the caller gets a copy of the merged
        // one. So states() shows what went over the wire, while Next shows what a page would
        // display. Recording can move the vector, so a reference taken from states() is good only
        // until the next read.
        json message = json::parse(beast::buffers_to_string(buffer.data()));
        if (message["type"] != "state") return message;
        states_.push_back(message);
        MergeState(state_, message);
        return state_;
    }

    void Read(beast::flat_buffer& buffer, beast::error_code& ec) {
        // The read is asynchronous only so that it can have a time limit. The handler writes to
        // this function's locals by reference, so the function must not be left before the handler
        // has run, not even on the way out by an exception.
        bool done = false;
        ws_.async_read(buffer, [&](beast::error_code e, std::size_t) {
            ec = e;
            done = true;
        });
        // An io_context that has run out of work stays stopped, and run_for would return at once
        // without reading. The restart makes it usable again for each message.
        io_.restart();
        io_.run_for(kPatience);
        if (done) {
            // Sound is told from the other binary messages by its first byte. The size is checked
            // before that byte is read, since a binary message may be empty.
            if (!ec && ws_.got_binary() && buffer.size() > 0 &&
                static_cast<const std::uint8_t*>(buffer.data().data())[0] == bench::live::kAudioFrame) {
                ++audio_frames_;
            }
            return;
        }
        // In time, nothing came. Closing the socket makes the pending read finish with an error,
        // and running the context again lets its handler run while buffer, ec and done still
        // exist. Throwing without this would leave a handler with references to dead locals.
        beast::get_lowest_layer(ws_).close();
        io_.restart();
        io_.run();
        throw std::runtime_error("no message from the server in time");
    }

    // Declared before the stream that is built on it, and so destroyed after it.
    asio::io_context io_;
    websocket::stream<beast::tcp_stream> ws_;
    std::string host_;
    json state_ = json::object();
    std::vector<json> states_;
    int audio_frames_ = 0;
};

// Waits for the server's own counts to show what a test expects.
template <class Condition>
bool Eventually(const bench::live::Server& server, Condition condition) {
    // The counts are asked for first and the clock after, so a condition that already holds
    // returns true without a wait. Between looks it sleeps 5 ms. Tests use this because a drop or
    // a close is noticed on the server's thread, some time after the client's call has returned.
    const auto until = std::chrono::steady_clock::now() + kPatience;
    while (!condition(server.Counts())) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The default server, in front of a fake panel, on the IPv4 loopback.
class LiveServer : public ::testing::Test {
protected:
    void SetUp() override {
        running_ = std::make_unique<Running>(bench::live::ServerOptions{});
        std::string error;
        // A fatal failure in SetUp keeps the test body from running, so no test works with a port
        // of 0.
        ASSERT_TRUE(running_->Start(error)) << error;
        port_ = running_->port;
    }
    // Stops the server and joins its thread. The pages a test opens are locals of its body, so
    // they are closed before this, while the server is still running.
    void TearDown() override { running_.reset(); }

    std::string Own() const { return "127.0.0.1:" + std::to_string(port_); }

    http::response<http::string_body> Get(const std::string& target, const std::string& host,
                                          const std::string& origin = "", http::verb verb = http::verb::get) {
        return Fetch("127.0.0.1", port_, target, host, origin, verb);
    }

    std::unique_ptr<Running> running_;
    std::uint16_t port_ = 0;
};

// First the names that must work, then the ones that must not. A request is served when its Host
// is one of the server's own names with the right port and its Origin, if there is one, agrees; a
// wrong name gives 403, an unknown path 404 and another method 405.
TEST_F(LiveServer, ServesOnlyItsOwnFilesToItsOwnAddress) {
    const std::string port = std::to_string(port_);
    auto page = Get("/", Own());
    EXPECT_EQ(page.result(), http::status::ok);
    EXPECT_NE(page[http::field::content_type].find("text/html"), std::string_view::npos);
    EXPECT_NE(page.body().find("/live.js"), std::string::npos);
    EXPECT_EQ(Get("/live.js", "localhost:" + port).result(), http::status::ok);
    EXPECT_EQ(Get("/live.css", Own(), "http://127.0.0.1:" + port).result(), http::status::ok);
    // Host names are compared without regard to case, so LOCALHOST counts as localhost.
    EXPECT_EQ(Get("/live.js", "LOCALHOST:" + port, "http://localhost:" + port).result(), http::status::ok);

    struct Row {
        std::string target, host, origin;
        http::status status;
    };
    // The rows change one thing at a time from a request that works. A missing port, a
    // neighbouring port, https in place of http and the word "null", which browsers send for an
    // opaque origin, are each enough for a refusal. The paths outside the server's own files are
    // not found rather than forbidden.
    const Row refused[] = {
        {"/", "evil.example:" + port, "", http::status::forbidden},      // a rebound name
        {"/", "127.0.0.1:" + std::to_string(port_ + 1), "", http::status::forbidden},
        {"/", "127.0.0.1", "", http::status::forbidden},
        {"/", Own(), "http://evil.example", http::status::forbidden},   // another site's page
        {"/", Own(), "http://127.0.0.1:" + std::to_string(port_ + 1), http::status::forbidden},
        {"/", Own(), "https://127.0.0.1:" + port, http::status::forbidden},
        {"/", Own(), "null", http::status::forbidden},
        {"/../../etc/passwd", Own(), "", http::status::not_found},
        {"/etc/passwd", Own(), "", http::status::not_found},
        {"/live.js/", Own(), "", http::status::not_found},
        {"/ws", Own(), "", http::status::not_found},  // the WebSocket only as an upgrade
    };
    for (const Row& row : refused) {
        EXPECT_EQ(Get(row.target, row.host, row.origin).result(), row.status)
            << row.target << " Host " << row.host << " Origin " << row.origin;
    }
    EXPECT_EQ(Get("/", Own(), "", http::verb::post).result(), http::status::method_not_allowed);
}

TEST_F(LiveServer, ARequestIsReadStrictly) {
    EXPECT_EQ(running_->server.Url(), "http://" + Own() + "/");
    // Of two Host (or Origin) headers, each reader could take another one.
    struct Fields {
        std::vector<std::string> hosts, origins;
        http::status status;
    };
    // A missing or repeated Host is a malformed request and gives 400, even when both copies are
    // right. That is apart from the 403 of the test above, which is for one readable Host with the
    // wrong name. The order of a good and a bad copy makes no difference.
    const Fields fields[] = {
        {{Own()}, {}, http::status::ok},
        {{Own()}, {"http://" + Own()}, http::status::ok},
        {{Own(), Own()}, {}, http::status::bad_request},
        {{Own(), "evil.example"}, {}, http::status::bad_request},
        {{"evil.example", Own()}, {}, http::status::bad_request},
        {{}, {}, http::status::bad_request},
        {{Own()}, {"http://" + Own(), "http://" + Own()}, http::status::bad_request},
        {{Own()}, {"http://" + Own(), "http://evil.example"}, http::status::bad_request},
    };
    for (const Fields& row : fields) {
        http::request<http::string_body> request{http::verb::get, "/", 11};
        // insert adds another header line of the same name, where set would replace the first.
        // With set, the rows that repeat a header would test nothing.
        for (const std::string& host : row.hosts) request.insert(http::field::host, host);
        for (const std::string& origin : row.origins) request.insert(http::field::origin, origin);
        EXPECT_EQ(Exchange("127.0.0.1", port_, std::move(request)).result(), row.status)
            << row.hosts.size() << " Host, " << row.origins.size() << " Origin";
    }
    // A header past the limit is answered, not reset, however long it goes on.
    struct Size {
        std::size_t bytes;
        http::status status;
    };
    // The limit on a header lies between the two smaller sizes: 7000 bytes of filler pass and 9000
    // do not. The third, 1048576 bytes, is far more than the server keeps, and the client must be
    // able to write it all and still read the 431 answer.
    for (const Size& row : {Size{7000, http::status::ok}, Size{9000, http::status::request_header_fields_too_large},
                            Size{1 << 20, http::status::request_header_fields_too_large}}) {
        const std::string request = "GET / HTTP/1.1\r\nHost: " + Own() + "\r\nX-Filler: " + std::string(row.bytes, 'a') + "\r\n\r\n";
        EXPECT_EQ(Exchange("127.0.0.1", port_, request).result(), row.status) << row.bytes << " bytes";
    }
    struct Raw {
        std::string bytes;
        http::status status;
    };
    // The second row is a well-formed GET with five bytes of body. It gets 413, as even a small
    // body is more than this server takes.
    const Raw raw[] = {
        {"GARBAGE\r\n\r\n", http::status::bad_request},
        {"GET / HTTP/1.1\r\nHost: " + Own() + "\r\nContent-Length: 5\r\n\r\nhello", http::status::payload_too_large},
    };
    for (const Raw& row : raw) EXPECT_EQ(Exchange("127.0.0.1", port_, row.bytes).result(), row.status) << row.bytes;
    // After everything above, an ordinary request is still served, so none of the bad ones stopped
    // the server.
    EXPECT_EQ(Get("/", Own()).result(), http::status::ok);
}

TEST(LiveServerAddress, AnIPv6AddressIsWrittenInBrackets) {
    // Both spellings mean the same address. The server has to put them into the one short form,
    // since a browser sends "[::1]" in Host whichever way the option was written.
    for (const char* given : {"::1", "0:0:0:0:0:0:0:1"}) {
        bench::live::ServerOptions options;
        options.address = given;
        Running running(options);
        std::string error;
        if (!running.Start(error)) GTEST_SKIP() << "the IPv6 loopback cannot be bound here: " << error;
        const std::string port = std::to_string(running.port);
        const std::string own = "[::1]:" + port;
        EXPECT_EQ(running.server.Url(), "http://" + own + "/") << given;
        EXPECT_TRUE(running.server.IsLoopback());
        struct Row {
            std::string host, origin;
            http::status status;
        };
        // Without brackets it cannot be told where the address ends and the port begins, so "::1:"
        // and a port is refused in Host and in Origin alike.
        const Row rows[] = {
            {own, "", http::status::ok},
            {"localhost:" + port, "", http::status::ok},
            {own, "http://" + own, http::status::ok},
            {"::1:" + port, "", http::status::forbidden},
            {"[::1]", "", http::status::forbidden},
            {"[::1]:" + std::to_string(running.port + 1), "", http::status::forbidden},
            {own, "http://::1:" + port, http::status::forbidden},
        };
        for (const Row& row : rows) {
            EXPECT_EQ(Fetch("::1", running.port, "/", row.host, row.origin).result(), row.status)
                << given << ": Host " << row.host << " Origin " << row.origin;
        }
        Page page("::1", running.port);
        beast::error_code ec;
        page.Open(ec);
        ASSERT_FALSE(ec) << ec.message();
        EXPECT_EQ(page.Next("hello")["tickRate"], 18);
    }
}

TEST_F(LiveServer, TheWebSocketOpensOnlyForItsOwnPage) {
    const std::string port = std::to_string(port_);
    // A page without an Origin is declined too, unlike a plain request for a file, which the tests
    // above show being served without one.
    for (const std::string& origin : {std::string(""), std::string("http://evil.example"), "http://127.0.0.1:" + std::to_string(port_ + 1)}) {
        Page page(port_);
        beast::error_code ec;
        page.Open(origin, ec);
        EXPECT_EQ(ec, websocket::error::upgrade_declined) << "Origin " << origin;
    }
    // This page connects by address but names localhost as its origin. Both are the server's own
    // names, and they need not be the same one.
    Page page(port_);
    beast::error_code ec;
    page.Open("http://localhost:" + port, ec);
    ASSERT_FALSE(ec) << ec.message();
    EXPECT_EQ(page.Next("hello")["tickRate"], 18);
}

TEST_F(LiveServer, ABadMessageIsAnsweredAndTheRunGoesOn) {
    Page page(port_);
    beast::error_code ec;
    page.Open("http://" + Own(), ec);
    ASSERT_FALSE(ec) << ec.message();
    const int before = page.Next("state")["tick"];
    page.Send(R"({"type":"write","name":"nobody","value":1})");
    EXPECT_NE(page.Next("error")["message"].get<std::string>().find("no named variable \"nobody\""), std::string::npos);
    // Ten thousand braces are over the length limit. The reason must be the length and not the
    // JSON, and the connection has to stay open: the following messages go over the same page.
    page.Send(std::string(10000, '{'));
    EXPECT_NE(page.Next("error")["message"].get<std::string>().find("too long"), std::string::npos);
    // Read whole, the parser would make this a save, the last "type" winning.
    page.Send(R"({"type":"exec","type":"save"})");
    EXPECT_NE(page.Next("error")["message"].get<std::string>().find("repeats the key \"type\""), std::string::npos);
    page.Send("\xEF\xBB\xBF{\"type\":\"save\"}");
    EXPECT_NE(page.Next("error")["message"].get<std::string>().find("byte order mark"), std::string::npos);
    // Refused by the panel itself: the toner is installed already.
    page.Send(R"({"type":"install","alias":"toner"})");
    EXPECT_NE(page.Next("error")["message"].get<std::string>().find("installed already"), std::string::npos);
    // The run is shown to go on by the tick moving at least 3 past where it stood before the bad
    // messages. The states read on the way to the errors count towards this.
    int tick = before;
    while (tick < before + 3) tick = page.Next("state")["tick"];
    EXPECT_GE(tick, before + 3);
}

TEST_F(LiveServer, APausedRunMovesOneTickAtATime) {
    Page page(port_);
    beast::error_code ec;
    page.Open("http://" + Own(), ec);
    ASSERT_FALSE(ec) << ec.message();
    page.Send(R"({"type":"pause","on":true})");
    json state;
    // States sent before the pause took effect are still on their way, so they are read until one
    // says paused. The tick in that state is the one the panel stopped at.
    do state = page.Next("state"); while (!state["paused"].get<bool>());
    const int paused_at = state["tick"];
    page.Send(R"({"type":"step"})");
    // The very next state must be one tick on. If the panel were still running, or a step moved
    // two ticks, the number would be different.
    EXPECT_EQ(page.Next("state")["tick"], paused_at + 1);
    page.Send(R"({"type":"save"})");
    // Ticks are counted from 0, so the number of ticks run is one more than the last tick's
    // number. Paused at 7, the step makes it 8, and the saved scenario must say "run 9" to get
    // there again.
    EXPECT_NE(page.Next("scenario")["text"].get<std::string>().find("run " + std::to_string(paused_at + 2)), std::string::npos);
    page.Send(R"({"type":"step"})");
    // One more than the step before, which also shows that saving did not move the panel.
    EXPECT_EQ(page.Next("state")["tick"], paused_at + 2);
}

TEST_F(LiveServer, TheSpeedReachesThePacing) {
    Page page(port_);
    beast::error_code ec;
    page.Open("http://" + Own(), ec);
    ASSERT_FALSE(ec) << ec.message();
    // How fast the ticks then come is the pacer's own test, against a driven
    // clock; here only that the server takes the speed and the run goes on.
    for (const char* speed : {"4", "0.25", "1"}) {
        page.Send(std::string(R"({"type":"speed","value":)") + speed + "}");
        json state;
        // The speed is compared as a JSON number and not as text, so "4" matches whether the
        // server writes 4 or 4.0. States from before the change are skipped.
        do state = page.Next("state"); while (state["speed"] != json::parse(speed));
        const int from = state["tick"];
        int tick = from;
        while (tick < from + 2) tick = page.Next("state")["tick"];
        EXPECT_GE(tick, from + 2) << "at speed " << speed;
    }
}

TEST(LiveReadings, EachIsLabelledFromTheRoster) {
    struct Row {
        std::uint32_t token;
        const char* label;
    };
    // The last two rows have no entry in the roster. They fall back to "host" and the number, and
    // 0 is treated like any other token.
    const Row rows[] = {{240, "engine-4 speed"}, {170, "engine-2 speed"}, {241, "generator-4 load"}, {1, "tick counter"},
                        {999, "host 999"}, {0, "host 0"}};
    for (const Row& row : rows) EXPECT_EQ(bench::live::HostVariableLabel(row.token), row.label) << row.token;
}

// The page shows each reading by what it is, and offers to set only those
// the engine model does not move.
TEST_F(LiveServer, AReadingSaysWhatItIsAndWhetherTheEngineModelDrivesIt) {
    Page page(port_);
    beast::error_code ec;
    page.Open("http://" + Own(), ec);
    ASSERT_FALSE(ec) << ec.message();
    // Flattens the readings into lines such as "240 engine-4 speed driven", so that one comparison
    // covers the order, the labels and the driven mark of the whole list.
    auto readings = [](const json& state) {
        std::vector<std::string> out;
        for (const json& r : state["readings"]) {
            out.push_back(std::to_string(r["token"].get<int>()) + " " + r["label"].get<std::string>() +
                          (r["driven"].get<bool>() ? " driven" : ""));
        }
        return out;
    };
    json state = page.Next("state");
    ASSERT_TRUE(state["engine"].get<bool>());
    EXPECT_EQ(readings(state), (std::vector<std::string>{"240 engine-4 speed driven", "170 engine-2 speed driven",
                                                         "241 generator-4 load"}));
    page.Send(R"({"type":"engine","on":false})");
    // Switching the engine model takes effect at some later tick, so states are read until one
    // shows it. The driven marks are then checked in that same state: with the model off the two
    // speeds lose theirs, and with it on again they get them back. The load has none either way.
    do state = page.Next("state"); while (state["engine"].get<bool>());
    EXPECT_EQ(readings(state), (std::vector<std::string>{"240 engine-4 speed", "170 engine-2 speed", "241 generator-4 load"}));
    page.Send(R"({"type":"engine","on":true})");
    do state = page.Next("state"); while (!state["engine"].get<bool>());
    EXPECT_EQ(readings(state), (std::vector<std::string>{"240 engine-4 speed driven", "170 engine-2 speed driven",
                                                         "241 generator-4 load"}));
}

TEST_F(LiveServer, CommandsReachThePanelAtTheNextTick) {
    Page page(port_);
    beast::error_code ec;
    page.Open("http://" + Own(), ec);
    ASSERT_FALSE(ec) << ec.message();
    // Paused first, so that the commands after it wait together for the one step that ends the
    // group.
    page.Send(R"({"type":"pause","on":true})");
    page.Send(R"({"type":"write","name":"tone_power","value":-5})");
    page.Send(R"({"type":"host","token":241,"value":512.5})");
    page.Send(R"({"type":"engine","on":false})");
    page.Send(R"({"type":"step"})");
    json state;
    // The engine switch is the last change sent before the step. As commands are applied in order,
    // a state that shows it off must also hold the write and the host value, and they can be
    // checked without another wait.
    do state = page.Next("state"); while (!state["paused"].get<bool>() || state["engine"].get<bool>());
    EXPECT_EQ(state["variables"][0]["name"], "tone_power");
    EXPECT_EQ(state["variables"][0]["value"], -5);
    EXPECT_EQ(state["readings"][2]["token"], 241);
    EXPECT_EQ(state["readings"][2]["value"], 512.5);
    page.Send(R"({"type":"kill","alias":"toner"})");
    // The panel is still paused, so the kill needs a step before a state can show it.
    page.Send(R"({"type":"step"})");
    do state = page.Next("state"); while (state["gauges"][0]["installed"].get<bool>());
    EXPECT_EQ(state["gauges"][0]["alias"], "toner");
}

// The page is sent each timeline entry as its fields, with its line to show;
// each message goes on from the entries the page has.
TEST_F(LiveServer, TimelineEntriesReachThePageAsTheirFields) {
    Page page(port_);
    beast::error_code ec;
    page.Open("http://" + Own(), ec);
    ASSERT_FALSE(ec) << ec.message();
    std::vector<json> events;
    json message = page.Next("timeline");
    EXPECT_EQ(message["from"], 0);
    page.Send(R"({"type":"write","name":"tone_power","value":1})");
    page.Send(R"({"type":"click","x":40,"y":40})");
    // The sound is the last of the four entries the two commands lead to, so once it has come the
    // others are there to be compared.
    auto started = [&] {
        for (const json& e : events) {
            if (e["kind"] == "sound-starts") return true;
        }
        return false;
    };
    // The events of the message in hand are added before the next is read, which is why the first
    // message is taken before the loop.
    for (;;) {
        for (const json& e : message["events"]) events.push_back(e);
        if (started()) break;
        message = page.Next("timeline");
        // The server states at which index its entries begin. That this equals the number already
        // held shows that no entry was left out or sent twice.
        ASSERT_EQ(message["from"], events.size()) << message.dump();
    }
    ASSERT_GE(events.size(), 4u);
    // The write and the click apply at the next tick or two, in order.
    const int wrote = events[0]["tick"], tick = events[1]["tick"];
    EXPECT_LE(wrote, tick);
    // The click at 40,40 on the panel arrives as the gauge's own 20,20. A single key event has a
    // count of 1 and a last tick equal to its first; it is the start of a run that later ticks
    // could lengthen.
    const json expected[] = {
        {{"kind", "writes"}, {"tick", wrote}, {"module", "scenario"}, {"variable", "tone_power"}, {"value", 1}},
        {{"kind", "clicked"}, {"tick", tick}, {"module", "toner"}, {"x", 20}, {"y", 20}, {"atPanel", false}, {"panelX", 0}, {"panelY", 0}},
        {{"kind", "key-event"}, {"tick", tick}, {"module", "toner"}, {"key", 0x10001}, {"keyValue", 0}, {"lastTick", tick}, {"count", 1}},
        {{"kind", "sound-starts"}, {"tick", tick}, {"module", "toner"}, {"sound", "TONE"}, {"looping", true}},
    };
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        json fields = events[i];
        ASSERT_TRUE(fields["text"].is_string()) << fields.dump();
        // The line of text is taken out so that the rest can be compared as a whole. A field added
        // by the server fails this test just as a missing one does, and the table has to follow.
        fields.erase("text");
        EXPECT_EQ(fields, expected[i]) << i;
    }
    EXPECT_NE(events[3]["text"].get<std::string>().find("toner      sound TONE starts looping"), std::string::npos) << events[3].dump();
}

TEST_F(LiveServer, OneStateATickWithOnlyWhatChanged) {
    Page page(port_);
    beast::error_code ec;
    page.Open("http://" + Own(), ec);
    ASSERT_FALSE(ec) << ec.message();
    // The first message a page gets must be a full state, as there is nothing yet that changes
    // could be merged into.
    json state = page.Next("state");
    ASSERT_EQ(page.states().size(), 1u);
    EXPECT_TRUE(page.states()[0].contains("full"));
    EXPECT_EQ(page.states()[0]["gauges"][0]["alias"], "toner");
    // Idle: the tick and nothing else, and no sound (silence is not sent).
    for (int i = 0; i < 3; ++i) state = page.Next("state");
    for (std::size_t i = 1; i < page.states().size(); ++i) {
        // The two fields are the type and the tick. It is the raw messages that are counted here,
        // since a merged state has all the fields.
        EXPECT_EQ(page.states()[i].size(), 2u) << page.states()[i].dump();
    }
    EXPECT_EQ(page.audio_frames(), 0);
    EXPECT_EQ(state["variables"][0]["name"], "tone_power");  // what the page keeps, merged

    // Commands between two ticks: applied in order, one state a tick.
    const std::size_t before = page.states().size();
    for (int value = 1; value <= 20; ++value) page.Send(R"({"type":"write","name":"tone_power","value":)" + std::to_string(value) + "}");
    // The twenty writes may be spread over several ticks. Waiting for the last value, 20, means
    // that all of them have been applied, whatever the grouping.
    do state = page.Next("state"); while (state["variables"][0]["value"] != 20);
    // Every state since the writes must have a later tick than the one before it. The first is
    // compared with the last state from before, which exists because the page has already read
    // several.
    for (std::size_t i = before; i < page.states().size(); ++i) {
        EXPECT_GT(page.states()[i]["tick"], page.states()[i - 1]["tick"]) << "a second state for one tick";
    }
    const json& changed = page.states().back();
    ASSERT_EQ(changed["variables"].size(), 1u) << changed.dump();
    EXPECT_EQ(changed["variables"][0]["name"], "tone_power");
    EXPECT_FALSE(changed.contains("gauges")) << changed.dump();
    EXPECT_FALSE(changed.contains("readings")) << changed.dump();

    // A sound: its frames come, and the reading it moves comes alone of the readings.
    page.Send(R"({"type":"write","name":"tone_power","value":1})");
    page.Send(R"({"type":"click","x":40,"y":40})");
    // The click starts the sound, and the reading climbs over some ticks. Waiting for 500 leaves
    // time for sound frames to arrive and ensures that the state in hand is one in which the
    // reading moved.
    do state = page.Next("state"); while (state["readings"][0]["value"] < 500);
    EXPECT_GT(page.audio_frames(), 0);
    const json& moving = page.states().back();
    ASSERT_EQ(moving["readings"].size(), 1u) << moving.dump();
    // The message carries a single reading, and the merged state must keep it in first place.
    // Comparing the tokens shows that it is the same one.
    EXPECT_EQ(moving["readings"][0]["token"], state["readings"][0]["token"]);

    // A kill: the gauge's entry changes, and the variable it registered is gone.
    page.Send(R"({"type":"kill","alias":"toner"})");
    do state = page.Next("state"); while (state["gauges"][0]["installed"].get<bool>());
    const json& killed = page.states().back();
    EXPECT_EQ(killed["variablesGone"], json::array({"tone_power"})) << killed.dump();
    // The merged list has lost tone_power, so what was second is now first. Code that reads
    // variables by position has to allow for this after a kill.
    ASSERT_EQ(state["variables"].size(), 1u);
    EXPECT_EQ(state["variables"][0]["name"], "tone_light");
}

// A key sent at every tick is one entry that grows. While the panel runs its
// line goes out again at most once a second of ticks, and once more, whole,
// when the run ends; paused, every step shows it.
TEST_F(LiveServer, AGrowingKeyRunGoesOutOnceASecondAndWhenItEnds) {
    Page page(port_);
    beast::error_code ec;
    page.Open("http://" + Own(), ec);
    ASSERT_FALSE(ec) << ec.message();
    // The largest index stands for "not seen yet". A change that came before its entry would be
    // compared with it and fail.
    std::size_t index = SIZE_MAX;  // the run's entry
    std::vector<json> lines;       // the run's line each time it went out again
    // The next message, noting the run's entry and its lines.
    auto next = [&] {
        const json message = page.Next();
        if (message["type"] == "timeline") {
            for (std::size_t i = 0; i < message["events"].size(); ++i) {
                // Entries that are not key events have no "key" field, and the default of 0 keeps
                // them from matching. The index is counted over the whole timeline: the second
                // event of a message from 30 is entry 31.
                if (message["events"][i].value("key", 0u) == live_test::FakePanel::kHumKey) {
                    index = message["from"].get<std::size_t>() + i;
                }
            }
        }
        if (message["type"] == "changed") {
            // Each change is a pair of the entry's index and its whole new content. It replaces an
            // entry the page has, where a timeline message adds new ones.
            for (const json& change : message["events"]) {
                EXPECT_EQ(change[0], index) << message.dump();
                lines.push_back(change[1]);
            }
        }
        return message;
    };
    auto tone_light = [](const json& state) { return state["variables"][1]["value"].get<int>(); };

    page.Send(R"({"type":"write","name":"tone_light","value":1})");
    while (lines.size() < 3) next();
    // Its first growth at once, then a second of ticks apart.
    EXPECT_EQ(lines[0]["count"], 2) << lines[0].dump();
    for (std::size_t i = 1; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i]["lastTick"].get<int>() - lines[i - 1]["lastTick"].get<int>(), host::kTicksPerSecond) << i;
    }

    // The run ends a few ticks after a line went out: its whole line goes
    // out before the tick that ends it, and nothing after.
    for (int ticks = 0; ticks < 4;) ticks += next()["type"] == "state";
    page.Send(R"({"type":"write","name":"tone_light","value":0})");
    json state;
    do state = next(); while (state["type"] != "state" || tone_light(state) != 0);
    // The state that first shows the light off belongs to the first tick without the key, so the
    // run ended one tick earlier.
    const int ended = state["tick"].get<int>() - 1;  // the last tick the key went
    const json& last = lines.back();
    EXPECT_EQ(last["lastTick"], ended) << last.dump();
    // The key went at every tick, both ends included: a run from tick 10 to tick 40 has a count of
    // 40 - 10 + 1 = 31.
    EXPECT_EQ(last["count"], ended - last["tick"].get<int>() + 1) << last.dump();
    const std::size_t sent = lines.size();
    // Three more ticks pass with no further line for a run that is over.
    for (int ticks = 0; ticks < 3;) ticks += next()["type"] == "state";
    EXPECT_EQ(lines.size(), sent);

    // Paused, each step shows the run as it is.
    page.Send(R"({"type":"pause","on":true})");
    page.Send(R"({"type":"write","name":"tone_light","value":1})");
    page.Send(R"({"type":"step"})");
    do state = next(); while (state["type"] != "state" || tone_light(state) != 1);
    for (int step = 2; step <= 3; ++step) {
        page.Send(R"({"type":"step"})");
        do state = next(); while (state["type"] != "state");
        // The first step began a new run, which is a timeline entry and adds no line. Steps 2 and
        // 3 add one each, so after step 2 there is one more than sent and after step 3 two more.
        // The line must also have come before the state of its tick, as reading stops at that
        // state.
        ASSERT_EQ(lines.size(), sent + static_cast<std::size_t>(step - 1));
        EXPECT_EQ(lines.back()["count"], step) << lines.back().dump();
        EXPECT_EQ(lines.back()["lastTick"], state["tick"]) << lines.back().dump();
    }
}

// A page that keeps reading on a thread of its own, as a real one does,
// keeping the last tick it was shown and the timeline it was sent.
class Reader {
public:
    explicit Reader(std::uint16_t port) : page_(port) {
        // The page is opened on the constructing thread, so a refusal is thrown to the test. The
        // thread is started last, in the body, when the flags and the lines it uses have been
        // initialised; from then on the page belongs to that thread alone.
        beast::error_code ec;
        page_.Open(ec);
        if (ec) throw std::runtime_error("the reading page did not open: " + ec.message());
        thread_ = std::thread([this] { Run(); });
    }
    // Joins before the members are destroyed, as the thread is using them. Stop may have been
    // called already; the second call finds nothing to join.
    ~Reader() { Stop(); }

    void Stop() {
        // The flag is looked at between two messages, so the join waits until one more has come,
        // which takes about a tick while the panel runs. If none comes, the read times out and
        // ends the thread.
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    int Tick() const { return tick_; }
    bool Ended() const { return ended_; }
    // Once stopped: every timeline line it was sent.
    const std::vector<std::string>& Lines() const { return lines_; }

private:
    void Run() {
        try {
            while (!stop_) {  // a state comes every tick
                const json message = page_.Next();
                if (message["type"] == "state") tick_ = message["tick"].get<int>();
                if (message["type"] == "timeline") {
                    // Cuts or keeps the lines to where the message begins and then appends, so the
                    // position of a line stays equal to its index in the server's timeline.
                    lines_.resize(message["from"].get<std::size_t>());
                    for (const json& event : message["events"]) lines_.push_back(event["text"].get<std::string>());
                }
            }
        } catch (const std::exception&) {
            // An ended connection, a time-out and unreadable JSON all come here. An exception must
            // not leave the thread, which would end the process, so it is turned into a flag the
            // test can ask for.
            ended_ = true;
        }
    }

    Page page_;
    std::thread thread_;
    std::atomic<bool> stop_{false}, ended_{false};
    // Atomic because the test's thread reads it while the page's thread writes it; -1 until the
    // first state has come.
    std::atomic<int> tick_{-1};
    std::vector<std::string> lines_;
};

// Whether the run goes on and `reader` is shown it.
bool ServedOn(const Reader& reader) {
    const auto until = std::chrono::steady_clock::now() + kPatience;
    const int from = reader.Tick();
    // Asks for three ticks more than the reader had when called, so states shown earlier do not
    // count. Returns false at once when the reader's connection has ended, without sitting out the
    // wait.
    while (reader.Tick() < from + 3) {
        if (reader.Ended() || std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// High enough that no test comes near it. Used to take one bound out of play while another is
// tested.
constexpr double kUnbounded = 1e12;

TEST(LiveBackPressure, AQueuedMessageCountsWhatItKeeps) {
    // A short answer keeps far more than its text: the string around it, the
    // shared block holding that (counts and a vtable), the queue's pointer.
    for (const std::size_t size : {std::size_t{0}, std::size_t{48}, std::size_t{160 * 100 * 3 + 12}}) {
        // An empty message, a short answer and one of 48012 bytes, the size of a 160 by 100
        // picture at three bytes a pixel and 12 more. The estimate is checked from below only: it
        // may count more than this but not less.
        const std::string message(size, 'x');
        EXPECT_GE(bench::live::QueuedBytes(message),
                  message.capacity() + sizeof(std::string) + 2 * sizeof(void*) + sizeof(std::shared_ptr<const std::string>))
            << size << " bytes";
    }
}

TEST(LiveBackPressure, PagesThatFloodAndNeverReadAreDropped) {
    // Ten pages send bad messages as fast as they can and read nothing: each
    // bad one is answered, so that the answers pile up. Either bound drops
    // them, and what the server holds for each stays under the cap.
    struct Row {
        const char* what;
        double burst, rate;
        std::size_t cap;
        bool flooding;  // which bound drops them
    };
    // Each row leaves one bound tight and the other out of reach. In the first, 200 commands are
    // used up long before 16 MiB of answers can gather. In the second the commands have no limit,
    // and the answers that are not read fill 256 KiB.
    const Row rows[] = {
        {"by the commands they send", 200, 100, 16 << 20, true},
        {"by the answers they leave unread", kUnbounded, kUnbounded, 256 << 10, false},
    };
    for (const Row& row : rows) {
        bench::live::ServerOptions options;
        options.command_burst = row.burst;
        options.commands_per_second = row.rate;
        options.max_queued_bytes = row.cap;
        options.panel_command_burst = options.panel_commands_per_second = kUnbounded;  // each page's bound here
        // There are eleven pages, the ten that flood and the reader, and all of them may drive.
        // The limits on pages must be above that, or some would be turned away at the door.
        options.max_driving_pages = options.page_connect_burst = 16;
        Running running(options);
        std::string error;
        ASSERT_TRUE(running.Start(error)) << error;
        // Opened before the flood, so it is connected throughout and can show that the others did
        // not hold up its states.
        Reader reader(running.port);

        // Each sends until it is cut off; a million unanswered would be a failure.
        constexpr int kPages = 10, kMessages = 1000000;
        std::vector<std::unique_ptr<Page>> floods;
        for (int i = 0; i < kPages; ++i) {
            // The small receive buffer, 4096 bytes, makes the system stop taking the server's
            // answers early. They then collect in the server's own queue, which is where the cap
            // applies.
            floods.push_back(std::make_unique<Page>("127.0.0.1", running.port, 4096));
            beast::error_code ec;
            floods.back()->Open(ec);
            ASSERT_FALSE(ec) << ec.message();
        }
        // The message is refused with its long type quoted: the answers are
        // larger than the messages, so that they fill the system's buffers soon.
        const std::string bad = R"({"type":")" + std::string(80, 'x') + R"("})";
        std::vector<std::thread> threads;
        for (auto& flood : floods) {
            // The reference is to the element of floods, which does not change any more, and not
            // to anything that ends with the loop's turn.
            threads.emplace_back([&flood, &bad] {
                for (int sent = 0; sent < kMessages && flood->TrySend(bad); ++sent) {
                }
            });
        }
        for (std::thread& thread : threads) thread.join();

        // One page left means that the reader is still there and the ten are gone. The counter is
        // the one that belongs to the row's bound, so being dropped for the other reason does not
        // pass.
        const auto dropped = [&row, kPages](const bench::live::ServerCounts& c) {
            return c.pages == 1 && (row.flooding ? c.dropped_flooding : c.dropped_behind) == kPages;
        };
        EXPECT_TRUE(Eventually(running.server, dropped)) << row.what;
        const bench::live::ServerCounts counts = running.server.Counts();
        // Exactly ten over both counters, so no page was counted twice or under both headings.
        EXPECT_EQ(counts.dropped_flooding + counts.dropped_behind, std::size_t{kPages}) << row.what;
        EXPECT_LE(counts.most_queued_bytes, row.cap) << row.what;
        if (!row.flooding) {
            // A drop with little queued would mean that something else ended the connection. The
            // peak must have passed half the cap, 128 KiB of the 256.
            EXPECT_GT(counts.most_queued_bytes, row.cap / 2) << row.what << ": not the cap that dropped them";
        }
        EXPECT_TRUE(ServedOn(reader)) << row.what << ": the reading page was not served on";
        for (auto& flood : floods) flood->Rest();  // each one's connection has ended
    }
}

TEST(LiveBackPressure, ABurstOfWritesDropsTheSenderNotTheOtherPage) {
    // The options are left at their defaults, so this test also pins the default limits: the
    // message below quotes 200 at once and 100 a second.
    const bench::live::ServerOptions options;
    Running running(options);
    std::string error;
    ASSERT_TRUE(running.Start(error)) << error;
    Reader reader(running.port);
    Page burst(running.port);
    beast::error_code ec;
    burst.Open(ec);
    ASSERT_FALSE(ec) << ec.message();

    // Each write that is taken is checked and queued for the next tick.
    const int kWrites = 5 * static_cast<int>(options.command_burst);
    for (int value = 1; value <= kWrites; ++value) {
        if (!burst.TrySend(R"({"type":"write","name":"tone_power","value":)" + std::to_string(value) + "}")) break;
    }
    std::string told;
    for (const json& message : burst.Rest()) {
        // Keeps the last error, as it is the final one that gives the reason for the drop.
        if (message["type"] == "error") told = message["message"];
    }
    EXPECT_NE(told.find("too many commands: at most 200 commands at once and 100 a second"), std::string::npos) << told;
    EXPECT_TRUE(ServedOn(reader));
    // The lines belong to the reader's thread until it has been joined, so it is stopped before
    // they are looked at. Having been stopped, it must not have ended by itself.
    reader.Stop();
    EXPECT_FALSE(reader.Ended());

    // The panel took the burst's first commands and none past the drop.
    int last = 0;
    for (const std::string& line : reader.Lines()) {
        const auto at = line.find("tone_power = ");
        // The text searched for is 13 characters long, so the number starts 13 after the match.
        // The values rise by one with each write, so the highest one seen tells how many were
        // applied.
        if (at != std::string::npos) last = std::max(last, std::stoi(line.substr(at + 13)));
    }
    EXPECT_GE(last, static_cast<int>(options.command_burst));
    // The burst of 200 must have got through, and a few more may have, for the tokens refilled
    // meanwhile. 400 or more would mean that the writes went on being applied after the limit was
    // passed.
    EXPECT_LT(last, 2 * static_cast<int>(options.command_burst));
    const bench::live::ServerCounts counts = running.server.Counts();
    EXPECT_EQ(counts.dropped_flooding, 1U);
    EXPECT_EQ(counts.dropped_behind, 0U);
}

TEST(LiveBackPressure, ASlowReaderIsDroppedAndTheDriverGoesOn) {
    // The driver reloads the paused panel and steps it, a new picture each
    // time; the slow page reads one message of the several each step sends.
    bench::live::ServerOptions options;
    // Paused, so that the driver's steps are what moves the panel, and the slow page's backlog
    // grows by rounds and not by time. The rates are all lifted, which leaves the queue cap of 512
    // KiB as the bound being tested.
    options.paused = true;
    options.command_burst = options.commands_per_second = kUnbounded;
    options.panel_command_burst = options.panel_commands_per_second = options.reloads_per_second = kUnbounded;
    options.max_queued_bytes = 512 << 10;
    Running running(options);
    std::string error;
    ASSERT_TRUE(running.Start(error)) << error;
    Page driver(running.port), slow("127.0.0.1", running.port, 4096);
    beast::error_code ec;
    driver.Open(ec);
    ASSERT_FALSE(ec) << ec.message();
    slow.Open(ec);
    ASSERT_FALSE(ec) << ec.message();
    int tick = driver.Next("state")["tick"];
    // Returns when the driver has been shown the tick it asked for. The rounds are kept in step
    // with the server in this way, and the driver reads everything it is sent and does not fall
    // behind itself.
    const auto step = [&driver, &tick] {
        driver.Send(R"({"type":"reload"})");
        driver.Send(R"({"type":"step"})");
        ++tick;
        while (driver.Next("state")["tick"] != tick) {
        }
    };
    // The count is looked at before each round, and 5000 rounds are the end if no drop comes. The
    // check after the loop then fails for want of the message.
    for (int round = 0; round < 5000 && running.server.Counts().dropped_behind == 0; ++round) {
        step();
        ASSERT_TRUE(slow.Take()) << "the slow page was closed, and not for being behind";
    }
    std::string told;
    for (const json& message : slow.Rest()) {
        if (message["type"] == "error") told = message["message"];
    }
    EXPECT_NE(told.find("fell too far behind"), std::string::npos) << told;
    const bench::live::ServerCounts counts = running.server.Counts();
    EXPECT_EQ(counts.dropped_behind, 1U);
    EXPECT_EQ(counts.dropped_flooding, 0U);
    // The pictures it left unread count in full for it, though shared.
    EXPECT_LE(counts.most_queued_bytes, options.max_queued_bytes);
    // The peak must come within two pictures of the cap. A picture is 48000 bytes, so it has to be
    // over 524288 - 96000 = 428288. If shared pictures were counted at less than their size, the
    // figure would stay far below.
    EXPECT_GT(counts.most_queued_bytes, options.max_queued_bytes - 2 * 160 * 100 * 3);
    // Three more rounds after the drop show that the driver is served as before.
    for (int i = 0; i < 3; ++i) step();
    EXPECT_TRUE(Eventually(running.server, [](const bench::live::ServerCounts& c) { return c.pages == 1; }));
}

}  // namespace

namespace {

TEST(LiveAccess, ATokenIsReadFromTheLinkOrTheCookie) {
    struct Row {
        std::string target, cookies, query_token, cookie;
    };
    // A value ends at the next & or at a #, and the name must match as a whole: neither "tokens"
    // nor "xtoken" is "token", and a path that looks like a parameter is not one. For cookies,
    // blanks around the value are cut, "vxr_live_90" is another name, and a name without "=" gives
    // nothing.
    const Row rows[] = {
        {"/?token=abc", "", "abc", ""},
        {"/ws?x=1&token=abc&y=2", "", "abc", ""},
        {"/?token=abc#frag", "", "abc", ""},
        {"/?tokens=abc&xtoken=d", "", "", ""},
        {"/token=abc", "", "", ""},
        {"/", "vxr_live_9=abc", "", "abc"},
        {"/", "a=1; vxr_live_9=abc ;b=2", "", "abc"},
        {"/", "vxr_live_90=abc; vxr_live_9", "", ""},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(bench::live::QueryValue(row.target, "token"), row.query_token) << row.target;
        EXPECT_EQ(bench::live::CookieValue(row.cookies, "vxr_live_9"), row.cookie) << row.cookies;
    }
    // Two sets are made so that they can be compared. The two tokens of a set must differ, or a
    // watcher's link would let its holder drive, and so must those of two sets.
    bench::live::Tokens tokens, again;
    std::string error;
    ASSERT_TRUE(bench::live::NewTokens(tokens, error)) << error;
    ASSERT_TRUE(bench::live::NewTokens(again, error)) << error;
    for (const std::string& token : {tokens.drive, tokens.watch}) {
        EXPECT_EQ(token.size(), 32U) << "128 bits as hex";
        EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos) << token;
    }
    EXPECT_NE(tokens.drive, tokens.watch);
    EXPECT_NE(tokens.drive, again.drive);
    using bench::live::Role;
    // A token that differs in its last digit alone. It has the right length and alphabet, so a
    // comparison that stopped early would take it for the real one.
    std::string near = tokens.drive;
    near.back() = near.back() == '0' ? '1' : '0';
    struct Given {
        std::string target, cookies;
        Role role;
    };
    // Besides the near miss, a token that lacks its first digit and one with a digit too many are
    // refused, so the match is on the whole and not on a beginning or an end.
    const Given given[] = {
        {"/?token=" + tokens.drive, "", Role::kDrive},
        {"/?token=" + tokens.watch, "", Role::kWatch},
        {"/", "vxr_live_9=" + tokens.watch, Role::kWatch},
        {"/?token=" + near, "", Role::kNone},
        {"/?token=" + tokens.drive.substr(1), "", Role::kNone},
        {"/?token=" + tokens.drive + "0", "", Role::kNone},
        {"/?token=", "", Role::kNone},
        {"/", "", Role::kNone},
        // A wrong link is refused whatever the cookie holds.
        {"/?token=" + near, "vxr_live_9=" + tokens.drive, Role::kNone},
    };
    for (const Given& row : given) {
        EXPECT_EQ(bench::live::RoleOf(tokens, row.target, row.cookies, "vxr_live_9"), row.role) << row.target << " " << row.cookies;
    }
    EXPECT_EQ(bench::live::RoleOf(bench::live::Tokens{}, "/", "", "vxr_live_9"), Role::kDrive) << "no token asked for";
}

// With tokens (beyond loopback always; here on loopback with --token) only
// a request that brings one is served: the page, its files and the WebSocket.
TEST(LiveAccess, OnlyAPageWithItsLinksTokenIsServed) {
    bench::live::ServerOptions options;
    options.token = true;
    Running running(options);
    std::string error;
    ASSERT_TRUE(running.Start(error)) << error;
    const std::string own = "127.0.0.1:" + std::to_string(running.port);
    const std::string drive = running.server.DriveLink(), watch = running.server.WatchLink();
    // rfind with a start of 0 can match only at the very beginning, so this asks whether the link
    // starts with the server's own address.
    ASSERT_EQ(drive.rfind("http://" + own + "/?token=", 0), 0U) << drive;
    ASSERT_EQ(watch.rfind("http://" + own + "/?token=", 0), 0U) << watch;
    const std::string drive_token = drive.substr(drive.find('=') + 1), watch_token = watch.substr(watch.find('=') + 1);
    // The cookie's name holds the port. Browsers keep cookies by host and not by port, so two
    // servers on one machine would otherwise overwrite each other's.
    const std::string cookie = "vxr_live_" + std::to_string(running.port);

    auto get = [&](const std::string& target, const std::string& cookies = "") {
        http::request<http::string_body> request{http::verb::get, target, 11};
        request.set(http::field::host, own);
        if (!cookies.empty()) request.set(http::field::cookie, cookies);
        return Exchange("127.0.0.1", running.port, std::move(request));
    };
    const auto refused = get("/");
    EXPECT_EQ(refused.result(), http::status::forbidden);
    EXPECT_NE(refused[http::field::content_type].find("text/html"), std::string_view::npos);
    EXPECT_NE(refused.body().find("shared by link"), std::string::npos);
    // The refusal goes to anyone who asks, so it must not contain the token that it is asking for.
    EXPECT_EQ(refused.body().find(drive_token), std::string::npos);
    for (const std::string& target : {"/?token=" + std::string(32, '0'), std::string("/live.js"), std::string("/live.css"), "/?token=" + drive_token + "x"}) {
        EXPECT_EQ(get(target).result(), http::status::forbidden) << target;
    }
    const auto page = get("/?token=" + drive_token);
    EXPECT_EQ(page.result(), http::status::ok);
    // The page's link carries the token once, and the cookie brings it with the requests that
    // follow, such as the one for /live.js, which has no token in its address. HttpOnly keeps it
    // from scripts, and SameSite=Strict from requests that start on other sites.
    EXPECT_EQ(page[http::field::set_cookie], cookie + "=" + drive_token + "; Path=/; HttpOnly; SameSite=Strict");
    EXPECT_EQ(get("/live.js", cookie + "=" + watch_token).result(), http::status::ok);
    EXPECT_EQ(get("/", "other=1; " + cookie + "=" + drive_token).result(), http::status::ok);
    EXPECT_EQ(get("/", "vxr_live_1=" + drive_token).result(), http::status::forbidden) << "another server's cookie";

    const std::string origin = "http://" + own;
    // The Origin is right in both cases, so it is the missing or wrong token alone that has the
    // upgrade declined.
    for (const std::string& target : {std::string("/ws"), "/ws?token=" + std::string(32, 'a')}) {
        Page page(running.port);
        beast::error_code ec;
        page.Open(origin, ec, target);
        EXPECT_EQ(ec, websocket::error::upgrade_declined) << target;
    }
    // The watcher is shown the panel and may not drive it.
    Page watcher(running.port), driver(running.port);
    beast::error_code ec;
    // The watcher brings its token in the address and the driver in the cookie, so both ways in
    // are tried for the WebSocket, and the hello tells each page its role.
    watcher.Open(origin, ec, "/ws?token=" + watch_token);
    ASSERT_FALSE(ec) << ec.message();
    driver.Open(origin, ec, "/ws", cookie + "=" + drive_token);
    ASSERT_FALSE(ec) << ec.message();
    EXPECT_EQ(watcher.Next("hello")["role"], "watch");
    EXPECT_EQ(driver.Next("hello")["role"], "drive");
    // "not json" gets the same answer as the real commands: the role is checked before the text is
    // parsed.
    for (const char* command : {R"({"type":"write","name":"tone_power","value":7})", R"({"type":"pause","on":true})",
                                R"({"type":"save"})", "not json"}) {
        watcher.Send(command);
        EXPECT_NE(watcher.Next("error")["message"].get<std::string>().find("only watches the panel"), std::string::npos) << command;
    }
    driver.Send(R"({"type":"write","name":"tone_power","value":5})");
    json state;
    // The value is 0 until somebody writes it. The watcher's 7 was sent before the driver's 5, so
    // had it been applied it would be the first value other than 0 to show.
    do state = watcher.Next("state"); while (state["variables"][0]["value"] == 0);
    EXPECT_EQ(state["variables"][0]["value"], 5) << "the driver's write, never the watcher's 7";
    EXPECT_FALSE(state["paused"].get<bool>());
}

// Bound to all addresses, a page may name the server by any of this
// machine's addresses or its name; another name is still refused.
TEST(LiveAccess, BoundToAllAddressesItAnswersToTheMachinesOwn) {
    bench::live::ServerOptions options;
    options.address = "0.0.0.0";
    Running running(options);
    std::string error;
    ASSERT_TRUE(running.Start(error)) << error;
    EXPECT_FALSE(running.server.IsLoopback());
    const std::string port = ":" + std::to_string(running.port);
    const std::string link = running.server.DriveLink();
    ASSERT_FALSE(link.empty()) << "beyond loopback a token is always asked for";
    EXPECT_EQ(link.find("0.0.0.0"), std::string::npos) << link;
    const std::string target = link.substr(link.find("/?token="));
    std::vector<std::string> names = bench::live::InterfaceAddresses(false);
    names.push_back("localhost");
    if (!bench::live::MachineName().empty()) names.push_back(bench::live::MachineName());
    for (const std::string& name : names) {
        EXPECT_EQ(Fetch("127.0.0.1", running.port, target, name + port, "http://" + name + port).result(), http::status::ok) << name;
    }
    EXPECT_EQ(Fetch("127.0.0.1", running.port, target, "evil.example" + port).result(), http::status::forbidden);
    EXPECT_EQ(Fetch("127.0.0.1", running.port, target, "0.0.0.0" + port).result(), http::status::forbidden);
    EXPECT_EQ(Fetch("127.0.0.1", running.port, "/", "127.0.0.1" + port).result(), http::status::forbidden) << "no token";
}

}  // namespace

namespace {

constexpr double kNever = 1e-9;  // a rate that does not refill within a test

// One budget for the panel: pages that each stay within their own are
// refused, not dropped, once together they pass the panel's.
TEST(LivePanelBounds, OneCommandBudgetForAllDrivingPages) {
    bench::live::ServerOptions options;
    options.panel_command_burst = 50;
    options.panel_commands_per_second = kNever;
    Running running(options);
    std::string error;
    ASSERT_TRUE(running.Start(error)) << error;
    // Three pages with 40 writes each make 120. Each page stays under its own limit, which is 200
    // at once by default, and together they pass the panel's 50.
    constexpr int kPages = 3, kEach = 40;
    std::vector<std::unique_ptr<Page>> pages;
    for (int i = 0; i < kPages; ++i) {
        pages.push_back(std::make_unique<Page>(running.port));
        beast::error_code ec;
        pages.back()->Open(ec);
        ASSERT_FALSE(ec) << ec.message();
    }
    // The pages take turns, so all of them are still sending when the panel's budget runs out.
    for (int n = 0; n < kEach; ++n) {
        for (auto& page : pages) page->Send(R"({"type":"write","name":"tone_power","value":1})");
    }
    // 120 sent less the 50 the panel takes is 70. The number is exact because kNever adds no
    // further command during the test.
    const int refused = kPages * kEach - 50;
    EXPECT_TRUE(Eventually(running.server, [&](const bench::live::ServerCounts& c) {
        return c.refused_commands == static_cast<std::size_t>(refused);
    })) << running.server.Counts().refused_commands;
    // The rate is rounded for the message, so kNever shows as 0.
    EXPECT_NE(pages.back()->Next("error")["message"].get<std::string>().find(
                  "not applied: the panel takes at most 50 commands at once and 0 a second from all its pages together"),
              std::string::npos);
    const bench::live::ServerCounts counts = running.server.Counts();
    // All three pages are still connected and none was dropped: passing the panel's budget costs
    // the command and not the connection.
    EXPECT_EQ(counts.pages, std::size_t{kPages});
    EXPECT_EQ(counts.dropped_flooding + counts.dropped_behind, 0U);
}

}  // namespace

namespace {

// Pages are capped, drivers and watchers apart, and so is how many open at
// once; a page turned away is told why, and a place that frees is taken.
TEST(LivePanelBounds, PagesAreCappedAndSoIsTheirOpening) {
    struct Row {
        const char* what;
        std::size_t drivers, watchers;
        double connects;
        int open_drivers, open_watchers;  // tried, in that order
        std::vector<bool> admitted;       // each, in order
        const char* why;
    };
    // The drivers try first and then the watchers. In the second row the driver and the first
    // watcher get in and the second watcher finds the one place taken. In the third there is room
    // for everybody, but the fourth to open exceeds the 3 that may open at once.
    const Row rows[] = {
        {"two driving pages", 2, 5, 10, 3, 0, {true, true, false}, "has its 2 driving pages already"},
        {"one watching page", 5, 1, 10, 1, 2, {true, true, false}, "has its 1 watching pages already"},
        {"three opening", 5, 5, 3, 2, 2, {true, true, true, false}, "too many pages opening: the panel lets at most 3 pages at once"},
    };
    for (const Row& row : rows) {
        bench::live::ServerOptions options;
        options.token = true;
        options.max_driving_pages = row.drivers;
        options.max_watching_pages = row.watchers;
        options.page_connect_burst = row.connects;
        options.page_connects_per_second = kNever;
        Running running(options);
        std::string error;
        ASSERT_TRUE(running.Start(error)) << error;
        const std::string drive = running.server.DriveLink(), watch = running.server.WatchLink();
        const std::string origin = "http://127.0.0.1:" + std::to_string(running.port);
        std::vector<std::unique_ptr<Page>> pages;
        std::vector<bool> admitted;
        for (int i = 0; i < row.open_drivers + row.open_watchers; ++i) {
            const std::string& link = i < row.open_drivers ? drive : watch;
            pages.push_back(std::make_unique<Page>(running.port));
            beast::error_code ec;
            // The part of the link from the question mark on is put behind /ws, so the page brings
            // the token of the role it is meant to have.
            pages.back()->Open(origin, ec, "/ws" + link.substr(link.find('?')));
            admitted.push_back(!ec);
            // An admitted page's greeting is read before the next one tries, so the pages come in
            // one after the other and the order in admitted is certain.
            if (!ec) pages.back()->Next("hello");
        }
        EXPECT_EQ(admitted, row.admitted) << row.what;
        EXPECT_EQ(running.server.Counts().refused_pages, 1U) << row.what;
        // What the refused page was told, as a plain request sees it.
        http::request<http::string_body> request{http::verb::get, "/ws" + (row.open_watchers > 1 ? watch : drive).substr(
                                                                              drive.find('?')), 11};
        // The handshake of the client library reports that it was declined but not the text that
        // came with it. The upgrade is therefore written out as an ordinary request, with the
        // headers a WebSocket handshake needs, so that the answer's body can be read.
        request.set(http::field::host, "127.0.0.1:" + std::to_string(running.port));
        request.set(http::field::origin, origin);
        request.set(http::field::connection, "Upgrade");
        request.set(http::field::upgrade, "websocket");
        request.set(http::field::sec_websocket_version, "13");
        request.set(http::field::sec_websocket_key, "dGhlIHNhbXBsZSBub25jZQ==");
        const auto answer = Exchange("127.0.0.1", running.port, std::move(request));
        // The limits are still used up by the pages kept open in the vector, so this attempt is
        // refused for the same reason as the one counted above.
        EXPECT_EQ(answer.result(), http::status::service_unavailable) << row.what;
        EXPECT_NE(answer.body().find(row.why), std::string::npos) << row.what << ": " << answer.body();
    }
}

// A driving page that leaves frees its place for the next.
TEST(LivePanelBounds, APlaceFreedIsTaken) {
    bench::live::ServerOptions options;
    options.max_driving_pages = 1;
    Running running(options);
    std::string error;
    ASSERT_TRUE(running.Start(error)) << error;
    // Held by pointer so that it can be closed in the middle of the test, while the second page
    // stays in scope.
    auto first = std::make_unique<Page>(running.port);
    beast::error_code ec;
    first->Open(ec);
    ASSERT_FALSE(ec) << ec.message();
    first->Next("hello");
    Page second(running.port);
    second.Open(ec);
    EXPECT_EQ(ec, websocket::error::upgrade_declined);
    // Destroying the page closes its socket without a WebSocket farewell. The server finds out on
    // its own thread a little later, so the place need not be free at once.
    first.reset();
    bool admitted = false;
    const auto until = std::chrono::steady_clock::now() + kPatience;
    // Each attempt is a new page, as a connection whose upgrade was declined cannot be used again.
    // It is closed at the end of its turn, 20 ms before the next try.
    while (!admitted && std::chrono::steady_clock::now() < until) {
        Page again(running.port);
        again.Open(ec);
        admitted = !ec;
        if (!admitted) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(admitted);
}

// What no message's length bounds: reloads, pings, and empty fragments
// that never end a message.
TEST(LivePanelBounds, ReloadsPingsAndFragmentsAreBounded) {
    {
        bench::live::ServerOptions options;
        options.reloads_per_second = kNever;
        Running running(options);
        std::string error;
        ASSERT_TRUE(running.Start(error)) << error;
        Page page(running.port);
        beast::error_code ec;
        page.Open(ec);
        ASSERT_FALSE(ec) << ec.message();
        page.Send(R"({"type":"reload"})");
        // The first reload takes the one that is available at the start, and with kNever none
        // comes back, so the second is refused. The error proves that it was answered and the page
        // kept.
        page.Send(R"({"type":"reload"})");
        EXPECT_NE(page.Next("error")["message"].get<std::string>().find("not reloaded: the panel reloads at most 0 times a second"),
                  std::string::npos);
    }
    // Either is dropped for it ("too many pings", "frames that end no
    // message"); what it was last told may not reach a page that reads
    // nothing, so the server's count shows it.
    struct Row {
        const char* what;
        // A pointer to a member function, so that one loop can send either kind through
        // (page.*row.send)().
        bool (Page::*send)();
    };
    const Row rows[] = {{"pings", &Page::TryPing}, {"empty fragments", &Page::TrySendFragment}};
    for (const Row& row : rows) {
        bench::live::ServerOptions options;
        // Twenty and no refill, so the drop comes soon and does not depend on how fast the test
        // sends.
        options.command_burst = 20;
        options.commands_per_second = kNever;
        Running running(options);
        std::string error;
        ASSERT_TRUE(running.Start(error)) << error;
        Reader reader(running.port);
        Page page(running.port);
        beast::error_code ec;
        page.Open(ec);
        ASSERT_FALSE(ec) << ec.message();
        // Until the server drops it (then it reads what it was told); a million unanswered would be a failure.
        for (int sent = 0; sent < 1000000 && running.server.Counts().dropped_flooding == 0 && (page.*row.send)(); ++sent) {
        }
        EXPECT_TRUE(Eventually(running.server, [](const bench::live::ServerCounts& c) { return c.dropped_flooding == 1; }))
            << row.what;
        EXPECT_TRUE(ServedOn(reader)) << row.what;
        // Returns only when the connection has really ended; if the server had counted the drop
        // but left the socket open and silent, the read would time out and throw.
        page.Rest();  // its connection ends
    }
}

}  // namespace
