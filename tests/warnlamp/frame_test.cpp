// The tick delay every switch gauge times its actions with.
#include <gtest/gtest.h>

#include "frame/tick_deadline.h"

using frame::ArmDeadline;
using frame::DeadlineDue;
using frame::DisarmDeadline;
using frame::TickDeadline;

namespace {

struct DueCase {
    double armed_at;
    double delay;
    double tick;
    bool due;
};

class DeadlineArithmetic : public ::testing::TestWithParam<DueCase> {};

// Due is an exact match, not a threshold: 100 + 9 is due at 109 and no longer at 110, so a tick
// that is skipped is missed.
TEST_P(DeadlineArithmetic, DueOnlyAtTheTruncatedSum) {
    const DueCase c = GetParam();
    TickDeadline d = frame::kDisarmed;
    ArmDeadline(d, c.armed_at, c.delay);
    EXPECT_EQ(DeadlineDue(d, c.tick), c.due) << c.armed_at << " + " << c.delay << " at " << c.tick;
}

INSTANTIATE_TEST_SUITE_P(Cases, DeadlineArithmetic, ::testing::Values(
    DueCase{100, 9, 109, true},
    DueCase{100, 9, 108, false},
    DueCase{100, 9, 110, false},
    DueCase{100.75, 9, 109, true},       // truncated toward zero
    DueCase{100.75, 9, 109.75, false},
    DueCase{4294967290.0, 9, 4294967299.0, false},  // the sum passed 2^32: never due
    DueCase{4294967286.0, 9, 4294967295.0, true}));

TEST(Deadline, DisarmedIsDueOnlyAtTheLastTick) {
    TickDeadline d = frame::kDisarmed;
    // The disarmed word is 4294967295 and compares as an unsigned value, so -1.0 does not match
    // it.
    for (double tick : {0.0, 1.0, 109.0, 4294967294.0, -1.0}) EXPECT_FALSE(DeadlineDue(d, tick)) << tick;
    EXPECT_TRUE(DeadlineDue(d, 4294967295.0));
    // Arms to 58 first, so that the disarm has a different word to overwrite.
    ArmDeadline(d, 10, 48);
    DisarmDeadline(d);
    EXPECT_EQ(d.word, 0xFFFFFFFFu);
}

// 4294967290 + 9 = 4294967299, and less 2^32 that leaves 3.
TEST(Deadline, WrappedWordIsTheLow32Bits) {
    TickDeadline d = frame::kDisarmed;
    ArmDeadline(d, 4294967290.0, 9);
    EXPECT_EQ(d.word, 3u);
}

}  // namespace
