// The line's ledger on a real PostgreSQL server, one of each test's own: the
// order records are bound in, a tag's own record after a crash, done tags,
// releases, counts, stations racing, rows other stations hold, values that
// look like SQL, the password kept out of every text, the schema the
// connection string selects, and the database going away and coming back.
#include "tests/support/PgServer.h"

#include "tagops/PgLedger.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <algorithm>
#include <map>
#include <set>
#include <thread>

namespace {

using tagops::Claim;
using tagops::EncodeResult;
using tagops::JournalEntry;
using tagops::LedgerCounts;
using tagops::LedgerFailure;
using tagops::LineRecord;
using tagops::LineRecords;
using tagops::PgLedger;
using tagops::RecordRefusal;

// The prefix has 11 hex digits and 10000 + n adds five, which makes the 16 of a full UID: uidOf(2)
// is E004015000010002. The parsed result is dereferenced unchecked, so n has to stay within 0 to
// 89999, where the sum keeps five digits.
reader::Uid uidOf(int n)
{
    return *reader::parseIsoUid("E0040150000" + std::to_string(10000 + n));
}

// `count` records keyed "K1", "K2", ..., each with a serial.
LineRecords recordsOf(int count)
{
    // Only the column names are filled in here. The loop numbers the records from 1, and the tests
    // rely on that order when they expect K1 before K2.
    LineRecords records{{"id", "serial"}, {}};
    for (int n = 1; n <= count; ++n)
        records.records.push_back(
            {n,
             'K' + std::to_string(n),
             {{"id", 'K' + std::to_string(n)}, {"serial", 'S' + std::to_string(n)}}});
    return records;
}

// The template's key is "id", the column in which recordsOf repeats each record's own key.
const tagops::StoredLine kLine{R"({"ndef": [{"uri": "https://example.com/i/{id}"}], "key": "id"})",
                               "line.json", std::nullopt, std::nullopt};

// An empty optional means no refusal, so a claim given this check takes whichever record it is
// offered.
const tagops::RecordFit kFits = [](const LineRecord&) { return std::optional<RecordRefusal>(); };

// The time is a constant, so two calls with the same UID and key compare equal and can stand for
// one line given twice. It ends in 123 ms, so comparing it with an entry read back also shows that
// milliseconds survive storage.
JournalEntry okLine(const reader::Uid& uid, const std::string& key)
{
    JournalEntry entry;
    entry.time = std::chrono::system_clock::time_point(std::chrono::milliseconds(1798790400123));
    entry.uid = uid;
    entry.result = EncodeResult::Ok;
    entry.written.blocks = {0, 1, 2, 3};
    entry.written.afi = true;
    entry.locksSet.blocks = {0, 1};
    entry.milliseconds = 412;
    entry.record = key;
    return entry;
}

class PgLedgerTest : public testing::Test {
protected:
    // startFault() gives an empty text on success. A fatal failure in SetUp makes GoogleTest skip
    // the test body, so no test runs against a server that did not start.
    void SetUp() override { ASSERT_EQ(m_server.startFault(), ""); }

    // Each call opens another PgLedger on the same server, which is how one test plays several
    // stations. A failed open is reported here and returned as null, which callers dereference
    // without a check.
    std::unique_ptr<PgLedger> ledger(const std::string& schema = {})
    {
        auto opened = PgLedger::open(m_server.connection(schema));
        EXPECT_TRUE(opened) << opened.error().message;
        return opened ? std::move(*opened) : nullptr;
    }

    // The last argument of createLine is false, so an existing line is not replaced: call this
    // once per schema in a test, and use ledger() for further stations.
    std::unique_ptr<PgLedger> lineOf(int records, const std::string& schema = {})
    {
        std::unique_ptr<PgLedger> made = ledger(schema);
        EXPECT_EQ(made->createLine(kLine, recordsOf(records), false), std::nullopt);
        return made;
    }

