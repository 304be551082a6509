#include "emulator/Reader.h"

#include "protocol/Protocol.h"

#include <algorithm>

namespace emulator {
namespace {

namespace command = protocol::command;
namespace status = protocol::status;

bool isTagCommand(std::uint8_t code)
{
    return code < command::kGetReaderInformation;
}

// The block size that a tag command's Options byte names.
std::size_t blockSizeOf(std::uint8_t options)
{
    return options & protocol::options::kEightByteBlocks ? 8 : 4;
}

} // namespace

std::optional<protocol::Frame> Reader::handle(const protocol::Frame& command)
{
    if (command.address != m_settings.address && command.address != protocol::kBroadcastAddress)
        return std::nullopt;
    // The answer leaves from the address the reader had when the command came.
    const std::uint8_t from = m_settings.address;
    Answer answer = isTagCommand(command.code) ? tagCommand(command.code, command.data)
                                               : readerCommand(command);
    // What does not fit one frame is refused rather than cut.
    if (answer.data.size() > protocol::kMaxData)
        answer = {status::kRejected, {}};
    return protocol::Frame{from, answer.status, std::move(answer.data)};
}

Reader::Answer Reader::readerCommand(const protocol::Frame& frame)
{
    const Bytes& data = frame.data;
    switch (frame.code) {
    case command::kGetReaderInformation:
        if (!data.empty())
            break;
        return {status::kSuccess,
                {m_settings.versionMajor, m_settings.versionMinor, m_settings.hardwareRevision,
                 0x00, m_settings.type, 0x00, m_settings.protocol, m_settings.scanTime}};
    case command::kOpenRf:
    case command::kCloseRf:
        if (!data.empty())
            break;
        m_rfOn = frame.code == command::kOpenRf;
        return {status::kSuccess, {}};
    case command::kWriteAddress:
        if (data.size() != 1 || data[0] == protocol::kBroadcastAddress)
            break;
        m_settings.address = data[0];
        return {status::kSuccess, {}};
    case command::kWriteScanTime:
        if (data.size() != 1 || data[0] < protocol::kMinScanTime)
            break;
        m_settings.scanTime = data[0];
        return {status::kSuccess, {}};
    default:
        break;
    }
    return {status::kRejected, {}};
}

Reader::Answer Reader::inventory(const Bytes& data) const
{
    // Only the single-slot inventory (mode 0) is known.
    if (data.size() != 2 || data[0] != 0)
        return {status::kRejected, {}};
    if (!m_rfOn)
        return {status::kNoTag, {}};
    const Tag* tag = m_field.firstAnswering(data[1]);
    if (!tag)
        return {status::kNoTag, {}};
    TagAnswer answer = tag->inventory();
    return {answer.status, std::move(answer.data)};
}

Reader::Answer Reader::tagCommand(std::uint8_t code, const Bytes& data)
{
    if (code == command::kInventory)
        return inventory(data);
    constexpr std::size_t kHead = protocol::kUidOffset + protocol::kUidSize;
    if (data.size() < kHead)
        return {status::kRejected, {}};
    const std::uint8_t options = data[0];
    const Bytes parameters(data.begin() + kHead, data.end());
    if (!wellFormed(code, options, parameters))
        return {status::kRejected, {}};
    std::array<std::uint8_t, protocol::kUidSize> uid{};
    std::copy_n(data.begin() + protocol::kUidOffset, uid.size(), uid.begin());
    Tag* tag = m_rfOn ? m_field.find(uid) : nullptr;
    if (!tag)
        return {status::kNoTag, {}};
    TagAnswer answer = forTag(*tag, code, options, parameters);
    return {answer.status, std::move(answer.data)};
}

bool Reader::wellFormed(std::uint8_t code, std::uint8_t options, const Bytes& parameters)
{
    switch (code) {
    case command::kGetSystemInformation:
    case command::kLockAfi:
    case command::kLockDsfid:
        return parameters.empty();
    case command::kReadSingleBlock:
    case command::kWriteAfi:
    case command::kWriteDsfid:
        return parameters.size() == 1;
    case command::kReadMultipleBlocks:
        return parameters.size() == 2 && parameters[1] > 0;
    case command::kWriteSingleBlock:
        return parameters.size() == 1 + blockSizeOf(options);
    default:
        return false;
    }
}

TagAnswer Reader::forTag(Tag& tag, std::uint8_t code, std::uint8_t options, const Bytes& parameters)
{
    // The reader asks for the tag's option flag unless the command says "B".
    const bool optionFlag = !(options & protocol::options::kTypeB);
    switch (code) {
    case command::kGetSystemInformation:
        return tag.systemInformation();
    case command::kReadSingleBlock:
        return tag.readBlocks(parameters[0], 1);
    case command::kReadMultipleBlocks:
        return tag.readBlocks(parameters[0], parameters[1]);
    case command::kWriteSingleBlock:
        return tag.writeBlock(optionFlag, parameters[0],
                              Bytes(parameters.begin() + 1, parameters.end()));
    case command::kWriteAfi:
        return tag.writeAfi(optionFlag, parameters[0]);
    case command::kLockAfi:
        return tag.lockAfi(optionFlag);
    case command::kWriteDsfid:
        return tag.writeDsfid(optionFlag, parameters[0]);
    default: // command::kLockDsfid, the last that wellFormed() lets through
        return tag.lockDsfid(optionFlag);
    }
}

} // namespace emulator
