/*
 * Checks how waitUntil turns a deadline into a timespec: each row's deadline lies `left` after one
 * fixed now, and 2500ms must come back as 2 seconds and 500'000'000 nanoseconds, a deadline 3 ms
 * past as zero.
 */
#include "emulator/Clock.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

TEST(WaitUntil, SplitsTheWaitIntoSecondsAndNanoseconds)
{
    const struct {
        std::chrono::nanoseconds left;
        std::time_t seconds;
        long nanoseconds;
    } cases[] = {
        {0ns, 0, 0}, {20ms, 0, 20'000'000},    {999'999'999ns, 0, 999'999'999},
        {1s, 1, 0},  {2500ms, 2, 500'000'000}, {-3ms, 0, 0}, // a deadline already passed
    };
    const emulator::TimePoint now{std::chrono::hours{5}};
    for (const auto& c : cases) {
        const timespec wait = emulator::waitUntil(now + c.left, now);
        EXPECT_EQ(wait.tv_sec, c.seconds) << c.left.count();
        EXPECT_EQ(wait.tv_nsec, c.nanoseconds) << c.left.count();
    }
}

} // namespace
