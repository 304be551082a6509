// One command and its answer over a transport, read in stages: discard
// waiting input, send the command, read the length byte (below 4 is damage),
// read exactly that many bytes more, check the CRC and the address. A short
// read is damage; the host does not hunt for a frame in noise.
//
// A failed answer may not be over when the exchange gives up on it: the rest
// of a damaged answer, or a whole answer that comes too late, would
// otherwise be read as the next command's answer. So the line is settled:
// its bytes are read and dropped until none has arrived for kQuietInterval.
// An exchange settles the line after a damaged answer, before it returns;
// after a failure that left the reader perhaps still about to send (no
// answer in time, the command not written in time, a device error, or a
// line still busy at the end of a settling), the next exchange settles it
// before it sends. A settling ends after kSettleLimit at the latest.
//
// The wait for the answer is bounded: kAnswerTimeout after the command has
// been written (200 ms plus the wire time of a 256-byte answer at 57600
// baud, 245 ms in all). Writing the command itself waits at most
// kWriteTimeout (100 ms), and each of the two settlings at most
// kSettleLimit (65 ms), so no exchange takes longer than 475 ms
// (kExchangeBound); one that starts on a quiet line and gets a sound answer
// or none, no longer than 345 ms.
#pragma once

#include "platform/readerlib/Transport.h"
#include "protocol/Frame.h"

#include <chrono>
#include <cstdint>

namespace readerlib {

inline constexpr std::chrono::milliseconds kAnswerTimeout =
    std::chrono::milliseconds{200} + wireTime(256);

// How long the line must stay without a byte to count as quiet: about 115
// byte times at 57600 baud, so a reader pausing inside its answer is not
// taken for one that has finished, and above the 16 ms for which a USB
// serial adapter may hold received bytes before it hands them on.
inline constexpr std::chrono::milliseconds kQuietInterval{20};
// The longest a settling of the line goes on: the wire time of the longest
// answer, then the quiet interval. A line still busy by then carries no
// answer but noise; it is settled again before the next command.
inline constexpr std::chrono::milliseconds kSettleLimit = wireTime(256) + kQuietInterval;

// The longest one exchange takes, however the reader and the line behave.
inline constexpr std::chrono::milliseconds kExchangeBound =
    kSettleLimit + kWriteTimeout + kAnswerTimeout + kSettleLimit;
static_assert(kExchangeBound == std::chrono::milliseconds{475});

// Whether the line is known to be quiet: Unsettled when the reader may still
// be sending after an exchange that gave up.
enum class LineState { Quiet, Unsettled };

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
    // The line as the exchange leaves it; the next exchange takes this.
    LineState line = LineState::Quiet;

    bool answered() const { return cause == Cause::None; }
};

// `line` is the line as the last exchange on this link left it.
Reply exchange(Transport& link, const protocol::Frame& command, LineState line = LineState::Quiet);

} // namespace readerlib
