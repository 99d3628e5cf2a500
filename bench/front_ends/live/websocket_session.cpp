/*
 * Runs one page's connection from the upgrade to its end, as a read loop and a write loop that
 * each have at most one operation in flight. Messages are handed to the server as they arrive,
 * while outgoing ones wait in a queue whose front is the one being written. Close() trims that
 * queue and lets the write loop end with the close, and failed reads, failed writes and the
 * finished close meet in Finish(). Pending handlers hold a shared_ptr to the session, so it lives
 * until the last of them has run.
 */
#include "websocket_session.h"

#include <iostream>

namespace bench::live {
namespace {

// A page being dropped has this long to take its last messages and the close.
constexpr auto kDropGrace = std::chrono::seconds(2);

Shared ErrorMessage(const std::string& text) {
    const json error = {{"type", "error"}, {"message", text}};
    // Bytes that are not valid UTF-8 are replaced; the default handler would throw.
    return std::make_shared<const std::string>(error.dump(-1, ' ', false, json::error_handler_t::replace));
}

}  // namespace

std::size_t QueuedBytes(const std::string& message) {
    // Its bytes and the string around them, the shared block holding the
    // string (two counts and a vtable), its entry in the queue, and an
    // allocator's header on each of the two blocks: an upper estimate.
    constexpr std::size_t kAllocationHeader = 16;
    constexpr std::size_t kSharedBlock = sizeof(std::string) + 2 * sizeof(void*);
    // With a 32-byte std::string, a 16-byte shared_ptr and 8-byte words, a capacity of 1000 counts
    // as 1000 + 1 + 48 + 32 + 32 = 1113.
    return message.capacity() + 1 + kSharedBlock + kQueueEntryBytes + 2 * kAllocationHeader;
}

WsSession::WsSession(Server::Impl& server, tcp::socket socket, Role role)
    : server_(server), ws_(std::move(socket)), role_(role), deadline_(ws_.get_executor()), check_(ws_.get_executor()),
      commands_(server.Options().command_burst, server.Options().commands_per_second) {}

WsSession::~WsSession() {
    while (!queue_.empty()) Pop();
    // Gives back the place Admit() took, also when the handshake failed and the server never heard
    // of the page.
    server_.Leave(role_);
}

void WsSession::Start(http::request<http::empty_body> request) {
    ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    ws_.set_option(websocket::stream_base::decorator([](websocket::response_type& response) {
        response.set(http::field::server, "vxr-live");
    }));
    // Bounds the whole message, however many frames carry it; a longer one fails the read.
    ws_.read_message_max(kMaxFrameBytes);
    // Beast answers a ping by itself; a ping costs the page a command.
    ws_.control_callback([this](websocket::frame_type kind, beast::string_view) {
        // Only a flag is set here; CheckSoon() acts on it at its next look.
        if (kind == websocket::frame_type::ping && !commands_.Take()) pinged_too_much_ = true;
    });
    ws_.async_accept(request, beast::bind_front_handler(&WsSession::OnAccept, shared_from_this()));
}

void WsSession::Send(const Shared& message, bool binary) {
    if (closing_) return;
    const std::size_t held = QueuedBytes(*message);
    const std::size_t limit = server_.Options().max_queued_bytes;
    // Reaching the limit exactly is allowed. The message that would pass it is not queued, and the
    // page is dropped.
    if (queued_bytes_ + held > limit) {
        Drop("this page fell too far behind: more than " + std::to_string(limit) + " bytes waiting for it", false);
        return;
    }
    Push({message, binary, held});
}

void WsSession::Close(const std::string& reason) {
    if (closing_) return;
    closing_ = true;
    while (queue_.size() > (writing_ ? 1U : 0U)) Pop(/*back=*/true);
    if (!reason.empty()) {
        const Shared error = ErrorMessage(reason);
        // Pushed directly, since Send() refuses everything once closing_ is set; the reason
        // therefore goes out even when the page is at its cap.
        Push({error, false, QueuedBytes(*error)});
    }
    // Otherwise a write is under way, and OnWrite() sends the close once the queue is empty.
    if (!writing_ && queue_.empty()) SendClose();
    // A page that reads nothing would keep the write, and so the close,
    // waiting for ever: it is cut off.
    deadline_.expires_after(kDropGrace);
    deadline_.async_wait([self = shared_from_this()](beast::error_code ec) {
        if (!ec) beast::get_lowest_layer(self->ws_).close();
    });
}

void WsSession::Push(Outgoing outgoing) {
    queued_bytes_ += outgoing.held;
    server_.Holding(queued_bytes_, outgoing.held);
    queue_.push_back(std::move(outgoing));
    if (!writing_) WriteNext();
}

void WsSession::Pop(bool back) {
    // Read before the entry goes, so that exactly what Push() added is taken off both counts.
    const std::size_t held = back ? queue_.back().held : queue_.front().held;
    back ? queue_.pop_back() : queue_.pop_front();
    queued_bytes_ -= held;
    server_.Released(held);
}

void WsSession::Drop(const std::string& reason, bool flooding) {
    std::cerr << "live: closing a page: " << reason << "\n";
    server_.Dropped(flooding);
    Close(reason);
}

void WsSession::CheckSoon() {
    check_.expires_after(kPageCheckPeriod);
    check_.async_wait([self = shared_from_this()](beast::error_code ec) {
        if (ec || self->closing_) return;
        if (self->pinged_too_much_) {
            // Past the limit of 65536 + 16384 = 81920 bytes without a whole message, the other
            // branch drops the page.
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

void WsSession::SendClose() {
    if (close_sent_) return;
    close_sent_ = true;
    beast::get_lowest_layer(ws_).expires_after(std::chrono::seconds(1));
    ws_.async_close(websocket::close_code::normal, [self = shared_from_this()](beast::error_code) {
        self->Finish();
    });
}

void WsSession::OnAccept(beast::error_code ec) {
    if (ec) return;
    accepted_ = true;
    // The server knows the page before the first read starts, so no command comes from a page it
    // has not met.
    server_.Connected(shared_from_this());
    CheckSoon();
    Read();
}

void WsSession::Read() {
    ws_.async_read(buffer_, beast::bind_front_handler(&WsSession::OnRead, shared_from_this()));
}

void WsSession::OnRead(beast::error_code ec, std::size_t) {
    if (ec) {
        Finish();
        return;
    }
    ws_.next_layer().rate_policy().since_message = 0;
    if (!closing_ && !commands_.Take()) Drop("too many commands: " + commands_.Text("commands"), true);
    // Tested again because Drop() has just set closing_ when the budget was spent.
    if (!closing_) {
        const std::string text = beast::buffers_to_string(buffer_.data());
        buffer_.consume(buffer_.size());
        server_.Received(*this, text, ws_.got_binary());
    }
    buffer_.consume(buffer_.size());
    // A closing page's commands are not read on; the close reads past them.
    if (!closing_) Read();
}

void WsSession::WriteNext() {
    writing_ = true;
    ws_.binary(queue_.front().binary);
    // The entry stays at the front until OnWrite(), since the write refers to its bytes without
    // copying them.
    ws_.async_write(asio::buffer(*queue_.front().data), beast::bind_front_handler(&WsSession::OnWrite, shared_from_this()));
}

void WsSession::OnWrite(beast::error_code ec, std::size_t) {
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

void WsSession::Finish() {
    // A failing connection can end both the read and the write; only the first reports to the
    // server.
    if (finished_) return;
    finished_ = true;
    closing_ = true;
    deadline_.cancel();
    check_.cancel();
    while (queue_.size() > (writing_ ? 1U : 0U)) Pop(/*back=*/true);
    if (accepted_) server_.Closed(this);
}

}  // namespace bench::live
