// Who may use the live page. On loopback, by default, anyone on this machine
// (as before); beyond it, or with --token, only a page that brings one of two
// secrets the server prints at start in its links: one drives the panel, the
// other only watches it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace bench::live {

enum class Role { kNone, kWatch, kDrive };

struct Tokens {
    std::string drive, watch;  // both empty: no token is asked for
    bool Required() const { return !drive.empty(); }
};

// Two fresh tokens, 128 bits each from the system's random source, as hex;
// false and why when the source cannot give them.
bool NewTokens(Tokens& tokens, std::string& error);

// The role a request's token gives it: the link's `?token=` first, else the
// cookie `cookie_name` of its Cookie header. Each secret is compared in
// constant time, and both always.
Role RoleOf(const Tokens& tokens, std::string_view target, std::string_view cookies, std::string_view cookie_name);

// The value of `key` in a request target's query, or in a Cookie header; empty when absent.
std::string_view QueryValue(std::string_view target, std::string_view key);
std::string_view CookieValue(std::string_view cookies, std::string_view name);

// The addresses of this machine's interfaces (IPv6 in brackets; no link-local
// ones, which a URL cannot name without their zone), of IPv4 alone or of both.
std::vector<std::string> InterfaceAddresses(bool ipv6_too);
// This machine's own name, lower case; empty when it has none.
std::string MachineName();

}  // namespace bench::live
