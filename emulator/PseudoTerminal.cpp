/*
 * Makes a pseudo-terminal, sets its device side to raw mode and counts how many opens of that side
 * are outstanding. open() must succeed first, as link() points at the path it stores and
 * readWatch() reads the descriptor it creates. Open and close events move one counter, which
 * hungUp() sets back to zero, and countChange() turns a move of that counter into Opened or
 * Closed. The destructor closes both descriptors and removes the link.
 */
#include "emulator/PseudoTerminal.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace emulator {
namespace {

// Reads errno, so it must run before another call can overwrite it.
std::string failure(const std::string& what)
{
    return what + ": " + std::strerror(errno);
}

// Raw mode: no echo, no line editing, no character translation.
bool makeRaw(const std::string& device)
{
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY);
    if (fd < 0)
        return false;
    termios settings{};
    bool done = ::tcgetattr(fd, &settings) == 0;
    if (done) {
        ::cfmakeraw(&settings);
        done = ::tcsetattr(fd, TCSANOW, &settings) == 0;
    }
    ::close(fd);
    return done;
}

} // namespace

PseudoTerminal::~PseudoTerminal()
{
    if (!m_linkPath.empty()) {
        char target[4096];
        const ssize_t size = ::readlink(m_linkPath.c_str(), target, sizeof target - 1);
        // The link goes only if it still names this device, as another process may have replaced
        // it. readlink() adds no terminating zero, so `size` bounds the text.
        if (size > 0 && m_devicePath == std::string(target, static_cast<std::size_t>(size)))
            ::unlink(m_linkPath.c_str());
    }
    if (m_watch >= 0)
        ::close(m_watch);
    if (m_controller >= 0)
        ::close(m_controller);
}

std::string PseudoTerminal::open()
{
    m_controller = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_controller < 0)
        return failure("posix_openpt");
    if (::grantpt(m_controller) != 0 || ::unlockpt(m_controller) != 0)
        return failure("grantpt");
    const char* name = ::ptsname(m_controller);
    if (!name)
        return failure("ptsname");
    m_devicePath = name;
    if (::chmod(name, 0600) != 0)
        return failure("chmod " + m_devicePath);
    if (!makeRaw(m_devicePath))
        return failure("raw mode on " + m_devicePath);
    // Watching starts after makeRaw(), so that its own open goes unseen.
    m_watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_watch < 0 || ::inotify_add_watch(m_watch, name, IN_OPEN | IN_CLOSE) < 0)
        return failure("inotify on " + m_devicePath);
    return {};
}

std::string PseudoTerminal::link(const std::string& linkPath)
{
    struct stat info {};
    if (::lstat(linkPath.c_str(), &info) == 0) {
        if (!S_ISLNK(info.st_mode)) {
            // lstat() succeeded and set no error, so errno is filled in by hand for failure() to
            // report.
            errno = EEXIST;
            return failure("--link " + linkPath);
        }
        ::unlink(linkPath.c_str());
    }
    if (::symlink(m_devicePath.c_str(), linkPath.c_str()) != 0)
        return failure("--link " + linkPath);
    m_linkPath = linkPath;
    return {};
}

// Only moves to or from zero count: 0 to 2 is Opened, 2 to 1 is None, and an open and its close
// within one read give None.
PseudoTerminal::PeerChange PseudoTerminal::countChange(int before) const
{
    if (before == 0 && m_peerOpens > 0)
        return PeerChange::Opened;
    if (before > 0 && m_peerOpens == 0)
        return PeerChange::Closed;
    return PeerChange::None;
}

PseudoTerminal::PeerChange PseudoTerminal::readWatch()
{
    const int before = m_peerOpens;
    alignas(inotify_event) char buffer[4096];
    ssize_t size;
    // The descriptor is non-blocking, so read() fails once the queue is empty and ends the loop.
    while ((size = ::read(m_watch, buffer, sizeof buffer)) > 0) {
        for (char* at = buffer; at < buffer + size;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            if (event->mask & IN_OPEN)
                ++m_peerOpens;
            // hungUp() may have zeroed the count while close events were still queued, so it must
            // not fall below zero.
            if ((event->mask & IN_CLOSE) && m_peerOpens > 0)
                --m_peerOpens;
            at += sizeof(inotify_event) + event->len;
        }
    }
    return countChange(before);
}

PseudoTerminal::PeerChange PseudoTerminal::hungUp()
{
    const int before = m_peerOpens;
    m_peerOpens = 0;
    return countChange(before);
}

} // namespace emulator