    // Folds a claim into one text that a test can compare. Bound, Own and Done all give the key,
    // and a claim without a record gives "none", so tests that care which case it was check the
    // kind as well.
    static std::string keyOf(const protocol::Expected<Claim, LedgerFailure>& claim)
    {
        if (!claim)
            return "failure: " + claim.error().message;
        return claim->record ? claim->record->key : "none";
    }

    PgServer m_server;
};

TEST_F(PgLedgerTest, BindsFreeRecordsInOrderAndGivesEachTagItsOwnAgain)
{
    auto line = lineOf(3);
    const auto first = line->claim(uidOf(1), "COM4", kFits);
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, (Claim{Claim::Kind::Bound, recordsOf(3).records[0], std::nullopt}));
    EXPECT_EQ(keyOf(line->claim(uidOf(2), "COM5", kFits)), "K2");
    // The same tag at another station gets K1 back as Own. This repeat changes neither the counts
    // nor the journal, which holds two lines after three claims.
    const auto again = line->claim(uidOf(1), "COM5", kFits);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->kind, Claim::Kind::Own);
    EXPECT_EQ(keyOf(again), "K1");
    // The counts are free, bound and done, in that order: of three records K3 is free, K1 and K2
    // are bound, and none is done.
    EXPECT_EQ(*line->counts(), (LedgerCounts{1, 2, 0}));

    const auto journal = line->journal();
    ASSERT_TRUE(journal);
    ASSERT_EQ(journal->size(), 2u);
    EXPECT_EQ((*journal)[0].result, EncodeResult::Bound);
    EXPECT_EQ((*journal)[0].uid, uidOf(1));
    EXPECT_EQ((*journal)[0].record, "K1");
    EXPECT_EQ((*journal)[1].record, "K2");
    EXPECT_EQ(m_server.column("SELECT station FROM ondrik_journal ORDER BY line"),
              (std::vector<std::string>{"COM4", "COM5"}));
}

TEST_F(PgLedgerTest, AStationThatDiedBetweenBoundAndDoneLeavesTheRecordToItsTag)
{
    // lineOf returns a temporary, so the ledger is destroyed at the end of this statement, with K1
    // bound and no result recorded. What follows can only come from the database.
    EXPECT_EQ(keyOf(lineOf(3)->claim(uidOf(1), "COM4", kFits)), "K1"); // the station dies here
    auto other = ledger();
    EXPECT_EQ(keyOf(other->claim(uidOf(2), "COM5", kFits)), "K2");
    const auto own = other->claim(uidOf(1), "COM5", kFits);
    ASSERT_TRUE(own);
    EXPECT_EQ(own->kind, Claim::Kind::Own);
    EXPECT_EQ(keyOf(own), "K1");

    // COM5 completes a record that COM4 had bound: the binding is to the tag's UID, not to the
    // station. The claim after it reports Done with the same key and takes no new record, so the
    // counts stay at one free, one bound, one done.
    EXPECT_EQ(other->record(okLine(uidOf(1), "K1"), "COM5"), std::nullopt);
    const auto done = other->claim(uidOf(1), "COM4", kFits);
    ASSERT_TRUE(done);
    EXPECT_EQ(done->kind, Claim::Kind::Done);
    EXPECT_EQ(keyOf(done), "K1");
    EXPECT_EQ(*other->counts(), (LedgerCounts{1, 1, 1}));
}

