#include "tagops/NdefPlan.h"

#include "tagops/NdefTag.h"

#include "protocol/HexText.h"

#include <algorithm>
#include <cassert>
#include <iterator>
#include <string>

namespace tagops {
namespace {

using protocol::Bytes;
using protocol::Expected;
using protocol::unexpected;
using Kind = NdefError::Kind;

constexpr std::size_t kLongestTlvValue = 0xFFFE;
// A TLV's type and length: the long length form takes FF and two bytes.
constexpr std::size_t kLongestTlvHead = 4;
constexpr std::size_t kLongestShortCcArea = 255 * 8;
constexpr std::uint8_t kVersionOneOpen = 0x40;

enum class Order { Upwards, Downwards };

// The writes of the steps, one after another.
std::vector<BlockWrite> flattened(std::vector<std::vector<BlockWrite>> steps)
{
    std::vector<BlockWrite> writes;
    for (std::vector<BlockWrite>& step : steps)
        std::move(step.begin(), step.end(), std::back_inserter(writes));
    return writes;
}

// The memory as the writes planned so far leave it, and those writes.
class Writes {
public:
    Writes(std::span<const std::uint8_t> memory, int blockSize)
        : m_memory(memory.begin(), memory.end()), m_blockSize(static_cast<std::size_t>(blockSize))
    {
        assert(m_memory.size() % m_blockSize == 0);
    }

    const Bytes& memory() const { return m_memory; }

    // Plans the writes of the blocks where `wanted` differs, as a step of
    // their own when there are any.
    void step(const Bytes& wanted, Order order)
    {
        std::vector<BlockWrite> writes;
        const std::size_t blocks = m_memory.size() / m_blockSize;
        for (std::size_t k = 0; k < blocks; ++k) {
            const std::size_t block = order == Order::Upwards ? k : blocks - 1 - k;
            const auto from = static_cast<std::ptrdiff_t>(block * m_blockSize);
            const auto to = from + static_cast<std::ptrdiff_t>(m_blockSize);
            if (!std::equal(wanted.begin() + from, wanted.begin() + to, m_memory.begin() + from))
                writes.push_back(
                    {static_cast<int>(block), Bytes(wanted.begin() + from, wanted.begin() + to)});
        }
        m_memory = wanted;
        if (!writes.empty())
            m_steps.push_back(std::move(writes));
    }

