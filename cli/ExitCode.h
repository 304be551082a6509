// The exit status of ondrik-cli, and the one mapping from why a command
// failed to its status and its line for people.
#pragma once

#include "reader/ReaderClient.h"
#include "tagops/EngineFailure.h"

#include <nlohmann/json.hpp>

#include <exception>
#include <span>
#include <string>
#include <string_view>

namespace cli {

using Json = nlohmann::ordered_json;

enum class ExitCode {
    Done = 0,
    Usage = 2,         // a wrong option or argument, or a lock not confirmed
    NoTag = 3,         // no tag in the field, or the tag named does not answer
    SeveralTags = 4,   // more than one tag in the field, and no --uid
    NoValidAnswer = 5, // the reader gave no answer, or a damaged one
    PortNotOpened = 6, // the port did not open
    DeviceGone = 7,    // the reader's device went away
    Differs = 8,       // a verification or a comparison found a difference
    FileError = 9,     // a file could not be read or written
    Refused = 10,      // the tag or the reader refused, or an item is locked
    Stopped = 130,     // Ctrl+C or SIGTERM stopped a whole-tag command between exchanges
};

// Each status with its meaning, in the order --help and the manual list them.
struct ExitCodeMeaning {
    ExitCode code;
    const char* meaning;
};
std::span<const ExitCodeMeaning> exitCodeMeanings();

// Why a command stopped: its exit status, a line for people, and for
// scripts the members that the JSON error object carries beside them (none
// when null).
struct Problem {
    ExitCode code = ExitCode::Done;
    std::string message;
    Json details;
};

// The problem of an operation `what` (as "read blocks 0-17") that failed:
// "<what>: <why>".
Problem problemOf(const reader::Failure& failure, std::string_view what);
// The problem of an engine's work on a tag, `what` ("E004015012345678"):
// "<what>: <the engine's line>".
Problem problemOf(const tagops::EngineFailure& failure, std::string_view what);

// Thrown by a command that cannot go on; the program reports the problem and
// exits with its status.
class CommandFailed : public std::exception {
public:
    explicit CommandFailed(Problem problem) : m_problem(std::move(problem)) {}
    const Problem& problem() const { return m_problem; }
    const char* what() const noexcept override { return m_problem.message.c_str(); }

private:
    Problem m_problem;
};

} // namespace cli
