// ondrik-cli line on a PostgreSQL server of each test's own: a line made,
// refused and replaced, its status, a record released, its journal exported,
// and the password kept out of everything the program prints.
#include "CliFixture.h"

#include "tests/support/PgServer.h"

#include "tagops/PgLedger.h"

#include <regex>

namespace {

using tagops::RecordRefusal;

// The key is the id column, so the first record is known as A1 and its URI ends in /i/A1. The
// serial column is in the records but no placeholder uses it. The three rows are what the counts
// of free, bound and done records add up to below.
constexpr const char* kTemplate =
    R"({"ndef": [{"uri": "https://example.com/i/{id}"}], "key": "id"})";
constexpr const char* kRecords = "id,serial\nA1,S1\nA2,S2\nA3,S3\n";

// An empty optional means no refusal, so a claim made with this gets the next free record in file
// order: A1 first, then A2.
const tagops::RecordFit kFits = [](const tagops::LineRecord&) {
    return std::optional<RecordRefusal>();
};

// The parsed value is taken without a check, so the text must be a well-formed UID; the tests pass
// literals of 16 hex digits.
reader::Uid uidOf(const char* text)
{
    return *reader::parseIsoUid(text);
}

// Holds a server, a template and a records file for a test, so what one test stores cannot change
// what another finds. The database starts without a line; a test that needs one calls init()
// first.
class LineCli : public Cli {
protected:
    // A server that did not start ends the setup at the assertion, before its connection is asked
    // for. m_db is what the commands are given, while m_shown is spelled out by hand without a
    // password, so comparing messages with it also checks that none is shown.
    void SetUp() override
    {
        Cli::SetUp();
        ASSERT_EQ(m_server.startFault(), "");
        writeFile(path("line.json"), kTemplate);
        writeFile(path("records.csv"), kRecords);
        m_db = m_server.connection();
        m_shown = "the line's database user=ondrik dbname=postgres host=" + m_server.folder();
    }

    // The files are read when the command runs, so a test that wants another template or other
    // records rewrites them before calling this. Extra options such as --force go last.
    CliRun init(const Arguments& more = {})
    {
        Arguments arguments{"line",
                            "init",
                            m_db,
                            "--template",
                            path("line.json"),
                            "--records",
                            path("records.csv")};
        arguments.insert(arguments.end(), more.begin(), more.end());
        return runCli(arguments);
    }

    // Opens the ledger from the test itself, beside the program's own connections. Tags can then
    // be claimed and results recorded for a station with no reader or tag at hand, and the
    // commands must see what was stored this way.
    std::unique_ptr<tagops::PgLedger> station()
    {
        auto ledger = tagops::PgLedger::open(m_db);
        EXPECT_TRUE(ledger);
        return std::move(*ledger);
    }

