// The reader library's session: the transport to the reader, the port map
// and the log sink, with the cause of the last failure and the result of the
// last opening. The operations of reader/Velmar_dll.h forward to the current
// session; tests and fuzzers install one of their own (ScopedSession) to
// drive the library through a transport they control.
#pragma once

#include "platform/readerlib/Exchange.h"
#include "platform/readerlib/PortNames.h"
#include "platform/readerlib/Transport.h"
#include "protocol/Frame.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace readerlib {

// What the session tells its log sink.
struct LogEvent {
    enum class Kind {
        Open,        // an opening of `port` as `device`: `openResult`
        Close,       // `device` closed
        CommandSent, // `frame` is the command, just being sent
        Answer,      // `frame` is the sound answer to the last command
        Failure,     // an operation without a usable answer: `cause`, and in
                     // `frame` whatever bytes did arrive
    };

    Kind kind = Kind::Failure;
    Clock::time_point time;        // when it happened
    Clock::time_point commandTime; // when the command of this operation was sent (or refused)
    int port = 0;                  // Open: the port number asked for
    std::string device;            // the device path concerned, empty when none
    OpenResult openResult = OpenResult::Opened;
    Cause cause = Cause::None;
    protocol::Bytes frame;

    // For Answer and Failure: the time from the command to this event.
    std::chrono::milliseconds sinceCommand() const
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(time - commandTime);
    }
};

using LogSink = std::function<void(const LogEvent&)>;

class Session {
public:
    explicit Session(std::unique_ptr<Transport> transport, PortMap ports = PortMap::standard(),
                     LogSink log = {});
    ~Session(); // closes the port
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    void setLogSink(LogSink log) { m_log = std::move(log); }
    void setPorts(PortMap ports) { m_ports = std::move(ports); }
    const PortMap& ports() const { return m_ports; }
    Transport& transport() { return *m_transport; }

    // OpenCom: opens the device of port `port` and returns the transport's
    // handle, -1 on failure (lastOpenResult() says why; a port outside 1 to
    // 9 counts as Missing).
    int open(int port);
    // CloseCom: closes the port; nothing when none is open.
    void close();

    // Sends `command` and writes its answer text into `ans` of `size`
    // characters, or the library's failure frame (Exchange.h, failureStatus)
    // when there is no usable answer. lastCause() then says which.
    void transact(const protocol::Frame& command, char* ans, std::size_t size);
    // Sends nothing, because a parameter of the command does not fit its
    // byte, and writes the 0x4E frame for `address`; lastCause() is then
    // ParameterTooLarge, unlike a 0x4E answer from a reader.
    void refuse(std::uint8_t address, char* ans, std::size_t size);

    // Cause::None after an operation with a usable answer.
    Cause lastCause() const { return m_lastCause; }
    OpenResult lastOpenResult() const { return m_lastOpenResult; }
    // The device path of the open port, or of the last one tried.
    const std::string& devicePath() const { return m_device; }

private:
    void fail(Cause cause, std::uint8_t address, protocol::Bytes received,
              Clock::time_point commandTime, char* ans, std::size_t size);
    void log(LogEvent event) const;

    std::unique_ptr<Transport> m_transport;
    PortMap m_ports;
    LogSink m_log;
    std::string m_device;
    Cause m_lastCause = Cause::None;
    OpenResult m_lastOpenResult = OpenResult::Missing;
    LineState m_line = LineState::Quiet; // as the last exchange left it
};

// The session that the operations of reader/Velmar_dll.h use: the one
// installed last, else the program's own on the serial port, with the
// standard port map and the serial log (SerialLog.h), made when first
// needed. The program's start-up gives it the configured port map.
Session& currentSession();

// Makes `session` the current one while it lives, then puts back the one
// before. Installs nest; they end in the reverse order.
class ScopedSession {
public:
    explicit ScopedSession(Session& session);
    ~ScopedSession();
    ScopedSession(const ScopedSession&) = delete;
    ScopedSession& operator=(const ScopedSession&) = delete;

private:
    Session* m_previous;
};

} // namespace readerlib
