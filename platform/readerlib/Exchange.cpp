#include "platform/readerlib/Exchange.h"

#include "protocol/Protocol.h"

#include <algorithm>
#include <utility>

namespace readerlib {
namespace {

Cause causeOf(IoResult result, Cause onTimeout)
{
    switch (result) {
    case IoResult::Timeout:
        return onTimeout;
    case IoResult::NotOpen:
        return Cause::NotOpen;
    case IoResult::Gone:
        return Cause::DeviceGone;
    case IoResult::Ok:
    case IoResult::IoError:
        break;
    }
    return Cause::IoError;
}

// Reads and drops bytes until none has arrived for kQuietInterval, or at
// most for kSettleLimit. Says whether the line went quiet.
LineState settle(Transport& link)
{
    link.discardInput();
    const Clock::time_point limit = Clock::now() + kSettleLimit;
    protocol::Bytes dropped;
    for (;;) {
        const Clock::time_point now = Clock::now();
        if (now >= limit)
            return LineState::Unsettled;
        const Clock::time_point quietUntil = now + kQuietInterval;
        dropped.clear();
        const IoResult result = link.readExactly(1, std::min(quietUntil, limit), dropped);
        if (result == IoResult::Timeout && dropped.empty())
            return quietUntil <= limit ? LineState::Quiet : LineState::Unsettled;
        if (result != IoResult::Ok && result != IoResult::Timeout)
            return LineState::Unsettled;
        // Whatever came in with that byte goes at once.
        link.discardInput();
    }
}

// Whether the reader may still send after an exchange that failed for
// `cause` without settling the line.
bool mayStillSend(Cause cause)
{
    return cause == Cause::Silent || cause == Cause::WriteTimeout || cause == Cause::IoError;
}

// A failure given up on without settling the line.
Reply gaveUp(Cause cause, protocol::Bytes received, LineState line)
{
    return {cause, std::move(received), mayStillSend(cause) ? LineState::Unsettled : line};
}

// A damaged answer, with the line settled behind it.
Reply damaged(Transport& link, Cause cause, protocol::Bytes received)
{
    return {cause, std::move(received), settle(link)};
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
        return "the device failed";
    case Cause::DeviceGone:
        return "the device has gone away";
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
    case Cause::DeviceGone:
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

Reply exchange(Transport& link, const protocol::Frame& command, LineState line)
{
    if (line == LineState::Unsettled)
        line = settle(link); // a line still busy is settled again next time
    else
        link.discardInput();
    const IoResult written = link.write(protocol::encodeFrame(command));
    if (written != IoResult::Ok)
        return gaveUp(causeOf(written, Cause::WriteTimeout), {}, line);
    const Clock::time_point deadline = Clock::now() + kAnswerTimeout;

    protocol::Bytes frame;
    IoResult result = link.readExactly(1, deadline, frame);
    if (result != IoResult::Ok)
        return gaveUp(causeOf(result, Cause::Silent), std::move(frame), line);
    if (frame[0] < protocol::kMinLength)
        return damaged(link, Cause::BadLength, std::move(frame));

    result = link.readExactly(frame[0], deadline, frame);
    if (result != IoResult::Ok) {
        const Cause cause = causeOf(result, Cause::Short);
        return cause == Cause::Short ? damaged(link, cause, std::move(frame))
                                     : gaveUp(cause, std::move(frame), line);
    }

    protocol::Frame answer;
    if (protocol::decodeFrame(frame, answer) != protocol::FrameCheck::Ok)
        return damaged(link, Cause::BadCrc, std::move(frame));
    if (!fromAddressed(answer, command))
        return damaged(link, Cause::WrongAddress, std::move(frame));
    return {Cause::None, std::move(frame), line};
}

} // namespace readerlib
