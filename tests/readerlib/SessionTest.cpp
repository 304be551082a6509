// The session in process, on a transport that the test scripts: the cause
// kept beside each answer text, and what the log sink receives.
#include "platform/readerlib/Session.h"
#include "protocol/Frame.h"
#include "reader/Velmar_dll.h"
#include "tests/support/ScriptedTransport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace {

using readerlib::Cause;
using readerlib::IoResult;
using readerlib::LogEvent;
using readerlib::OpenResult;
using support::delivering;
using support::ScriptedTransport;

// Changes one bit of the last byte, which belongs to the CRC, so the length byte and the body stay
// correct and the CRC check alone can fail. The frame is taken by value, so the caller's copy is
// untouched. It must not be empty, since back() needs an element.
std::vector<std::uint8_t> withBadCrc(std::vector<std::uint8_t> frame)
{
    frame.back() ^= 0x01;
    return frame;
}

// The calls under test, such as OpenCom and Inventory, take no session argument. The fixture makes
// m_session the current one through m_current, then scripts the transport below it and reads the
// cause and the logged events beside the answer text.
class SessionTest : public ::testing::Test {
protected:
    // The raw pointer is kept first and then handed to the session as its owner, so a test can
    // still script the transport. The map names port 4 alone, so opening another number gives
    // Missing.
    SessionTest()
        : m_transport(new ScriptedTransport),
          m_session(std::unique_ptr<readerlib::Transport>(m_transport),
                    readerlib::PortMap().addSource(readerlib::fixedPorts({{4, "/dev/reader"}})),
                    [this](const LogEvent& event) { m_events.push_back(event); }),
          m_current(m_session)
    {
    }

    std::vector<LogEvent::Kind> kinds() const
    {
        std::vector<LogEvent::Kind> kinds;
        for (const LogEvent& event : m_events)
            kinds.push_back(event.kind);
        return kinds;
    }

    ScriptedTransport* m_transport; // owned by the session
    // Declared before m_session because the log sink writes here: the vector must exist before the
    // session is built and outlive it.
    std::vector<LogEvent> m_events;
    readerlib::Session m_session;
    // Declared after m_session, so it is destroyed first and never refers to a session that is
    // gone.
    readerlib::ScopedSession m_current;
    char m_answer[reader::kAnswerSize] = {};
};

TEST_F(SessionTest, OpensThePortsDeviceAndKeepsTheResult)
{
    EXPECT_EQ(OpenCom(4), 42);
    EXPECT_EQ(m_session.lastOpenResult(), OpenResult::Opened);
    EXPECT_EQ(m_session.devicePath(), "/dev/reader");
    CloseCom();

    // The refusal is scripted only after CloseCom. With the port still open, OpenCom(4) would give
    // Busy instead, as a later test shows.
    m_transport->m_openResult = OpenResult::PermissionDenied;
    EXPECT_EQ(OpenCom(4), -1);
    EXPECT_EQ(m_session.lastOpenResult(), OpenResult::PermissionDenied);
    EXPECT_EQ(OpenCom(10), -1);
    EXPECT_EQ(m_session.lastOpenResult(), OpenResult::Missing);

    // Failed openings are logged too: one opening, one closing, the denied opening and the attempt
    // on port 10 make four.
    ASSERT_EQ(m_events.size(), 4u);
    EXPECT_EQ(m_events[0].kind, LogEvent::Kind::Open);
    EXPECT_EQ(m_events[0].port, 4);
    EXPECT_EQ(m_events[1].kind, LogEvent::Kind::Close);
    EXPECT_EQ(m_events[2].openResult, OpenResult::PermissionDenied);
    EXPECT_EQ(m_events[2].device, "/dev/reader");
}

