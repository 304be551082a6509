// The emulator's I/O loop around its core: control lines from standard
// input, bytes from the pseudo-terminal, the device's open and close events,
// and SIGINT or SIGTERM, which end the loop cleanly. It waits until input
// comes or the core's next deadline, hands the input to the core with the
// time it came, writes what the core has due and prints the reports of its
// timed lines. Every output line is written at once, so that a program
// reading it sees each acknowledgement and event as it happens; one that
// reads late holds up nothing (LineOutput.h).
#pragma once

#include "emulator/Core.h"
#include "emulator/LineOutput.h"
#include "emulator/PseudoTerminal.h"

#include <csignal>
#include <string>

namespace emulator {

class EventLoop {
public:
    EventLoop(PseudoTerminal& terminal, Core& core, bool trace);

    // Prints the device path, serves until a signal ends it; returns the exit
    // status: 0 after a signal, 1 when waiting for input fails. The lines
    // still waiting for the reader of the output go before it returns, as
    // long as that reader takes them.
    int run();

private:
    int serve(const sigset_t& waitMask);
    void readControl();
    void readFrames();
    void writeDue();
    void say(const std::string& line) { m_output.say(line); }
    void sayReports();
    void report(PseudoTerminal::PeerChange change);

    PseudoTerminal& m_terminal;
    Core& m_core;
    LineOutput m_output;
    bool m_controlOpen = true;
    std::string m_controlLine;
};

} // namespace emulator
