// One emulated ISO/IEC 15693 tag: its UID, memory, DSFID and AFI, and how it
// answers the reader's tag commands, ISO/IEC 15693 error codes included.
#pragma once

#include "protocol/Frame.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace emulator {

struct TagState;

// What a tag of a catalog model is, as it leaves the factory.
struct TagProfile {
    std::string name;  // the name the control script uses
    std::string model; // the IC it is modelled on
    std::uint64_t uid; // the model's own UID: 0xE0, the manufacturer code, a serial number
    int blockCount;
    int blockSize;
    std::uint8_t icReference;
    std::optional<std::uint8_t> dsfid; // nothing: the tag has no DSFID
    std::optional<std::uint8_t> afi;   // nothing: the tag has no AFI
    std::vector<int> lockedBlocks;
    // The memory's first bytes as the factory wrote them, the rest 00; none:
    // each byte holds its own address.
    std::vector<std::uint8_t> initialMemory = {};

    // The ISO/IEC 7816-6 manufacturer code, the UID's second byte as printed.
    std::uint8_t manufacturer() const { return static_cast<std::uint8_t>(uid >> 48); }
};

// ISO/IEC 15693 error codes that the emulated tags give.
namespace tagerror {
inline constexpr std::uint8_t kNotSupported = 0x01;
inline constexpr std::uint8_t kNotRecognized = 0x02;
inline constexpr std::uint8_t kUnknown = 0x0F;
inline constexpr std::uint8_t kBlockNotAvailable = 0x10;
inline constexpr std::uint8_t kAlreadyLocked = 0x11;
inline constexpr std::uint8_t kLockedCannotChange = 0x12;
} // namespace tagerror

// A tag's answer as the reader passes it on: a status and its data.
struct TagAnswer {
    std::uint8_t status;
    protocol::Bytes data;
};

// A tag of a catalog model with a UID of its own: its model's UID or another
// one with the same manufacturer code.
class Tag {
public:
    Tag(const TagProfile& profile, std::uint64_t uid);

    const TagProfile& profile() const { return *m_profile; }
    // The UID as printed: 0xE0 in its most significant byte.
    std::uint64_t uid() const { return m_uid; }
    // The UID in the order it travels: least significant byte first.
    std::array<std::uint8_t, 8> uidBytes() const;
    std::uint8_t manufacturer() const;
    // Type "A" tags (Texas Instruments, Fujitsu) need the request option flag
    // on writes and locks; type "B" tags need it clear.
    bool isTypeA() const;

    // The ISO/IEC 15693 AFI rules: a zero request asks every tag; otherwise a
    // tag with an AFI answers when each nonzero nibble of the request matches
    // its own, and a tag without AFI does not answer.
    bool answersInventory(std::uint8_t requestAfi) const;
    TagAnswer inventory() const;

    TagAnswer systemInformation() const;
    TagAnswer readBlocks(int first, int count) const;
    TagAnswer writeBlock(bool optionFlag, int block, const protocol::Bytes& data);
    TagAnswer lockBlock(bool optionFlag, int block);
    TagAnswer writeAfi(bool optionFlag, std::uint8_t afi);
    TagAnswer lockAfi(bool optionFlag);
    TagAnswer writeDsfid(bool optionFlag, std::uint8_t dsfid);
    TagAnswer lockDsfid(bool optionFlag);

    // The tag's state, as the control's `show` prints it.
    std::optional<std::uint8_t> afi() const { return m_afi; }
    std::optional<std::uint8_t> dsfid() const { return m_dsfid; }
    bool afiLocked() const { return m_afiLocked; }
    bool dsfidLocked() const { return m_dsfidLocked; }
    protocol::Bytes blockData(int block) const;
    bool blockLocked(int block) const { return m_blockLocked[static_cast<std::size_t>(block)]; }

    // Takes what the state names (TagState.h); the rest stays.
    void restore(const TagState& state);

    // The write and lock commands the tag received while another tag was in
    // the field, carried out or refused.
    std::uint64_t crowdedWrites() const { return m_crowdedWrites; }
    void countCrowdedWrite() { ++m_crowdedWrites; }

private:
    std::optional<TagAnswer> refusedForOptionFlag(bool optionFlag) const;
    TagAnswer writeLockable(bool optionFlag, std::optional<std::uint8_t>& item, bool locked,
                            std::uint8_t value);
    TagAnswer lockItem(bool optionFlag, const std::optional<std::uint8_t>& item, bool& locked);

    const TagProfile* m_profile;
    std::uint64_t m_uid;
    std::vector<std::uint8_t> m_memory;
    std::vector<bool> m_blockLocked;
    std::optional<std::uint8_t> m_dsfid;
    std::optional<std::uint8_t> m_afi;
    bool m_dsfidLocked = false;
    bool m_afiLocked = false;
    std::uint64_t m_crowdedWrites = 0;
};

} // namespace emulator
