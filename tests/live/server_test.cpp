// The live server in front of the fake panel: every command the page may
// send is checked before the panel sees it, and only our own page reaches it.
#include <gtest/gtest.h>

#include <thread>
#include <utility>  // before Asio 1.74, whose awaitable.hpp needs std::exchange

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>

#include "fake_panel.h"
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
using bench::live::PanelFacts;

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

TEST(LiveCommands, TheCommandsThePageSendsAreTaken) {
    const PanelFacts facts = FakeFacts();
    struct Row {
        const char* text;
        CommandType type;
    };
    const Row rows[] = {
        {R"({"type":"click","x":0,"y":0})", CommandType::kClick},
        {R"({"type":"click","x":159,"y":99})", CommandType::kClick},
        {R"({"type":"write","name":"tone_power","value":-2147483648})", CommandType::kWrite},
        {R"({"type":"write","name":"tone_light","value":2147483647})", CommandType::kWrite},
        {R"({"type":"reading","token":240,"value":9000})", CommandType::kReading},
        {R"({"type":"reading","token":241,"value":0.5})", CommandType::kReading},
        {R"({"type":"engine","on":false})", CommandType::kEngine},
        {R"({"type":"pause","on":true})", CommandType::kPause},
        {R"({"type":"step"})", CommandType::kStep},
        {R"({"type":"speed","value":0.25})", CommandType::kSpeed},
        {R"({"type":"speed","value":4})", CommandType::kSpeed},
        {R"({"type":"kill","alias":"toner"})", CommandType::kKill},
        {R"({"type":"install","alias":"toner"})", CommandType::kInstall},
        {R"({"type":"reload"})", CommandType::kReload},
        {R"({"type":"save"})", CommandType::kSave},
    };
    for (const Row& row : rows) {
        Command command;
        std::string error;
        EXPECT_TRUE(bench::live::ParseCommand(row.text, facts, command, error)) << row.text << ": " << error;
        EXPECT_EQ(command.type, row.type) << row.text;
    }
    Command command;
    std::string error;
    ASSERT_TRUE(bench::live::ParseCommand(R"({"type":"write","name":"tone_power","value":-7})", facts, command, error));
    EXPECT_EQ(command.name, "tone_power");
    EXPECT_EQ(command.value, -7);
    ASSERT_TRUE(bench::live::ParseCommand(R"({"type":"click","x":30,"y":41})", facts, command, error));
    EXPECT_EQ(command.x, 30);
    EXPECT_EQ(command.y, 41);
}

TEST(LiveCommands, ABadCommandIsRefusedWithAReason) {
    const PanelFacts facts = FakeFacts();
    struct Row {
        std::string text;
        const char* reason;  // a part of the message the page shows
    };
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
        {R"({"type":"reading","token":1,"value":0})", "not one this panel reads"},
        {R"({"type":"reading","token":240,"value":9000.5})", "from 0.0 to 9000.0"},
        {R"({"type":"reading","token":240,"value":-0.1})", "from 0.0"},
        {R"({"type":"reading","token":240,"value":1e999})", "not JSON"},
        {R"({"type":"reading","token":240,"value":null})", "finite"},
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
    for (const Row& row : rows) {
        Command command;
        std::string error;
        EXPECT_FALSE(bench::live::ParseCommand(row.text, facts, command, error)) << row.text;
        EXPECT_NE(error.find(row.reason), std::string::npos) << row.text << " gave: " << error;
    }
}

// The server on its own thread, in front of a fake panel.
class LiveServer : public ::testing::Test {
protected:
    void SetUp() override {
        bench::live::ServerOptions options;
        server_ = std::make_unique<bench::live::Server>(panel_, options);
        std::string error;
        ASSERT_TRUE(server_->Listen(error)) << error;
        port_ = server_->Port();
        thread_ = std::thread([this] { server_->Run(); });
    }
    void TearDown() override {
        if (thread_.joinable()) {
            server_->Stop();
            thread_.join();
        }
    }

    std::string Own() const { return "127.0.0.1:" + std::to_string(port_); }

    http::response<http::string_body> Get(const std::string& target, const std::string& host,
                                          const std::string& origin = "", http::verb verb = http::verb::get) {
        asio::io_context io;
        beast::tcp_stream stream(io);
        stream.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port_));
        http::request<http::string_body> request{verb, target, 11};
        request.set(http::field::host, host);
        if (!origin.empty()) request.set(http::field::origin, origin);
        http::write(stream, request);
        beast::flat_buffer buffer;
        http::response<http::string_body> response;
        http::read(stream, buffer, response);
        return response;
    }

    live_test::FakePanel panel_;
    std::unique_ptr<bench::live::Server> server_;
    std::uint16_t port_ = 0;
    std::thread thread_;
};

