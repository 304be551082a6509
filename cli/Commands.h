// ondrik-cli's commands, on an open port: each reports its results and
// throws CommandFailed when it cannot finish.
#pragma once

#include "cli/Arguments.h"
#include "cli/ExitCode.h"
#include "cli/Output.h"

#include "reader/ReaderClient.h"

#include <optional>

namespace cli {

// Why the invocation stops before anything is sent, if it does: a lock
// without --yes when standard input is no terminal to ask on.
std::optional<Problem> refusalBeforeSending(const Invocation& invocation);

void runCommand(const Invocation& invocation, reader::ReaderClient& client, Output& output);

} // namespace cli
