// When the live panel's next tick is due, from a clock the caller reads: the
// server asks it with the steady clock, its test with a clock of its own.
#pragma once

#include <chrono>

namespace bench::live {

class TickPacer {
public:
    using Clock = std::chrono::steady_clock;
    // Behind by more than this (a stalled machine), the pacing starts afresh
    // instead of catching up in a burst.
    static constexpr Clock::duration kMaxLag = std::chrono::milliseconds(500);

    TickPacer(double ticks_per_second, double speed) : ticks_per_second_(ticks_per_second), speed_(speed) {}

    // Starts counting from `now` (a resume, a new speed): the first tick is
    // due one period later.
    void Restart(Clock::time_point now, double speed) {
        speed_ = speed;
        due_ = now;
    }

    // The time the next tick is due, one period after the last one was. A
    // tick that fires late does not delay the ones after it.
    Clock::time_point Next(Clock::time_point now) {
        const Clock::duration period = Period();
        due_ += period;
        if (due_ + kMaxLag < now) due_ = now + period;
        return due_;
    }

    Clock::duration Period() const {
        return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / (ticks_per_second_ * speed_)));
    }

private:
    double ticks_per_second_;
    double speed_;
    Clock::time_point due_{};
};

}  // namespace bench::live