TEST_F(PgLedgerTest, AnOkLineIsJournaledAsWrittenAndMarksItsRecordDoneOnce)
{
    auto line = lineOf(2);
    EXPECT_EQ(keyOf(line->claim(uidOf(1), "COM4", kFits)), "K1");
    // An Incomplete result is journaled but leaves the record bound, so the counts stay {1, 1, 0}
    // until the Ok line arrives.
    JournalEntry failed = okLine(uidOf(1), "K1");
    failed.result = EncodeResult::Incomplete;
    failed.reason = "the tag left";
    ASSERT_EQ(line->record(failed, "COM4"), std::nullopt);
    EXPECT_EQ(*line->counts(), (LedgerCounts{1, 1, 0}));
    ASSERT_EQ(line->record(okLine(uidOf(1), "K1"), "COM4"), std::nullopt);
    // Given again, as after a commit whose answer the connection lost.
    ASSERT_EQ(line->record(okLine(uidOf(1), "K1"), "COM4"), std::nullopt);

    EXPECT_EQ(*line->counts(), (LedgerCounts{1, 0, 1}));
    const auto journal = line->journal();
    ASSERT_TRUE(journal);
    // Three lines for one claim and three record() calls: Bound, Incomplete, Ok. The repeated Ok
    // line succeeded without being journaled again, so a caller unsure whether its commit went
    // through can simply resend.
    ASSERT_EQ(journal->size(), 3u);
    EXPECT_EQ((*journal)[1], failed);
    EXPECT_EQ((*journal)[2], okLine(uidOf(1), "K1"));
    // A station has one entry holding its latest result, here the Ok line and not the earlier
    // Incomplete one.
    const auto stations = line->stations();
    ASSERT_TRUE(stations);
    EXPECT_EQ(*stations, (std::vector<tagops::StationState>{
                             {"COM4", uidOf(1), EncodeResult::Ok, okLine(uidOf(1), "K1").time}}));
}

TEST_F(PgLedgerTest, AnOkLineForARecordNotBoundToItsTagIsRefused)
{
    auto line = lineOf(2);
    EXPECT_EQ(keyOf(line->claim(uidOf(1), "COM4", kFits)), "K1");
    EXPECT_EQ(line->record(okLine(uidOf(2), "K1"), "COM4"),
              (LedgerFailure{LedgerFailure::Kind::Failed,
                             line->name() + ": record K1 is not bound to E004015000010002"
                                            " (released while its tag was encoded?)"}));
    // The refused line changed nothing: K1 is still bound to the first tag and K2 is still free.
    EXPECT_EQ(*line->counts(), (LedgerCounts{1, 1, 0}));
}

TEST_F(PgLedgerTest, ARecordThatDoesNotFitIsNotBoundAndWaitsForTheNextTag)
{
    auto line = lineOf(2);
    const RecordRefusal refusal{1, "row 1: the NDEF message is 300 bytes, the tag holds 100"};
    const auto refused =
        line->claim(uidOf(1), "COM4", [&](const LineRecord&) { return std::optional(refusal); });
    // A record that does not fit is a successful call whose claim has the kind Refused, not a
    // LedgerFailure. The claim carries the check's refusal and no record, and K1 stays first in
    // the order.
    ASSERT_TRUE(refused);
    EXPECT_EQ(*refused, (Claim{Claim::Kind::Refused, std::nullopt, refusal}));
    EXPECT_EQ(*line->counts(), (LedgerCounts{2, 0, 0}));
    EXPECT_EQ(keyOf(line->claim(uidOf(2), "COM4", kFits)), "K1");
}

TEST_F(PgLedgerTest, NoRecordFreeOnceEveryRecordIsBound)
{
    auto line = lineOf(1);
    EXPECT_EQ(keyOf(line->claim(uidOf(1), "COM4", kFits)), "K1");
    const auto none = line->claim(uidOf(2), "COM4", kFits);
    // Running out of records is likewise an ordinary answer, not a failure; the race test below
    // ends its loops on it.
    ASSERT_TRUE(none);
    EXPECT_EQ(*none, (Claim{Claim::Kind::NoneFree, std::nullopt, std::nullopt}));
}

