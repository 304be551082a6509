// The emulator's time: a steady clock, read only by the I/O loop and passed
// into everything else, so that tests can run the emulator on a fake clock.
#pragma once

#include <chrono>
#include <ctime>

namespace emulator {

using Clock = std::chrono::steady_clock;
using TimePoint = Clock::time_point;

// The wait from `now` until `deadline` as a timespec for ppoll(): whole
// seconds and the nanoseconds below one second; zero once the deadline has
// passed.
timespec waitUntil(TimePoint deadline, TimePoint now);

} // namespace emulator
