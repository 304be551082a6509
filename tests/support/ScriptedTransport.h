// A reader on a scripted line, for tests of the reader library's session and
// of what is built on it: the reads queued in m_reads are its answer to the
// next command, on their way once the command is written; a read call takes
// bytes from them in order, and ends at a read that fails. A read can come
// late: it misses that many read calls, which time out. Discarding input
// drops nothing here, as everything on the line is still arriving. Records
// what was written.
#pragma once

#include "platform/readerlib/Transport.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <vector>

namespace support {

class ScriptedTransport : public readerlib::Transport {
public:
    struct Read {
        readerlib::IoResult result;
        std::vector<std::uint8_t> bytes;
        int missedWaits = 0;
    };

    // Fails as Busy while a device is open, as the transport's contract says;
    // else gives m_openResult.
    readerlib::OpenResult open(const std::string&) override
    {
        if (m_open)
            return readerlib::OpenResult::Busy;
        m_open = m_openResult == readerlib::OpenResult::Opened;
        return m_openResult;
    }
    void close() override { m_open = false; }
    bool isOpen() const override { return m_open; }
    int handle() const override { return m_open ? 42 : -1; }
    void discardInput() override {}
    readerlib::IoResult write(std::span<const std::uint8_t> bytes) override
    {
        m_written.emplace_back(bytes.begin(), bytes.end());
        m_line.insert(m_line.end(), m_reads.begin(), m_reads.end());
        m_reads.clear();
        return m_writeResult;
    }
    readerlib::IoResult readExactly(std::size_t count, readerlib::Clock::time_point,
                                    std::vector<std::uint8_t>& out) override
    {
        using readerlib::IoResult;
        if (m_noisy) {
            out.insert(out.end(), count, 0x00);
            return IoResult::Ok;
        }
        for (std::size_t got = 0; got < count;) {
            if (m_line.empty())
                return IoResult::Timeout;
            Read& next = m_line.front();
            if (next.missedWaits > 0) {
                --next.missedWaits;
                return IoResult::Timeout;
            }
            if (next.result != IoResult::Ok) {
                const IoResult result = next.result;
                out.insert(out.end(), next.bytes.begin(), next.bytes.end());
                m_line.pop_front();
                return result;
            }
            const auto take = static_cast<std::ptrdiff_t>(std::min(count - got, next.bytes.size()));
            out.insert(out.end(), next.bytes.begin(), next.bytes.begin() + take);
            next.bytes.erase(next.bytes.begin(), next.bytes.begin() + take);
            got += static_cast<std::size_t>(take);
            if (next.bytes.empty())
                m_line.pop_front();
        }
        return IoResult::Ok;
    }

    readerlib::OpenResult m_openResult = readerlib::OpenResult::Opened;
    readerlib::IoResult m_writeResult = readerlib::IoResult::Ok;
    std::deque<Read> m_reads;
    std::deque<Read> m_line;
    bool m_noisy = false; // a line that never goes quiet: every read gets zeros
    std::vector<std::vector<std::uint8_t>> m_written;
    bool m_open = false;
};

// The reads that deliver `frame`: its length byte, then the rest.
inline std::vector<ScriptedTransport::Read> delivering(std::vector<std::uint8_t> frame)
{
    return {{readerlib::IoResult::Ok, {frame[0]}},
            {readerlib::IoResult::Ok, {frame.begin() + 1, frame.end()}}};
}

} // namespace support
