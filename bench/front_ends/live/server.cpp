#include <algorithm>
#include <csignal>
#include <iostream>
#include <malloc.h>

#include "http_session.h"
#include "server_impl.h"
#include "websocket_session.h"

namespace bench::live {
namespace {

// How often a watch of the sources is polled (it scans at its own rate).
constexpr auto kWatchPeriod = std::chrono::milliseconds(100);
// Memory the pages held goes back to the system this long after they leave.
constexpr auto kTrimDelay = std::chrono::seconds(1);

}  // namespace

Server::Impl::Impl(LiveTarget& target, ServerOptions options)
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
    return SetUpAccess(address, error);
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

void Server::Impl::Connected(const std::shared_ptr<WsSession>& session) {
    if (stopping_) {
        session->Close();
        return;
    }
    CatchUp();
    pages_.push_back(session);
    tally_.pages = pages_.size();
    Welcome(*session);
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
