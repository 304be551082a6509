/*
 * Computes an answer's start, limits its gaps, then draws chunk sizes and gaps until no byte is
 * left. The generator runs on from one answer to the next, so a schedule depends on the seed and
 * on all answers before it.
 */
#include "emulator/Pacing.h"

#include <algorithm>

namespace emulator {

Pacer::Pacer(PacingOptions options) : m_options(options), m_random(options.seed) {}

std::vector<ScheduledOutput> Pacer::schedule(protocol::Bytes bytes, std::size_t commandSize,
                                             TimePoint received, TimePoint lineFree)
{
    using std::chrono::nanoseconds;
    const TimePoint commandEnd = received + lineTime(commandSize);
    const TimePoint start = std::max(commandEnd + m_options.answerDelay, lineFree);
    // What is left of the protocol's bound for the gaps, shared so that even
    // a gap before every byte stays within it.
    const nanoseconds slack = std::max(nanoseconds{0}, commandEnd + kMaxAnswerDelay - start);
    // With 100 ms of slack, 11 bytes could have 10 ms for each gap, so a 3 ms setting holds; 101
    // bytes bring the limit down to 1 ms.
    const nanoseconds gapLimit =
        bytes.size() > 1
            ? std::min<nanoseconds>(m_options.maxChunkGap,
                                    slack / static_cast<nanoseconds::rep>(bytes.size() - 1))
            : nanoseconds{0};
    std::uniform_int_distribution<nanoseconds::rep> gapOf(0, gapLimit.count());

    std::vector<ScheduledOutput> chunks;
    nanoseconds gaps{0};
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const std::size_t left = bytes.size() - sent;
        std::uniform_int_distribution<std::size_t> sizeOf(1, std::min(left, kMaxChunkSize));
        const std::size_t size = sizeOf(m_random);
        if (sent > 0)
            gaps += nanoseconds{gapOf(m_random)};
        const auto first = bytes.begin() + static_cast<std::ptrdiff_t>(sent);
        sent += size;
        // `sent` already includes this chunk, so it leaves when its last byte would have crossed
        // the line.
        chunks.push_back({start + lineTime(sent) + gaps,
                          protocol::Bytes(first, first + static_cast<std::ptrdiff_t>(size))});
    }
    return chunks;
}

} // namespace emulator