TEST_F(PgLedgerTest, ReleaseGivesABoundRecordBackAndSaysWhichTagHeldIt)
{
    auto line = lineOf(4);
    EXPECT_EQ(keyOf(line->claim(uidOf(1), "COM4", kFits)), "K1");
    EXPECT_EQ(keyOf(line->claim(uidOf(2), "COM4", kFits)), "K2");
    EXPECT_EQ(keyOf(line->claim(uidOf(3), "COM4", kFits)), "K3");
    EXPECT_EQ(line->record(okLine(uidOf(3), "K3"), "COM4"), std::nullopt);

    const auto released = line->release("K1");
    ASSERT_TRUE(released) << released.error().message;
    EXPECT_EQ(*released, uidOf(1));
    // K1 is free again beside K4, K2 is bound and K3 is done.
    EXPECT_EQ(*line->counts(), (LedgerCounts{2, 1, 1}));
    // The record goes to the next tag; the tag that held it gets another.
    EXPECT_EQ(keyOf(line->claim(uidOf(9), "COM4", kFits)), "K1");
    // The release cut the tie between tag 1 and K1, and tag 9 has taken K1 since. Tag 1 is
    // therefore treated as new and gets K4, the only record left free.
    EXPECT_EQ(keyOf(line->claim(uidOf(1), "COM4", kFits)), "K4");
    const auto journal = line->journal();
    ASSERT_TRUE(journal);
    const auto releasedLine =
        std::find_if(journal->begin(), journal->end(),
                     [](const JournalEntry& e) { return e.result == EncodeResult::Released; });
    ASSERT_NE(releasedLine, journal->end());
    EXPECT_EQ(releasedLine->uid, uidOf(1));
    EXPECT_EQ(releasedLine->record, "K1");

    // An unknown key, a done record, and a key that merely starts with an existing one. K2x must
    // not match K2, which the release after the loop shows to be still bound to its tag.
    const struct {
        const char* key;
        std::string message;
    } refusals[] = {
        {"K7", line->name() + " holds no record K7"},
        {"K3", "record K3 is done, on E004015000010003; it is not released"},
        {"K2x", line->name() + " holds no record K2x"},
    };
    for (const auto& [key, message] : refusals)
        EXPECT_EQ(line->release(key).error(),
                  (LedgerFailure{LedgerFailure::Kind::Refused, message}))
            << key;
    EXPECT_EQ(line->release("K2").value(), uidOf(2));
    EXPECT_EQ(line->release("K2").error().message, "record K2 is bound to no tag");
}

TEST_F(PgLedgerTest, TwoConnectionsRacingForRecordsNeverShareOne)
{
    constexpr int kRecords = 60;
    // The returned ledger is dropped at once; it was needed only to create the line, and each
    // thread opens its own.
    lineOf(kRecords);
    std::map<std::string, std::set<int>> holders; // key: the UIDs that got it
    std::mutex holdersMutex;
    const auto station = [&](int firstUid, const std::string& name) {
        auto own = ledger();
        // One thread uses even numbers and the other odd ones, so no UID is claimed twice and each
        // successful claim has to be Bound, never Own. Even if one thread took all 60 records, n
        // would end near 120, well inside uidOf's range.
        for (int n = firstUid;; n += 2) {
            const auto claim = own->claim(uidOf(n), name, kFits);
            ASSERT_TRUE(claim) << claim.error().message;
            if (claim->kind == Claim::Kind::NoneFree)
                return;
            ASSERT_EQ(claim->kind, Claim::Kind::Bound);
            // Taken only after the claim, so the mutex guards the map while the claims themselves
            // still race in the database.
            const std::lock_guard lock(holdersMutex);
            holders[claim->record->key].insert(n);
        }
    };
    std::thread a(station, 0, "COM4");
    std::thread b(station, 1, "COM5");
    a.join();
    b.join();
    // Sixty keys with one holder each show that no record was shared, and sixty different UIDs
    // below show that no tag got two. The last query checks the same in the table, where
    // count(DISTINCT uid) ignores rows without a UID.
    ASSERT_EQ(holders.size(), static_cast<std::size_t>(kRecords));
    std::set<int> uids;
    for (const auto& [key, held] : holders) {
        EXPECT_EQ(held.size(), 1u) << key;
        uids.insert(held.begin(), held.end());
    }
    EXPECT_EQ(uids.size(), static_cast<std::size_t>(kRecords));
    EXPECT_EQ(m_server.column("SELECT count(DISTINCT uid) FROM ondrik_record"),
              (std::vector<std::string>{std::to_string(kRecords)}));
}

