// Frames of the reader protocol, in both directions:
//
//     Len | Adr | Code | Data ... | CRC-L | CRC-H
//
// Len counts the bytes after it (4 to 255); the CRC (Crc16.h) covers Len to
// the last data byte.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace protocol {

using Bytes = std::vector<std::uint8_t>;

struct Frame {
    std::uint8_t address = 0;
    std::uint8_t code = 0; // the command in a command frame, the status in an answer
    Bytes data;

    bool operator==(const Frame&) const = default;
};

// The frame's bytes, Len to CRC-H. At most kMaxData data bytes.
Bytes encodeFrame(const Frame& frame);

enum class FrameCheck {
    Ok,
    BadLength, // fewer than 5 bytes, Len below 4, or Len not matching the byte count
    BadCrc,
};

// Checks a whole frame (Len to CRC-H) and, when it is sound, fills `frame`.
FrameCheck decodeFrame(std::span<const std::uint8_t> bytes, Frame& frame);

} // namespace protocol
