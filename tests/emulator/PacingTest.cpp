// The paced core on a fake clock: each answer after the set delay, cut into
// chunks, no byte before its time on a 57600 baud line, the last within the
// protocol's bound, and the bytes whole and in order.
#include "CoreFixture.h"

#include "emulator/Pacing.h"
#include "protocol/Protocol.h"

#include <algorithm>
#include <set>

namespace {

using emulator::Core;
using emulator::lineTime;
using emulator::PacingOptions;
using emulator::ScheduledOutput;
using emulator::TimePoint;
using protocol::Bytes;
using ms = std::chrono::milliseconds;
using ns = std::chrono::nanoseconds;

const TimePoint kReceived = TimePoint{} + ms{1000};

const Bytes kOpenRf = protocol::encodeFrame({0x00, protocol::command::kOpenRf, {}});
// Fourteen 8-byte blocks of the Fujitsu tag: a 131-byte answer.
const Bytes kReadFourteenBlocks =
    protocol::encodeFrame({0x00,
                           protocol::command::kReadMultipleBlocks,
                           {0x04, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01, 0x08, 0xE0, 0x00, 0x0E}});

// Runs the core as the I/O loop does, from one deadline to the next, until
// it has nothing more to send; checks that nothing is handed out early.
std::vector<ScheduledOutput> runUntilQuiet(Core& core)
{
    std::vector<ScheduledOutput> sent;
    while (const std::optional<TimePoint> deadline = core.nextDeadline()) {
        EXPECT_TRUE(core.takeDue(*deadline - ns{1}).empty());
        for (ScheduledOutput& chunk : core.takeDue(*deadline)) {
            EXPECT_EQ(chunk.at, *deadline);
            sent.push_back(std::move(chunk));
        }
    }
    return sent;
}

// The answer `command` gets from a core set up by `control`, paced or not.
std::vector<ScheduledOutput> answerTo(const Bytes& command, const std::vector<std::string>& control,
                                      std::optional<PacingOptions> pacing)
{
    Core core;
    core.control("tag mb89r118", kReceived);
    for (const std::string& line : control)
        EXPECT_TRUE(core.control(line, kReceived).starts_with("ok")) << line;
    if (pacing)
        core.pace(*pacing);
    core.receive(command, kReceived);
    return runUntilQuiet(core);
}

Bytes joined(const std::vector<ScheduledOutput>& chunks)
{
    Bytes bytes;
    for (const ScheduledOutput& chunk : chunks)
        bytes.insert(bytes.end(), chunk.bytes.begin(), chunk.bytes.end());
    return bytes;
}

TEST(Pacing, KeepsEveryByteBetweenItsLineTimeAndTheProtocolsBound)
{
    const struct {
        const char* name;
        Bytes command;
        std::vector<std::string> control;
    } answers[] = {
        {"5 bytes", kOpenRf, {}},
        {"131 bytes", kReadFourteenBlocks, {}},
        {"256 bytes, too long", kReadFourteenBlocks, {"damage long"}},
        {"3 bytes, cut short", kOpenRf, {"damage short"}},
    };
    for (const auto& answer : answers) {
        const Bytes whole = joined(answerTo(answer.command, answer.control, std::nullopt));
        for (const ms delay : {ms{0}, ms{37}, ms{100}}) {
            for (const std::uint32_t seed : {1u, 2u, 3u}) {
                SCOPED_TRACE(std::string(answer.name) + ", delay " + std::to_string(delay.count()) +
                             ", seed " + std::to_string(seed));
                const std::vector<ScheduledOutput> chunks =
                    answerTo(answer.command, answer.control, PacingOptions{delay, seed});
                EXPECT_EQ(joined(chunks), whole);
                const TimePoint commandEnd = kReceived + lineTime(answer.command.size());
                std::size_t sent = 0;
                for (const ScheduledOutput& chunk : chunks) {
                    ASSERT_FALSE(chunk.bytes.empty());
                    EXPECT_LE(chunk.bytes.size(), emulator::kMaxChunkSize);
                    sent += chunk.bytes.size();
                    // The chunk's last byte is the latest to have crossed the line.
                    EXPECT_GE(chunk.at, commandEnd + delay + lineTime(sent));
                }
                ASSERT_FALSE(chunks.empty());
                EXPECT_LE(chunks.back().at,
                          commandEnd + emulator::kMaxAnswerDelay + lineTime(whole.size()));
            }
        }
    }
}

// Below the longest delay the chunks come with random gaps: later than the
// line alone would make them. A seed repeats its schedule; another seed
// gives another one.
TEST(Pacing, CutsAnswersAtRandomAndRepeatsThemForASeed)
{
    const auto paced = [](std::uint32_t seed) {
        return answerTo(kReadFourteenBlocks, {}, PacingOptions{ms{10}, seed});
    };
    const std::vector<ScheduledOutput> chunks = paced(7);
    ASSERT_GT(chunks.size(), 131 / emulator::kMaxChunkSize);
    const TimePoint start = kReceived + lineTime(kReadFourteenBlocks.size()) + ms{10};
    std::size_t sent = 0;
    ns gaps{0};
    std::vector<std::size_t> sizes;
    for (const ScheduledOutput& chunk : chunks) {
        sent += chunk.bytes.size();
        gaps = chunk.at - (start + lineTime(sent));
        sizes.push_back(chunk.bytes.size());
    }
    EXPECT_GT(gaps, ns{0});
    EXPECT_GT(std::set(sizes.begin(), sizes.end()).size(), 1u);
    EXPECT_EQ(paced(7), chunks);
    EXPECT_NE(paced(8), chunks);
}

// Without gaps every chunk goes exactly when its last byte has crossed the
// line.
TEST(Pacing, SendsAtTheBareLineSpeedWithoutGaps)
{
    const std::vector<ScheduledOutput> chunks =
        answerTo(kReadFourteenBlocks, {}, PacingOptions{ms{10}, 7, ms{0}});
    const TimePoint start = kReceived + lineTime(kReadFourteenBlocks.size()) + ms{10};
    std::size_t sent = 0;
    for (const ScheduledOutput& chunk : chunks) {
        sent += chunk.bytes.size();
        EXPECT_EQ(chunk.at, start + lineTime(sent));
    }
    EXPECT_EQ(sent, 131u);
}

// A command that comes while an answer is still going out (the host gave up
// on it) is answered once the line is free again.
TEST(Pacing, StartsTheNextAnswerWhenTheLineIsFree)
{
    Core core;
    core.control("tag mb89r118", kReceived);
    core.pace(PacingOptions{ms{0}, 1});
    core.receive(kReadFourteenBlocks, kReceived);
    core.receive(kOpenRf, kReceived + ms{1});
    const std::vector<ScheduledOutput> chunks = runUntilQuiet(core);
    const Bytes openRfAnswer = {0x04, 0x00, 0x00, 0x52, 0x5A};
    const std::size_t firstAnswer = joined(chunks).size() - openRfAnswer.size();
    std::size_t sent = 0;
    TimePoint firstEnd{};
    for (const ScheduledOutput& chunk : chunks) {
        sent += chunk.bytes.size();
        if (sent <= firstAnswer)
            firstEnd = chunk.at;
        else
            EXPECT_GE(chunk.at, firstEnd + lineTime(sent - firstAnswer));
    }
    EXPECT_EQ(sent - firstAnswer, openRfAnswer.size());
    EXPECT_TRUE(
        std::equal(openRfAnswer.begin(), openRfAnswer.end(),
                   joined(chunks).end() - static_cast<std::ptrdiff_t>(openRfAnswer.size())));
}

} // namespace
