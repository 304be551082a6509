// The exit status of ondrik-cli, and the one mapping from why a command
// failed to its status and its line for people.
#pragma once

#include "reader/ReaderClient.h"
#include "tagops/EngineFailure.h"
#include "tagops/RecordLedger.h"

#include <nlohmann/json.hpp>

#include <exception>
#include <span>
#include <string>
#include <string_view>

namespace cli {

using Json = nlohmann::ordered_json;

// What each status means is said once, in exitCodeMeanings().
enum class ExitCode {
    Done = 0,
    Usage = 2,
    NoTag = 3,
    SeveralTags = 4,
    NoValidAnswer = 5,
    PortNotOpened = 6,
    DeviceGone = 7,
    Differs = 8,
    FileError = 9,
    Refused = 10,
    NdefFault = 11,
    RecordRefused = 12,
    LineDatabase = 13,
    Stopped = 130,
};

// Each status with its meaning, in the order --help lists them; the manual
// page's EXIT STATUS begins each status's entry with its meaning.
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

// The problem of a line's ledger that failed: its line, with the status of
// a record refused, or of the line's database.
Problem problemOf(const tagops::LedgerFailure& failure);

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
