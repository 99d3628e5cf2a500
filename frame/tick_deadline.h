// A delay in host ticks: a word that comes due at exactly one tick value.
#pragma once

#include <cstdint>

namespace frame {

struct TickDeadline {
    std::uint32_t word;
};

// The value at load. It reads as due only at tick 4294967295.
constexpr TickDeadline kDisarmed{0xFFFFFFFFu};

// Due at the whole tick that tick + delay truncates to, modulo 2^32: once the
// sum reaches 2^32 the word wraps and the deadline never comes due.
inline void ArmDeadline(TickDeadline& deadline, double tick, double delay) {
    deadline.word = static_cast<std::uint32_t>(static_cast<std::int64_t>(tick + delay));
}

// Exact equality only: a tick that no update sees leaves the deadline armed.
inline bool DeadlineDue(TickDeadline deadline, double tick) {
    return static_cast<double>(static_cast<std::uint64_t>(deadline.word)) == tick;
}

inline void DisarmDeadline(TickDeadline& deadline) { deadline = kDisarmed; }

}  // namespace frame
