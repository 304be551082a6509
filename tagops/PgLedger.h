// The ledger of a production line in a PostgreSQL database, which stations
// on several machines share: the line's definition, its records, their
// bindings to tags and its journal, in four tables the program owns, made
// without a schema's name so that they go into the schema the connection
// string selects (options=-csearch_path=NAME):
//
//   ondrik_line     the template's text, the base image's file text, when
//                   the line was made
//   ondrik_record   a record a row: number, key, values (a JSON object),
//                   state (free, bound or done), the UID and the station
//                   that hold it, when it was bound and done; one UID holds
//                   at most one record that is not free
//   ondrik_journal  the journal's lines, with the record's key and the
//                   station
//   ondrik_station  each station's last tag, its result and when
//
// A station binds the next free record, skipping those other stations hold
// (FOR UPDATE SKIP LOCKED), and commits before its first write to the tag;
// a tag's ok line and its record's done are one transaction. Every value
// goes to the database as a parameter of its statement. A connection lost
// makes a call Unavailable; the next call connects again.
#pragma once

#include "tagops/LineTemplate.h"
#include "tagops/PgConnection.h"
#include "tagops/RecordLedger.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tagops {

// What `line init` stores of a line's definition: the files' texts as they
// were read, so that a station needs only the database.
struct StoredLine {
    std::string templateText;
    std::string templateName;             // the template file's name, in faults
    std::optional<std::string> imagePath; // as the template names it
    std::optional<std::string> imageText; // the base image's file

    bool operator==(const StoredLine&) const = default;
};

// A station's last tag.
struct StationState {
    std::string name;
    reader::Uid uid;
    EncodeResult result = EncodeResult::Ok;
    std::chrono::system_clock::time_point time;

    bool operator==(const StationState&) const = default;
};

class PgLedger final : public RecordLedger {
public:
    // The ledger on the database of `connection` (a libpq connection
    // string), connected: Unavailable when the database cannot be reached.
    static protocol::Expected<std::unique_ptr<PgLedger>, LedgerFailure>
    open(std::string connection);

    protocol::Expected<Claim, LedgerFailure> claim(const reader::Uid& uid, std::string_view station,
                                                   const RecordFit& fits) override;
    std::optional<LedgerFailure> record(const JournalEntry& entry,
                                        std::string_view station) override;
    protocol::Expected<reader::Uid, LedgerFailure> release(std::string_view key) override;
    protocol::Expected<LedgerCounts, LedgerFailure> counts() override;

    // Makes the tables and stores the line and its records, all or nothing.
    // A database that holds a line already is refused, unless `replace`,
    // which drops that line first.
    std::optional<LedgerFailure> createLine(const StoredLine& line, const LineRecords& records,
                                            bool replace);
    // The line's definition as createLine stored it.
    protocol::Expected<StoredLine, LedgerFailure> storedLine();
    // Each station's last tag, by the station's name.
    protocol::Expected<std::vector<StationState>, LedgerFailure> stations();
    // The journal's lines, in the order they were written.
    protocol::Expected<std::vector<JournalEntry>, LedgerFailure> journal();

    // "the line's database host=/run/db dbname=line", never with the password.
    const std::string& name() const { return m_connection.name(); }

private:
    explicit PgLedger(std::string connection);

    protocol::Expected<Claim, PgFault> claimOnce(const reader::Uid& uid, std::string_view station,
                                                 const RecordFit& fits);

    std::mutex m_mutex; // one statement at a time on the connection
    PgConnection m_connection;
};

} // namespace tagops
