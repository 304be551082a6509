// ondrik-cli batch: the batch loop (tagops/Batch.h) on the reader, with what
// the user sees of it. On a terminal one status line, rewritten in place,
// says how far the batch is and what it waits for, and a line above it tells
// each tag that was not encoded; elsewhere each tag and each notice is a
// line, or with --json an object. The summary comes at the end.
#pragma once

#include "cli/Arguments.h"
#include "cli/Output.h"

#include "reader/ReaderClient.h"

#include <atomic>
#include <cstdio>

namespace cli {

// Runs the batch until it has encoded its count of tags or `stop` is set;
// `terminal`, when not null, is where the status line goes. Throws
// CommandFailed when the batch cannot begin or the reader or the journal
// fails it.
void runBatch(reader::ReaderClient& client, const Invocation& invocation,
              const command::Batch& batch, const std::atomic<bool>& stop, std::FILE* terminal,
              Output& output);

} // namespace cli
