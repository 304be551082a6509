// Answers at the speed of the serial line. A reader at 57600 baud, 8N1, puts
// a byte on the wire every 173.6 µs; on a pseudo-terminal a write arrives at
// once. The pacer schedules an answer as such a reader sends it: after a set
// delay, in chunks of random sizes with random gaps between them, and no byte
// before the time its last bit would have crossed the line. The random
// choices come from a seeded generator, so a seed repeats a schedule.
#pragma once

#include "emulator/Clock.h"
#include "protocol/Frame.h"
#include "protocol/Line.h"

#include <chrono>
#include <cstdint>
#include <random>
#include <vector>

namespace emulator {

// Bytes for the wire, not to be written before `at`.
struct ScheduledOutput {
    TimePoint at;
    protocol::Bytes bytes;

    bool operator==(const ScheduledOutput&) const = default;
};

using protocol::lineTime;

// The longest a reader may wait after a command's end before it answers.
inline constexpr std::chrono::milliseconds kMaxAnswerDelay{100};
// The longest pause between two chunks of one answer, unless set otherwise.
inline constexpr std::chrono::milliseconds kDefaultMaxChunkGap{3};
// The most bytes one chunk carries.
inline constexpr std::size_t kMaxChunkSize = 24;

struct PacingOptions {
    // From the command's end to the answer's first byte: 0 to kMaxAnswerDelay.
    std::chrono::milliseconds answerDelay{0};
    std::uint32_t seed = 1;
    // The longest gap between two chunks: 0 sends the chunks at the bare
    // line speed.
    std::chrono::milliseconds maxChunkGap = kDefaultMaxChunkGap;
};

class Pacer {
public:
    explicit Pacer(PacingOptions options);

    // The answer `bytes` to a command of `commandSize` bytes that arrived
    // whole at `received`, cut into chunks. The command counts as having
    // taken its line time to arrive; the answer starts `answerDelay` after
    // its end, or when the line is free of an earlier answer (`lineFree`),
    // whichever is later. Byte i goes no earlier than the start plus the
    // line time of i + 1 bytes; the gaps together keep the last byte within
    // kMaxAnswerDelay of the command's end plus the answer's line time.
    std::vector<ScheduledOutput> schedule(protocol::Bytes bytes, std::size_t commandSize,
                                          TimePoint received, TimePoint lineFree);

private:
    PacingOptions m_options;
    std::mt19937 m_random;
};

} // namespace emulator
