// The serial transport under the reader library: one serial device at
// 57600 baud, 8 data bits, no parity, 1 stop bit, no flow control, used
// synchronously from the calling thread (no event loop needed; a
// QCoreApplication must exist, as for any Qt I/O device).
//
// Contract of each call:
//
// open(path)         Opens the device for reading and writing and sets the
//                    line. Fails (returns the reason) when the path does not
//                    exist, is no character device or no terminal, cannot be
//                    opened, or is already open: by this transport, by another
//                    program that locks it the same way (a lock file and an
//                    exclusive advisory lock on the device), or exclusively.
//                    Symbolic links are resolved first, so a device opened
//                    under two names is still seen as one. Does not block.
// close()            Closes the device and restores its previous line
//                    settings; does nothing when none is open.
// discardInput()     Drops every byte received and not yet read.
// write(bytes)       Sends all bytes. Waits at most kWriteTimeout.
//                    Errors: Timeout (not all bytes left), IoError (device
//                    gone or failing), NotOpen.
// readExactly(n, deadline, out)
//                    Appends exactly n bytes to `out` or fails; never waits
//                    past `deadline`. Errors: Timeout (fewer than n bytes by
//                    the deadline; the bytes that did arrive are appended),
//                    IoError (device gone: hang-up, read error), NotOpen.
//
// No call throws; none waits without a bound.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

class QSerialPort;

namespace readerlib {

using Clock = std::chrono::steady_clock;

inline constexpr int kBaudRate = 57600;
// 8N1: a start bit, 8 data bits and a stop bit per byte.
inline constexpr int kBitsPerByte = 10;
inline constexpr std::chrono::milliseconds kWriteTimeout{100};

// The time `bytes` bytes take on the line, rounded up to a whole millisecond.
constexpr std::chrono::milliseconds wireTime(std::size_t bytes)
{
    return std::chrono::milliseconds{(bytes * kBitsPerByte * 1000 + kBaudRate - 1) / kBaudRate};
}

enum class OpenResult { Opened, Missing, NotATerminal, CannotOpen, AlreadyOpen };
enum class IoResult { Ok, Timeout, IoError, NotOpen };

class SerialTransport {
public:
    SerialTransport();
    ~SerialTransport();
    SerialTransport(const SerialTransport&) = delete;
    SerialTransport& operator=(const SerialTransport&) = delete;

    OpenResult open(const std::string& path);
    void close();
    bool isOpen() const;
    // The device's file descriptor while open, -1 otherwise.
    int handle() const;

    void discardInput();
    IoResult write(std::span<const std::uint8_t> bytes);
    IoResult readExactly(std::size_t count, Clock::time_point deadline,
                         std::vector<std::uint8_t>& out);

private:
    std::unique_ptr<QSerialPort> m_port;
};

} // namespace readerlib