TEST_F(PgLedgerTest, ARecordAnotherStationHoldsIsSkippedNotWaitedFor)
{
    auto line = lineOf(3);
    using Connection = std::unique_ptr<PGconn, decltype(&PQfinish)>;
    // A plain libpq connection plays the other station, since it can hold a transaction open
    // between two ledger calls. PQfinish as the deleter closes it on an early return too.
    Connection other(PQconnectdb(m_server.connection().c_str()), PQfinish);
    ASSERT_EQ(PQstatus(other.get()), CONNECTION_OK);
    PQclear(PQexec(other.get(), "BEGIN"));
    // FOR UPDATE keeps the row of K1 locked until the transaction ends.
    PGresult* held =
        PQexec(other.get(), "SELECT key FROM ondrik_record WHERE number = 1 FOR UPDATE");
    ASSERT_EQ(PQresultStatus(held), PGRES_TUPLES_OK);
    PQclear(held);

    // The lock is released only by the ROLLBACK below, on this same thread, so a claim that waited
    // for the row would hang the test. It takes K2 instead, and once the lock is gone K1 is
    // offered again.
    EXPECT_EQ(keyOf(line->claim(uidOf(1), "COM4", kFits)), "K2");
    PQclear(PQexec(other.get(), "ROLLBACK"));
    EXPECT_EQ(keyOf(line->claim(uidOf(2), "COM4", kFits)), "K1");
}

TEST_F(PgLedgerTest, ValuesThatLookLikeSqlAreStoredAndReadBackAsText)
{
    // One text serves as record key, column value and station name, so it passes through the
    // claim, the journal line and the station's row. The note adds double quotes, a backslash and
    // $1, which looks like a query parameter.
    const std::string hostile = "'); DROP TABLE ondrik_record; --";
    LineRecords records{{"id", "note"},
                        {{1, hostile, {{"id", hostile}, {"note", "a \"quoted\" \\ $1"}}}}};
    tagops::StoredLine stored = kLine;
    stored.templateText = R"({"ndef": [{"text": "')); DELETE FROM ondrik_line; --"}]})";
    stored.imagePath = "b'a\"se.json";
    stored.imageText = "{\"uid\": \"'; --\"}";
    auto line = ledger();
    ASSERT_EQ(line->createLine(stored, records, false), std::nullopt);

    const auto claim = line->claim(uidOf(1), hostile, kFits);
    ASSERT_TRUE(claim) << claim.error().message;
    EXPECT_EQ(claim->record, records.records[0]);
    EXPECT_EQ(line->record(okLine(uidOf(1), hostile), hostile), std::nullopt);
    EXPECT_EQ(*line->storedLine(), stored);
    // This query also shows that the table is still there and holds exactly the one record.
    EXPECT_EQ(m_server.column("SELECT key FROM ondrik_record"), (std::vector{hostile}));
    EXPECT_EQ(m_server.column("SELECT name FROM ondrik_station"), (std::vector{hostile}));
    EXPECT_EQ(*line->counts(), (LedgerCounts{0, 0, 1}));
}

TEST_F(PgLedgerTest, TheConnectionIsShownWithoutItsPassword)
{
    const std::string folder = m_server.folder();
    // The expected texts do not follow the order of the input: the third case gives host first and
    // is shown with dbname first. Only a value that needs quotes keeps them. The last case has a
    // dbname without "=", cannot be parsed, and so yields no text at all.
    const struct {
        std::string connection;
        std::optional<std::string> shown;
    } cases[] = {
        {m_server.connection(), "user=ondrik dbname=postgres host=" + folder},
        {m_server.uri("line"),
         "user=ondrik dbname=postgres host=" + folder + " options=-csearch_path=line"},
        {"host='/run/my db' password='it\\'s' dbname=x", "dbname=x host='/run/my db'"},
        {"host=/run password=s3cret-Pa55 dbname", std::nullopt},
    };
    for (const auto& [connection, shown] : cases)
        EXPECT_EQ(tagops::connectionText(connection), shown) << connection;
}

