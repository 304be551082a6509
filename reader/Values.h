// What the reader's answers carry, as plain values: the reader's
// identification, a tag an inventory found, a tag's system information and
// its blocks. The answer texts of every operation are parsed into these once
// (Replies.h), and ReaderClient returns them.
#pragma once

#include "protocol/Frame.h"
#include "reader/Uid.h"

#include <cstdint>
#include <optional>

namespace reader {

struct ReaderInfo {
    std::uint8_t address = 0;
    std::uint8_t versionMajor = 0;
    std::uint8_t versionMinor = 0;
    std::uint8_t hardware = 0;
    std::uint8_t type = 0;     // 0x48 for the readers this program works with
    std::uint8_t protocol = 0; // 0x08: ISO/IEC 15693
    std::uint8_t scanTime = 0; // in units of 100 ms

    bool operator==(const ReaderInfo&) const = default;
};

// A tag that an inventory found.
struct TagSighting {
    std::uint8_t dsfid = 0;
    Uid uid;

    bool operator==(const TagSighting&) const = default;
};

// A tag's system information. The reader answers in two layouts: with DSFID
// and AFI, or with one identifier byte (the information flags tell which).
struct SystemInfo {
    std::uint8_t infoFlags = 0;
    Uid uid;
    std::optional<std::uint8_t> dsfid;
    std::optional<std::uint8_t> afi;
    int blockCount = 0;             // 1 to 256
    std::uint8_t blockSizeByte = 0; // as the tag encodes it: the block size less one
    std::uint8_t icReference = 0;

    bool operator==(const SystemInfo&) const = default;
};

// One block as a read gives it: its security status and its data.
struct BlockRecord {
    std::uint8_t security = 0; // bit 0: the block is locked
    protocol::Bytes data;

    bool locked() const { return (security & 0x01) != 0; }
    bool operator==(const BlockRecord&) const = default;
};

} // namespace reader
