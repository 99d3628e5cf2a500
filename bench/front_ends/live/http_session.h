// One HTTP connection: the page's files, or the upgrade to its WebSocket.
// Only what the policy lets through is served (Server::Impl::Allowed, RoleOf,
// Admit), from the embedded files alone.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "server_impl.h"

namespace bench::live {

class HttpSession : public std::enable_shared_from_this<HttpSession> {
public:
    HttpSession(Server::Impl& server, tcp::socket socket) : server_(server), stream_(std::move(socket)) {}

    void Start() { Read(); }
    void Close() {
        beast::error_code ec;
        stream_.socket().close(ec);
    }

private:
    void Read();
    void OnRead(beast::error_code ec, std::size_t);
    // A request that could not be read whole is answered when it was one
    // (too long a header, a body, a malformed line), then the connection ends.
    void Refuse(beast::error_code ec);
    http::response<http::string_body> Plain(const http::request<http::empty_body>& request, http::status status,
                                            std::string text);
    void Respond(http::response<http::string_body>&& response, bool keep_alive, bool drain = false);
    // Closing with unread bytes would reset the connection, and the client
    // could lose the answer: the rest of its request is read and dropped.
    void Drain(std::size_t left);

    Server::Impl& server_;
    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::empty_body>> parser_;
};

}  // namespace bench::live