TEST_F(LiveServer, ServesOnlyItsOwnFilesToItsOwnAddress) {
    const std::string port = std::to_string(port_);
    auto page = Get("/", Own());
    EXPECT_EQ(page.result(), http::status::ok);
    EXPECT_NE(page[http::field::content_type].find("text/html"), std::string_view::npos);
    EXPECT_NE(page.body().find("/live.js"), std::string::npos);
    EXPECT_EQ(Get("/live.js", "localhost:" + port).result(), http::status::ok);
    EXPECT_EQ(Get("/live.css", Own(), "http://127.0.0.1:" + port).result(), http::status::ok);
    EXPECT_EQ(Get("/live.js", "LOCALHOST:" + port, "http://localhost:" + port).result(), http::status::ok);

    struct Row {
        std::string target, host, origin;
        http::status status;
    };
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

class Page {
public:
    explicit Page(std::uint16_t port) : ws_(io_) {
        beast::get_lowest_layer(ws_).connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
        host_ = "127.0.0.1:" + std::to_string(port);
    }
    void Open(const std::string& origin, beast::error_code& ec) {
        ws_.set_option(websocket::stream_base::decorator([origin](websocket::request_type& request) {
            if (!origin.empty()) request.set(http::field::origin, origin);
        }));
        ws_.handshake(host_, "/ws", ec);
    }
    void Send(const std::string& text) {
        ws_.text(true);
        ws_.write(asio::buffer(text));
    }
    // The next JSON message of `type`, skipping the rest.
    json Next(const std::string& type) {
        for (;;) {
            beast::flat_buffer buffer;
            ws_.read(buffer);
            if (!ws_.got_text()) continue;
            json message = json::parse(beast::buffers_to_string(buffer.data()));
            if (message["type"] == type) return message;
        }
    }

private:
    asio::io_context io_;
    websocket::stream<beast::tcp_stream> ws_;
    std::string host_;
};

TEST_F(LiveServer, TheWebSocketOpensOnlyForItsOwnPage) {
    const std::string port = std::to_string(port_);
    for (const std::string& origin : {std::string(""), std::string("http://evil.example"), "http://127.0.0.1:" + std::to_string(port_ + 1)}) {
        Page page(port_);
        beast::error_code ec;
        page.Open(origin, ec);
        EXPECT_EQ(ec, websocket::error::upgrade_declined) << "Origin " << origin;
    }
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
    do state = page.Next("state"); while (!state["paused"].get<bool>());
    const int paused_at = state["tick"];
    page.Send(R"({"type":"step"})");
    EXPECT_EQ(page.Next("state")["tick"], paused_at + 1);
    page.Send(R"({"type":"save"})");
    EXPECT_NE(page.Next("scenario")["text"].get<std::string>().find("run " + std::to_string(paused_at + 2)), std::string::npos);
    page.Send(R"({"type":"step"})");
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
        do state = page.Next("state"); while (state["speed"] != json::parse(speed));
        const int from = state["tick"];
        int tick = from;
        while (tick < from + 2) tick = page.Next("state")["tick"];
        EXPECT_GE(tick, from + 2) << "at speed " << speed;
    }
}

TEST_F(LiveServer, CommandsReachThePanelAtTheNextTick) {
    Page page(port_);
    beast::error_code ec;
    page.Open("http://" + Own(), ec);
    ASSERT_FALSE(ec) << ec.message();
    page.Send(R"({"type":"pause","on":true})");
    page.Send(R"({"type":"write","name":"tone_power","value":-5})");
    page.Send(R"({"type":"reading","token":241,"value":512.5})");
    page.Send(R"({"type":"engine","on":false})");
    page.Send(R"({"type":"step"})");
    json state;
    do state = page.Next("state"); while (!state["paused"].get<bool>() || state["engine"].get<bool>());
    EXPECT_EQ(state["variables"][0]["name"], "tone_power");
    EXPECT_EQ(state["variables"][0]["value"], -5);
    EXPECT_EQ(state["readings"][2]["token"], 241);
    EXPECT_EQ(state["readings"][2]["value"], 512.5);
    page.Send(R"({"type":"kill","alias":"toner"})");
    page.Send(R"({"type":"step"})");
    do state = page.Next("state"); while (state["gauges"][0]["installed"].get<bool>());
    EXPECT_EQ(state["gauges"][0]["alias"], "toner");
}

}  // namespace
