#include "cli/ExitCode.h"

namespace cli {
namespace {

constexpr ExitCodeMeaning kMeanings[] = {
    {ExitCode::Done, "done"},
    {ExitCode::Usage, "a wrong option or argument, a block the tag lacks, or a lock not confirmed"},
    {ExitCode::NoTag, "no tag in the field, or the tag named did not answer"},
    {ExitCode::SeveralTags, "several tags in the field and no --uid to choose one"},
    {ExitCode::NoValidAnswer, "no valid answer from the reader"},
    {ExitCode::PortNotOpened, "the port did not open"},
    {ExitCode::DeviceGone, "the reader's device went away"},
    {ExitCode::Differs, "a verification or a comparison found a difference"},
    {ExitCode::FileError, "a file could not be read or written"},
    {ExitCode::Refused, "the tag or the reader refused the command, or the item is locked"},
    {ExitCode::Stopped, "stopped by Ctrl+C or SIGTERM between two exchanges with the reader"},
};

ExitCode exitCodeOf(reader::Failure::Kind kind)
{
    using Kind = reader::Failure::Kind;
    switch (kind) {
    case Kind::NotOpen:
        return ExitCode::PortNotOpened;
    case Kind::DeviceGone:
        return ExitCode::DeviceGone;
    case Kind::NotSent:
        return ExitCode::Usage;
    case Kind::NoAnswer:
    case Kind::Damaged:
    case Kind::Malformed:
        return ExitCode::NoValidAnswer;
    case Kind::NoTag:
        return ExitCode::NoTag;
    case Kind::TagError:
    case Kind::Locked:
    case Kind::Rejected:
        return ExitCode::Refused;
    }
    return ExitCode::Refused;
}

ExitCode exitCodeOf(tagops::EngineFailure::Kind kind)
{
    using Kind = tagops::EngineFailure::Kind;
    switch (kind) {
    case Kind::TagGone:
        return ExitCode::NoTag;
    case Kind::NoValidAnswer:
        return ExitCode::NoValidAnswer;
    case Kind::NotOpen:
        return ExitCode::PortNotOpened;
    case Kind::DeviceGone:
        return ExitCode::DeviceGone;
    case Kind::Differs:
        return ExitCode::Differs;
    case Kind::FileError:
        return ExitCode::FileError;
    case Kind::Refused:
        return ExitCode::Refused;
    case Kind::Stopped:
        return ExitCode::Stopped;
    }
    return ExitCode::Refused;
}

} // namespace

std::span<const ExitCodeMeaning> exitCodeMeanings()
{
    return kMeanings;
}

Problem problemOf(const reader::Failure& failure, std::string_view what)
{
    return {exitCodeOf(failure.kind()), std::string(what) + ": " + reader::describe(failure), {}};
}

Problem problemOf(const tagops::EngineFailure& failure, std::string_view what)
{
    return {exitCodeOf(failure.kind), std::string(what) + ": " + failure.message, {}};
}

} // namespace cli
