#include "platform/readerlib/Exchange.h"

#include "platform/readerlib/Protocol.h"

namespace readerlib {
namespace {

Outcome outcomeOf(IoResult result, Outcome onTimeout)
{
    return result == IoResult::Timeout ? onTimeout : Outcome::NoAnswer;
}

bool fromAddressed(const protocol::Frame& answer, const protocol::Frame& command)
{
    return command.address == protocol::kBroadcastAddress || answer.address == command.address;
}

} // namespace

Reply exchange(SerialTransport& link, const protocol::Frame& command)
{
    link.discardInput();
    if (link.write(protocol::encodeFrame(command)) != IoResult::Ok)
        return {Outcome::NoAnswer, {}};
    const Clock::time_point deadline = Clock::now() + kAnswerTimeout;

    Reply reply;
    IoResult result = link.readExactly(1, deadline, reply.frame);
    if (result != IoResult::Ok)
        return {outcomeOf(result, Outcome::NoAnswer), {}};
    if (reply.frame[0] < protocol::kMinLength)
        return {Outcome::Damaged, {}};

    result = link.readExactly(reply.frame[0], deadline, reply.frame);
    if (result != IoResult::Ok)
        return {outcomeOf(result, Outcome::Damaged), {}};

    protocol::Frame answer;
    if (protocol::decodeFrame(reply.frame, answer) != protocol::FrameCheck::Ok ||
        !fromAddressed(answer, command))
        return {Outcome::Damaged, {}};
    reply.outcome = Outcome::Answer;
    return reply;
}

} // namespace readerlib