TEST_F(SessionTest, KeepsTheCauseBesideTheFailureFrame)
{
    // An answer text holds the length, address, status and two CRC bytes: 04 00 2E 2E92 is status
    // 2E from address 0. Silent, IoError and WriteTimeout share that text, and the four malformed
    // answers share status 3E, so the text cannot tell them apart and the cause must. A length of
    // 0x03 is bad because address, status and CRC already take 4 bytes.
    const struct {
        const char* name;
        IoResult write;
        std::vector<ScriptedTransport::Read> reads;
        Cause cause;
        const char* text;
    } cases[] = {
        {"silent", IoResult::Ok, {}, Cause::Silent, "04002E2E92"},
        {"device gone", IoResult::Ok, {{IoResult::IoError, {}}}, Cause::IoError, "04002E2E92"},
        {"write stuck", IoResult::Timeout, {}, Cause::WriteTimeout, "04002E2E92"},
        {"bad length", IoResult::Ok, {{IoResult::Ok, {0x03}}}, Cause::BadLength, "04003EAF82"},
        {"cut short",
         IoResult::Ok,
         {{IoResult::Ok, {0x04}}, {IoResult::Timeout, {0x00, 0x0E}}},
         Cause::Short,
         "04003EAF82"},
        {"bad CRC", IoResult::Ok, delivering(withBadCrc(protocol::encodeFrame({0x00, 0x0E, {}}))),
         Cause::BadCrc, "04003EAF82"},
        {"other address", IoResult::Ok, delivering(protocol::encodeFrame({0x01, 0x0E, {}})),
         Cause::WrongAddress, "04003EAF82"},
        {"a reader's 4E", IoResult::Ok, delivering(protocol::encodeFrame({0x00, 0x4E, {}})),
         Cause::None, "04004E28F1"},
    };
    ASSERT_GE(OpenCom(4), 0);
    for (const auto& c : cases) {
        m_transport->m_writeResult = c.write;
        m_transport->m_reads.assign(c.reads.begin(), c.reads.end());
        // Drops the events of the opening and of earlier cases, so index 0 is this case's command
        // and index 1 its outcome.
        m_events.clear();
        OpenRF(0, m_answer);
        EXPECT_STREQ(m_answer, c.text) << c.name;
        EXPECT_EQ(m_session.lastCause(), c.cause) << c.name;
        // An ASSERT, since the lines below index both events and must not run past a shorter list.
        ASSERT_EQ(kinds().size(), 2u) << c.name;
        EXPECT_EQ(m_events[0].kind, LogEvent::Kind::CommandSent);
        EXPECT_EQ(m_events[0].frame, protocol::encodeFrame({0x00, 0x71, {}})) << c.name;
        // A 4E that the reader itself sent is a sound answer and is logged as Answer, though its
        // status reports a refusal.
        EXPECT_EQ(m_events[1].kind,
                  c.cause == Cause::None ? LogEvent::Kind::Answer : LogEvent::Kind::Failure);
        EXPECT_EQ(m_events[1].cause, c.cause) << c.name;
        EXPECT_EQ(m_events[1].device, "/dev/reader") << c.name;
        EXPECT_EQ(m_events[1].commandTime, m_events[0].time) << c.name;
    }
}

TEST_F(SessionTest, TellsNothingSentFromARefusal)
{
    ASSERT_GE(OpenCom(4), 0);
    // 256 does not fit in one byte. The text is the same 4E that a reader's refusal gives, so only
    // the cause and the empty m_written show that no command went out.
    WriteInventoryScanTime(0, 256, m_answer);
    EXPECT_STREQ(m_answer, "04004E28F1");
    EXPECT_EQ(m_session.lastCause(), Cause::ParameterTooLarge);
    EXPECT_TRUE(m_transport->m_written.empty());

    CloseCom();
    // The address asked for appears in the failure text even without an open port: 255 is the FF
    // after the length.
    GetReaderInformation(255, m_answer);
    EXPECT_STREQ(m_answer, "04FF2EEE6D");
    EXPECT_EQ(m_session.lastCause(), Cause::NotOpen);
}

