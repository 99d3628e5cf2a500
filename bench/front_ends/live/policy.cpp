#include <algorithm>
#include <cctype>

#include "server_impl.h"

namespace bench::live {
namespace {

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Whether a Host header's name (an address, IPv6 in brackets, or "localhost") is this machine's loopback.
bool LoopbackName(const std::string& name) {
    if (name == "localhost") return true;
    beast::error_code bad;
    const std::string bare = name.front() == '[' ? name.substr(1, name.size() - 2) : name;
    const asio::ip::address address = asio::ip::make_address(bare, bad);
    return !bad && address.is_loopback();
}

}  // namespace

// An address as a URL and a Host header write it: IPv6 in brackets.
std::string HostName(const asio::ip::address& address) {
    return address.is_v6() ? "[" + address.to_string() + "]" : address.to_string();
}

bool Server::Impl::SetUpAccess(const asio::ip::address& address, std::string& error) {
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

}  // namespace bench::live
