// The emulated reader as a clocked core, free of I/O: it takes the bytes the
// reader receives at a given time and control lines, and hands out what goes
// on the wire, each piece scheduled for its time, with the next time it
// needs to be called. The I/O loop around it only waits, reads and writes;
// tests run it on a fake clock.
#pragma once

#include "emulator/AnswerFaults.h"
#include "emulator/Clock.h"
#include "emulator/Control.h"
#include "emulator/Field.h"
#include "emulator/FrameAssembler.h"
#include "emulator/Pacing.h"
#include "emulator/Reader.h"
#include "protocol/Frame.h"

#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace emulator {

class Core {
public:
    // A reader with the default settings, the RF field on and no tag in its
    // field.
    Core();
    Core(const Core&) = delete;
    Core& operator=(const Core&) = delete;

    // Receives the trace lines: every frame received ("rx" and its bytes in
    // hexadecimal, with a note when the reader ignores it) and every answer
    // scheduled ("tx" and its bytes).
    using TraceSink = std::function<void(const std::string& line)>;
    void setTraceSink(TraceSink sink) { m_trace = std::move(sink); }

    // Runs one control line given at `now`, after the timed lines due by
    // then; returns its acknowledgement, empty for a line without a command.
    // A timed command counts from `now`.
    std::string control(std::string_view line, TimePoint now);
    // The reports of timed lines that have run ("at ok remove slix"), in
    // order, taken once.
    std::vector<std::string> takeReports();

    // From now on, answers go at the line's speed (Pacing.h); without this
    // call each answer goes at once, in one piece.
    void pace(PacingOptions options) { m_pacer.emplace(options); }

    // The bytes that arrived from the serial line at `now`, after the timed
    // lines due by then. Answers are scheduled, to be taken with takeDue().
    void receive(std::span<const std::uint8_t> bytes, TimePoint now);
    // The program on the other side closed the port: a partial frame and
    // output not yet taken are dropped.
    void portClosed();

    // Brings the core up to `now` (the timed lines due run, a frame left
    // incomplete for the gap is dropped) and hands out the output due by
    // then, in order.
    std::vector<ScheduledOutput> takeDue(TimePoint now);
    // When the core next has something to do: a timed line, the end of a
    // partial frame's gap or the time of the next output; nothing while it
    // only waits for input.
    std::optional<TimePoint> nextDeadline() const;

private:
    void runTimed(TimePoint now) { m_control.runDue(now, m_reports); }
    void handle(FrameAssembler::Piece piece, TimePoint now);
    void answer(const protocol::Frame& command, std::size_t commandSize, TimePoint now);
    void trace(const char* direction, const protocol::Bytes& bytes, const char* note = "") const;

    Field m_field;
    Reader m_reader;
    AnswerFaults m_faults;
    Control m_control;
    FrameAssembler m_assembler;
    std::optional<Pacer> m_pacer;
    std::deque<ScheduledOutput> m_output;
    std::vector<std::string> m_reports;
    TraceSink m_trace;
};

} // namespace emulator
