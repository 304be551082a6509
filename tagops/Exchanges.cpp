#include "tagops/Exchanges.h"

#include "protocol/Protocol.h"

namespace tagops {

bool worthAskingAgain(const reader::Failure& failure)
{
    using Kind = reader::Failure::Kind;
    const Kind kind = failure.kind();
    return kind == Kind::NoAnswer || kind == Kind::Damaged || kind == Kind::Malformed;
}

reader::Result<reader::SystemInfo> systemInformationOf(reader::ReaderClient& client,
                                                       const reader::Uid& uid, reader::TagType type)
{
    reader::Result<reader::SystemInfo> info =
        client.systemInformation(uid, reader::tagTypeFlag(type));
    if (info && info->uid != uid)
        return {reader::Failure{readerlib::Cause::None, protocol::status::kSuccess, std::nullopt},
                info.frame()};
    return info;
}

} // namespace tagops
