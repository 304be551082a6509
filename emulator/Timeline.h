// Control lines that run at set times: the lines of `at` commands, and the
// arrivals and departures of `serial` runs, each worked out when it comes
// due, so that a run of many tags costs no more than one line waiting.
#pragma once

#include "emulator/Clock.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace emulator {

// COUNT tags of a model with consecutive UIDs: tag i (from 0) arrives at
// start + i x every and leaves `leave` after it arrived.
struct SerialRun {
    std::string model; // its catalog name
    std::uint64_t firstUid;
    std::uint32_t count;
    std::chrono::milliseconds every;
    std::chrono::milliseconds leave; // more than zero
    TimePoint start;
};

struct TimedLine {
    enum class Source { At, Serial };

    TimePoint due;
    std::string line;
    Source source;
};

class Timeline {
public:
    void add(TimePoint due, std::string line);
    void add(const SerialRun& run);

    // When the next line is due; nothing while none waits.
    std::optional<TimePoint> next() const;
    // Takes the earliest line due by `now`. Lines due at the same time come
    // in the order they were timed; within a serial run, a tag leaves before
    // the next one arrives.
    std::optional<TimedLine> take(TimePoint now);

private:
    // A serial run and how far it has come.
    struct Serial {
        SerialRun run;
        std::uint32_t arrived = 0;
        std::uint32_t left = 0;

        bool done() const { return left == run.count; }
        bool departureNext() const;
        TimePoint nextDue() const;
        std::string step(); // the next line; moves on
    };
    using Job = std::variant<std::string, Serial>;

    // By due time, then by the order they were timed.
    std::map<std::pair<TimePoint, std::uint64_t>, Job> m_jobs;
    std::uint64_t m_timed = 0;
};

} // namespace emulator
