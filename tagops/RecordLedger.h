// Where a production line's records are bound to tags and its journal is
// kept: a CSV journal beside the records on one machine (CsvLedger), or a
// PostgreSQL database that stations on several machines share (PgLedger).
//
// The rules every ledger keeps, whatever crashes:
// - a record is bound to one tag's UID, durably, before the first write to
//   that tag; from then on it is that tag's, until it is done or released;
// - a tag holds one record: a tag with a record bound gets that record again,
//   a tag whose record is done gets none (it is skipped);
// - a tag's ok line and its record's being done are one durable step.
//
// Every member may be called from several stations' threads at once.
#pragma once

#include "protocol/Expected.h"
#include "tagops/Journal.h"
#include "tagops/LineTemplate.h"

#include "reader/Uid.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tagops {

// Why a ledger could not answer. Unavailable: it may answer later (a
// database that went away); the station writes to no new tag and asks again.
// Failed: it cannot go on (a journal that cannot be written, a line that is
// not there). Refused: it will not do what was asked, and asked again it
// answers the same (a record to release that is free, done or not there).
struct LedgerFailure {
    enum class Kind { Unavailable, Failed, Refused };
    Kind kind = Kind::Failed;
    std::string message; // one line for people, never with a password

    bool operator==(const LedgerFailure&) const = default;
};

// What a tag arriving at a station gets.
struct Claim {
    enum class Kind {
        Own,      // the record bound to the tag before, not done yet: finish it
        Bound,    // a free record, bound to the tag now
        Done,     // the tag's record is done: skip the tag
        NoneFree, // no record is bound to the tag and none is free
        Refused,  // the next free record does not fit the tag; nothing bound
    };
    Kind kind = Kind::NoneFree;
    std::optional<LineRecord> record;     // Own, Bound, Done
    std::optional<RecordRefusal> refusal; // Refused

    bool operator==(const Claim&) const = default;
};

// Whether a record fits the tag that arrived; nothing when it does.
using RecordFit = std::function<std::optional<RecordRefusal>(const LineRecord&)>;

struct LedgerCounts {
    long long free = 0;
    long long bound = 0; // bound to a tag and not done
    long long done = 0;

    bool operator==(const LedgerCounts&) const = default;
};

class RecordLedger {
public:
    virtual ~RecordLedger() = default;

    // The record of the tag `uid`, arriving at `station`: see Claim. A record
    // bound now is bound durably (its `bound` line synced, or committed)
    // before this returns.
    virtual protocol::Expected<Claim, LedgerFailure>
    claim(const reader::Uid& uid, std::string_view station, const RecordFit& fits) = 0;

    // Writes the tag's line, whose `record` names its record (nothing for a
    // tag that got none); an ok line marks its record done in the same
    // durable step.
    virtual std::optional<LedgerFailure> record(const JournalEntry& entry,
                                                std::string_view station) = 0;

    // Gives the bound, unfinished record `key` back, so that the next tag
    // gets it; the UID that held it.
    virtual protocol::Expected<reader::Uid, LedgerFailure> release(std::string_view key) = 0;

    virtual protocol::Expected<LedgerCounts, LedgerFailure> counts() = 0;
};

} // namespace tagops