TEST_F(PgLedgerTest, NoMessageNorLineHoldsThePassword)
{
    const std::string password = PgServer::kPassword;
    // The wrong password is the real one plus "x", so a message quoting either would contain the
    // real one, and a single search covers both.
    const std::string wrong =
        "host=" + m_server.folder() + " user=ondrik password=" + password + "x";
    const auto refused = PgLedger::open(wrong);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, LedgerFailure::Kind::Unavailable);
    const std::string folder = m_server.folder();
    EXPECT_EQ(refused.error().message,
              "cannot reach the line's database user=ondrik host=" + folder +
                  ": connection to server on socket \"" + folder +
                  "/.s.PGSQL.5432\" failed: FATAL:  password authentication failed for user "
                  "\"ondrik\"");
    const auto unreadable = PgLedger::open("host=/run password=" + password + " dbname");
    ASSERT_FALSE(unreadable);

    auto line = lineOf(2);
    EXPECT_EQ(keyOf(line->claim(uidOf(1), "COM4", kFits)), "K1");
    EXPECT_EQ(line->record(okLine(uidOf(1), "K1"), "COM4"), std::nullopt);
    for (const std::string& message : {refused.error().message, unreadable.error().message,
                                       line->name(), line->release("K1").error().message})
        EXPECT_EQ(message.find(password), std::string::npos) << message;
    // Joins the four tables and searches whole rows as text. The join is empty if one table is,
    // and the count would then be 0 whatever the others held; the claim and the Ok line above make
    // sure that each has a row.
    EXPECT_EQ(m_server.column("SELECT count(*) FROM ondrik_journal j, ondrik_station s,"
                              " ondrik_record r, ondrik_line l WHERE concat(j, s, r, l) LIKE '%" +
                              password + "%'"),
              (std::vector<std::string>{"0"}));
}

TEST_F(PgLedgerTest, TheTablesGoIntoTheSchemaTheConnectionSelects)
{
    ASSERT_EQ(m_server.sql("CREATE SCHEMA east; CREATE SCHEMA west"), "");
    // Different sizes, 2 and 5, tell the two lines apart. Both hand out their own K1, and the
    // counts show that neither claim touched the other schema.
    auto east = lineOf(2, "east");
    auto west = lineOf(5, "west");
    EXPECT_EQ(keyOf(east->claim(uidOf(1), "COM4", kFits)), "K1");
    EXPECT_EQ(keyOf(west->claim(uidOf(2), "COM4", kFits)), "K1");
    EXPECT_EQ(*east->counts(), (LedgerCounts{1, 1, 0}));
    EXPECT_EQ(*west->counts(), (LedgerCounts{4, 1, 0}));
    // The query looks in all schemas, so a table created outside east and west would show up as an
    // extra row.
    EXPECT_EQ(
        m_server.column("SELECT table_schema || '.' || table_name FROM"
                        " information_schema.tables WHERE table_name LIKE 'ondrik%'"
                        " ORDER BY 1"),
        (std::vector<std::string>{"east.ondrik_journal", "east.ondrik_line", "east.ondrik_record",
                                  "east.ondrik_station", "west.ondrik_journal", "west.ondrik_line",
                                  "west.ondrik_record", "west.ondrik_station"}));
}

