// Cuts the bytes a reader receives into frames. A length byte below 4 cannot
// start a frame and is dropped; a frame left incomplete for kFrameGap after
// its last byte is dropped as well, so that the next command starts clean.
// The time of every call is passed in: bytes that come after the gap start
// afresh even when nobody called expire() at the deadline.
#pragma once

#include "emulator/Clock.h"
#include "protocol/Frame.h"

#include <chrono>
#include <optional>
#include <span>
#include <vector>

namespace emulator {

inline constexpr std::chrono::milliseconds kFrameGap{20};

class FrameAssembler {
public:
    struct Piece {
        enum class Kind {
            Frame,      // a whole frame by its length byte (CRC not yet checked)
            NoFrame,    // bytes that cannot start a frame
            Incomplete, // the start of a frame that stopped for the gap
        };
        Kind kind;
        protocol::Bytes bytes;
    };

    // The pieces that the bytes received at `now` complete, in order; a
    // partial frame whose gap has passed comes first, as Incomplete.
    std::vector<Piece> feed(std::span<const std::uint8_t> bytes, TimePoint now);
    // The partial frame as Incomplete once its gap has passed at `now`.
    std::optional<Piece> expire(TimePoint now);
    // When the partial frame's gap ends; nothing without a partial frame.
    std::optional<TimePoint> deadline() const;
    // Forgets a partial frame at once (the sender has gone).
    void reset() { m_buffer.clear(); }

private:
    protocol::Bytes m_buffer;
    TimePoint m_lastByte{};
};

} // namespace emulator