    PgServer m_server;
    std::string m_db;
    std::string m_shown; // the database as the program shows it
};

TEST_F(LineCli, InitLoadsTheRecordsAndStatusCountsThemWithEachStationsLastTag)
{
    const CliRun made = init();
    EXPECT_EQ(made.exitCode, 0) << made.err;
    EXPECT_EQ(made.out, "line made: 3 records from " + path("records.csv") + ", template " +
                            path("line.json") + ", in " + m_shown + "\n");
    EXPECT_EQ(made.err, "");

    auto ledger = station();
    // Two claims from two stations bind A1 and A2 and leave A3 free. The result recorded next
    // finishes A1, which gives the one free, one bound and one done that status must count.
    ASSERT_EQ(ledger->claim(uidOf("E004015000000001"), "COM4", kFits)->record->key, "A1");
    ASSERT_EQ(ledger->claim(uidOf("E004015000000002"), "COM5", kFits)->record->key, "A2");
    // The time is fixed so that the status can be compared to the millisecond: 1798761600123 ms
    // after the epoch is 2027-01-01T00:00:00.123Z. The UID and the key A1 must be those of the
    // claim above, as this entry completes it.
    tagops::JournalEntry ok{
        std::chrono::system_clock::time_point(std::chrono::milliseconds(1798761600123)),
        uidOf("E004015000000001"),
        tagops::EncodeResult::Ok,
        {{0, 1}, false, false},
        {},
        412,
        "",
        "A1"};
    ASSERT_EQ(ledger->record(ok, "COM4"), std::nullopt);

    const CliRun status = runCli({"line", "status", m_db});
    EXPECT_EQ(status.exitCode, 0) << status.err;
    const std::string database = "user=ondrik dbname=postgres host=" + m_server.folder();
    // COM5's tag was claimed but got no result, so its last event is "bound" at a time the test
    // did not choose. Its pattern asks for 23 characters before the Z, the length of
    // 2027-01-01T00:00:00.123.
    EXPECT_TRUE(std::regex_match(
        status.out,
        std::regex("database  " + database +
                   "\n"
                   "free      1\n"
                   "bound     1 \\(unfinished\\)\n"
                   "done      1\n"
                   "station COM4: last E004015000000001 ok at 2027-01-01T00:00:00.123Z\n"
                   "station COM5: last E004015000000002 bound at [0-9T:.-]{23}Z\n")))
        << status.out;
    const CliRun json = runCli({"--json", "line", "status", m_db});
    const auto objects = jsonLines(json.out);
    ASSERT_EQ(objects.size(), 3u) << json.out;
    // Both sides are compared as dumped text of ordered objects, so the order of the keys is
    // checked along with their values.
    EXPECT_EQ(
        objects[0].dump(),
        nlohmann::ordered_json(
            {{"type", "line"}, {"database", database}, {"free", 1}, {"bound", 1}, {"done", 1}})
            .dump());
    EXPECT_EQ(objects[1].dump(), nlohmann::ordered_json({{"type", "station"},
                                                         {"station", "COM4"},
                                                         {"uid", "E004015000000001"},
                                                         {"result", "ok"},
                                                         {"time", "2027-01-01T00:00:00.123Z"}})
                                     .dump());
    EXPECT_EQ(objects[2]["result"], "bound");
}

TEST_F(LineCli, ReleaseGivesTheRecordBackAndExportWritesTheJournal)
{
    ASSERT_EQ(init().exitCode, 0);
    auto ledger = station();
    ASSERT_EQ(ledger->claim(uidOf("E004015000000007"), "COM4", kFits)->record->key, "A1");

    const CliRun released = runCli({"line", "release", m_db, "A1"});
    EXPECT_EQ(released.exitCode, 0) << released.err;
    EXPECT_EQ(released.out, "record A1 released from E004015000000007\n");
    // The first release already unbound A1, so the same command now fails with 12 and names no
    // tag.
    const CliRun again = runCli({"line", "release", m_db, "A1"});
    EXPECT_EQ(again.exitCode, 12);
    EXPECT_EQ(again.err, "ondrik-cli: record A1 is bound to no tag\n");
    const CliRun unknown = runCli({"--json", "line", "release", m_db, "Z9"});
    EXPECT_EQ(unknown.exitCode, 12);
    EXPECT_EQ(unknown.out,
              nlohmann::ordered_json(
                  {{"type", "error"}, {"exit", 12}, {"message", m_shown + " holds no record Z9"}})
                      .dump() +
                  "\n");

    const CliRun exported = runCli({"line", "export", m_db, path("journal.csv")});
    EXPECT_EQ(exported.exitCode, 0) << exported.err;
    EXPECT_EQ(exported.out, path("journal.csv") + ": 2 lines of the line's journal\n");
    // Three releases were run but just one succeeded, so the journal holds the claim and that
    // release: the refused ones leave no line. The header is not counted in the "2 lines"
    // reported.
    const std::regex journal("time,uid,result,blocks_written,locks_set,milliseconds,reason,record\n"
                             "[0-9T:.-]{23}Z,E004015000000007,bound,,,0,,A1\n"
                             "[0-9T:.-]{23}Z,E004015000000007,released,,,0,,A1\n");
    EXPECT_TRUE(std::regex_match(fileText(path("journal.csv")), journal))
        << fileText(path("journal.csv"));
    // Equality with the file also shows that the summary line is left out when the journal itself
    // goes to standard output.
    const CliRun toStandardOutput = runCli({"line", "export", m_db, "-"});
    EXPECT_EQ(toStandardOutput.out, fileText(path("journal.csv")));
}

TEST_F(LineCli, ALineIsRefusedOverAnotherUnlessForcedAndBadRecordsStoreNothing)
{
    ASSERT_EQ(init().exitCode, 0);
    // The same files are given again, so the refusal comes from the line already stored and not
    // from the records.
    const CliRun refused = init();
    EXPECT_EQ(refused.exitCode, 13);
    EXPECT_EQ(refused.err,
              "ondrik-cli: " + m_shown + " holds a line already: give --force to replace it\n");
    writeFile(path("records.csv"), "id,serial\nB1,S1\n");
    const CliRun replaced = init({"--force"});
    EXPECT_EQ(replaced.exitCode, 0) << replaced.err;
    // Asks the table directly: B1 alone means that --force removed A1 to A3 and did not add to
    // them.
    EXPECT_EQ(m_server.column("SELECT key FROM ondrik_record"), (std::vector<std::string>{"B1"}));

    // Rows are counted from the first one after the header: C1 stands in row 1, is repeated in row
    // 2, and row 3 has no id. Two of the three are refused, and that is enough to refuse the whole
    // file.
    writeFile(path("records.csv"), "id,serial\nC1,S1\nC1,S2\n,S3\n");
    const CliRun bad = init({"--force"});
    EXPECT_EQ(bad.exitCode, 12);
    EXPECT_EQ(bad.out, "row 2, column 1: \"id\" is \"C1\", as in row 1\n"
                       "row 3, column 1: \"id\" is empty\n");
    EXPECT_EQ(bad.err, "ondrik-cli: 2 records refused; nothing was sent\n");
    // B1 is still there although --force was given, so the records are checked before the old line
    // is removed.
    EXPECT_EQ(m_server.column("SELECT key FROM ondrik_record"), (std::vector<std::string>{"B1"}));
}

TEST_F(LineCli, ThePasswordIsNeverPrintedAndLibpqsPasswordFileWorks)
{
    const std::string password = PgServer::kPassword;
    // The wrong password is the right one with an x added, so a search for the right one finds
    // either of them in the output.
    const std::string wrong =
        "postgresql://ondrik:" + password + "x@/postgres?host=" + m_server.folder();
    for (const Arguments& arguments :
         {Arguments{"line", "status", wrong}, Arguments{"--json", "line", "status", wrong},
          Arguments{"line", "release", wrong, "A1"}}) {
        const CliRun run = runCli(arguments);
        EXPECT_EQ(run.exitCode, 13);
        EXPECT_EQ((run.out + run.err).find(password), std::string::npos) << run.out << run.err;
        // Proves that the server's refusal was reported at all; without it, a run that printed
        // nothing would pass the check above.
        EXPECT_NE((run.out + run.err).find("password authentication failed"), std::string::npos)
            << run.out << run.err;
    }

    // The line's fields are host, port, database, user and password, with * matching anything.
    // libpq ignores the file if group or others may read it, hence mode 0600, and the variable is
    // set around this one run.
    const std::string passwordFile = path("pgpass");
    writeFile(passwordFile, "*:*:*:ondrik:" + password + "\n");
    ::chmod(passwordFile.c_str(), 0600);
    ::setenv("PGPASSFILE", passwordFile.c_str(), 1);
    // This connection string has no password, so init can succeed here just by libpq finding it in
    // the file.
    m_db = "host=" + m_server.folder() + " dbname=postgres user=ondrik";
    const CliRun made = init();
    ::unsetenv("PGPASSFILE");
    EXPECT_EQ(made.exitCode, 0) << made.err;
    EXPECT_EQ(made.out.find(password), std::string::npos);
}

TEST_F(LineCli, ABatchOnALineDatabaseTakesNoFilesOfItsOwnAndNeedsALine)
{
    const std::string onDatabase = "batch --line: the database holds the line's template, "
                                   "records and journal; no IMAGE, --journal, --template, "
                                   "--records or --counter with it";
    // No line has been made yet, but these exit with 2 and not 13: the options are judged before
    // the database is asked for its line. The last case names no database and gets the other
    // message.
    const struct {
        Arguments arguments;
        std::string mistake;
    } cases[] = {
        {{"batch", "--line", m_db, "--journal", path("journal.csv")}, onDatabase},
        {{"batch", "--line", m_db, "--template", path("line.json")}, onDatabase},
        {{"batch", "--line", m_db, "--counter", "1"}, onDatabase},
        {{"batch", path("tag.json"), "--line", m_db}, onDatabase},
        {{"batch", path("tag.json")},
         "batch: give the journal, --journal FILE (or a line's database, --line DB)"},
    };
    for (const auto& [arguments, mistake] : cases) {
        const CliRun run = runCli(arguments);
        EXPECT_EQ(run.exitCode, 2) << arguments.back();
        EXPECT_EQ(run.err,
                  "ondrik-cli: " + mistake + "\nTry 'ondrik-cli --help' for more information.\n");
    }

    // Must run before init() below, while the database still has no line.
    const CliRun noLine = runCli({"batch", "--line", m_db, "--station", "COM4"});
    EXPECT_EQ(noLine.exitCode, 13);
    EXPECT_EQ(noLine.err,
              "ondrik-cli: " + m_shown + " holds no line: 'ondrik-cli line init' makes one\n");

    // The template's locks, as the database holds it, are confirmed first.
    writeFile(path("line.json"), R"({"ndef": [{"uri": "https://example.com/i/{id}"}], "key": "id",
                                     "lock_blocks": "0-1"})");
    ASSERT_EQ(init().exitCode, 0);
    // No template is named here, so the locks that need confirming can come from nowhere but the
    // database.
    const CliRun locks = runCli({"batch", "--line", m_db, "--station", "COM4"});
    EXPECT_EQ(locks.exitCode, 2);
    EXPECT_EQ(locks.err, "ondrik-cli: a lock cannot be undone: confirm it on a terminal, or give "
                         "--yes; nothing was sent\n");
}

TEST_F(LineCli, ALineCommandNeedsItsSubcommand)
{
    const CliRun run = runCli({"line"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err, "ondrik-cli: line: expected 'init', 'status', 'export' or 'release'\n"
                       "Try 'ondrik-cli --help' for more information.\n");
}

} // namespace
