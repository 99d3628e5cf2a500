/*
 * Serves a connection as a loop: a request is read, judged and answered, and the next read starts
 * only when the answer has been written and the connection is kept. The checks run from the
 * request's headers to its role to its path, and the first that fails decides the answer. A
 * WebSocket upgrade leaves the loop, because its socket moves to another session. Each
 * asynchronous step holds a shared pointer to the session, so the session must be owned by one
 * before it is started.
 */
#include "http_session.h"

#include <algorithm>
#include <memory>

#include "assets.h"
#include "websocket_session.h"

namespace bench::live {
namespace {

// In bytes, request line included: 8 * 1024 = 8192, the number a refused client is told.
constexpr std::size_t kHeaderLimit = 8 * 1024;
// After a refused request the rest of it is read and dropped, up to this, so
// that the client reads the answer rather than a reset.
constexpr std::size_t kDrainBytes = 4 * 1024 * 1024;
// One deadline for the whole drain, since it is set once before the first read and no later read
// renews it.
constexpr auto kDrainTime = std::chrono::seconds(5);
// Set at each read and not again before the answer is written, so it covers the wait for a
// request, its reading and its answer together.
constexpr auto kHttpTimeout = std::chrono::seconds(30);

// What a page without a valid token is shown instead of the panel.
constexpr std::string_view kRefusalPage =
    "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>Live panel: no entry</title></head>\n"
    "<body><h1>This panel is shared by link</h1>\n"
    "<p>Open one of the two links the bench printed when it started: one drives the panel, the other only watches it. "
    "This address without its token, or with a wrong or an old one, shows nothing more.</p></body></html>\n";

}  // namespace

void HttpSession::Read() {
    // A parser takes a single message, so each request needs a new one; buffer_ stays, as it may
    // already hold the start of the next request.
    parser_.emplace();
    parser_->header_limit(kHeaderLimit);
    // With a limit of zero, a request that brings a body fails with body_limit and ends in Refuse.
    parser_->body_limit(0);
    stream_.expires_after(kHttpTimeout);
    http::async_read(stream_, buffer_, *parser_, beast::bind_front_handler(&HttpSession::OnRead, shared_from_this()));
}

void HttpSession::OnRead(beast::error_code ec, std::size_t) {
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
    // Without a '?' find gives npos and the whole target stays; "/ws?token=x" becomes "/ws". The
    // view points into request, so it must not be used once request is moved.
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
        // Admit counts the page as open when it agrees, so it comes after the role and path
        // checks: an upgrade they refuse takes no place.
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
    // Must follow prepare_payload, which has just written a length of 0 for the empty body; a HEAD
    // answer gives the size a GET would send.
    if (request.method() == http::verb::head) response.content_length(asset->body.size());
    Respond(std::move(response), request.keep_alive());
}

void HttpSession::Refuse(beast::error_code ec) {
    http::status status = http::status::bad_request;
    std::string text = "bad request\n";
    if (ec == http::error::header_limit) {
        status = http::status::request_header_fields_too_large;
        text = "request header fields too large (at most " + std::to_string(kHeaderLimit) + " bytes)\n";
    } else if (ec == http::error::body_limit) {
        status = http::status::payload_too_large;
        text = "a request here has no body\n";
    }
    // Only errors of the HTTP parser's own category earn an answer. A timeout or a socket error
    // has another category, and end_of_stream or partial_message means the client stopped sending,
    // so those just close.
    const bool malformed = ec.category() == http::make_error_code(http::error::header_limit).category() &&
                           ec != http::error::end_of_stream && ec != http::error::partial_message;
    if (!malformed) {
        Close();  // the client went away, or timed out
        return;
    }
    // No request was parsed to take a version from, so the answer is HTTP/1.1.
    http::response<http::string_body> response{status, 11};
    response.set(http::field::content_type, "text/plain; charset=utf-8");
    response.body() = std::move(text);
    response.prepare_payload();
    Respond(std::move(response), false, /*drain=*/true);
}

http::response<http::string_body> HttpSession::Plain(const http::request<http::empty_body>& request, http::status status,
                                                     std::string text) {
    http::response<http::string_body> response{status, request.version()};
    response.set(http::field::content_type, "text/plain; charset=utf-8");
    response.body() = std::move(text);
    response.prepare_payload();
    return response;
}

void HttpSession::Respond(http::response<http::string_body>&& response, bool keep_alive, bool drain) {
    response.set(http::field::server, "vxr-live");
    response.set(http::field::cache_control, "no-store");
    response.set("X-Content-Type-Options", "nosniff");
    response.set("Referrer-Policy", "no-referrer");
    response.set("Content-Security-Policy", server_.Policy());
    response.keep_alive(keep_alive && !server_.Stopping());
    // The write only refers to the message, so the handler holds it until the write has ended.
    auto held = std::make_shared<http::response<http::string_body>>(std::move(response));
    http::async_write(stream_, *held, [self = shared_from_this(), held, drain](beast::error_code ec, std::size_t) {
        if (ec || !held->keep_alive()) {
            beast::error_code ignored;
            // Ends the sending side alone: the client sees the answer finish while its remaining
            // bytes can still be read.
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

// Prepared bytes are never committed, so each read reuses the same space and the buffer doesn't
// grow. From 4194304, a full read of 65536 leaves 4128768; the end of the stream, the deadline or
// a spent allowance closes the connection.
void HttpSession::Drain(std::size_t left) {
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

}  // namespace bench::live
