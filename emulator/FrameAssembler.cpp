/*
 * Collects bytes until a length byte and all that it counts are there, then cuts them off as a
 * piece. Between calls the buffer is empty or starts with a usable length byte, so a deadline
 * exists only while a frame is incomplete.
 */
#include "emulator/FrameAssembler.h"

#include "protocol/Protocol.h"

namespace emulator {

std::vector<FrameAssembler::Piece> FrameAssembler::feed(std::span<const std::uint8_t> bytes,
                                                        TimePoint now)
{
    std::vector<Piece> pieces;
    // This must come before m_lastByte is renewed, or late bytes would be joined to the stale
    // frame.
    if (std::optional<Piece> stale = expire(now))
        pieces.push_back(std::move(*stale));
    if (bytes.empty())
        return pieces;
    m_lastByte = now;
    m_buffer.insert(m_buffer.end(), bytes.begin(), bytes.end());
    std::size_t at = 0;
    protocol::Bytes dropped;
    while (at < m_buffer.size()) {
        const std::size_t length = m_buffer[at];
        if (length < protocol::kMinLength) {
            dropped.push_back(m_buffer[at++]);
            continue;
        }
        // The length byte does not count itself: 4 means 5 bytes in all. With fewer the rest waits
        // for the next call.
        if (m_buffer.size() - at < length + 1)
            break;
        // Dropped bytes go out before the frame that followed them, which keeps the pieces in
        // order of arrival.
        if (!dropped.empty())
            pieces.push_back({Piece::Kind::NoFrame, std::move(dropped)});
        dropped.clear();
        const auto begin = m_buffer.begin() + static_cast<std::ptrdiff_t>(at);
        pieces.push_back({Piece::Kind::Frame,
                          protocol::Bytes(begin, begin + static_cast<std::ptrdiff_t>(length + 1))});
        at += length + 1;
    }
    if (!dropped.empty())
        pieces.push_back({Piece::Kind::NoFrame, std::move(dropped)});
    m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(at));
    return pieces;
}

std::optional<FrameAssembler::Piece> FrameAssembler::expire(TimePoint now)
{
    const std::optional<TimePoint> end = deadline();
    if (!end || now < *end)
        return std::nullopt;
    Piece partial{Piece::Kind::Incomplete, {}};
    // The swap empties the buffer, so the same partial frame is not reported twice.
    partial.bytes.swap(m_buffer);
    return partial;
}

std::optional<TimePoint> FrameAssembler::deadline() const
{
    if (m_buffer.empty())
        return std::nullopt;
    return m_lastByte + kFrameGap;
}

} // namespace emulator
