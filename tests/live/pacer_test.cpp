// The live panel's pacing against a clock the test drives: the ticks a
// second at each speed, a late timer that does not slow the run, and a stall
// that starts the pacing afresh rather than catching up in a burst.
#include "pacer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace {

using bench::live::TickPacer;
using Clock = TickPacer::Clock;
using std::chrono::milliseconds;

constexpr double kTicksPerSecond = 18;

// Ticks fired in `span` of driven time, the timer firing `late` after each due time.
int TicksIn(TickPacer& pacer, Clock::time_point& now, Clock::duration span, Clock::duration late = {}) {
    const Clock::time_point until = now + span;
    int ticks = 0;
    for (Clock::time_point due = pacer.Next(now); due <= until; due = pacer.Next(now)) {
        now = due + late;
        ++ticks;
    }
    return ticks;
}

struct SpeedCase {
    double speed;
    int ticks_in_ten_seconds;
};

class PacerSpeed : public testing::TestWithParam<SpeedCase> {};

TEST_P(PacerSpeed, TicksASecondFollowTheSpeed) {
    TickPacer pacer(kTicksPerSecond, 1.0);
    Clock::time_point now{};
    pacer.Restart(now, GetParam().speed);
    EXPECT_EQ(TicksIn(pacer, now, std::chrono::seconds(10)), GetParam().ticks_in_ten_seconds);
}

INSTANTIATE_TEST_SUITE_P(Speeds, PacerSpeed,
                         testing::Values(SpeedCase{1.0, 180}, SpeedCase{4.0, 720}, SpeedCase{0.25, 45}));

TEST(Pacer, ALateTimerDoesNotSlowTheRun) {
    TickPacer pacer(kTicksPerSecond, 1.0);
    Clock::time_point now{};
    pacer.Restart(now, 1.0);
    // Each wake-up 20 ms late: the due times stay on the grid, so a second still holds 18 ticks.
    EXPECT_EQ(TicksIn(pacer, now, std::chrono::seconds(10), milliseconds(20)), 180);
}

TEST(Pacer, AStallStartsThePacingAfresh) {
    TickPacer pacer(kTicksPerSecond, 1.0);
    Clock::time_point now{};
    pacer.Restart(now, 1.0);
    pacer.Next(now);
    // Two seconds stalled: the next tick is a period from now, not the 36 missed ones at once.
    now += std::chrono::seconds(2);
    EXPECT_EQ(pacer.Next(now), now + pacer.Period());
    // Behind by less than the lag bound, it catches up on the grid instead.
    const Clock::time_point grid = now + pacer.Period();
    now = grid + TickPacer::kMaxLag - milliseconds(1);
    EXPECT_EQ(pacer.Next(now), grid + pacer.Period());
}

TEST(Pacer, ANewSpeedCountsFromWhenItIsSet) {
    TickPacer pacer(kTicksPerSecond, 1.0);
    Clock::time_point now{};
    pacer.Restart(now, 1.0);
    now = pacer.Next(now);
    now += milliseconds(10);
    pacer.Restart(now, 4.0);
    EXPECT_EQ(pacer.Next(now), now + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / 72)));
}

}  // namespace
