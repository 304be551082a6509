#include "emulator/Reader.h"

#include "protocol/Protocol.h"

#include <algorithm>
#include <vector>

namespace emulator {
namespace {

namespace command = protocol::command;
namespace status = protocol::status;

bool isTagCommand(std::uint8_t code)
{
    // Relies on the numbering of the codes: one below kGetReaderInformation is treated as meant
    // for tags.
    return code < command::kGetReaderInformation;
}

// The commands that write a tag's memory, AFI or DSFID, or lock them.
bool writesOrLocks(std::uint8_t code)
{
    switch (code) {
    case command::kWriteSingleBlock:
    case command::kLockBlock:
    case command::kWriteAfi:
    case command::kLockAfi:
    case command::kWriteDsfid:
    case command::kLockDsfid:
        return true;
    default:
        return false;
    }
}

// The block size that a tag command's Options byte names.
std::size_t blockSizeOf(std::uint8_t options)
{
    return options & protocol::options::kEightByteBlocks ? 8 : 4;
}

// The most blocks of that size one answer frame holds, each with its
// security byte: 50 of 4 bytes, 27 of 8.
std::size_t maxBlocksPerAnswer(std::uint8_t options)
{
    // Each block takes one byte more than its size, 5 or 9, and the division drops a block that
    // would fit only in part.
    return protocol::kMaxData / (1 + blockSizeOf(options));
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
    // A case that finds wrong data breaks out to the rejection at the end, before it has changed a
    // setting.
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
        // The broadcast address reaches this reader whatever its own address is, so it is refused
        // as an own address.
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

// Mode 0 answers with the tag that entered the field first, mode 1 with
// every tag (the first kMaxInventoryTags), in the order they entered.
Reader::Answer Reader::inventory(const Bytes& data) const
{
    namespace mode = protocol::inventory;
    if (data.size() != 2 || (data[0] != mode::kSingleSlot && data[0] != mode::kEveryTag))
        return {status::kRejected, {}};
    std::vector<const Tag*> tags = m_rfOn ? m_field.answering(data[1]) : std::vector<const Tag*>{};
    if (tags.empty())
        return {status::kNoTag, {}};
    // Mode 0 sends the tag's 9 bytes, DSFID and UID, without a count in front.
    if (data[0] == mode::kSingleSlot)
        return {status::kSuccess, tags.front()->inventory().data};
    // The smaller size is taken because resize() to a larger one would add null pointers, which
    // the loop below would follow.
    tags.resize(std::min(tags.size(), protocol::kMaxInventoryTags));
    // A count byte leads: two tags give 1 + 2 x 9 = 19 bytes.
    Bytes answer{static_cast<std::uint8_t>(tags.size())};
    for (const Tag* tag : tags) {
        const Bytes one = tag->inventory().data;
        answer.insert(answer.end(), one.begin(), one.end());
    }
    return {status::kSuccess, std::move(answer)};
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
    // Whatever the tag makes of it, a write or lock that reached it while
    // another tag was in the field counts (the show line's crowded-writes).
    if (writesOrLocks(code) && m_field.presentCount() > 1)
        tag->countCrowdedWrite();
    TagAnswer answer = forTag(*tag, code, options, parameters);
    return {answer.status, std::move(answer.data)};
}

// Checks the number of parameters, which lets forTag() index them without a check. A code without
// a case here is rejected, so a new tag command needs a case in both methods.
bool Reader::wellFormed(std::uint8_t code, std::uint8_t options, const Bytes& parameters)
{
    switch (code) {
    case command::kGetSystemInformation:
    case command::kLockAfi:
    case command::kLockDsfid:
        return parameters.empty();
    case command::kReadSingleBlock:
    case command::kLockBlock:
    case command::kWriteAfi:
    case command::kWriteDsfid:
        return parameters.size() == 1;
    // The limit follows the block size in the options byte, while the tag sends blocks of its own
    // size: 50 blocks from a tag with 8-byte blocks make 450 bytes, which handle() then refuses.
    case command::kReadMultipleBlocks:
        return parameters.size() == 2 && parameters[1] > 0 &&
               parameters[1] <= maxBlocksPerAnswer(options);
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
        // The first parameter is the block number, the rest its new content. wellFormed() matched
        // the length to the options byte only, so writeBlock() compares it with the tag's own
        // block size.
        return tag.writeBlock(optionFlag, parameters[0],
                              Bytes(parameters.begin() + 1, parameters.end()));
    case command::kLockBlock:
        return tag.lockBlock(optionFlag, parameters[0]);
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