TEST_F(PgLedgerTest, ALineIsMadeOnceUnlessReplacedAndAMissingOneIsSaidSo)
{
    auto line = ledger();
    // Opening a database without a line succeeds; the calls that need one report it.
    EXPECT_EQ(line->counts().error(),
              (LedgerFailure{LedgerFailure::Kind::Failed,
                             line->name() + " holds no line: 'ondrik-cli line init' makes one"}));
    ASSERT_EQ(line->createLine(kLine, recordsOf(2), false), std::nullopt);
    EXPECT_EQ(keyOf(line->claim(uidOf(1), "COM4", kFits)), "K1");
    EXPECT_EQ(line->createLine(kLine, recordsOf(3), false),
              (LedgerFailure{LedgerFailure::Kind::Failed,
                             line->name() + " holds a line already: give --force to replace it"}));
    // The refused createLine left the old line as it was, with K1 bound and K2 free. The forced
    // one below starts over: three free records, no binding and an empty journal.
    EXPECT_EQ(*line->counts(), (LedgerCounts{1, 1, 0}));
    ASSERT_EQ(line->createLine(kLine, recordsOf(3), true), std::nullopt);
    EXPECT_EQ(*line->counts(), (LedgerCounts{3, 0, 0}));
    EXPECT_EQ(line->journal()->size(), 0u);
}

// The server stopped as an operator stops it (fast) or as a crash ends it
// (immediate, its clients told nothing, so the first statement after it is
// the first to learn).
class PgLedgerAway : public PgLedgerTest, public testing::WithParamInterface<const char*> {};

TEST_P(PgLedgerAway, ADatabaseAwayIsUnavailableAndWhatWaitedIsCommittedWhenItReturns)
{
    auto line = lineOf(2);
    ASSERT_EQ(keyOf(line->claim(uidOf(1), "COM4", kFits)), "K1");
    ASSERT_EQ(m_server.stop(GetParam()), "");

    const auto record = line->record(okLine(uidOf(1), "K1"), "COM4");
    // record() returns an optional failure, so true here means that the call failed, as it must
    // while the server is down.
    ASSERT_TRUE(record);
    EXPECT_EQ(record->kind, LedgerFailure::Kind::Unavailable);
    EXPECT_EQ(record->message.find(PgServer::kPassword), std::string::npos);
    const auto claim = line->claim(uidOf(2), "COM4", kFits);
    ASSERT_FALSE(claim);
    EXPECT_EQ(claim.error().kind, LedgerFailure::Kind::Unavailable);
    EXPECT_EQ(claim.error().message.rfind("cannot reach " + line->name() + ": ", 0), 0u)
        << claim.error().message;

    ASSERT_EQ(m_server.start(), "");
    // The same ledger object is used again without being reopened. The binding of K1 outlived the
    // stop, so the Ok line that failed before is now accepted, and the failed claim bound nothing,
    // so K2 is still there for tag 2.
    EXPECT_EQ(line->record(okLine(uidOf(1), "K1"), "COM4"), std::nullopt);
    EXPECT_EQ(keyOf(line->claim(uidOf(2), "COM4", kFits)), "K2");
    EXPECT_EQ(*line->counts(), (LedgerCounts{0, 1, 1}));
}

TEST_P(PgLedgerAway, AServerRestartedBetweenTwoCallsGoesUnnoticed)
{
    auto line = lineOf(3);
    ASSERT_EQ(keyOf(line->claim(uidOf(1), "COM4", kFits)), "K1");
    ASSERT_EQ(m_server.stop(GetParam()), "");
    ASSERT_EQ(m_server.start(), "");
    EXPECT_EQ(line->record(okLine(uidOf(1), "K1"), "COM4"), std::nullopt);
    // The server is restarted before each of record, claim and counts, so each in turn is the
    // first call to meet the dead connection. Each has to succeed at once, without returning
    // Unavailable to the caller.
    ASSERT_EQ(m_server.stop(GetParam()), "");
    ASSERT_EQ(m_server.start(), "");
    EXPECT_EQ(keyOf(line->claim(uidOf(2), "COM4", kFits)), "K2");
    ASSERT_EQ(m_server.stop(GetParam()), "");
    ASSERT_EQ(m_server.start(), "");
    const auto counts = line->counts();
    ASSERT_TRUE(counts) << counts.error().message;
    EXPECT_EQ(*counts, (LedgerCounts{1, 1, 1}));
}

INSTANTIATE_TEST_SUITE_P(Stopped, PgLedgerAway, testing::Values("fast", "immediate"));

} // namespace
