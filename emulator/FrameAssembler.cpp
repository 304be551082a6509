#include "emulator/FrameAssembler.h"

#include "platform/readerlib/Protocol.h"

namespace emulator {

std::vector<FrameAssembler::Piece> FrameAssembler::feed(std::span<const std::uint8_t> bytes)
{
    m_buffer.insert(m_buffer.end(), bytes.begin(), bytes.end());
    std::vector<Piece> pieces;
    std::size_t at = 0;
    protocol::Bytes dropped;
    while (at < m_buffer.size()) {
        const std::size_t length = m_buffer[at];
        if (length < protocol::kMinLength) {
            dropped.push_back(m_buffer[at++]);
            continue;
        }
        if (m_buffer.size() - at < length + 1)
            break;
        if (!dropped.empty())
            pieces.push_back({std::move(dropped), false});
        dropped.clear();
        const auto begin = m_buffer.begin() + static_cast<std::ptrdiff_t>(at);
        pieces.push_back(
            {protocol::Bytes(begin, begin + static_cast<std::ptrdiff_t>(length + 1)), true});
        at += length + 1;
    }
    if (!dropped.empty())
        pieces.push_back({std::move(dropped), false});
    m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(at));
    return pieces;
}

protocol::Bytes FrameAssembler::dropPartial()
{
    protocol::Bytes partial;
    partial.swap(m_buffer);
    return partial;
}

} // namespace emulator
