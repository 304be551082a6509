// The session in process, on a transport that the test scripts: the cause
// kept beside each answer text, and what the log sink receives.
#include "platform/readerlib/Session.h"
#include "platform/readerlib/Frame.h"
#include "reader/Velmar_dll.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace {

using readerlib::Cause;
using readerlib::IoResult;
using readerlib::LogEvent;
using readerlib::OpenResult;

// Plays back scripted reads; records what was written.
class ScriptedTransport : public readerlib::Transport {
public:
    struct Read {
        IoResult result;
        std::vector<std::uint8_t> bytes;
    };

    OpenResult open(const std::string&) override
    {
        m_open = m_openResult == OpenResult::Opened;
        return m_openResult;
    }
    void close() override { m_open = false; }
    bool isOpen() const override { return m_open; }
    int handle() const override { return m_open ? 42 : -1; }
    void discardInput() override {}
    IoResult write(std::span<const std::uint8_t> bytes) override
    {
        m_written.emplace_back(bytes.begin(), bytes.end());
        return m_writeResult;
    }
    IoResult readExactly(std::size_t, readerlib::Clock::time_point,
                         std::vector<std::uint8_t>& out) override
    {
        if (m_reads.empty())
            return IoResult::Timeout;
        Read read = m_reads.front();
        m_reads.pop_front();
        out.insert(out.end(), read.bytes.begin(), read.bytes.end());
        return read.result;
    }

    OpenResult m_openResult = OpenResult::Opened;
    IoResult m_writeResult = IoResult::Ok;
    std::deque<Read> m_reads;
    std::vector<std::vector<std::uint8_t>> m_written;
    bool m_open = false;
};

// The reads that deliver `frame`: its length byte, then the rest.
std::vector<ScriptedTransport::Read> delivering(std::vector<std::uint8_t> frame)
{
    return {{IoResult::Ok, {frame[0]}}, {IoResult::Ok, {frame.begin() + 1, frame.end()}}};
}

std::vector<std::uint8_t> withBadCrc(std::vector<std::uint8_t> frame)
{
    frame.back() ^= 0x01;
    return frame;
}

class SessionTest : public ::testing::Test {
protected:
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
    std::vector<LogEvent> m_events;
    readerlib::Session m_session;
    readerlib::ScopedSession m_current;
    char m_answer[reader::kAnswerSize] = {};
};

TEST_F(SessionTest, OpensThePortsDeviceAndKeepsTheResult)
{
    EXPECT_EQ(OpenCom(4), 42);
    EXPECT_EQ(m_session.lastOpenResult(), OpenResult::Opened);
    EXPECT_EQ(m_session.devicePath(), "/dev/reader");
    CloseCom();

    m_transport->m_openResult = OpenResult::PermissionDenied;
    EXPECT_EQ(OpenCom(4), -1);
    EXPECT_EQ(m_session.lastOpenResult(), OpenResult::PermissionDenied);
    EXPECT_EQ(OpenCom(10), -1);
    EXPECT_EQ(m_session.lastOpenResult(), OpenResult::Missing);

    ASSERT_EQ(m_events.size(), 4u);
    EXPECT_EQ(m_events[0].kind, LogEvent::Kind::Open);
    EXPECT_EQ(m_events[0].port, 4);
    EXPECT_EQ(m_events[1].kind, LogEvent::Kind::Close);
    EXPECT_EQ(m_events[2].openResult, OpenResult::PermissionDenied);
    EXPECT_EQ(m_events[2].device, "/dev/reader");
}

TEST_F(SessionTest, KeepsTheCauseBesideTheFailureFrame)
{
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
        m_events.clear();
        OpenRF(0, m_answer);
        EXPECT_STREQ(m_answer, c.text) << c.name;
        EXPECT_EQ(m_session.lastCause(), c.cause) << c.name;
        ASSERT_EQ(kinds().size(), 2u) << c.name;
        EXPECT_EQ(m_events[0].kind, LogEvent::Kind::CommandSent);
        EXPECT_EQ(m_events[0].frame, protocol::encodeFrame({0x00, 0x71, {}})) << c.name;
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
    WriteInventoryScanTime(0, 256, m_answer);
    EXPECT_STREQ(m_answer, "04004E28F1");
    EXPECT_EQ(m_session.lastCause(), Cause::ParameterTooLarge);
    EXPECT_TRUE(m_transport->m_written.empty());

    CloseCom();
    GetReaderInformation(255, m_answer);
    EXPECT_STREQ(m_answer, "04FF2EEE6D");
    EXPECT_EQ(m_session.lastCause(), Cause::NotOpen);
}

} // namespace
