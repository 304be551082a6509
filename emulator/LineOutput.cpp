/*
 * Queues lines in m_pending and writes as much as the descriptor takes, keeping the rest in order.
 * say() tries at once; while waiting() holds, the caller polls for room and calls writeWhatFits(),
 * and finish() drains what is left at the end. After a failed write, later lines are dropped.
 */
#include "emulator/LineOutput.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace emulator {

LineOutput::LineOutput(int fd) : m_fd(fd), m_flags(::fcntl(fd, F_GETFL))
{
    // A terminal's file description is shared with the shell; it stays as it
    // is.
    if (m_flags >= 0 && !::isatty(fd))
        ::fcntl(fd, F_SETFL, m_flags | O_NONBLOCK);
}

LineOutput::~LineOutput()
{
    // The flags belong to the open file description, which other processes may share, so
    // O_NONBLOCK must not outlive this object.
    if (m_flags >= 0)
        ::fcntl(m_fd, F_SETFL, m_flags);
}

void LineOutput::say(const std::string& line)
{
    if (m_gone)
        return;
    m_pending += line;
    m_pending += '\n';
    writeWhatFits();
}

void LineOutput::writeWhatFits()
{
    std::size_t done = 0;
    while (done < m_pending.size()) {
        const ssize_t written = ::write(m_fd, m_pending.data() + done, m_pending.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        if (written <= 0) {
            // The reader has gone (or the output failed): nobody gets them.
            m_gone = true;
            m_pending.clear();
            return;
        }
        done += static_cast<std::size_t>(written);
    }
    m_pending.erase(0, done);
}

void LineOutput::finish()
{
    while (waiting()) {
        pollfd room{m_fd, POLLOUT, 0};
        // The patience starts anew for each wait, so a slow reader that keeps making room is not
        // cut off.
        const int ready = ::poll(&room, 1, static_cast<int>(kFinishPatience.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0) {
            m_pending.clear();
            return;
        }
        writeWhatFits();
    }
}

} // namespace emulator
