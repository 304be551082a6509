#include "reader/ReaderClient.h"

#include "reader/Replies.h"
#include "reader/TagModel.h"

#include "protocol/HexText.h"
#include "protocol/Protocol.h"

namespace reader {
namespace {

namespace command = protocol::command;
namespace status = protocol::status;
using readerlib::Cause;

int blockSizeOfOptions(std::uint8_t options)
{
    return options & protocol::options::kEightByteBlocks ? 8 : 4;
}

protocol::Bytes tagHead(const Uid& uid, std::uint8_t options)
{
    protocol::Bytes head;
    head.reserve(1 + uid.bytes.size());
    head.push_back(options);
    head.insert(head.end(), uid.bytes.begin(), uid.bytes.end());
    return head;
}

Failure failureOf(Cause cause)
{
    return {cause, readerlib::failureStatus(cause), std::nullopt};
}

} // namespace

Failure::Kind Failure::kind() const
{
    switch (cause) {
    case Cause::None:
        break;
    case Cause::NotOpen:
        return Kind::NotOpen;
    case Cause::DeviceGone:
        return Kind::DeviceGone;
    case Cause::ParameterTooLarge:
        return Kind::NotSent;
    case Cause::WriteTimeout:
    case Cause::Silent:
    case Cause::IoError:
        return Kind::NoAnswer;
    case Cause::BadLength:
    case Cause::Short:
    case Cause::BadCrc:
    case Cause::WrongAddress:
    case Cause::TooLong:
        return Kind::Damaged;
    }
    switch (status) {
    case status::kSuccess:
        return Kind::Malformed;
    case status::kNoTag:
        return Kind::NoTag;
    case status::kLocked:
        return Kind::Locked;
    case status::kRejected:
        return Kind::Rejected;
    default:
        return Kind::TagError;
    }
}

std::string describe(const Failure& failure)
{
    const auto withCode = [&failure](std::string text) {
        if (!failure.tagError)
            return text;
        return text + " (error 0x" +
               protocol::hexText(std::span<const std::uint8_t>(&*failure.tagError, 1)) + ")";
    };
    switch (failure.kind()) {
    case Failure::Kind::NotOpen:
        return "the port is not open";
    case Failure::Kind::DeviceGone:
        return "the reader's port is gone";
    case Failure::Kind::NotSent:
        return "a parameter does not fit its byte; nothing was sent";
    case Failure::Kind::NoAnswer:
        return "no answer from the reader (" + std::string(readerlib::describe(failure.cause)) +
               ")";
    case Failure::Kind::Damaged:
        return "no valid answer from the reader (" +
               std::string(readerlib::describe(failure.cause)) + ")";
    case Failure::Kind::NoTag:
        return "no tag answered";
    case Failure::Kind::TagError:
        return withCode("the tag refused the command");
    case Failure::Kind::Locked:
        return withCode("the item is locked");
    case Failure::Kind::Rejected:
        return "the reader does not accept the command or a parameter";
    case Failure::Kind::Malformed:
        return "the reader's answer does not hold what was asked";
    }
    return "failed";
}

ReaderClient::ReaderClient(readerlib::Session& session, std::uint8_t address)
    : m_session(session), m_address(address)
{
}

readerlib::OpenResult ReaderClient::open(int port)
{
    m_session.open(port);
    return m_session.lastOpenResult();
}

void ReaderClient::close()
{
    m_session.close();
}

bool ReaderClient::isOpen() const
{
    return m_session.isOpen();
}

template <class T, class Parse>
Expected<T> ReaderClient::ask(std::uint8_t code, protocol::Bytes data, Parse parse)
{
    m_lastAnswerFrame.clear();
    readerlib::Reply reply =
        m_session.transact(protocol::Frame{m_address, code, std::move(data)}, m_answerLimit);
    if (!reply.answered())
        return protocol::unexpected(failureOf(reply.cause));
    m_lastAnswerFrame = std::move(reply.frame);
    protocol::Frame answer;
    protocol::decodeFrame(m_lastAnswerFrame, answer); // the session has checked it
    if (answer.code != status::kSuccess)
        return protocol::unexpected(Failure{Cause::None, answer.code, tagErrorCode(answer.data)});
    std::optional<T> value = parse(answer);
    if (!value)
        return protocol::unexpected(Failure{Cause::None, status::kSuccess, std::nullopt});
    return std::move(*value);
}

template <class T> Expected<T> ReaderClient::notSent()
{
    m_lastAnswerFrame.clear();
    m_session.refuse();
    return protocol::unexpected(failureOf(Cause::ParameterTooLarge));
}

Expected<Done> ReaderClient::command(std::uint8_t code, protocol::Bytes data)
{
    return ask<Done>(code, std::move(data), [](const protocol::Frame&) { return Done{}; });
}

Expected<Done> ReaderClient::tagCommand(std::uint8_t code, const Uid& uid, std::uint8_t options,
                                        std::initializer_list<std::uint8_t> parameters)
{
    protocol::Bytes data = tagHead(uid, options);
    data.insert(data.end(), parameters.begin(), parameters.end());
    return command(code, std::move(data));
}

Expected<ReaderInfo> ReaderClient::readerInformation()
{
    return ask<ReaderInfo>(command::kGetReaderInformation, {}, [](const protocol::Frame& answer) {
        return parseReaderInfo(answer.address, answer.data);
    });
}

Expected<Done> ReaderClient::openRf()
{
    return command(command::kOpenRf, {});
}

Expected<Done> ReaderClient::closeRf()
{
    return command(command::kCloseRf, {});
}

Expected<Done> ReaderClient::writeAddress(std::uint8_t newAddress)
{
    Expected<Done> result = command(command::kWriteAddress, {newAddress});
    if (result)
        m_address = newAddress;
    return result;
}

Expected<Done> ReaderClient::writeScanTime(std::uint8_t scanTime)
{
    return command(command::kWriteScanTime, {scanTime});
}

Expected<TagSighting> ReaderClient::inventory(std::uint8_t afi)
{
    return ask<TagSighting>(
        command::kInventory, {protocol::inventory::kSingleSlot, afi},
        [](const protocol::Frame& answer) { return parseInventory(answer.data); });
}

Expected<std::vector<TagSighting>> ReaderClient::inventoryAll(std::uint8_t afi)
{
    return ask<std::vector<TagSighting>>(
        command::kInventory, {protocol::inventory::kEveryTag, afi},
        [](const protocol::Frame& answer) { return parseInventoryAll(answer.data); });
}

Expected<SystemInfo> ReaderClient::systemInformation(const Uid& uid, std::uint8_t options)
{
    return ask<SystemInfo>(
        command::kGetSystemInformation, tagHead(uid, options),
        [](const protocol::Frame& answer) { return parseSystemInfo(answer.data); });
}

Expected<BlockRecord> ReaderClient::readBlock(const Uid& uid, std::uint8_t options,
                                              std::uint8_t block)
{
    protocol::Bytes data = tagHead(uid, options);
    data.push_back(block);
    const int blockSize = blockSizeOfOptions(options);
    return ask<BlockRecord>(
        command::kReadSingleBlock, std::move(data),
        [blockSize](const protocol::Frame& answer) { return parseBlock(answer.data, blockSize); });
}

Expected<std::vector<BlockRecord>> ReaderClient::readBlocks(const Uid& uid, std::uint8_t options,
                                                            std::uint8_t first, int count)
{
    if (count < 1 || count > 0xFF)
        return notSent<std::vector<BlockRecord>>();
    protocol::Bytes data = tagHead(uid, options);
    data.push_back(first);
    data.push_back(static_cast<std::uint8_t>(count));
    const int blockSize = blockSizeOfOptions(options);
    return ask<std::vector<BlockRecord>>(command::kReadMultipleBlocks, std::move(data),
                                         [blockSize, count](const protocol::Frame& answer) {
                                             return parseBlocks(answer.data, blockSize, count);
                                         });
}

Expected<Done> ReaderClient::writeBlock(const Uid& uid, std::uint8_t options, std::uint8_t block,
                                        std::span<const std::uint8_t> data)
{
    if (data.size() != static_cast<std::size_t>(blockSizeOfOptions(options)))
        return notSent<Done>();
    protocol::Bytes command = tagHead(uid, options);
    command.push_back(block);
    command.insert(command.end(), data.begin(), data.end());
    return this->command(command::kWriteSingleBlock, std::move(command));
}

Expected<Done> ReaderClient::lockBlock(const Uid& uid, std::uint8_t options, std::uint8_t block)
{
    return tagCommand(command::kLockBlock, uid, options, {block});
}

Expected<Done> ReaderClient::writeAfi(const Uid& uid, std::uint8_t options, std::uint8_t afi)
{
    return tagCommand(command::kWriteAfi, uid, options, {afi});
}

Expected<Done> ReaderClient::lockAfi(const Uid& uid, std::uint8_t options)
{
    return tagCommand(command::kLockAfi, uid, options, {});
}

Expected<Done> ReaderClient::writeDsfid(const Uid& uid, std::uint8_t options, std::uint8_t dsfid)
{
    return tagCommand(command::kWriteDsfid, uid, options, {dsfid});
}

Expected<Done> ReaderClient::lockDsfid(const Uid& uid, std::uint8_t options)
{
    return tagCommand(command::kLockDsfid, uid, options, {});
}

} // namespace reader
