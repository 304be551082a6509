#include "platform/readerlib/Session.h"

#include "platform/readerlib/SerialLog.h"
#include "platform/readerlib/SerialTransport.h"
#include "protocol/AnswerText.h"

#include <utility>

namespace readerlib {
namespace {

Session* g_installed = nullptr;
// The program's own session, made when first needed, logging to the serial
// log; its destructor closes the port when the program ends.
std::unique_ptr<Session> g_program;

LogEvent eventNow(LogEvent::Kind kind, const std::string& device)
{
    LogEvent event;
    event.kind = kind;
    event.time = event.commandTime = Clock::now();
    event.device = device;
    return event;
}

} // namespace

Session::Session(std::unique_ptr<Transport> transport, PortMap ports, LogSink log)
    : m_transport(std::move(transport)), m_ports(std::move(ports)), m_log(std::move(log))
{
}

Session::~Session()
{
    m_transport->close();
}

int Session::open(int port)
{
    const std::optional<std::string> path = m_ports.devicePath(port);
    m_device = path.value_or(std::string{});
    m_lastOpenResult = path ? m_transport->open(*path) : OpenResult::Missing;
    m_line = LineState::Quiet;
    LogEvent event = eventNow(LogEvent::Kind::Open, m_device);
    event.port = port;
    event.openResult = m_lastOpenResult;
    log(std::move(event));
    return m_lastOpenResult == OpenResult::Opened ? m_transport->handle() : -1;
}

void Session::close()
{
    if (!m_transport->isOpen())
        return;
    m_transport->close();
    log(eventNow(LogEvent::Kind::Close, m_device));
}

void Session::transact(const protocol::Frame& command, char* ans, std::size_t size)
{
    const Clock::time_point commandTime = Clock::now();
    if (!m_transport->isOpen()) {
        fail(Cause::NotOpen, command.address, {}, commandTime, ans, size);
        return;
    }
    LogEvent sent = eventNow(LogEvent::Kind::CommandSent, m_device);
    sent.time = sent.commandTime = commandTime;
    sent.frame = protocol::encodeFrame(command);
    log(std::move(sent));

    Reply reply = exchange(*m_transport, command, m_line);
    m_line = reply.line;
    if (reply.answered() && !protocol::writeAnswerText(reply.frame, ans, size))
        reply.cause = Cause::TooLong;
    if (!reply.answered()) {
        fail(reply.cause, command.address, std::move(reply.frame), commandTime, ans, size);
        return;
    }
    m_lastCause = Cause::None;
    LogEvent answer = eventNow(LogEvent::Kind::Answer, m_device);
    answer.commandTime = commandTime;
    answer.frame = std::move(reply.frame);
    log(std::move(answer));
}

void Session::refuse(std::uint8_t address, char* ans, std::size_t size)
{
    fail(Cause::ParameterTooLarge, address, {}, Clock::now(), ans, size);
}

void Session::fail(Cause cause, std::uint8_t address, protocol::Bytes received,
                   Clock::time_point commandTime, char* ans, std::size_t size)
{
    m_lastCause = cause;
    protocol::writeStatusText(address, failureStatus(cause), ans, size);
    LogEvent event =
        eventNow(LogEvent::Kind::Failure, m_transport->isOpen() ? m_device : std::string{});
    event.commandTime = commandTime;
    event.cause = cause;
    event.frame = std::move(received);
    log(std::move(event));
}

void Session::log(LogEvent event) const
{
    if (m_log)
        m_log(event);
}

Session& currentSession()
{
    if (g_installed)
        return *g_installed;
    if (!g_program)
        g_program = std::make_unique<Session>(std::make_unique<SerialTransport>(),
                                              PortMap::standard(), serialLog());
    return *g_program;
}

ScopedSession::ScopedSession(Session& session) : m_previous(g_installed)
{
    g_installed = &session;
}

ScopedSession::~ScopedSession()
{
    g_installed = m_previous;
}

} // namespace readerlib
