/*
 * Turns received bytes and control lines into scheduled output, driven only by the time passed to
 * each call. Bytes pass through the assembler into handle(), which traces them and lets only
 * frames that decode go on to answer(); the reader's answer then passes the faults and joins the
 * output queue. Each entry that takes a time runs the timed control lines first, so a frame or a
 * line meets the state those lines leave.
 */
#include "emulator/Core.h"

#include "protocol/HexText.h"

#include <utility>

namespace emulator {
namespace {

std::string hexOf(const protocol::Bytes& bytes)
{
    std::string text(2 * bytes.size(), '0');
    protocol::renderHex(bytes.data(), bytes.size(), text.data());
    return text;
}

} // namespace

// Members are built in the order the header declares them, and the control keeps references to the
// field, the reader and the faults, so those three must stay declared before it.
Core::Core() : m_reader(m_field), m_control(m_field, m_reader, m_faults) {}

std::string Core::control(std::string_view line, TimePoint now)
{
    runTimed(now);
    return m_control.run(line, now);
}

std::vector<std::string> Core::takeReports()
{
    return std::exchange(m_reports, {});
}

void Core::receive(std::span<const std::uint8_t> bytes, TimePoint now)
{
    runTimed(now);
    // One read can complete several pieces. They are handled in order with the same time, so their
    // answers queue in the order of their commands.
    for (FrameAssembler::Piece& piece : m_assembler.feed(bytes, now))
        handle(std::move(piece), now);
}

void Core::portClosed()
{
    m_assembler.reset();
    m_output.clear();
}

std::vector<ScheduledOutput> Core::takeDue(TimePoint now)
{
    runTimed(now);
    if (std::optional<FrameAssembler::Piece> partial = m_assembler.expire(now))
        handle(std::move(*partial), now);
    std::vector<ScheduledOutput> due;
    // Taking stops at the first output that is not yet due, which relies on the queue being in
    // order of time.
    while (!m_output.empty() && m_output.front().at <= now) {
        due.push_back(std::move(m_output.front()));
        m_output.pop_front();
    }
    return due;
}

std::optional<TimePoint> Core::nextDeadline() const
{
    std::optional<TimePoint> deadline;
    // The earliest of the three wins and absent ones are skipped: none, 40 ms and 25 ms give 25
    // ms.
    for (const std::optional<TimePoint> next :
         {m_control.nextDeadline(), m_assembler.deadline(),
          m_output.empty() ? std::nullopt : std::optional(m_output.front().at)})
        if (next && (!deadline || *next < *deadline))
            deadline = next;
    return deadline;
}

void Core::handle(FrameAssembler::Piece piece, TimePoint now)
{
    switch (piece.kind) {
    case FrameAssembler::Piece::Kind::NoFrame:
        trace("rx", piece.bytes, " (ignored: no frame)");
        return;
    case FrameAssembler::Piece::Kind::Incomplete:
        trace("rx", piece.bytes, " (ignored: incomplete)");
        return;
    case FrameAssembler::Piece::Kind::Frame:
        break;
    }
    protocol::Frame command;
    if (protocol::decodeFrame(piece.bytes, command) != protocol::FrameCheck::Ok) {
        trace("rx", piece.bytes, " (ignored: bad CRC)");
        return;
    }
    trace("rx", piece.bytes);
    answer(command, piece.bytes.size(), now);
}

// The reader answers at once, in one piece, unless it is paced; an answer
// that the faults keep back is not sent at all.
void Core::answer(const protocol::Frame& command, std::size_t commandSize, TimePoint now)
{
    const std::optional<protocol::Frame> frame = m_reader.handle(command);
    std::optional<protocol::Bytes> wire = frame ? m_faults.wireFor(*frame) : std::nullopt;
    if (!wire)
        return;
    trace("tx", *wire);
    if (!m_pacer) {
        m_output.push_back({now, std::move(*wire)});
        return;
    }
    // A paced answer may not start before the last chunk still queued. With an empty queue `now`
    // holds nothing back, since the answer waits for the command's line time anyway.
    const TimePoint lineFree = m_output.empty() ? now : m_output.back().at;
    for (ScheduledOutput& chunk : m_pacer->schedule(std::move(*wire), commandSize, now, lineFree))
        m_output.push_back(std::move(chunk));
}

void Core::trace(const char* direction, const protocol::Bytes& bytes, const char* note) const
{
    if (m_trace)
        m_trace(std::string(direction) + " " + hexOf(bytes) + note);
}

} // namespace emulator
