// The emulator's core on a fake clock: what it schedules on the wire, when,
// and when it wants to be called again.
#include "CoreFixture.h"

#include "protocol/Protocol.h"

namespace emulator {

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ScheduledOutput; failed comparisons then print the time and the bytes in readable form.
void PrintTo(const ScheduledOutput& output, std::ostream* out)
{
    *out << "at " << output.at.time_since_epoch().count() << "ns:";
    // int{byte} prints a number; a plain std::uint8_t would go out as a character.
    for (const std::uint8_t byte : output.bytes)
        *out << ' ' << std::hex << int{byte};
}

} // namespace emulator

namespace {

using emulator::ScheduledOutput;
using protocol::Bytes;

// The leading 04 counts the bytes after it: address 00, command 71 and two checksum bytes.
const Bytes kOpenRf = {0x04, 0x00, 0x71, 0x5C, 0x38};
const Bytes kOpenRfAnswer = {0x04, 0x00, 0x00, 0x52, 0x5A};

using Gap = CoreOnFakeClock;

// A command cut in two: the rest joins it within the gap, and starts afresh
// after it, whether or not the core was called at the gap's end.
TEST_F(Gap, DropsAFrameLeftIncompleteForTheGap)
{
    // The rest comes at 19 ms, just inside the gap, at 20 ms, its end, or at 25 ms. The last row
    // never calls takeDue in between, so receive itself must notice that the gap has run out.
    const struct {
        const char* name;
        ms rest;
        bool calledAtGapEnd;
        std::vector<std::string> trace;
    } cases[] = {
        {"within the gap", ms{19}, false, {"rx 0400715C38", "tx 040000525A"}},
        {"at the gap's end", ms{20}, true, {"rx 040071 (ignored: incomplete)"}},
        {"after the gap, called late", ms{25}, false, {"rx 040071 (ignored: incomplete)"}},
    };
    // A fresh core for each row, since the dropped cases leave the two late bytes behind as the
    // start of another frame.
    for (const auto& c : cases) {
        emulator::Core core;
        std::vector<std::string> trace;
        core.setTraceSink([&trace](const std::string& line) { trace.push_back(line); });
        core.receive(std::span(kOpenRf).first(3), at(ms{0}));
        // No output is due yet, but the core must ask to be called when the gap ends.
        EXPECT_EQ(core.nextDeadline(), at(emulator::kFrameGap)) << c.name;
        if (c.calledAtGapEnd) {
            EXPECT_TRUE(core.takeDue(at(emulator::kFrameGap)).empty()) << c.name;
        }
        // Bytes 5C 38 complete the command when they join 04 00 71; on their own they complete
        // nothing, so no second trace line appears.
        core.receive(std::span(kOpenRf).subspan(3), at(c.rest));
        const std::vector<ScheduledOutput> due = core.takeDue(at(c.rest));
        // Two trace lines mean a command received and answered; a single one means the first part
        // was dropped.
        if (c.trace.size() == 2) {
            EXPECT_EQ(due, (std::vector<ScheduledOutput>{{at(c.rest), kOpenRfAnswer}})) << c.name;
        } else {
            EXPECT_TRUE(due.empty()) << c.name;
        }
        EXPECT_EQ(trace, c.trace) << c.name;
    }
}

// A read that brings no bytes is no byte: the gap still runs from the last
// byte that came (as the frames' fuzz target found a chunk without bytes).
TEST_F(Gap, RunsFromTheLastByteNotFromAnEmptyRead)
{
    std::vector<std::string> trace;
    m_core.setTraceSink([&trace](const std::string& line) { trace.push_back(line); });
    m_core.receive(std::span(kOpenRf).first(3), at(ms{0}));
    // Had this empty read restarted the gap, it would last until 35 ms and the bytes at 25 ms
    // would still complete the command.
    m_core.receive({}, at(ms{15}));
    EXPECT_EQ(m_core.nextDeadline(), at(emulator::kFrameGap));
    m_core.receive(std::span(kOpenRf).subspan(3), at(ms{25}));
    EXPECT_TRUE(m_core.takeDue(at(ms{25})).empty());
    EXPECT_EQ(trace, std::vector<std::string>{"rx 040071 (ignored: incomplete)"});
}

TEST_F(Gap, StartsCleanAfterThePortCloses)
{
    m_core.receive(std::span(kOpenRf).first(3), at(ms{0}));
    // Drops the three bytes and the deadline with them. The whole command 1 ms later is well
    // within the gap, so leftover bytes would spoil it.
    m_core.portClosed();
    EXPECT_EQ(m_core.nextDeadline(), std::nullopt);
    m_core.receive(kOpenRf, at(ms{1}));
    EXPECT_EQ(m_core.takeDue(at(ms{1})),
              (std::vector<ScheduledOutput>{{at(ms{1}), kOpenRfAnswer}}));
}

using Answers = CoreOnFakeClock;

TEST_F(Answers, AreScheduledWhenTheCommandIsComplete)
{
    const Bytes info = protocol::encodeFrame({0x00, protocol::command::kGetReaderInformation, {}});
    // Two commands arrive in one read; each must be split off and answered, in order.
    Bytes both = kOpenRf;
    both.insert(both.end(), info.begin(), info.end());
    EXPECT_EQ(m_core.nextDeadline(), std::nullopt);
    m_core.receive(both, at(ms{5}));
    // The deadline is the arrival time itself: answers are due at once.
    EXPECT_EQ(m_core.nextDeadline(), at(ms{5}));
    const std::vector<ScheduledOutput> due = m_core.takeDue(at(ms{5}));
    ASSERT_EQ(due.size(), 2u);
    EXPECT_EQ(due[0], (ScheduledOutput{at(ms{5}), kOpenRfAnswer}));
    EXPECT_EQ(due[1].at, at(ms{5}));
    EXPECT_EQ(
        due[1].bytes,
        protocol::encodeFrame(
            {0x00, protocol::status::kSuccess, {0x01, 0x0C, 0x02, 0x00, 0x48, 0x00, 0x08, 0x0A}}));
    // takeDue hands out each answer once, which leaves nothing scheduled and nothing for a later
    // call.
    EXPECT_EQ(m_core.nextDeadline(), std::nullopt);
    EXPECT_TRUE(m_core.takeDue(at(ms{6})).empty());
}

TEST_F(Answers, CarryTheFaultsTheControlSets)
{
    EXPECT_EQ(control("silent"), "ok silent");
    m_core.receive(kOpenRf, at(ms{0}));
    EXPECT_TRUE(m_core.takeDue(at(ms{0})).empty());
    EXPECT_EQ(m_core.nextDeadline(), std::nullopt);

    // The damage hits one answer: its last byte 5A turns into A5 at 1 ms, and the answer at 2 ms
    // is whole again.
    EXPECT_EQ(control("speak"), "ok speak");
    EXPECT_EQ(control("damage crc"), "ok damage crc");
    for (const auto& [time, bytes] :
         {std::pair{ms{1}, Bytes{0x04, 0x00, 0x00, 0x52, 0xA5}}, std::pair{ms{2}, kOpenRfAnswer}}) {
        m_core.receive(kOpenRf, at(time));
        EXPECT_EQ(m_core.takeDue(at(time)), (std::vector<ScheduledOutput>{{at(time), bytes}}));
    }
    // Three commands but two answers: the silenced one is still traced as received, and the
    // damaged answer is traced as it went out.
    EXPECT_EQ(m_trace, (std::vector<std::string>{"rx 0400715C38", "rx 0400715C38", "tx 04000052A5",
                                                 "rx 0400715C38", "tx 040000525A"}));
}

} // namespace
