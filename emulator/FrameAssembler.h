// Cuts the bytes a reader receives into frames. A length byte below 4 cannot
// start a frame and is dropped; a frame left incomplete for longer than
// kFrameGap is dropped as well, so that the next command starts clean.
#pragma once

#include "platform/readerlib/Frame.h"

#include <chrono>
#include <span>
#include <vector>

namespace emulator {

inline constexpr std::chrono::milliseconds kFrameGap{20};

class FrameAssembler {
public:
    struct Piece {
        protocol::Bytes bytes;
        bool frame; // a whole frame by its length byte (CRC not yet checked), or dropped bytes
    };

    std::vector<Piece> feed(std::span<const std::uint8_t> bytes);
    bool hasPartial() const { return !m_buffer.empty(); }
    protocol::Bytes dropPartial();

private:
    protocol::Bytes m_buffer;
};

} // namespace emulator
