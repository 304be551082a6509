/*
 * Carries bytes between a session and an emulator core on one fake time, m_now, which wait and
 * readExactly advance. A write reaches the core at that time; what the core answers falls due
 * later, and collect moves it to m_line, where reads take it. Both waiting methods step from one
 * core deadline to the next and collect at each before they land on their end time.
 */
#include "tests/support/CoreTransport.h"

#include <algorithm>

namespace support {

using readerlib::IoResult;

std::string CoreTransport::control(std::string_view line)
{
    return m_core.control(line, m_now);
}

readerlib::OpenResult CoreTransport::open(const std::string&)
{
    if (m_open)
        return readerlib::OpenResult::Busy;
    m_open = true;
    return readerlib::OpenResult::Opened;
}

void CoreTransport::close()
{
    if (!m_open)
        return;
    m_open = false;
    m_line.clear();
    m_core.portClosed();
}

void CoreTransport::collect()
{
    for (const emulator::ScheduledOutput& output : m_core.takeDue(m_now))
        m_line.insert(m_line.end(), output.bytes.begin(), output.bytes.end());
}

// Collecting first also drops output that is due by now but not yet fetched; what falls due later
// still arrives.
void CoreTransport::discardInput()
{
    collect();
    m_line.clear();
}

IoResult CoreTransport::write(std::span<const std::uint8_t> bytes)
{
    if (!m_open)
        return IoResult::NotOpen;
    protocol::Bytes wire(bytes.begin(), bytes.end());
    protocol::Frame command;
    // Bytes that do not decode as a frame bypass the hook and the record, but still go to the
    // core.
    if (protocol::decodeFrame(wire, command) == protocol::FrameCheck::Ok) {
        if (m_hook) {
            m_hook(command, static_cast<int>(m_commands.size()));
            // Encoding again gives a command the hook has changed a matching CRC.
            wire = protocol::encodeFrame(command);
        }
        m_commands.push_back(command);
    }
    m_core.receive(wire, m_now);
    return IoResult::Ok;
}

void CoreTransport::wait(emulator::Clock::duration duration)
{
    const emulator::TimePoint until = m_now + duration;
    for (std::optional<emulator::TimePoint> next = m_core.nextDeadline(); next && *next <= until;
         next = m_core.nextDeadline()) {
        // A deadline may already lie behind m_now; the maximum keeps the clock from running
        // backwards.
        m_now = std::max(m_now, *next);
        collect();
    }
    m_now = until;
    collect();
}

IoResult CoreTransport::readExactly(std::size_t count, readerlib::Clock::time_point deadline,
                                    std::vector<std::uint8_t>& out)
{
    if (!m_open)
        return IoResult::NotOpen;
    // The wait the deadline allows, on the fake clock.
    const emulator::TimePoint until =
        m_now + std::max(readerlib::Clock::duration::zero(), deadline - readerlib::Clock::now());
    for (;;) {
        collect();
        if (m_line.size() >= count) {
            const auto end = m_line.begin() + static_cast<std::ptrdiff_t>(count);
            out.insert(out.end(), m_line.begin(), end);
            m_line.erase(m_line.begin(), end);
            return IoResult::Ok;
        }
        const std::optional<emulator::TimePoint> next = m_core.nextDeadline();
        if (!next || *next > until)
            break;
        m_now = std::max(m_now, *next);
    }
    m_now = until;
    collect();
    // On a timeout the bytes that did come are handed over: with count 8 and 5 on the line, out
    // gains 5 and the result is Timeout.
    const auto end = m_line.begin() + static_cast<std::ptrdiff_t>(std::min(count, m_line.size()));
    out.insert(out.end(), m_line.begin(), end);
    const bool whole = static_cast<std::size_t>(end - m_line.begin()) == count;
    m_line.erase(m_line.begin(), end);
    return whole ? IoResult::Ok : IoResult::Timeout;
}

EmulatedReader::EmulatedReader()
    : m_transport(new CoreTransport), m_session(std::unique_ptr<readerlib::Transport>(m_transport)),
      m_client(m_session)
{
    m_session.open(1);
}

} // namespace support
