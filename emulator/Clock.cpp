/*
 * Turns a deadline into the two-part wait that ppoll() takes.
 */
#include "emulator/Clock.h"

#include <algorithm>

namespace emulator {

timespec waitUntil(TimePoint deadline, TimePoint now)
{
    const Clock::duration left = std::max(Clock::duration::zero(), deadline - now);
    const auto seconds = std::chrono::floor<std::chrono::seconds>(left);
    // Flooring first leaves less than a second here: 2.5 s gives 2 and 500000000 ns.
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(left - seconds);
    timespec wait{};
    wait.tv_sec = static_cast<std::time_t>(seconds.count());
    wait.tv_nsec = static_cast<long>(nanoseconds.count());
    return wait;
}

} // namespace emulator
