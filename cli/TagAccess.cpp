#include "cli/TagAccess.h"

#include "cli/Text.h"

#include <vector>

namespace cli {

std::string onTag(const reader::Uid& uid, std::string_view what)
{
    return reader::isoText(uid) + ": " + std::string(what);
}

reader::Uid tagToWorkOn(reader::ReaderClient& client, const std::optional<reader::Uid>& uid)
{
    if (uid)
        return *uid;
    const reader::Expected<std::vector<reader::TagSighting>> field = client.inventoryAll();
    if ((!field && field.error().kind() == reader::Failure::Kind::NoTag) ||
        (field && field->empty()))
        throw CommandFailed({ExitCode::NoTag, "no tag in the field", {}});
    const std::vector<reader::TagSighting> tags = valueOrThrow(field, "inventory");
    if (tags.size() == 1)
        return tags.front().uid;
    std::string message =
        std::to_string(tags.size()) + " tags in the field; choose one with --uid:";
    Json uids = Json::array();
    for (const reader::TagSighting& tag : tags) {
        message += ' ' + reader::isoText(tag.uid);
        uids.push_back(reader::isoText(tag.uid));
    }
    throw CommandFailed({ExitCode::SeveralTags, message, {{"uids", uids}}});
}

reader::SystemInfo systemInformation(reader::ReaderClient& client, const reader::Uid& uid)
{
    return valueOrThrow(
        client.systemInformation(uid, reader::readFlags(reader::tagTypeOf(uid.manufacturerCode()))),
        onTag(uid, "system information"));
}

Geometry geometryOf(const reader::SystemInfo& info)
{
    const std::optional<int> blockSize = reader::blockSizeOf(info.blockSizeByte);
    if (!blockSize)
        throw CommandFailed(
            {ExitCode::Refused,
             onTag(info.uid, "the tag's block size byte is " + byteText(info.blockSizeByte) +
                                 "; the block commands name blocks of 4 or 8 bytes only"),
             {}});
    return {*blockSize, info.blockCount};
}

void checkBlock(const Geometry& geometry, int block)
{
    if (block >= geometry.blockCount)
        throw CommandFailed({ExitCode::Usage,
                             "block " + std::to_string(block) + ": the tag has blocks 0 to " +
                                 std::to_string(geometry.blockCount - 1),
                             {}});
}

reader::TagType tagTypeOf(const reader::Uid& uid)
{
    const std::optional<reader::TagType> type = reader::tagTypeOf(uid.manufacturerCode());
    if (!type) {
        const std::uint8_t maker = uid.manufacturerCode();
        throw CommandFailed(
            {ExitCode::Refused,
             onTag(uid, "the IC manufacturer " + byteText(maker) +
                            " is unknown, and so are the flags its writes and locks need"),
             {}});
    }
    return *type;
}

} // namespace cli
