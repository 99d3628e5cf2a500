/*
 * Decides what a request may do on the live page, and gathers the names and addresses this machine
 * goes by. NewTokens fills the two secrets from the kernel's random source; RoleOf looks for a
 * token in the request's query, falls back to its cookie, and compares it with both secrets to
 * give a role. The parsing helpers return views into the caller's text, so that text has to
 * outlive them.
 */
#include "access.h"

#include <cctype>
#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/random.h>
#include <unistd.h>

namespace bench::live {
namespace {

constexpr std::size_t kTokenBytes = 16;  // 128 bits

bool RandomHex(std::string& out, std::string& error) {
    unsigned char bytes[kTokenBytes];
    std::size_t got = 0;
    // getrandom may hand over fewer bytes than asked or be interrupted by a signal, so the loop
    // goes on from the bytes it has until all 16 are there.
    while (got < sizeof bytes) {
        const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = std::string("the system's random source failed: ") + std::strerror(errno);
            return false;
        }
        got += static_cast<std::size_t>(n);
    }
    // The high half of a byte comes first: 0xA7 becomes "a7", and 16 bytes make 32 characters.
    static const char kHex[] = "0123456789abcdef";
    out.clear();
    for (unsigned char b : bytes) {
        out += kHex[b >> 4];
        out += kHex[b & 15];
    }
    return true;
}

// Whether `given` is `secret`, in a time that does not depend on where they differ.
bool SameSecret(std::string_view given, const std::string& secret) {
    // An empty secret matches nothing, or a request without a token would equal a secret that was
    // not set.
    if (secret.empty() || given.size() != secret.size()) return false;  // the length is no secret
    unsigned char differ = 0;
    // Differences gather in one byte with no early exit; it stays 0 only when every position
    // matched.
    for (std::size_t i = 0; i < secret.size(); ++i) differ |= static_cast<unsigned char>(given[i] ^ secret[i]);
    return differ == 0;
}

std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// The value of the first `key=value` among `text`'s parts split at `separator`.
std::string_view Field(std::string_view text, char separator, std::string_view key) {
    while (!text.empty()) {
        const std::size_t end = text.find(separator);
        const std::string_view part = Trimmed(text.substr(0, end));
        const std::size_t equals = part.find('=');
        // The first '=' ends the key: "a=1; token=x=y" split at ';' gives "x=y" for "token".
        // Values come back as sent, without percent-decoding.
        if (equals != std::string_view::npos && part.substr(0, equals) == key) return part.substr(equals + 1);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return {};
}

}  // namespace

bool NewTokens(Tokens& tokens, std::string& error) {
    return RandomHex(tokens.drive, error) && RandomHex(tokens.watch, error);
}

std::string_view QueryValue(std::string_view target, std::string_view key) {
    const std::size_t query = target.find('?');
    if (query == std::string_view::npos) return {};
    std::string_view rest = target.substr(query + 1);
    rest = rest.substr(0, rest.find('#'));
    return Field(rest, '&', key);
}

std::string_view CookieValue(std::string_view cookies, std::string_view name) { return Field(cookies, ';', name); }

Role RoleOf(const Tokens& tokens, std::string_view target, std::string_view cookies, std::string_view cookie_name) {
    if (!tokens.Required()) return Role::kDrive;
    std::string_view given = QueryValue(target, "token");
    // An empty `?token=` counts as absent and the cookie is tried; a wrong one gives kNone even
    // beside a good cookie.
    if (given.empty()) given = CookieValue(cookies, cookie_name);
    const bool drives = SameSecret(given, tokens.drive);
    const bool watches = SameSecret(given, tokens.watch);
    return drives ? Role::kDrive : watches ? Role::kWatch : Role::kNone;
}

std::vector<std::string> InterfaceAddresses(bool ipv6_too) {
    std::vector<std::string> out;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return out;
    for (const ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
        if (a->ifa_addr == nullptr) continue;
        char text[INET6_ADDRSTRLEN] = {};
        if (a->ifa_addr->sa_family == AF_INET) {
            const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
            if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) != nullptr) out.emplace_back(text);
        } else if (a->ifa_addr->sa_family == AF_INET6 && ipv6_too) {
            const auto* in6 = reinterpret_cast<const sockaddr_in6*>(a->ifa_addr);
            if (in6->sin6_scope_id != 0 || IN6_IS_ADDR_LINKLOCAL(&in6->sin6_addr)) continue;
            if (inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text) != nullptr) out.push_back("[" + std::string(text) + "]");
        }
    }
    freeifaddrs(list);
    return out;
}

std::string MachineName() {
    // The last byte stays zero because gethostname need not terminate a name it cuts short.
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0) return "";
    std::string out = name;
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace bench::live
