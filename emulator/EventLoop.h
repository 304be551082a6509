// The emulator's main loop: control lines from standard input, frames from
// the pseudo-terminal, the device's open and close events, and SIGINT or
// SIGTERM, which end the loop cleanly. Every output line is flushed at once,
// so that a program reading it sees each acknowledgement and event as it
// happens.
#pragma once

#include "emulator/AnswerFaults.h"
#include "emulator/Control.h"
#include "emulator/FrameAssembler.h"
#include "emulator/PseudoTerminal.h"
#include "emulator/Reader.h"

#include <string>

namespace emulator {

class EventLoop {
public:
    EventLoop(PseudoTerminal& terminal, Reader& reader, AnswerFaults& faults, Control& control,
              bool trace);

    // Prints the device path, serves until a signal ends it; returns the exit
    // status.
    int run();

private:
    void readControl();
    void readFrames();
    void handleFrame(const protocol::Bytes& bytes);
    void dropPartialFrame();
    void report(PseudoTerminal::PeerChange change);
    void trace(const char* direction, const protocol::Bytes& bytes, const char* note = "");

    PseudoTerminal& m_terminal;
    Reader& m_reader;
    AnswerFaults& m_faults;
    Control& m_control;
    bool m_trace;
    bool m_controlOpen = true;
    std::string m_controlLine;
    FrameAssembler m_assembler;
};

} // namespace emulator
