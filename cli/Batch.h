// ondrik-cli batch: the batch loop (tagops/Batch.h) on the reader, or on
// each station's reader, with what the user sees of it. On a terminal a
// status line, rewritten in place, says how far the batch is and what it
// waits for, one a station and a summary line beneath when there are
// stations, and a line above them tells each tag that was not encoded;
// elsewhere each tag and each notice is a line, or with --json an object,
// naming its station when there are stations. The summary comes at the end.
//
// A batch is of one image (its journal says which tags are done), or a
// production line's (a template, its records and a journal that binds them
// to tags, tagops/CsvLedger.h); --release gives a line's record back.
#pragma once

#include "cli/Arguments.h"
#include "cli/Output.h"

#include "reader/ReaderClient.h"
#include "tagops/LineTemplate.h"

#include <atomic>
#include <cstdio>

namespace cli {

// Runs the batch on the reader of `client` until it has encoded its count
// of tags, has no more to do, or `stop` is set; `terminal`, when not null,
// is where the status line goes. Throws CommandFailed when the batch cannot
// begin or the reader or the journal fails it.
void runBatch(reader::ReaderClient& client, const Invocation& invocation,
              const command::Batch& batch, const std::atomic<bool>& stop, std::FILE* terminal,
              Output& output);

// Whether the batch opens its ports itself (its stations; a line's, once
// its records are checked; none for a release), rather than run on the port
// of --com opened for it.
bool batchOnItsOwnPorts(const command::Batch& batch);

// Runs a batch on its stations (without --station, the port of --com
// alone), each on its own thread, session and port, until every station has
// ended; or gives a record back. A station whose
// reader goes away ends alone and says so; the batch then fails with that
// station's problem once the others have ended. Throws CommandFailed as
// runBatch does, and when a station's port does not open (before any tag is
// read).
void runBatchOnItsOwnPorts(const Invocation& invocation, const command::Batch& batch,
                           const std::atomic<bool>& stop, std::FILE* terminal, Output& output);

// The records of the CSV file `file` for `lineTemplate`, every one checked
// against it before anything is stored or sent: each refusal printed, then
// CommandFailed (RecordRefused), when any is refused.
tagops::LineRecords checkedCsvRecords(const std::string& file,
                                      const tagops::LineTemplate& lineTemplate, Output& output);

} // namespace cli
