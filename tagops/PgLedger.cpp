/*
 * Keeps a production line's records, their tag bindings and its journal in PostgreSQL, over one
 * connection that m_mutex guards. The calls that run SQL take that lock, work as a single
 * statement or through inTransaction, and turn a PgFault into a LedgerFailure with failureOf. A
 * record goes from free to bound in claim and from bound to done in record, while release takes a
 * bound one back to free; each of these steps writes its journal line in the transaction that
 * changes the state. createLine has to have made the tables before the other calls can find a
 * line.
 */
#include "tagops/PgLedger.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <utility>

namespace tagops {
namespace {

using protocol::Expected;
using protocol::unexpected;
using SystemClock = std::chrono::system_clock;

// The tables, made in one transaction.
constexpr const char* kCreateTables[] = {
    "CREATE TABLE ondrik_line ("
    " id integer PRIMARY KEY CHECK (id = 1),"
    " template_text text NOT NULL,"
    " template_name text NOT NULL,"
    " image_path text,"
    " image_text text,"
    " created timestamptz NOT NULL DEFAULT now())",
    "CREATE TABLE ondrik_record ("
    " number bigint PRIMARY KEY,"
    " key text NOT NULL UNIQUE,"
    " values_json text NOT NULL,"
    " state text NOT NULL DEFAULT 'free' CHECK (state IN ('free', 'bound', 'done')),"
    " uid text,"
    " station text,"
    " bound_at timestamptz,"
    " done_at timestamptz,"
    " CHECK ((state = 'free') = (uid IS NULL)))",
    "CREATE UNIQUE INDEX ondrik_record_one_a_uid ON ondrik_record (uid) WHERE state <> 'free'",
    "CREATE INDEX ondrik_record_free ON ondrik_record (number) WHERE state = 'free'",
    "CREATE TABLE ondrik_journal ("
    " line bigserial PRIMARY KEY,"
    " time timestamptz NOT NULL,"
    " uid text NOT NULL,"
    " result text NOT NULL,"
    " blocks_written text NOT NULL,"
    " locks_set text NOT NULL,"
    " milliseconds bigint NOT NULL,"
    " reason text NOT NULL,"
    " record text,"
    " station text NOT NULL)",
    "CREATE TABLE ondrik_station ("
    " name text PRIMARY KEY,"
    " last_uid text NOT NULL,"
    " last_result text NOT NULL,"
    " time timestamptz NOT NULL)",
};

// One statement drops all four tables, and their indexes go with them. IF EXISTS is needed because
// createLine looks only for ondrik_line before it runs this. A table added to kCreateTables has to
// be named here too, or replacing a line would fail when that table is created a second time.
constexpr const char* kDropTables =
    "DROP TABLE IF EXISTS ondrik_station, ondrik_journal, ondrik_record, ondrik_line";

// The SQLSTATE of a table that is not there.
constexpr std::string_view kUndefinedTable = "42P01";

// A fault told as the user can act on it: a database without the line's
// tables holds no line.
LedgerFailure failureOf(const PgFault& fault, const std::string& name)
{
    // Only a missing table gets a new message; every other fault keeps the failure it came with.
    if (fault.sqlState == kUndefinedTable)
        return {LedgerFailure::Kind::Failed,
                name + " holds no line: 'ondrik-cli line init' makes one"};
    return fault.failure;
}

// A failure this code finds itself, not the server. Its SQLSTATE stays empty, so failureOf hands
// it on unchanged and claim does not take it for a unique violation and try again.
PgFault failedWith(std::string message)
{
    return {{LedgerFailure::Kind::Failed, std::move(message)}, {}};
}

// Like failedWith, but for a request that the record's state rules out: release answers so for a
// key that is unknown, bound to no tag or already done.
PgFault refusedWith(std::string message)
{
    return {{LedgerFailure::Kind::Refused, std::move(message)}, {}};
}

// Reads the whole text as a decimal number or gives nothing. "42" gives 42; "42x" stops before its
// end, an empty text or one with a leading space has no digits to start on, and a value beyond
// long long is out of range, so all of these give nullopt.
std::optional<long long> number(const std::string& text)
{
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::string valuesJson(const std::map<std::string, std::string>& values)
{
    // Starts as an object, not as the default null, so that a record without values is stored as
    // {} and valuesOf accepts it again.
    nlohmann::json object = nlohmann::json::object();
    for (const auto& [column, value] : values)
        object[column] = value;
    return object.dump();
}

std::optional<std::map<std::string, std::string>> valuesOf(const std::string& json)
{
    // With exceptions turned off, a text that is not JSON gives a discarded value, which is no
    // object either; the one test below covers both cases.
    const nlohmann::json object = nlohmann::json::parse(json, nullptr, false);
    if (!object.is_object())
        return std::nullopt;
    std::map<std::string, std::string> values;
    for (const auto& [column, value] : object.items()) {
        // valuesJson writes strings only, so a number, a null or a nested object means the row was
        // not written by it, and the whole record is given up.
        if (!value.is_string())
            return std::nullopt;
        values[column] = value.get<std::string>();
    }
    return values;
}

// The columns a record is read with, in this order.
constexpr const char* kRecordColumns = "number, key, values_json";

// Reads a row whose first columns are kRecordColumns: 0 the number, 1 the key, 2 the values. A
// query that needs more puts them after these, as claimOnce does with state in column 3. A number
// or JSON that cannot be read fails the record, with its key in the message.
Expected<LineRecord, PgFault> recordAt(const PgRows& rows, int row, const std::string& name)
{
    const std::optional<long long> recordNumber = number(rows.text(row, 0));
    std::optional<std::map<std::string, std::string>> values = valuesOf(rows.text(row, 2));
    if (!recordNumber || !values)
        return unexpected(failedWith(name + ": record " + rows.text(row, 1) + " is damaged"));
    return LineRecord{*recordNumber, rows.text(row, 1), std::move(*values)};
}

// Turns back the milliseconds since the epoch that stations and journal have the server compute,
// so no timestamp text is parsed here.
SystemClock::time_point timeOf(long long milliseconds)
{
    return SystemClock::time_point(std::chrono::milliseconds(milliseconds));
}

// Writes `entry`'s line, and its station's last tag (a line of no station,
// as a release's, has none).
Expected<PgRows, PgFault> appendLine(PgConnection& connection, const JournalEntry& entry,
                                     std::string_view station)
{
    // These three texts go into both statements, so the journal line and the station's row agree
    // on time, tag and result.
    const std::string time = journalTime(entry.time);
    const std::string uid = reader::isoText(entry.uid);
    const std::string result = resultName(entry.result);
    auto appended = connection.run(
        "INSERT INTO ondrik_journal (time, uid, result, blocks_written, locks_set, milliseconds,"
        " reason, record, station) VALUES ($1::timestamptz, $2, $3, $4, $5, $6::bigint, $7, $8,"
        " $9)",
        {time, uid, result, itemSetText(entry.written), itemSetText(entry.locksSet),
         std::to_string(entry.milliseconds), entry.reason, entry.record, std::string(station)});
    // An empty station ends here with the journal line alone. Otherwise a second statement
    // follows, so the caller has to be inside a transaction for the two to stand or fall together.
    if (!appended || station.empty())
        return appended;
    // The first tag of a station inserts its row and each later one overwrites it, which keeps one
    // row a station.
    return connection.run("INSERT INTO ondrik_station (name, last_uid, last_result, time)"
                          " VALUES ($1, $2, $3, $4::timestamptz) ON CONFLICT (name) DO UPDATE"
                          " SET last_uid = excluded.last_uid, last_result = excluded.last_result,"
                          " time = excluded.time",
                          {std::string(station), uid, result, time});
}

// The line of a change of binding, used for Bound and for Released alike. The fields not set here,
// such as the blocks written and the reason, keep JournalEntry's defaults, as no tag is encoded in
// these steps.
JournalEntry boundLine(const reader::Uid& uid, EncodeResult result, const std::string& key)
{
    JournalEntry entry;
    // Cut down to whole milliseconds, the precision at which journal reads times back.
    entry.time = std::chrono::floor<std::chrono::milliseconds>(SystemClock::now());
    entry.uid = uid;
    entry.result = result;
    entry.record = key;
    return entry;
}

} // namespace

PgLedger::PgLedger(std::string connection) : m_connection(std::move(connection)) {}

Expected<std::unique_ptr<PgLedger>, LedgerFailure> PgLedger::open(std::string connection)
{
    // The constructor is private, out of std::make_unique's reach, hence the plain new. The
    // unique_ptr owns the ledger from the start, so a failed connect frees it.
    std::unique_ptr<PgLedger> ledger(new PgLedger(std::move(connection)));
    if (std::optional<PgFault> fault = ledger->m_connection.connect())
        return unexpected(fault->failure);
    return ledger;
}

Expected<Claim, LedgerFailure> PgLedger::claim(const reader::Uid& uid, std::string_view station,
                                               const RecordFit& fits)
{
    // Held over every attempt and while `fits` runs. std::mutex is not recursive, so `fits` must
    // not call back into this ledger.
    const std::lock_guard lock(m_mutex);
    // A unique violation comes from the index that allows a UID one record that is not free. The
    // server reports it only once the other transaction has committed, so the next attempt finds
    // that record in its first query and ends with Own or Done.
    for (;;) {
        Expected<Claim, PgFault> claimed = claimOnce(uid, station, fits);
        if (claimed)
            return std::move(*claimed);
        // Another station bound a record to the same UID meanwhile: that
        // record is the tag's.
        if (claimed.error().sqlState != kUniqueViolation)
            return unexpected(failureOf(claimed.error(), name()));
    }
}

// One attempt at a claim, with m_mutex already held by claim. It looks first for a record the tag
// holds, then for the lowest free number, and writes only after `fits` has accepted that record.
// The fault keeps its SQLSTATE, which claim needs to tell a lost race from a real failure.
Expected<Claim, PgFault> PgLedger::claimOnce(const reader::Uid& uid, std::string_view station,
                                             const RecordFit& fits)
{
    const std::string uidText = reader::isoText(uid);
    return inTransaction(m_connection, [&](PgConnection& db) -> Expected<Claim, PgFault> {
        auto own = db.run(std::string("SELECT ") + kRecordColumns +
                              ", state FROM ondrik_record WHERE uid = $1 AND state <> 'free'",
                          {uidText});
        if (!own)
            return unexpected(own.error());
        // A tag that comes back gets its own record again and nothing is written. This makes a
        // claim repeatable: if the connection went after the commit, a second call finds the
        // binding the first one made.
        if (own->count() > 0) {
            auto record = recordAt(*own, 0, name());
            if (!record)
                return unexpected(record.error());
            const Claim::Kind kind =
                own->text(0, 3) == "done" ? Claim::Kind::Done : Claim::Kind::Own;
            return Claim{kind, std::move(*record), std::nullopt};
        }
        // The lock on the row lasts until the transaction ends, so no other station can take this
        // record between the check and the update. SKIP LOCKED passes over a row that another
        // station is binding: with 7 locked there, this station gets 8 instead of waiting.
        auto next = db.run(std::string("SELECT ") + kRecordColumns +
                           " FROM ondrik_record WHERE state = 'free' ORDER BY number LIMIT 1"
                           " FOR UPDATE SKIP LOCKED");
        if (!next)
            return unexpected(next.error());
        if (next->count() == 0)
            return Claim{Claim::Kind::NoneFree, std::nullopt, std::nullopt};
        auto record = recordAt(*next, 0, name());
        if (!record)
            return unexpected(record.error());
        // A refusal is a result, not a fault, and comes before any write: the record stays free
        // and the same one is offered at the next claim.
        if (std::optional<RecordRefusal> refusal = fits(*record))
            return Claim{Claim::Kind::Refused, std::nullopt, std::move(*refusal)};
        // State and uid have to change in one statement, since the table's check demands that a
        // record has a UID exactly when it is not free. This is also where a race for the same UID
        // shows as a unique violation.
        auto bound = db.run("UPDATE ondrik_record SET state = 'bound', uid = $2, station = $3,"
                            " bound_at = now() WHERE number = $1::bigint",
                            {std::to_string(record->number), uidText, std::string(station)});
        if (!bound)
            return unexpected(bound.error());
        // Written in the transaction of the update, so there is no binding without its line in the
        // journal.
        auto line = appendLine(db, boundLine(uid, EncodeResult::Bound, record->key), station);
        if (!line)
            return unexpected(line.error());
        return Claim{Claim::Kind::Bound, std::move(*record), std::nullopt};
    });
}

std::optional<LedgerFailure> PgLedger::record(const JournalEntry& entry, std::string_view station)
{
    const std::lock_guard lock(m_mutex);
    auto written = inTransaction(m_connection, [&](PgConnection& db) -> Expected<bool, PgFault> {
        // Only an ok line that names a record completes one. Every other entry skips to appendLine
        // and leaves the record's state alone, so a tag that failed keeps its binding and claim
        // gives it the same record again.
        if (entry.result == EncodeResult::Ok && entry.record) {
            const std::string uid = reader::isoText(entry.uid);
            // The update matches only while the record is still bound to this very tag. No row may
            // mean done before, released or unknown, and the query after it tells these apart.
            auto done = db.run("UPDATE ondrik_record SET state = 'done', done_at = now()"
                               " WHERE key = $1 AND uid = $2 AND state = 'bound' RETURNING number",
                               {*entry.record, uid});
            if (!done)
                return unexpected(done.error());
            auto state =
                db.run("SELECT state, uid FROM ondrik_record WHERE key = $1", {*entry.record});
            if (!state)
                return unexpected(state.error());
            // A free record's uid is NULL, which reads as an empty optional and so differs from
            // every UID. The fault ends the transaction without a journal line.
            if (state->count() == 0 || state->at(0, 1) != uid)
                return unexpected(failedWith(name() + ": record " + *entry.record +
                                             " is not bound to " + uid +
                                             " (released while its tag was encoded?)"));
            // Done before, by this very line whose commit was not seen when
            // the connection went: the line is there already.
            if (done->count() == 0)
                return true;
        }
        auto line = appendLine(db, entry, station);
        if (!line)
            return unexpected(line.error());
        return true;
    });
    if (!written)
        return failureOf(written.error(), name());
    return std::nullopt;
}

// Frees a bound record and returns the UID that held it. The row is read and locked first, then
// its state decides: unknown, free and done records are refused, and a bound one is freed together
// with its journal line.
Expected<reader::Uid, LedgerFailure> PgLedger::release(std::string_view key)
{
    const std::lock_guard lock(m_mutex);
    const std::string keyText(key);
    auto released =
        inTransaction(m_connection, [&](PgConnection& db) -> Expected<reader::Uid, PgFault> {
            // FOR UPDATE keeps the state as read until the commit; without it another station
            // could make the record done between this check and the update.
            auto held =
                db.run("SELECT state, uid FROM ondrik_record WHERE key = $1 FOR UPDATE", {keyText});
            if (!held)
                return unexpected(held.error());
            if (held->count() == 0)
                return unexpected(refusedWith(name() + " holds no record " + keyText));
            const std::string state = held->text(0, 0);
            const std::optional<reader::Uid> uid = reader::parseIsoUid(held->text(0, 1));
            // Tested before the UID, because a free record has none and would otherwise be
            // reported as damaged.
            if (state == "free")
                return unexpected(refusedWith("record " + keyText + " is bound to no tag"));
            if (!uid)
                return unexpected(failedWith(name() + ": record " + keyText + " is damaged"));
            if (state == "done")
                return unexpected(refusedWith("record " + keyText + " is done, on " +
                                              reader::isoText(*uid) + "; it is not released"));
            // The uid has to be cleared along with the state, or the table's check rejects the
            // row. done_at needs no reset, as only record sets it, together with the state done,
            // which was refused above.
            auto freed = db.run("UPDATE ondrik_record SET state = 'free', uid = NULL,"
                                " station = NULL, bound_at = NULL WHERE key = $1",
                                {keyText});
            if (!freed)
                return unexpected(freed.error());
            // The empty station keeps ondrik_station as it is: a release is not the last tag of
            // any station.
            auto line = appendLine(db, boundLine(*uid, EncodeResult::Released, keyText), "");
            if (!line)
                return unexpected(line.error());
            return *uid;
        });
    if (!released)
        return unexpected(failureOf(released.error(), name()));
    return *released;
}

Expected<LedgerCounts, LedgerFailure> PgLedger::counts()
{
    const std::lock_guard lock(m_mutex);
    auto rows = m_connection.run("SELECT state, count(*) FROM ondrik_record GROUP BY state");
    if (!rows)
        return unexpected(failureOf(rows.error(), name()));
    LedgerCounts counts;
    // GROUP BY gives no row for a state that no record has, so that count keeps the value
    // LedgerCounts starts with. The last branch stands for done alone, because the table's check
    // allows just three states.
    for (int row = 0; row < rows->count(); ++row) {
        const long long count = number(rows->text(row, 1)).value_or(0);
        const std::string state = rows->text(row, 0);
        (state == "free" ? counts.free : state == "bound" ? counts.bound : counts.done) = count;
    }
    return counts;
}

// Dropping, creating and filling are one transaction, which PostgreSQL allows for tables too: a
// failure at any record leaves the database as it was, with the former line when one was being
// replaced.
std::optional<LedgerFailure> PgLedger::createLine(const StoredLine& line,
                                                  const LineRecords& records, bool replace)
{
    const std::lock_guard lock(m_mutex);
    auto created = inTransaction(m_connection, [&](PgConnection& db) -> Expected<bool, PgFault> {
        // to_regclass gives NULL for a missing table where a SELECT on it would be an error, and
        // an error would spoil the transaction for the statements that follow. A boolean arrives
        // as the text "t" or "f".
        auto there = db.run("SELECT to_regclass('ondrik_line') IS NOT NULL");
        if (!there)
            return unexpected(there.error());
        if (there->text(0, 0) == "t") {
            if (!replace)
                return unexpected(
                    failedWith(name() + " holds a line already: give --force to replace it"));
            // Replacing takes the old journal, the bindings and the stations' last tags along with
            // the definition.
            if (auto dropped = db.run(kDropTables); !dropped)
                return unexpected(dropped.error());
        }
        // The order of the array counts: an index can only be made after its table.
        for (const char* statement : kCreateTables)
            if (auto made = db.run(statement); !made)
                return unexpected(made.error());
        // The id is fixed at 1 and the table's check allows no other, so there can be one
        // definition at most. An absent image is stored as NULL.
        auto stored =
            db.run("INSERT INTO ondrik_line (id, template_text, template_name,"
                   " image_path, image_text) VALUES (1, $1, $2, $3, $4)",
                   {line.templateText, line.templateName, line.imagePath, line.imageText});
        if (!stored)
            return unexpected(stored.error());
        // State is left to its default, free. Two records with the same number or key break a
        // constraint, and the whole line is then not stored.
        for (const LineRecord& record : records.records)
            if (auto added =
                    db.run("INSERT INTO ondrik_record (number, key, values_json)"
                           " VALUES ($1::bigint, $2, $3)",
                           {std::to_string(record.number), record.key, valuesJson(record.values)});
                !added)
                return unexpected(added.error());
        return true;
    });
    if (!created)
        return failureOf(created.error(), name());
    return std::nullopt;
}

Expected<StoredLine, LedgerFailure> PgLedger::storedLine()
{
    const std::lock_guard lock(m_mutex);
    auto rows = m_connection.run(
        "SELECT template_text, template_name, image_path, image_text FROM ondrik_line");
    if (!rows)
        return unexpected(failureOf(rows.error(), name()));
    if (rows->count() == 0)
        return unexpected(
            LedgerFailure{LedgerFailure::Kind::Failed, name() + " holds no line's definition"});
    // The two image columns may be NULL, so they are read with at, which keeps an absent value
    // apart from an empty text.
    return StoredLine{rows->text(0, 0), rows->text(0, 1), rows->at(0, 2), rows->at(0, 3)};
}

Expected<std::vector<StationState>, LedgerFailure> PgLedger::stations()
{
    const std::lock_guard lock(m_mutex);
    // The server turns the time into whole milliseconds since the epoch: 1.5 seconds after it
    // arrives as 1500.
    auto rows = m_connection.run("SELECT name, last_uid, last_result,"
                                 " (extract(epoch FROM time) * 1000)::bigint"
                                 " FROM ondrik_station ORDER BY name");
    if (!rows)
        return unexpected(failureOf(rows.error(), name()));
    std::vector<StationState> states;
    for (int row = 0; row < rows->count(); ++row) {
        const std::optional<reader::Uid> uid = reader::parseIsoUid(rows->text(row, 1));
        const std::optional<EncodeResult> result =
            parseResultName(rows->text(row, 2), JournalForm::Line);
        const std::optional<long long> time = number(rows->text(row, 3));
        // One unreadable row fails the whole call, so a caller never gets a list that silently
        // lacks a station.
        if (!uid || !result || !time)
            return unexpected(
                LedgerFailure{LedgerFailure::Kind::Failed,
                              name() + ": station " + rows->text(row, 0) + " is damaged"});
        states.push_back({rows->text(row, 0), *uid, *result, timeOf(*time)});
    }
    return states;
}

Expected<std::vector<JournalEntry>, LedgerFailure> PgLedger::journal()
{
    const std::lock_guard lock(m_mutex);
    // Sorted by the serial number and not by time, since the stations' clocks may differ and two
    // lines can share a millisecond.
    auto rows = m_connection.run("SELECT (extract(epoch FROM time) * 1000)::bigint, uid, result,"
                                 " blocks_written, locks_set, milliseconds, reason, record"
                                 " FROM ondrik_journal ORDER BY line");
    if (!rows)
        return unexpected(failureOf(rows.error(), name()));
    std::vector<JournalEntry> entries;
    for (int row = 0; row < rows->count(); ++row) {
        const std::optional<long long> time = number(rows->text(row, 0));
        const std::optional<reader::Uid> uid = reader::parseIsoUid(rows->text(row, 1));
        const std::optional<EncodeResult> result =
            parseResultName(rows->text(row, 2), JournalForm::Line);
        const std::optional<ItemSet> written = parseItemSetText(rows->text(row, 3));
        const std::optional<ItemSet> locksSet = parseItemSetText(rows->text(row, 4));
        const std::optional<long long> milliseconds = number(rows->text(row, 5));
        // The message counts the lines as read, from 1. That can differ from the column `line`,
        // whose sequence leaves a gap when an insert is rolled back.
        if (!time || !uid || !result || !written || !locksSet || !milliseconds)
            return unexpected(LedgerFailure{LedgerFailure::Kind::Failed,
                                            name() + ": journal line " + std::to_string(row + 1) +
                                                " is damaged"});
        entries.push_back({timeOf(*time), *uid, *result, *written, *locksSet, *milliseconds,
                           rows->text(row, 6), rows->at(row, 7)});
    }
    return entries;
}

} // namespace tagops
