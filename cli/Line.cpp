#include "cli/Line.h"

#include "cli/Batch.h"
#include "cli/ExitCode.h"
#include "cli/Text.h"

#include "tagops/AtomicFile.h"
#include "tagops/Journal.h"
#include "tagops/PgLine.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace cli {
namespace {

using tagops::LedgerFailure;
using tagops::PgLedger;

// The database as the user may see it.
std::string databaseText(const std::string& connection)
{
    return tagops::connectionText(connection).value_or("(a connection string libpq cannot read)");
}

std::unique_ptr<PgLedger> openLedger(const std::string& connection)
{
    auto ledger = PgLedger::open(connection);
    if (!ledger)
        throw CommandFailed(problemOf(ledger.error()));
    return std::move(*ledger);
}

template <class T> T valueOrThrow(protocol::Expected<T, LedgerFailure> value)
{
    if (!value)
        throw CommandFailed(problemOf(value.error()));
    return std::move(*value);
}

template <class T> T valueOrThrow(protocol::Expected<T, tagops::FileError> value)
{
    if (!value)
        throw CommandFailed({ExitCode::FileError, value.error().message, {}});
    return std::move(*value);
}

void init(const command::LineInit& command, Output& output)
{
    const tagops::StoredLine stored = valueOrThrow(tagops::readStoredLine(command.lineTemplate));
    const tagops::LineTemplate lineTemplate = valueOrThrow(tagops::lineTemplateOf(stored));
    const tagops::LineRecords records = checkedCsvRecords(command.records, lineTemplate, output);

    const std::unique_ptr<PgLedger> ledger = openLedger(command.database);
    if (const auto failure = ledger->createLine(stored, records, command.replace))
        throw CommandFailed(problemOf(*failure));
    const std::size_t count = records.records.size();
    output.result({"line",
                   {{"database", "", databaseText(command.database)},
                    {"template", "", command.lineTemplate},
                    {"records", "", count},
                    {"replaced", "", command.replace}},
                   "line made: " + std::to_string(count) + (count == 1 ? " record" : " records") +
                       " from " + command.records + ", template " + command.lineTemplate + ", in " +
                       ledger->name()});
}

void status(const command::LineStatus& command, Output& output)
{
    const std::unique_ptr<PgLedger> ledger = openLedger(command.database);
    const tagops::LedgerCounts counts = valueOrThrow(ledger->counts());
    const std::vector<tagops::StationState> stations = valueOrThrow(ledger->stations());
    output.result(
        {"line",
         {{"database", "database", databaseText(command.database)},
          {"free", "free", counts.free},
          {"bound", "bound", counts.bound, std::to_string(counts.bound) + " (unfinished)"},
          {"done", "done", counts.done}}});
    for (const tagops::StationState& station : stations)
        output.result({"station",
                       {{"station", "", station.name},
                        {"uid", "", reader::isoText(station.uid)},
                        {"result", "", tagops::resultName(station.result)},
                        {"time", "", tagops::journalTime(station.time)}},
                       "station " + station.name + ": last " + reader::isoText(station.uid) + " " +
                           tagops::resultName(station.result) + " at " +
                           tagops::journalTime(station.time)});
}

void exportJournal(const command::LineExport& command, Output& output)
{
    const std::unique_ptr<PgLedger> ledger = openLedger(command.database);
    const std::vector<tagops::JournalEntry> entries = valueOrThrow(ledger->journal());
    std::string text = std::string(tagops::journalHeader(tagops::JournalForm::Line)) + "\n";
    for (const tagops::JournalEntry& entry : entries)
        text += tagops::journalLine(entry, tagops::JournalForm::Line) + "\n";
    if (command.file == kStandardOutput) {
        output.contents(text);
        return;
    }
    if (const auto failure = tagops::writeAtomically(
            command.file, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}))
        throw CommandFailed({ExitCode::FileError, failure->message, {}});
    output.result({"exported",
                   {{"file", "", command.file}, {"lines", "", entries.size()}},
                   command.file + ": " + std::to_string(entries.size()) +
                       (entries.size() == 1 ? " line" : " lines") + " of the line's journal"});
}

void release(const command::LineRelease& command, Output& output)
{
    const std::unique_ptr<PgLedger> ledger = openLedger(command.database);
    const reader::Uid uid = valueOrThrow(ledger->release(command.key));
    output.result({"released",
                   {{"record", "", command.key}, {"uid", "", reader::isoText(uid)}},
                   "record " + command.key + " released from " + reader::isoText(uid)});
}

struct Runner {
    Output& output;

    void operator()(const command::LineInit& command) { init(command, output); }
    void operator()(const command::LineStatus& command) { status(command, output); }
    void operator()(const command::LineExport& command) { exportJournal(command, output); }
    void operator()(const command::LineRelease& command) { release(command, output); }
};

} // namespace

std::optional<Problem> runLineCommand(const command::Line& line, Output& output)
{
    try {
        std::visit(Runner{output}, line);
    } catch (const CommandFailed& failure) {
        return failure.problem();
    }
    return std::nullopt;
}

} // namespace cli
