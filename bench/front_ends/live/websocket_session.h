// One page's WebSocket: its commands in, the run's messages out, in order,
// through a queue whose bytes are counted against the page's cap.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <deque>
#include <limits>
#include <string>

#include "server_impl.h"

namespace bench::live {

// A frame above this closes the connection; one above kMaxCommandBytes gets an error.
constexpr std::size_t kMaxFrameBytes = 64 * 1024;
// What one page's connection may bring that no frame's length bounds: bytes
// a second, and bytes that end no message (empty fragments, pings) before
// the page is dropped.
constexpr std::size_t kPageReadBytesPerSecond = 256 * 1024;
constexpr std::size_t kMaxBytesBetweenMessages = kMaxFrameBytes + 16 * 1024;
constexpr auto kPageCheckPeriod = std::chrono::seconds(1);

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

// One WebSocket: the page's commands in, the run's messages out, in order.
class WsSession : public std::enable_shared_from_this<WsSession> {
public:
    // `role`: as Admit() let it in.
    WsSession(Server::Impl& server, tcp::socket socket, Role role);
    ~WsSession();

    void Start(http::request<http::empty_body> request);

    bool Drives() const { return role_ == Role::kDrive; }

    void Send(const Shared& message, bool binary);

    // Ends the session: what is being written goes out, then `reason` as an
    // error when there is one, then the close; the rest is not sent.
    void Close(const std::string& reason = "");

private:
    struct Outgoing {
        Shared data;
        bool binary;
        std::size_t held;  // what QueuedBytes() counted for it
    };
    static_assert(sizeof(Outgoing) <= kQueueEntryBytes, "a queue entry is counted whole");

    void Push(Outgoing outgoing);
    void Pop(bool back = false);
    void Drop(const std::string& reason, bool flooding);
    // What no message's reading sees: too many pings, or bytes that end no
    // message; looked at once a second while the page is open.
    void CheckSoon();
    void SendClose();
    void OnAccept(beast::error_code ec);
    void Read();
    void OnRead(beast::error_code ec, std::size_t);
    void WriteNext();
    void OnWrite(beast::error_code ec, std::size_t);
    void Finish();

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

}  // namespace bench::live
