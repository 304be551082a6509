/*
 * Runs the process around the core in a single thread. Each round builds the poll list afresh,
 * sleeps until input or the core's deadline, handles the device events, then the frames, then the
 * control lines, and at last writes what is due. A stop signal only sets a flag, which the loop
 * tests before each wait.
 */
#include "emulator/EventLoop.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <unistd.h>

namespace emulator {
namespace {

// The handler does nothing but set this flag, because a volatile sig_atomic_t is what a signal
// handler may portably write.
volatile std::sig_atomic_t g_stopRequested = 0;

void requestStop(int)
{
    g_stopRequested = 1;
}

void say(const std::string& line)
{
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// A write may take only part of the bytes, so the loop goes on from the first byte not yet
// written. A signal that interrupts it costs a retry, not the answer.
void writeAll(int fd, const protocol::Bytes& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return; // the program on the other side has gone
        done += static_cast<std::size_t>(written);
    }
}

// SIGINT and SIGTERM stay blocked except inside ppoll(), so that a signal
// can never slip in between the stop check and the wait.
sigset_t blockStopSignals()
{
    struct sigaction action {};
    action.sa_handler = requestStop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // With SIGPIPE ignored, writing to a pipe whose reader has gone fails with an error instead of
    // ending the process.
    std::signal(SIGPIPE, SIG_IGN);
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigset_t previous;
    sigprocmask(SIG_BLOCK, &stopSignals, &previous);
    // The returned mask is for ppoll() alone. Both signals are taken out of it even if the process
    // was started with them blocked; otherwise the wait would never let them in.
    sigdelset(&previous, SIGINT);
    sigdelset(&previous, SIGTERM);
    return previous;
}

} // namespace

EventLoop::EventLoop(PseudoTerminal& terminal, Core& core, bool trace)
    : m_terminal(terminal), m_core(core)
{
    if (trace)
        m_core.setTraceSink(say);
}

int EventLoop::run()
{
    // The signals are set up before the path is printed, so a program that stops the emulator as
    // soon as it has read the path still gets a clean end.
    const sigset_t waitMask = blockStopSignals();
    say(m_terminal.devicePath());
    while (!g_stopRequested) {
        pollfd fds[3];
        nfds_t count = 0;
        fds[count++] = {m_terminal.watch(), POLLIN, 0};
        // Here 3 means "not watched", as the list's indexes end at 2. With the port closed and
        // standard input open, the control entry takes index 1 and the count is 2.
        const nfds_t controllerAt = m_terminal.peerOpen() ? count++ : 3;
        if (controllerAt < 3)
            fds[controllerAt] = {m_terminal.controller(), POLLIN, 0};
        const nfds_t controlAt = m_controlOpen ? count++ : 3;
        if (controlAt < 3)
            fds[controlAt] = {STDIN_FILENO, POLLIN, 0};

        timespec timeout{};
        const std::optional<TimePoint> deadline = m_core.nextDeadline();
        if (deadline)
            timeout = waitUntil(*deadline, Clock::now());
        // Without a deadline the null timeout waits until input or a signal comes.
        if (::ppoll(fds, count, deadline ? &timeout : nullptr, &waitMask) < 0) {
            if (errno == EINTR)
                continue; // the loop condition sees a stop request
            std::fprintf(stderr, "ondrik-emulator: cannot wait for input: %s\n",
                         std::strerror(errno));
            return 1;
        }
        if (fds[0].revents)
            report(m_terminal.readWatch());
        if (controllerAt < 3 && fds[controllerAt].revents) {
            // Readable data goes first: when a hang-up is reported together with POLLIN, the bytes
            // are read now and the hang-up is left to a later round.
            if (fds[controllerAt].revents & POLLIN)
                readFrames();
            else
                report(m_terminal.hungUp());
        }
        if (controlAt < 3 && fds[controlAt].revents)
            readControl();
        // This runs after a plain timeout too, which is how timed lines and paced chunks get their
        // turn without any input.
        writeDue();
    }
    return 0;
}

void EventLoop::readControl()
{
    char buffer[1024];
    const ssize_t size = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (size <= 0) {
        // Standard input has ended; the emulator serves on until stopped.
        m_controlOpen = false;
        return;
    }
    const TimePoint now = Clock::now();
    m_controlLine.append(buffer, static_cast<std::size_t>(size));
    // A read may end in the middle of a line. From "a\nb" the line "a" runs and "b" stays until
    // its newline comes. The view points into the buffer, so the line is erased only after the
    // core has returned.
    for (std::size_t end; (end = m_controlLine.find('\n')) != std::string::npos;) {
        const std::string ack = m_core.control(std::string_view(m_controlLine).substr(0, end), now);
        m_controlLine.erase(0, end + 1);
        // Timed lines that fell due before this one ran first.
        sayReports();
        if (!ack.empty())
            say(ack);
    }
}

void EventLoop::readFrames()
{
    std::uint8_t buffer[512];
    const ssize_t size = ::read(m_terminal.controller(), buffer, sizeof buffer);
    if (size <= 0) {
        report(m_terminal.hungUp());
        return;
    }
    m_core.receive({buffer, static_cast<std::size_t>(size)}, Clock::now());
}

void EventLoop::writeDue()
{
    for (const ScheduledOutput& output : m_core.takeDue(Clock::now()))
        writeAll(m_terminal.controller(), output.bytes);
    sayReports();
}

void EventLoop::sayReports()
{
    for (const std::string& report : m_core.takeReports())
        say(report);
}

void EventLoop::report(PseudoTerminal::PeerChange change)
{
    if (change == PseudoTerminal::PeerChange::Opened)
        say("port opened");
    else if (change == PseudoTerminal::PeerChange::Closed) {
        // The core drops its partial frame and queued output here, so the next program to open the
        // port does not receive an answer meant for the last one.
        m_core.portClosed();
        say("port closed");
    }
}

} // namespace emulator
