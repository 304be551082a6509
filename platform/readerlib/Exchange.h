// One command and its answer over a transport, read in stages: discard
// waiting input, send the command, read the length byte (below 4 is damage),
// read exactly that many bytes more, check the CRC and the address. A short
// read is damage; the host does not hunt for a frame in noise.
//
// The wait for the answer is bounded: kAnswerTimeout after the command has
// been written (200 ms plus the wire time of a 256-byte answer at 57600
// baud, 245 ms in all). Writing the command itself waits at most
// kWriteTimeout, so no exchange takes longer than 345 ms.
#pragma once

#include "platform/readerlib/Frame.h"
#include "platform/readerlib/Transport.h"

#include <chrono>
#include <cstdint>

namespace readerlib {

inline constexpr std::chrono::milliseconds kAnswerTimeout =
    std::chrono::milliseconds{200} + wireTime(256);

// Why an operation has no usable answer, or None when it has one (whatever
// the reader's status in it).
enum class Cause {
    None,
    // Nothing was sent.
    NotOpen,           // no port is open
    ParameterTooLarge, // a parameter does not fit its byte
    // The command went, or was meant to go, out.
    WriteTimeout, // the command could not be written in time
    Silent,       // nothing arrived in time
    IoError,      // the device failed or went away
    BadLength,    // a length byte below 4
    Short,        // fewer bytes than the length byte announced, by the deadline
    BadCrc,       // the frame's check does not match
    WrongAddress, // a sound frame from another reader than the addressed one
    TooLong,      // a sound answer whose text does not fit the caller's buffer
};

// A name for logs and messages: "no answer", "bad CRC", ...
const char* describe(Cause cause);

// The status of the failure frame that the library writes for `cause`:
// 0x2E (no answer) for NotOpen, WriteTimeout, Silent and IoError; 0x4E for
// ParameterTooLarge; 0x3E (damaged) for the rest. None has no such frame.
std::uint8_t failureStatus(Cause cause);

struct Reply {
    Cause cause = Cause::Silent;
    // For Cause::None the answer frame, Len to CRC-H; otherwise whatever
    // bytes did arrive.
    protocol::Bytes frame;

    bool answered() const { return cause == Cause::None; }
};

Reply exchange(Transport& link, const protocol::Frame& command);

} // namespace readerlib
