#include "emulator/EventLoop.h"

#include "platform/readerlib/HexText.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <poll.h>
#include <unistd.h>

namespace emulator {
namespace {

using Clock = std::chrono::steady_clock;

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

std::string hexOf(const protocol::Bytes& bytes)
{
    std::string text(2 * bytes.size(), '0');
    readerlib::renderHex(bytes.data(), bytes.size(), text.data());
    return text;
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
    std::signal(SIGPIPE, SIG_IGN);
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigset_t previous;
    sigprocmask(SIG_BLOCK, &stopSignals, &previous);
    sigdelset(&previous, SIGINT);
    sigdelset(&previous, SIGTERM);
    return previous;
}

} // namespace

EventLoop::EventLoop(PseudoTerminal& terminal, Reader& reader, AnswerFaults& faults,
                     Control& control, bool trace)
    : m_terminal(terminal), m_reader(reader), m_faults(faults), m_control(control), m_trace(trace)
{
}

int EventLoop::run()
{
    const sigset_t waitMask = blockStopSignals();
    say(m_terminal.devicePath());
    Clock::time_point lastByte{};
    while (!g_stopRequested) {
        pollfd fds[3];
        nfds_t count = 0;
        fds[count++] = {m_terminal.watch(), POLLIN, 0};
        const nfds_t controllerAt = m_terminal.peerOpen() ? count++ : 3;
        if (controllerAt < 3)
            fds[controllerAt] = {m_terminal.controller(), POLLIN, 0};
        const nfds_t controlAt = m_controlOpen ? count++ : 3;
        if (controlAt < 3)
            fds[controlAt] = {STDIN_FILENO, POLLIN, 0};

        timespec timeout{};
        const timespec* wait = nullptr;
        if (m_assembler.hasPartial()) {
            const auto left =
                std::max(Clock::duration::zero(), lastByte + kFrameGap - Clock::now());
            timeout.tv_nsec = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
            wait = &timeout;
        }
        const int ready = ::ppoll(fds, count, wait, &waitMask);
        if (ready < 0)
            continue; // EINTR: the loop condition sees a stop request
        if (ready == 0) {
            dropPartialFrame();
            continue;
        }
        if (fds[0].revents)
            report(m_terminal.readWatch());
        if (controllerAt < 3 && fds[controllerAt].revents) {
            if (fds[controllerAt].revents & POLLIN) {
                readFrames();
                lastByte = Clock::now();
            } else {
                report(m_terminal.hungUp());
            }
        }
        if (controlAt < 3 && fds[controlAt].revents)
            readControl();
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
    m_controlLine.append(buffer, static_cast<std::size_t>(size));
    for (std::size_t end; (end = m_controlLine.find('\n')) != std::string::npos;) {
        const std::string ack = m_control.run(std::string_view(m_controlLine).substr(0, end));
        m_controlLine.erase(0, end + 1);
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
    for (const FrameAssembler::Piece& piece :
         m_assembler.feed({buffer, static_cast<std::size_t>(size)})) {
        if (piece.frame)
            handleFrame(piece.bytes);
        else
            trace("rx", piece.bytes, " (ignored: no frame)");
    }
}

void EventLoop::handleFrame(const protocol::Bytes& bytes)
{
    protocol::Frame command;
    if (protocol::decodeFrame(bytes, command) != protocol::FrameCheck::Ok) {
        trace("rx", bytes, " (ignored: bad CRC)");
        return;
    }
    trace("rx", bytes);
    const std::optional<protocol::Frame> answer = m_reader.handle(command);
    if (!answer || m_faults.silent())
        return;
    const protocol::Bytes wire = m_faults.bytesFor(*answer);
    trace("tx", wire);
    writeAll(m_terminal.controller(), wire);
}

void EventLoop::dropPartialFrame()
{
    trace("rx", m_assembler.dropPartial(), " (ignored: incomplete)");
}

void EventLoop::report(PseudoTerminal::PeerChange change)
{
    if (change == PseudoTerminal::PeerChange::Opened)
        say("port opened");
    else if (change == PseudoTerminal::PeerChange::Closed) {
        m_assembler.dropPartial();
        say("port closed");
    }
}

void EventLoop::trace(const char* direction, const protocol::Bytes& bytes, const char* note)
{
    if (m_trace)
        say(std::string(direction) + " " + hexOf(bytes) + note);
}

} // namespace emulator
