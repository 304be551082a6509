/*
 * Turns readiness on up to four descriptors and the core's next deadline into calls on the core.
 * Each round of serve() waits in ppoll(), lets the handlers pass on what came, and ends in
 * writeDue(), which sends the answers now due and prints reports. Text lines go through m_output,
 * which may hold a backlog that a later round or finish() writes out.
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

// Nothing sets this back to 0, so a later run() in the same process would end before its first
// wait.
volatile std::sig_atomic_t g_stopRequested = 0;

void requestStop(int)
{
    g_stopRequested = 1;
}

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
    // A write to a closed pipe then fails with EPIPE, which LineOutput takes as the reader having
    // gone, instead of killing the process.
    std::signal(SIGPIPE, SIG_IGN);
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigset_t previous;
    sigprocmask(SIG_BLOCK, &stopSignals, &previous);
    // ppoll() puts this mask in place for the wait, so both signals get through there even if the
    // process was started with them blocked.
    sigdelset(&previous, SIGINT);
    sigdelset(&previous, SIGTERM);
    return previous;
}

} // namespace

EventLoop::EventLoop(PseudoTerminal& terminal, Core& core, bool trace)
    : m_terminal(terminal), m_core(core), m_output(STDOUT_FILENO)
{
    if (trace)
        m_core.setTraceSink([this](const std::string& line) { say(line); });
}

int EventLoop::run()
{
    // Comes before the path is printed: a program that reads the path and sends SIGTERM straight
    // away still gets the clean ending.
    const sigset_t waitMask = blockStopSignals();
    say(m_terminal.devicePath());
    const int status = serve(waitMask);
    m_output.finish();
    return status;
}

int EventLoop::serve(const sigset_t& waitMask)
{
    while (!g_stopRequested) {
        // Up to four descriptors; one not watched this time has the index
        // kUnwatched.
        constexpr nfds_t kUnwatched = 4;
        pollfd fds[kUnwatched];
        nfds_t count = 0;
        // Returns the entry's index in fds. With the port closed, standard input open and output
        // waiting, controlAt is 1, outputAt 2 and controllerAt kUnwatched.
        const auto add = [&fds, &count](bool wanted, int fd, short events) {
            if (!wanted)
                return kUnwatched;
            fds[count] = {fd, events, 0};
            return count++;
        };
        add(true, m_terminal.watch(), POLLIN);
        // On Linux a controller whose other side has closed keeps reporting POLLHUP, so watching
        // it then would make every wait return at once.
        const nfds_t controllerAt = add(m_terminal.peerOpen(), m_terminal.controller(), POLLIN);
        const nfds_t controlAt = add(m_controlOpen, STDIN_FILENO, POLLIN);
        const nfds_t outputAt = add(m_output.waiting(), m_output.fd(), POLLOUT);

        timespec timeout{};
        const std::optional<TimePoint> deadline = m_core.nextDeadline();
        if (deadline)
            timeout = waitUntil(*deadline, Clock::now());
        if (::ppoll(fds, count, deadline ? &timeout : nullptr, &waitMask) < 0) {
            if (errno == EINTR)
                continue; // the loop condition sees a stop request
            std::fprintf(stderr, "ondrik-emulator: cannot wait for input: %s\n",
                         std::strerror(errno));
            return 1;
        }
        if (fds[0].revents)
            report(m_terminal.readWatch());
        if (controllerAt < kUnwatched && fds[controllerAt].revents) {
            // Bytes sent just before a hang-up can show POLLIN and POLLHUP together; they are read
            // first, and the hang-up is met in a later round.
            if (fds[controllerAt].revents & POLLIN)
                readFrames();
            else
                report(m_terminal.hungUp());
        }
        if (controlAt < kUnwatched && fds[controlAt].revents)
            readControl();
        if (outputAt < kUnwatched && fds[outputAt].revents)
            m_output.writeWhatFits();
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
    // A read of "ab\ncd" runs "ab" and keeps "cd" until its newline comes.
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
    // takeDue() also runs timed lines, so their reports are collected after it.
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
        m_core.portClosed();
        say("port closed");
    }
}

} // namespace emulator
