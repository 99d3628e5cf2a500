// Who may come in and how much they may ask. The checks themselves (Host,
// Origin, the tokens, the caps on pages) are the server's, in policy.cpp;
// here what they and the sessions share.
#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>

#include <boost/asio/ip/address.hpp>

namespace bench::live {

// At most `burst` at once and `rate` a second after that, refilled on the
// steady clock whether the run is paused or not.
class TokenBucket {
public:
    using Clock = std::chrono::steady_clock;
    TokenBucket(double burst, double rate) : burst_(burst), rate_(rate), tokens_(burst), refilled_(Clock::now()) {}
    bool Take() {
        const Clock::time_point now = Clock::now();
        tokens_ = std::min(burst_, tokens_ + std::chrono::duration<double>(now - refilled_).count() * rate_);
        refilled_ = now;
        if (tokens_ < 1) return false;
        tokens_ -= 1;
        return true;
    }
    std::string Text(const char* what) const {
        return "at most " + std::to_string(std::lround(burst_)) + " " + what + " at once and " +
               std::to_string(std::lround(rate_)) + " a second";
    }

private:
    double burst_, rate_, tokens_;
    Clock::time_point refilled_;
};

// An address as a URL and a Host header write it: IPv6 in brackets.
std::string HostName(const boost::asio::ip::address& address);

}  // namespace bench::live