// The rest of a failed answer, or a whole answer come too late, arrives
// after the library has given up on it: the next operation still gets its
// own answer, not that one.
TEST_F(SessionTest, NextOperationGetsItsOwnAnswerAfterALateRest)
{
    using Read = ScriptedTransport::Read;
    // Nine data bytes with address, status and CRC give a length byte of 13, so the frame has 14
    // bytes. The cut below leaves 6 in the first half and 8 in the second.
    const std::vector<std::uint8_t> inventory =
        protocol::encodeFrame({0x00, 0x00, {0x00, 0x78, 0x56, 0x34, 0x12, 0x50, 0x01, 0x04, 0xE0}});
    const std::vector<std::uint8_t> firstHalf(inventory.begin(), inventory.begin() + 6);
    const std::vector<std::uint8_t> secondHalf(inventory.begin() + 6, inventory.end());
    // In the noise case the stray 0x00 is taken for a length byte. In the CRC case the first five
    // bytes form a complete frame of length 4 that fails its check while the true answer follows.
    // The reads ending in 1 are the late ones, so the inventory ends as Short or Silent without
    // them.
    const struct {
        const char* name;
        std::vector<Read> reads; // the reader's answer to the inventory
        Cause cause;
        const char* text;
    } cases[] = {
        {"noise before the frame",
         {{IoResult::Ok, {0x00}}, {IoResult::Ok, inventory}},
         Cause::BadLength,
         "04003EAF82"},
        {"a bad CRC before the end",
         {{IoResult::Ok, {0x04, 0x00, 0x55, 0xAA, 0x01}}, {IoResult::Ok, inventory}},
         Cause::BadCrc,
         "04003EAF82"},
        {"cut short, the rest late",
         {{IoResult::Ok, firstHalf}, {IoResult::Ok, secondHalf, 1}},
         Cause::Short,
         "04003EAF82"},
        {"the whole answer late", {{IoResult::Ok, inventory, 1}}, Cause::Silent, "04002E2E92"},
    };
    ASSERT_GE(OpenCom(4), 0);
    for (const auto& c : cases) {
        m_transport->m_reads.assign(c.reads.begin(), c.reads.end());
        Inventory(0, 0, 0, m_answer);
        EXPECT_STREQ(m_answer, c.text) << c.name;
        EXPECT_EQ(m_session.lastCause(), c.cause) << c.name;

        // Eight data bytes make this answer's length 0C, unlike the inventory's 0D, so any byte
        // left over from the inventory would show in the text compared below.
        m_transport->m_reads.assign(
            {{IoResult::Ok, protocol::encodeFrame(
                                {0x00, 0x00, {0x01, 0x0C, 0x02, 0x00, 0x48, 0x00, 0x08, 0x0A}})}});
        GetReaderInformation(0, m_answer);
        EXPECT_STREQ(m_answer, "0C0000010C02004800080A52B8") << c.name;
        EXPECT_EQ(m_session.lastCause(), Cause::None) << c.name;
        // The leftover was taken off the line as well, not merely skipped for this one answer.
        EXPECT_TRUE(m_transport->m_line.empty()) << c.name;
    }
}

// An opening that fails leaves the open port as it was, its line too: the
// inventory's late answer is still on its way when the next command goes out,
// and that command must not take it for its own.
TEST_F(SessionTest, AFailedOpeningLeavesTheOpenPortsLineUnsettled)
{
    const std::vector<std::uint8_t> inventory =
        protocol::encodeFrame({0x00, 0x00, {0x00, 0x78, 0x56, 0x34, 0x12, 0x50, 0x01, 0x04, 0xE0}});
    ASSERT_EQ(OpenCom(4), 42);
    m_transport->m_reads.assign({{IoResult::Ok, inventory, 1}});
    Inventory(0, 0, 0, m_answer);
    EXPECT_STREQ(m_answer, "04002E2E92");
    EXPECT_EQ(m_session.lastCause(), Cause::Silent);

    // Both ways to fail are tried while the late answer is pending: port 4 is already open, and
    // port 12 has no device. Neither may make the session forget that its line is unsettled.
    EXPECT_EQ(OpenCom(4), -1);
    EXPECT_EQ(m_session.lastOpenResult(), OpenResult::Busy);
    EXPECT_EQ(OpenCom(12), -1);
    EXPECT_EQ(m_session.lastOpenResult(), OpenResult::Missing);
    EXPECT_TRUE(m_session.isOpen());

    m_events.clear();
    const std::vector<ScriptedTransport::Read> openRf =
        delivering(protocol::encodeFrame({0x00, 0x00, {}}));
    m_transport->m_reads.assign(openRf.begin(), openRf.end());
    OpenRF(0, m_answer);
    EXPECT_STREQ(m_answer, "040000525A");
    EXPECT_EQ(m_session.lastCause(), Cause::None);
    EXPECT_TRUE(m_transport->m_line.empty());
    ASSERT_EQ(kinds(), (std::vector{LogEvent::Kind::CommandSent, LogEvent::Kind::Answer}));
    // The path still comes from the first opening; the failed attempts did not replace it.
    EXPECT_EQ(m_events[0].device, "/dev/reader");
    EXPECT_EQ(m_events[1].device, "/dev/reader");
}

TEST_F(SessionTest, ALineThatNeverGoesQuietStillEndsEachOperationInTime)
{
    ASSERT_GE(OpenCom(4), 0);
    m_transport->m_noisy = true;
    // Two rounds, because the second starts on a line that the first left unsettled, and waiting
    // for quiet there must be bounded too.
    for (int operation = 0; operation < 2; ++operation) {
        const auto start = readerlib::Clock::now();
        Inventory(0, 0, 0, m_answer);
        EXPECT_LT(readerlib::Clock::now() - start, readerlib::kExchangeBound);
        EXPECT_STREQ(m_answer, "04003EAF82");
        EXPECT_EQ(m_session.lastCause(), Cause::BadLength);
    }
    // Each operation still sent its command: noise on the line delays writing but does not prevent
    // it.
    EXPECT_EQ(m_transport->m_written.size(), 2u);
}

} // namespace
