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
    {ExitCode::NdefFault,
     "the tag holds no NDEF message, or a damaged one, or the message does not fit"},
    {ExitCode::RecordRefused,
     "a line's record refused: it does not fit the template or the memory, or it cannot be "
     "released"},
    {ExitCode::LineDatabase,
     "the line's database could not be reached, holds no line (or one already), or refused "
     "the change"},
    {ExitCode::Stopped, "stopped by Ctrl+C or SIGTERM between two exchanges with the reader"},
};

// The exit status of each kind of failure.
constexpr struct {
    tagops::EngineFailure::Kind kind;
    ExitCode code;
} kExitCodes[] = {
    {tagops::EngineFailure::Kind::TagGone, ExitCode::NoTag},
    {tagops::EngineFailure::Kind::NoValidAnswer, ExitCode::NoValidAnswer},
    {tagops::EngineFailure::Kind::NotOpen, ExitCode::PortNotOpened},
    {tagops::EngineFailure::Kind::NotSent, ExitCode::Usage},
    {tagops::EngineFailure::Kind::DeviceGone, ExitCode::DeviceGone},
    {tagops::EngineFailure::Kind::Differs, ExitCode::Differs},
    {tagops::EngineFailure::Kind::FileError, ExitCode::FileError},
    {tagops::EngineFailure::Kind::Refused, ExitCode::Refused},
    {tagops::EngineFailure::Kind::Stopped, ExitCode::Stopped},
};

ExitCode exitCodeOf(tagops::EngineFailure::Kind kind)
{
    for (const auto& [of, code] : kExitCodes)
        if (of == kind)
            return code;
    return ExitCode::Refused;
}

} // namespace

std::span<const ExitCodeMeaning> exitCodeMeanings()
{
    return kMeanings;
}

Problem problemOf(const reader::Failure& failure, std::string_view what)
{
    return {exitCodeOf(tagops::kindOf(failure)),
            std::string(what) + ": " + reader::describe(failure),
            {}};
}

Problem problemOf(const tagops::EngineFailure& failure, std::string_view what)
{
    return {exitCodeOf(failure.kind), std::string(what) + ": " + failure.message, {}};
}

Problem problemOf(const tagops::LedgerFailure& failure)
{
    return {failure.kind == tagops::LedgerFailure::Kind::Refused ? ExitCode::RecordRefused
                                                                 : ExitCode::LineDatabase,
            failure.message,
            {}};
}

} // namespace cli
