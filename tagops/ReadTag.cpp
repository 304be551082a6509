#include "tagops/ReadTag.h"

#include "tagops/Exchanges.h"

#include "protocol/HexText.h"
#include "reader/TagModel.h"

#include <algorithm>

namespace tagops {
namespace {

using protocol::byteText;
using reader::BlockRecord;
using reader::SystemInfo;

std::string readingBlocks(int first, int count)
{
    return count == 1 ? "reading block " + std::to_string(first)
                      : "reading blocks " + std::to_string(first) + " to " +
                            std::to_string(first + count - 1);
}

EngineFailure refused(std::string message)
{
    return {EngineFailure::Kind::Refused, std::move(message), std::nullopt};
}

EngineFailure unknownMaker(const reader::Uid& uid)
{
    return refused("the tag " + reader::isoText(uid) + " is of maker code " +
                   byteText(uid.manufacturerCode()) + ", which names no tag type");
}

EngineFailure unknownBlockSize(std::uint8_t sizeByte)
{
    const int size = sizeByte + 1;
    return refused("the tag's blocks are of " + std::to_string(size) +
                   (size == 1 ? " byte" : " bytes") + " (size byte " + byteText(sizeByte) +
                   "); the commands name blocks of 4 or 8 bytes");
}

} // namespace

TagReading readTag(reader::ReaderClient& client, const reader::Uid& uid,
                   const EngineControl& control)
{
    ReadCounts counts;
    const std::optional<reader::TagType> type = reader::tagTypeOf(uid.manufacturerCode());
    if (!type)
        return {unknownMaker(uid), counts};

    control.report(Step::ReadInformation, 0, 1);
    std::variant<SystemInfo, EngineFailure> asked =
        askWithRetries<SystemInfo>([&] { return systemInformationOf(client, uid, *type); },
                                   "reading the system information", control, counts.retries);
    if (auto* failure = std::get_if<EngineFailure>(&asked))
        return {std::move(*failure), counts};
    const SystemInfo& info = std::get<SystemInfo>(asked);
    control.report(Step::ReadInformation, 1, 1);
    const std::optional<int> blockSize = reader::blockSizeOf(info.blockSizeByte);
    if (!blockSize)
        return {unknownBlockSize(info.blockSizeByte), counts};

    TagImage image{uid, info.dsfid, info.afi, info.icReference, *blockSize, 0, {}};
    image.blocks.reserve(static_cast<std::size_t>(info.blockCount));
    const std::uint8_t flags = reader::commandFlags(*type, *blockSize);
    const int perFrame = reader::maxBlocksPerFrame(*blockSize);
    control.report(Step::ReadBlocks, 0, info.blockCount);
    for (int first = 0; first < info.blockCount; first += perFrame) {
        const int count = std::min(perFrame, info.blockCount - first);
        std::variant<std::vector<BlockRecord>, EngineFailure> chunk =
            askWithRetries<std::vector<BlockRecord>>(
                [&] {
                    ++counts.readMultiple;
                    return client.readBlocks(uid, flags, static_cast<std::uint8_t>(first), count);
                },
                readingBlocks(first, count), control, counts.retries);
        if (auto* failure = std::get_if<EngineFailure>(&chunk))
            return {std::move(*failure), counts};
        for (const BlockRecord& record : std::get<std::vector<BlockRecord>>(chunk))
            image.blocks.push_back({record.data, record.locked()});
        control.report(Step::ReadBlocks, first + count, info.blockCount);
    }
    return {std::move(image), counts};
}

} // namespace tagops
