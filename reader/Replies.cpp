#include "reader/Replies.h"

#include "protocol/Protocol.h"

#include <algorithm>

namespace reader {
namespace {

constexpr std::size_t kReaderInfoSize = 8;
constexpr std::size_t kSightingSize = 1 + protocol::kUidSize;
// InfoFlags, UID, DSFID and AFI (or one of them), Blocks-1, BlockSize-1, ICRef.
constexpr std::size_t kFullSystemInfoSize = 1 + protocol::kUidSize + 2 + 3;
constexpr std::size_t kShortSystemInfoSize = kFullSystemInfoSize - 1;
constexpr std::uint8_t kHasDsfid = 0x01;
constexpr std::uint8_t kHasAfi = 0x02;

Uid uidAt(Data data, std::size_t at)
{
    Uid uid;
    std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(at), uid.bytes.size(),
                uid.bytes.begin());
    return uid;
}

TagSighting sightingAt(Data data, std::size_t at)
{
    return {data[at], uidAt(data, at + 1)};
}

BlockRecord recordAt(Data data, std::size_t at, int blockSize)
{
    const auto first = data.begin() + static_cast<std::ptrdiff_t>(at);
    return {*first, protocol::Bytes(first + 1, first + 1 + blockSize)};
}

} // namespace

std::optional<ReaderInfo> parseReaderInfo(std::uint8_t address, Data data)
{
    if (data.size() < kReaderInfoSize)
        return std::nullopt;
    return ReaderInfo{.address = address,
                      .versionMajor = data[0],
                      .versionMinor = data[1],
                      .hardware = data[2],
                      .type = data[4],
                      .protocol = data[6],
                      .scanTime = data[7]};
}

std::optional<TagSighting> parseInventory(Data data)
{
    if (data.size() < kSightingSize)
        return std::nullopt;
    return sightingAt(data, 0);
}

std::optional<std::vector<TagSighting>> parseInventoryAll(Data data)
{
    if (data.empty() || data.size() < 1 + data[0] * kSightingSize)
        return std::nullopt;
    std::vector<TagSighting> tags;
    for (std::size_t i = 0; i < data[0]; ++i)
        tags.push_back(sightingAt(data, 1 + i * kSightingSize));
    return tags;
}

std::optional<SystemInfo> parseSystemInfo(Data data)
{
    if (data.size() != kFullSystemInfoSize && data.size() != kShortSystemInfoSize)
        return std::nullopt;
    SystemInfo info;
    info.infoFlags = data[0];
    info.uid = uidAt(data, 1);
    std::size_t at = 1 + protocol::kUidSize;
    if (data.size() == kFullSystemInfoSize) {
        info.dsfid = data[at++];
        info.afi = data[at++];
    } else if ((info.infoFlags & kHasAfi) && !(info.infoFlags & kHasDsfid)) {
        info.afi = data[at++];
    } else {
        info.dsfid = data[at++];
    }
    info.blockCount = data[at++] + 1;
    info.blockSizeByte = data[at++];
    info.icReference = data[at];
    return info;
}

std::optional<BlockRecord> parseBlock(Data data, int blockSize)
{
    if (blockSize <= 0 || data.size() != static_cast<std::size_t>(1 + blockSize))
        return std::nullopt;
    return recordAt(data, 0, blockSize);
}

std::optional<std::vector<BlockRecord>> parseBlocks(Data data, int blockSize, int count)
{
    const auto recordSize = static_cast<std::size_t>(1 + blockSize);
    if (blockSize <= 0 || count <= 0 || data.size() != recordSize * static_cast<std::size_t>(count))
        return std::nullopt;
    std::vector<BlockRecord> records;
    records.reserve(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i)
        records.push_back(recordAt(data, i * recordSize, blockSize));
    return records;
}

std::optional<std::uint8_t> tagErrorCode(Data data)
{
    if (data.empty())
        return std::nullopt;
    return data[0];
}

} // namespace reader
