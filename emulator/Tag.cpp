/*
 * Builds a tag's memory, locks and items from its model's profile, then answers reads, writes and
 * locks against that state. An answer pairs a reader status with data and mostly comes from
 * success() or failure(). Writes and locks run through a chain of checks that returns at the first
 * refusal, so the state changes only after the last check has passed. AFI and DSFID share one
 * write path and one lock path, which take the item and its lock flag as arguments.
 */
#include "emulator/Tag.h"

#include "emulator/TagState.h"
#include "protocol/Protocol.h"

#include <algorithm>

namespace emulator {
namespace {

namespace status = protocol::status;

TagAnswer success(protocol::Bytes data = {})
{
    return {status::kSuccess, std::move(data)};
}

// The error code travels as the answer's only data byte. The two lock errors, 0x11 and 0x12, get
// the status kLocked; another code gets kTagError.
TagAnswer failure(std::uint8_t code)
{
    const bool lock = code == tagerror::kAlreadyLocked || code == tagerror::kLockedCannotChange;
    return {lock ? status::kLocked : status::kTagError, {code}};
}

// A zero nibble in the request is a wildcard: request 0x30 matches an AFI of 0x35, because 3
// equals 3 and the low nibble asks for nothing, while request 0x31 does not.
bool nibbleMatches(std::uint8_t request, std::uint8_t own)
{
    return request == 0 || request == own;
}

// System information flags: DSFID, AFI, memory size and IC reference present.
constexpr std::uint8_t kHasDsfid = 0x01;
constexpr std::uint8_t kHasAfi = 0x02;
constexpr std::uint8_t kHasMemorySize = 0x04;
constexpr std::uint8_t kHasIcReference = 0x08;

} // namespace

// Keeps a pointer to `profile`, not a copy, so the profile must outlive the tag. Memory starts
// zeroed and the blocks unlocked before the body fills them in.
Tag::Tag(const TagProfile& profile, std::uint64_t uid)
    : m_profile(&profile), m_uid(uid),
      m_memory(static_cast<std::size_t>(profile.blockCount * profile.blockSize)),
      m_blockLocked(static_cast<std::size_t>(profile.blockCount)), m_dsfid(profile.dsfid),
      m_afi(profile.afi)
{
    const std::vector<std::uint8_t>& initial = profile.initialMemory;
    if (initial.empty()) {
        // A recognisable pattern: each byte holds its own address.
        for (std::size_t i = 0; i < m_memory.size(); ++i)
            m_memory[i] = static_cast<std::uint8_t>(i);
    } else {
        // Copies no more than the memory holds; a shorter initial content leaves zeros after it.
        std::copy_n(initial.begin(), std::min(initial.size(), m_memory.size()), m_memory.begin());
    }
    // The numbers index the vector unchecked, so a profile may list only blocks from 0 to
    // blockCount - 1.
    for (const int block : profile.lockedBlocks)
        m_blockLocked[static_cast<std::size_t>(block)] = true;
}

std::array<std::uint8_t, 8> Tag::uidBytes() const
{
    std::array<std::uint8_t, 8> bytes{};
    // Byte 0 is the lowest eight bits of the UID, byte 6 the manufacturer code and byte 7 the most
    // significant byte.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(m_uid >> (8 * i));
    return bytes;
}

std::uint8_t Tag::manufacturer() const
{
    return static_cast<std::uint8_t>(m_uid >> 48);
}

bool Tag::isTypeA() const
{
    return manufacturer() == 0x07 || manufacturer() == 0x08;
}

bool Tag::answersInventory(std::uint8_t requestAfi) const
{
    if (requestAfi == 0)
        return true;
    if (!m_afi)
        return false;
    return nibbleMatches(requestAfi >> 4, *m_afi >> 4) &&
           nibbleMatches(requestAfi & 0x0F, *m_afi & 0x0F);
}

TagAnswer Tag::inventory() const
{
    // A tag without a DSFID reports 0 in its place, so an entry is always nine bytes and
    // Reader::inventory() can join entries without separators.
    protocol::Bytes data{m_dsfid.value_or(0)};
    const auto uid = uidBytes();
    data.insert(data.end(), uid.begin(), uid.end());
    return success(std::move(data));
}

TagAnswer Tag::systemInformation() const
{
    // The reader knows two layouts: everything, or everything but one of
    // DSFID and AFI.
    if (!m_dsfid && !m_afi)
        return {status::kRejected, {}};
    // The flags tell which optional bytes follow the UID: 0x0F with both items, 0x0D without an
    // AFI, 0x0E without a DSFID.
    const std::uint8_t flags = static_cast<std::uint8_t>(
        (m_dsfid ? kHasDsfid : 0) | (m_afi ? kHasAfi : 0) | kHasMemorySize | kHasIcReference);
    protocol::Bytes data{flags};
    const auto uid = uidBytes();
    data.insert(data.end(), uid.begin(), uid.end());
    if (m_dsfid)
        data.push_back(*m_dsfid);
    if (m_afi)
        data.push_back(*m_afi);
    // Both sizes go out as one less than their value: 64 blocks of 4 bytes give 0x3F and 0x03, and
    // a count of 256 still fits the byte.
    data.push_back(static_cast<std::uint8_t>(m_profile->blockCount - 1));
    data.push_back(static_cast<std::uint8_t>(m_profile->blockSize - 1));
    data.push_back(m_profile->icReference);
    return success(std::move(data));
}

// An empty optional keeps the current value, so a restore cannot take an AFI or DSFID away. Memory
// and block locks are replaced whole, without a size check: they must fit the profile, as those
// that parseTagState() builds for the same model do. Locks already set do not hold a restore back.
void Tag::restore(const TagState& state)
{
    m_afi = state.afi ? state.afi : m_afi;
    m_dsfid = state.dsfid ? state.dsfid : m_dsfid;
    m_afiLocked = state.afiLocked.value_or(m_afiLocked);
    m_dsfidLocked = state.dsfidLocked.value_or(m_dsfidLocked);
    if (state.memory)
        m_memory = *state.memory;
    if (state.blockLocked)
        m_blockLocked = *state.blockLocked;
}

TagAnswer Tag::readBlocks(int first, int count) const
{
    // A range that runs past the end is refused whole, with no partial data: 3 blocks from block
    // 62 of a 64-block tag give 65, more than 64.
    if (first + count > m_profile->blockCount)
        return failure(tagerror::kBlockNotAvailable);
    protocol::Bytes data;
    for (int block = first; block < first + count; ++block) {
        data.push_back(blockLocked(block) ? 0x01 : 0x00);
        const protocol::Bytes bytes = blockData(block);
        data.insert(data.end(), bytes.begin(), bytes.end());
    }
    return success(std::move(data));
}

// `block` must exist, since nothing here compares it with the memory's end.
protocol::Bytes Tag::blockData(int block) const
{
    const auto begin = m_memory.begin() + block * m_profile->blockSize;
    return protocol::Bytes(begin, begin + m_profile->blockSize);
}

// An empty result lets the command go on: the flag agrees with the type, set for "A" or clear for
// "B".
std::optional<TagAnswer> Tag::refusedForOptionFlag(bool optionFlag) const
{
    if (optionFlag == isTypeA())
        return std::nullopt;
    // A type "B" tag told to wait for the reader's end-of-frame never answers;
    // a type "A" tag without the option flag gives up on the write.
    if (optionFlag)
        return TagAnswer{status::kNoTag, {}};
    return failure(tagerror::kUnknown);
}

TagAnswer Tag::writeBlock(bool optionFlag, int block, const protocol::Bytes& data)
{
    if (auto refused = refusedForOptionFlag(optionFlag))
        return *refused;
    // The number is checked before the lock is looked up because it indexes that vector; the exact
    // size check then keeps the copy within one block.
    if (block >= m_profile->blockCount)
        return failure(tagerror::kBlockNotAvailable);
    if (data.size() != static_cast<std::size_t>(m_profile->blockSize))
        return failure(tagerror::kNotRecognized);
    if (m_blockLocked[static_cast<std::size_t>(block)])
        return failure(tagerror::kLockedCannotChange);
    std::copy(data.begin(), data.end(), m_memory.begin() + block * m_profile->blockSize);
    return success();
}

TagAnswer Tag::lockBlock(bool optionFlag, int block)
{
    if (auto refused = refusedForOptionFlag(optionFlag))
        return *refused;
    if (block >= m_profile->blockCount)
        return failure(tagerror::kBlockNotAvailable);
    if (m_blockLocked[static_cast<std::size_t>(block)])
        return failure(tagerror::kAlreadyLocked);
    // Of the tag's methods, only restore() can clear this again.
    m_blockLocked[static_cast<std::size_t>(block)] = true;
    return success();
}

// A missing item is reported before the option flag is looked at, so a type "B" tag without an AFI
// answers kNotSupported even when the flag is set. `item` refers to the tag's own member, which
// the assignment changes.
TagAnswer Tag::writeLockable(bool optionFlag, std::optional<std::uint8_t>& item, bool locked,
                             std::uint8_t value)
{
    if (!item)
        return failure(tagerror::kNotSupported);
    if (auto refused = refusedForOptionFlag(optionFlag))
        return *refused;
    if (locked)
        return failure(tagerror::kLockedCannotChange);
    item = value;
    return success();
}

// Checks in the same order as writeLockable(), but here the lock flag is the reference that
// changes, and a second lock gives kAlreadyLocked.
TagAnswer Tag::lockItem(bool optionFlag, const std::optional<std::uint8_t>& item, bool& locked)
{
    if (!item)
        return failure(tagerror::kNotSupported);
    if (auto refused = refusedForOptionFlag(optionFlag))
        return *refused;
    if (locked)
        return failure(tagerror::kAlreadyLocked);
    locked = true;
    return success();
}

TagAnswer Tag::writeAfi(bool optionFlag, std::uint8_t afi)
{
    return writeLockable(optionFlag, m_afi, m_afiLocked, afi);
}

TagAnswer Tag::lockAfi(bool optionFlag)
{
    return lockItem(optionFlag, m_afi, m_afiLocked);
}

TagAnswer Tag::writeDsfid(bool optionFlag, std::uint8_t dsfid)
{
    return writeLockable(optionFlag, m_dsfid, m_dsfidLocked, dsfid);
}

TagAnswer Tag::lockDsfid(bool optionFlag)
{
    return lockItem(optionFlag, m_dsfid, m_dsfidLocked);
}

} // namespace emulator
