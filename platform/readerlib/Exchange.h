// One command and its answer over the serial transport, read in stages:
// discard waiting input, send the command, read the length byte (below 4 is
// damage), read exactly that many bytes more, check the CRC and the address.
// A short read is damage; the host does not hunt for a frame in noise.
//
// The wait for the answer is bounded: kAnswerTimeout after the command has
// been written (200 ms plus the wire time of a 256-byte answer at 57600
// baud, 245 ms in all). Writing the command itself waits at most
// kWriteTimeout, so no exchange takes longer than 345 ms.
#pragma once

#include "platform/readerlib/Frame.h"
#include "platform/readerlib/SerialTransport.h"

#include <chrono>

namespace readerlib {

inline constexpr std::chrono::milliseconds kAnswerTimeout =
    std::chrono::milliseconds{200} + wireTime(256);

enum class Outcome {
    Answer,   // a sound frame from the addressed reader: `frame` holds it
    NoAnswer, // nothing arrived in time, or the device failed or went away
    Damaged,  // something arrived, but no sound answer frame
};

struct Reply {
    Outcome outcome = Outcome::NoAnswer;
    protocol::Bytes frame; // Len to CRC-H, for Outcome::Answer
};

Reply exchange(SerialTransport& link, const protocol::Frame& command);

} // namespace readerlib