    std::vector<std::vector<BlockWrite>> takeSteps() { return std::move(m_steps); }

private:
    Bytes m_memory;
    std::size_t m_blockSize;
    std::vector<std::vector<BlockWrite>> m_steps;
};

// Whether a TLV's value of `size` bytes takes the short length form.
bool shortLength(std::size_t size)
{
    return size < kLongTlvLength;
}

// The NDEF message TLV of `message`, its length in the short form up to 254.
Bytes messageTlv(std::span<const std::uint8_t> message)
{
    Bytes tlv;
    tlv.reserve(kLongestTlvHead + message.size());
    tlv.push_back(kNdefTlv);
    if (shortLength(message.size())) {
        tlv.push_back(static_cast<std::uint8_t>(message.size()));
    } else {
        tlv.push_back(kLongTlvLength);
        tlv.push_back(static_cast<std::uint8_t>(message.size() >> 8));
        tlv.push_back(static_cast<std::uint8_t>(message.size()));
    }
    tlv.insert(tlv.end(), message.begin(), message.end());
    return tlv;
}

// The area of a memory that a message may go in: one decodeTag reads, or
// one that holds no NDEF message yet.
Expected<NdefArea, NdefError> writableArea(std::span<const std::uint8_t> memory)
{
    Expected<TagNdef, NdefError> tag = decodeTag(memory);
    if (!tag && tag.error().kind != Kind::NoMessage)
        return unexpected(tag.error());
    NdefArea area = tag ? tag->area : *readNdefArea(memory);
    if (area.cc.writeAccess != 0)
        return unexpected(NdefError{Kind::NotWritable, 1,
                                    "the capability container's write access is " +
                                        std::to_string(area.cc.writeAccess) + " (byte 1 holds " +
                                        protocol::byteText(memory[1]) +
                                        "): the NDEF is not open for writing"});
    return area;
}

} // namespace

std::size_t ndefUpdateEnd(std::size_t tlvAt, std::size_t messageSize)
{
    const std::size_t head = shortLength(messageSize) ? 2 : 4;
    return tlvAt + head + messageSize + 1;
}

Expected<std::vector<std::vector<BlockWrite>>, NdefError>
planNdefUpdateSteps(std::span<const std::uint8_t> memory, int blockSize,
                    std::span<const std::uint8_t> message)
{
    Expected<NdefArea, NdefError> area = writableArea(memory);
    if (!area)
        return unexpected(area.error());
    const std::size_t at = area->tlvAt;
    const std::size_t free = area->end - at;
    Bytes tlv = messageTlv(message);
    if (message.size() > kLongestTlvValue || tlv.size() > free)
        return unexpected(NdefError{Kind::DoesNotFit, at,
                                    "the message of " + std::to_string(message.size()) +
                                        " bytes takes " + std::to_string(tlv.size()) +
                                        " with its TLV; the area has " + std::to_string(free) +
                                        " bytes free from byte " + std::to_string(at)});
    const std::size_t messageEnd = tlv.size();
    if (tlv.size() < free)
        tlv.push_back(kTerminatorTlv);

    Writes writes(memory, blockSize);
    Bytes wanted = writes.memory();
    const auto tlvAt = wanted.begin() + static_cast<std::ptrdiff_t>(at);
    if (std::equal(tlv.begin(), tlv.begin() + static_cast<std::ptrdiff_t>(messageEnd), tlvAt)) {
        // The message is there: at most its terminator is missing.
        std::copy(tlv.begin(), tlv.end(), tlvAt);
        writes.step(wanted, Order::Upwards);
        return writes.takeSteps();
    }
    // The length to 0, its block before the type's should they differ.
    wanted[at] = kNdefTlv;
    wanted[at + 1] = 0x00;
    writes.step(wanted, Order::Downwards);
    // The message and the terminator behind a length of 0.
    std::copy(tlv.begin() + 2, tlv.end(), tlvAt + 2);
    writes.step(wanted, Order::Upwards);
    // The real length.
    wanted[at + 1] = tlv[1];
    writes.step(wanted, Order::Upwards);
    return writes.takeSteps();
}

Expected<std::vector<BlockWrite>, NdefError> planNdefUpdate(std::span<const std::uint8_t> memory,
                                                            int blockSize,
                                                            std::span<const std::uint8_t> message)
{
    Expected<std::vector<std::vector<BlockWrite>>, NdefError> steps =
        planNdefUpdateSteps(memory, blockSize, message);
    if (!steps)
        return unexpected(steps.error());
    return flattened(std::move(*steps));
}

std::vector<BlockWrite> planNdefFormat(std::span<const std::uint8_t> memory, int blockSize,
                                       std::uint8_t features)
{
    const std::size_t units = memory.size() / 8;
    Bytes head;
    if (memory.size() <= kLongestShortCcArea)
        head = {kCcOneByteAddressing, kVersionOneOpen, static_cast<std::uint8_t>(units), features};
    else
        head = {kCcOneByteAddressing,
                kVersionOneOpen,
                0x00,
                features,
                0x00,
                0x00,
                static_cast<std::uint8_t>(units >> 8),
                static_cast<std::uint8_t>(units)};
    head.insert(head.end(), {kNdefTlv, 0x00, kTerminatorTlv});
    assert(head.size() <= memory.size());

    Writes writes(memory, blockSize);
    Bytes wanted = writes.memory();
    std::copy(head.begin(), head.end(), wanted.begin());
    writes.step(wanted, Order::Downwards);
    return flattened(writes.takeSteps());
}

Expected<NdefLock, NdefError> planNdefLock(std::span<const std::uint8_t> memory, int blockSize)
{
    Expected<TagNdef, NdefError> tag = decodeTag(memory);
    if (!tag)
        return unexpected(tag.error());
    const NdefArea& area = tag->area;
    NdefLock lock;
    if (area.cc.writeAccess != kCcReadOnly) {
        const auto size = static_cast<std::size_t>(blockSize);
        Bytes block(memory.begin(), memory.begin() + static_cast<std::ptrdiff_t>(size));
        block[1] |= kCcReadOnly;
        lock.readOnly = BlockWrite{0, std::move(block)};
    }
    const int lastBlock = static_cast<int>((area.end - 1) / static_cast<std::size_t>(blockSize));
    for (int block = 0; block <= lastBlock; ++block)
        lock.blocks.push_back(block);
    return lock;
}

} // namespace tagops
