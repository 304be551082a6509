// The emulator's lines on its standard output: the device path,
// acknowledgements, events and the trace. Writing them must never hold up the
// serial line: a program that reads them late, or not at all, would otherwise
// fill the pipe and stop the emulator in the middle of a write, with answers
// scheduled and not sent. So a pipe (or anything but a terminal) is written
// without blocking; the lines it cannot take yet wait here, in order, and go
// as soon as it has room, which the I/O loop waits for beside its input. A
// terminal is written as before: it takes its lines at once.
#pragma once

#include <chrono>
#include <string>

namespace emulator {

class LineOutput {
public:
    // How long finish() waits for a reader that takes nothing.
    static constexpr std::chrono::milliseconds kFinishPatience{1000};

    // Writes to `fd`, made non-blocking unless it is a terminal.
    explicit LineOutput(int fd);
    // Gives `fd` back its blocking mode; lines still waiting are dropped.
    ~LineOutput();
    LineOutput(const LineOutput&) = delete;
    LineOutput& operator=(const LineOutput&) = delete;

    int fd() const { return m_fd; }

    // Queues `line` and a newline, and writes what `fd` takes now.
    void say(const std::string& line);
    // Writes what `fd` takes now of the lines waiting.
    void writeWhatFits();
    // Whether lines wait for room: the loop then waits for `fd` to take more.
    bool waiting() const { return !m_pending.empty(); }
    // At the end: the lines waiting go as long as the reader takes them; once
    // it has taken nothing for kFinishPatience, the rest is dropped.
    void finish();

private:
    int m_fd;
    int m_flags;         // the file status flags `fd` came with
    bool m_gone = false; // the reader has gone: lines are dropped
    std::string m_pending;
};

} // namespace emulator
