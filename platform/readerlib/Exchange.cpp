#include "platform/readerlib/Exchange.h"

#include "platform/readerlib/Protocol.h"

namespace readerlib {
namespace {

Cause causeOf(IoResult result, Cause onTimeout)
{
    switch (result) {
    case IoResult::Timeout:
        return onTimeout;
    case IoResult::NotOpen:
        return Cause::NotOpen;
    case IoResult::Ok:
    case IoResult::IoError:
        break;
    }
    return Cause::IoError;
}

bool fromAddressed(const protocol::Frame& answer, const protocol::Frame& command)
{
    return command.address == protocol::kBroadcastAddress || answer.address == command.address;
}

} // namespace

const char* describe(Cause cause)
{
    switch (cause) {
    case Cause::None:
        return "answered";
    case Cause::NotOpen:
        return "no port open";
    case Cause::ParameterTooLarge:
        return "a parameter does not fit its byte, nothing sent";
    case Cause::WriteTimeout:
        return "the command could not be written in time";
    case Cause::Silent:
        return "no answer in time";
    case Cause::IoError:
        return "the device failed or went away";
    case Cause::BadLength:
        return "damaged answer: bad length";
    case Cause::Short:
        return "damaged answer: cut short";
    case Cause::BadCrc:
        return "damaged answer: bad CRC";
    case Cause::WrongAddress:
        return "damaged answer: from another address";
    case Cause::TooLong:
        return "answer too long for the buffer";
    }
    return "unknown";
}

std::uint8_t failureStatus(Cause cause)
{
    switch (cause) {
    case Cause::NotOpen:
    case Cause::WriteTimeout:
    case Cause::Silent:
    case Cause::IoError:
        return protocol::status::kNoAnswer;
    case Cause::ParameterTooLarge:
        return protocol::status::kRejected;
    case Cause::None:
    case Cause::BadLength:
    case Cause::Short:
    case Cause::BadCrc:
    case Cause::WrongAddress:
    case Cause::TooLong:
        break;
    }
    return protocol::status::kDamaged;
}

Reply exchange(Transport& link, const protocol::Frame& command)
{
    link.discardInput();
    const IoResult written = link.write(protocol::encodeFrame(command));
    if (written != IoResult::Ok)
        return {causeOf(written, Cause::WriteTimeout), {}};
    const Clock::time_point deadline = Clock::now() + kAnswerTimeout;

    Reply reply;
    IoResult result = link.readExactly(1, deadline, reply.frame);
    if (result != IoResult::Ok) {
        reply.cause = causeOf(result, Cause::Silent);
        return reply;
    }
    if (reply.frame[0] < protocol::kMinLength) {
        reply.cause = Cause::BadLength;
        return reply;
    }

    result = link.readExactly(reply.frame[0], deadline, reply.frame);
    if (result != IoResult::Ok) {
        reply.cause = causeOf(result, Cause::Short);
        return reply;
    }

    protocol::Frame answer;
    if (protocol::decodeFrame(reply.frame, answer) != protocol::FrameCheck::Ok)
        reply.cause = Cause::BadCrc;
    else if (!fromAddressed(answer, command))
        reply.cause = Cause::WrongAddress;
    else
        reply.cause = Cause::None;
    return reply;
}

} // namespace readerlib
