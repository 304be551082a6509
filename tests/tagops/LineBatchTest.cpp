// A production line's rules, against the emulator's core on a fake clock,
// with the CSV ledger: records go to tags in order, each bound by a synced
// line before the tag's first write; a tag that leaves half way finishes its
// own record, at any station; a tag whose record is done is skipped; two
// stations racing for records never share one; a ledger that is away holds
// the station until it is back.
#include "tagops/LineBatch.h"
#include "tagops/Batch.h"
#include "tagops/CsvLedger.h"

#include "protocol/HexText.h"
#include "protocol/Protocol.h"
#include "tests/support/CoreTransport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using tagops::Awaited;
using tagops::BatchCounts;
using tagops::EncodeResult;
using tagops::JournalEntry;
using namespace std::chrono_literals;
namespace command = protocol::command;

// What a station's loop tells, one line each: "waiting tag to leave 1",
// "tag E004000000000001 ok 2".
class Events : public tagops::BatchObserver {
public:
    std::vector<std::string> lines;

    void waiting(Awaited awaited, int tags) override
    {
        const char* what[] = {"tag", "one tag", "tag to leave", "reader", "record", "ledger"};
        lines.push_back(std::string("waiting ") + what[static_cast<int>(awaited)] + " " +
                        std::to_string(tags));
    }
    void tagDone(const JournalEntry& entry, long long, const BatchCounts&) override
    {
        lines.push_back("tag " + reader::isoText(entry.uid) + " " +
                        tagops::resultName(entry.result) + " " + entry.record.value_or("-"));
    }
};

// A reader of its own on the emulator's core, and its loop's fake clock:
// the loop stops once that clock has passed `until`.
struct Station {
    support::EmulatedReader reader;
    Events events;
    std::atomic<bool> stop{false};
    std::chrono::nanoseconds until = std::chrono::hours(1);

    std::string control(const std::string& line) { return reader.transport().control(line); }

    tagops::BatchClock clock()
    {
        support::CoreTransport& transport = reader.transport();
        return {[&transport] { return transport.now().time_since_epoch(); },
                [] { return std::chrono::system_clock::time_point{}; },
                [this, &transport](std::chrono::nanoseconds pause) {
                    transport.wait(pause);
                    if (transport.now().time_since_epoch() > until)
                        stop = true;
                }};
    }

    // The blocks `first` to `first + count - 1` of the tag `uid` as it holds
    // them, in hex, from the emulator's show line.
    std::string blocks(const std::string& uid, int first, int count)
    {
        const std::string shown = control("show " + uid);
        const std::size_t start = shown.find("blocks=") + 7;
        const std::string all = shown.substr(start, shown.find(' ', start) - start);
        std::string text;
        for (int block = first; block < first + count; ++block)
            text += all.substr(static_cast<std::size_t>(block) * 9, 8);
        return text;
    }
};

std::string hexOf(const std::string& text)
{
    return protocol::hexText(protocol::Bytes(text.begin(), text.end()));
}

// Records keyed "K1", "K2", ..., whose serial is "SN00000n".
tagops::LineRecords serials(int count)
{
    tagops::LineRecords records{{"key", "serial"}, {}};
    for (int n = 1; n <= count; ++n) {
        const std::string key = "K" + std::to_string(n);
        const std::string serial =
            "SN" + std::string(6 - std::to_string(n).size(), '0') + std::to_string(n);
        records.records.push_back({n, key, {{"key", key}, {"serial", serial}}});
    }
    return records;
}

// The serial into blocks 10 and 11, as ASCII.
tagops::LineTemplate serialTemplate()
{
    tagops::LineTemplate lineTemplate;
    lineTemplate.fields.push_back({"{serial}", 10, 2, tagops::FieldTemplate::As::Ascii, 0x00});
    lineTemplate.key = "key";
    return lineTemplate;
}

std::string uidText(int n)
{
    char text[17];
    std::snprintf(text, sizeof text, "E0040000000000%02X", n);
    return text;
}

class Line : public testing::Test {
protected:
    Line()
    {
        m_path =
            std::filesystem::path(testing::TempDir()) /
            (std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + ".csv");
        std::filesystem::remove(m_path);
    }
    ~Line() override { std::filesystem::remove(m_path); }

    std::unique_ptr<tagops::CsvLedger> openLedger(tagops::LineRecordSource records)
    {
        auto opened = tagops::CsvLedger::open(
            m_path, std::move(records), [] { return std::chrono::system_clock::time_point{}; });
        EXPECT_TRUE(opened.has_value()) << (opened ? "" : opened.error().message);
        return opened ? std::move(*opened) : nullptr;
    }

    tagops::BatchEnd run(Station& station, tagops::BatchWork& work, tagops::BatchProgress& progress,
                         const std::string& name = "COM4")
    {
        tagops::BatchLoop loop(station.reader.client(), name, work, progress, station.events,
                               station.clock());
        return loop.run(&station.stop);
    }

    // The journal's lines as "result uid record".
    // The journal's entries, as the file holds them now.
    std::vector<JournalEntry> entries()
    {
        std::ifstream in(m_path);
        std::vector<JournalEntry> read;
        std::string line;
        EXPECT_TRUE(std::getline(in, line) && line == tagops::kLineJournalHeader) << line;
        while (std::getline(in, line)) {
            const auto entry = tagops::parseJournalLine(line, tagops::JournalForm::Line);
            EXPECT_TRUE(entry) << line;
            if (entry)
                read.push_back(*entry);
        }
        return read;
    }

    // The journal's lines as "result uid record".
    std::vector<std::string> journal()
    {
        std::vector<std::string> lines;
        for (const JournalEntry& entry : entries())
            lines.push_back(std::string(tagops::resultName(entry.result)) + " " +
                            reader::isoText(entry.uid) + " " + entry.record.value_or("-"));
        return lines;
    }

    std::filesystem::path m_path;
    tagops::LineTemplate m_template = serialTemplate();
};

TEST_F(Line, RecordsGoToTagsInOrderEachBoundBeforeItsFirstWrite)
{
    Station station;
    // Three tags, one every 500 ms, each in the field for 400 ms.
    ASSERT_EQ(station.control("serial slix " + uidText(1) + " 3 500 400"),
              "ok serial slix " + uidText(1) + " 3 500 400");
    auto ledger = openLedger(serials(5));
    tagops::LineBatch work(*ledger, m_template, tagops::RecordSource::Rows);
    tagops::BatchProgress progress(3);
    // The journal as each tag's first write goes out.
    std::vector<std::string> atFirstWrite;
    station.reader.transport().setCommandHook([&](protocol::Frame& frame, int) {
        if (frame.code != command::kWriteSingleBlock)
            return;
        const std::string last = journal().back();
        if (atFirstWrite.empty() || atFirstWrite.back() != last)
            atFirstWrite.push_back(last);
    });

    const tagops::BatchEnd end = run(station, work, progress);

    EXPECT_FALSE(end.failure);
    EXPECT_EQ(end.counts, (BatchCounts{3, 0, 0, 0}));
    EXPECT_EQ(journal(), (std::vector<std::string>{
                             "bound " + uidText(1) + " K1", "ok " + uidText(1) + " K1",
                             "bound " + uidText(2) + " K2", "ok " + uidText(2) + " K2",
                             "bound " + uidText(3) + " K3", "ok " + uidText(3) + " K3"}));
    EXPECT_EQ(atFirstWrite, (std::vector<std::string>{"bound " + uidText(1) + " K1",
                                                      "bound " + uidText(2) + " K2",
                                                      "bound " + uidText(3) + " K3"}));
    for (int n = 1; n <= 3; ++n)
        EXPECT_EQ(station.blocks(uidText(n), 10, 2), hexOf("SN00000" + std::to_string(n)));
    EXPECT_EQ(ledger->counts(), (tagops::LedgerCounts{2, 0, 3}));
}

// A tag that leaves mid-encode keeps its record: back at another station,
// it finishes that record, and the next tag gets the next one.
TEST_F(Line, ATagThatLeftFinishesItsOwnRecordAtAnotherStation)
{
    Station first;
    Station second;
    ASSERT_EQ(first.control("tag slix " + uidText(1)), "ok tag slix " + uidText(1));
    int writes = 0;
    first.reader.transport().setCommandHook([&](protocol::Frame& frame, int) {
        if (frame.code == command::kWriteSingleBlock && ++writes == 2)
            first.control("remove " + uidText(1));
    });
    first.until = 1s;
    auto ledger = openLedger(serials(3));
    tagops::LineBatch work(*ledger, m_template, tagops::RecordSource::Rows);
    tagops::BatchProgress progress(0);
    EXPECT_EQ(run(first, work, progress, "COM4").counts, (BatchCounts{0, 1, 0, 0}));

    ASSERT_EQ(second.control("tag slix " + uidText(1)), "ok tag slix " + uidText(1));
    ASSERT_EQ(second.control("at 1000 remove " + uidText(1)), "ok at 1000 remove " + uidText(1));
    ASSERT_EQ(second.control("at 1100 tag slix " + uidText(2)),
              "ok at 1100 tag slix " + uidText(2));
    second.until = 3s;
    EXPECT_EQ(run(second, work, progress, "COM5").counts, (BatchCounts{2, 0, 0, 0}));

    EXPECT_EQ(journal(), (std::vector<std::string>{
                             "bound " + uidText(1) + " K1", "incomplete " + uidText(1) + " K1",
                             "ok " + uidText(1) + " K1", "bound " + uidText(2) + " K2",
                             "ok " + uidText(2) + " K2"}));
    EXPECT_EQ(second.blocks(uidText(1), 10, 2), hexOf("SN000001"));
    EXPECT_EQ(second.blocks(uidText(2), 10, 2), hexOf("SN000002"));
}

// The journal's lines are the records' states, read again at open: a line
// that does not follow from those before it is refused, with its number.
TEST_F(Line, AJournalWhoseLinesDoNotFollowIsRefusedByLine)
{
    const std::string header = std::string(tagops::kLineJournalHeader) + "\n";
    const std::string at = "2026-12-16T15:13:06.711Z,";
    const struct {
        std::string lines;
        std::string fault;
    } cases[] = {
        {at + uidText(1) + ",bound,,,0,,Z9\n", "line 2: record Z9 is not among the line's records"},
        {at + uidText(1) + ",bound,,,0,,K1\n" + at + uidText(2) + ",bound,,,0,,K1\n",
         "line 3: record K1 bound again, to " + uidText(2)},
        {at + uidText(1) + ",bound,,,0,,K1\n" + at + uidText(1) + ",bound,,,0,,K2\n",
         "line 3: " + uidText(1) + " bound to a second record, K2"},
        {at + uidText(1) + ",ok,,,0,,K1\n",
         "line 2: record K1 ok on " + uidText(1) + ", which it is not bound to"},
        {at + uidText(1) + ",bound,,,0,,K1\n" + at + uidText(2) + ",released,,,0,,K1\n",
         "line 3: record K1 released from " + uidText(2) + ", which does not hold it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        std::ofstream(m_path, std::ios::binary) << header + c.lines;
        const auto opened = tagops::CsvLedger::open(m_path, serials(2));
        ASSERT_FALSE(opened.has_value());
        EXPECT_EQ(opened.error().message, m_path.string() + ": " + c.fault);
    }
    // A record released is free again, for the next tag; a done one is not.
    std::ofstream(m_path, std::ios::binary)
        << header + at + uidText(1) + ",bound,,,0,,K1\n" + at + uidText(1) + ",released,,,0,,K1\n" +
               at + uidText(2) + ",bound,,,0,,K2\n" + at + uidText(2) + ",ok,,,0,,K2\n";
    auto ledger = openLedger(serials(3));
    EXPECT_EQ(ledger->counts(), (tagops::LedgerCounts{2, 0, 1}));
    const auto claim = ledger->claim(*reader::parseUid(uidText(3)), "COM4",
                                     [](const tagops::LineRecord&) { return std::nullopt; });
    ASSERT_TRUE(claim.has_value());
    EXPECT_EQ(claim->kind, tagops::Claim::Kind::Bound);
    EXPECT_EQ(claim->record->key, "K1");
    const auto done = ledger->claim(*reader::parseUid(uidText(2)), "COM4",
                                    [](const tagops::LineRecord&) { return std::nullopt; });
    ASSERT_TRUE(done.has_value());
    EXPECT_EQ(done->kind, tagops::Claim::Kind::Done);
}

// A release gives a bound record back and names the UID that held it; a
// record that is not there, free or done is refused as the record's fault,
// not the journal's, and the journal gains nothing.
TEST_F(Line, AReleaseGivesABoundRecordBackAndRefusesTheOthers)
{
    const std::string header = std::string(tagops::kLineJournalHeader) + "\n";
    const std::string at = "2026-12-16T15:13:06.711Z,";
    const std::string lines = header + at + uidText(1) + ",bound,,,0,,K1\n" + at + uidText(2) +
                              ",bound,,,0,,K2\n" + at + uidText(2) + ",ok,,,0,,K2\n";
    std::ofstream(m_path, std::ios::binary) << lines;
    auto ledger = openLedger(serials(3));
    const struct {
        const char* key;
        std::string message;
    } refusals[] = {
        {"K9", "record K9 is not among the line's records"},
        {"K3", "record K3 is not bound to a tag"},
        {"K2", "record K2 is done, on " + uidText(2)},
    };
    for (const auto& [key, message] : refusals)
        EXPECT_EQ(ledger->release(key).error(),
                  (tagops::LedgerFailure{tagops::LedgerFailure::Kind::Refused, message}))
            << key;
    EXPECT_EQ(journal().size(), 3u);
    EXPECT_EQ(ledger->release("K1").value(), *reader::parseUid(uidText(1)));
    EXPECT_EQ(journal().back(), "released " + uidText(1) + " K1");
    EXPECT_EQ(ledger->counts(), (tagops::LedgerCounts{2, 0, 1}));
}

// A tag whose record is done is skipped with nothing written; when every
// record is done, the batch ends.
TEST_F(Line, ADoneTagIsSkippedAndTheLineEndsWithItsLastRecord)
{
    Station station;
    ASSERT_EQ(station.control("tag slix " + uidText(1)), "ok tag slix " + uidText(1));
    ASSERT_EQ(station.control("at 500 remove " + uidText(1)), "ok at 500 remove " + uidText(1));
    ASSERT_EQ(station.control("at 600 tag slix " + uidText(1)), "ok at 600 tag slix " + uidText(1));
    ASSERT_EQ(station.control("at 1000 remove " + uidText(1)), "ok at 1000 remove " + uidText(1));
    ASSERT_EQ(station.control("at 1100 tag slix " + uidText(2)),
              "ok at 1100 tag slix " + uidText(2));
    auto ledger = openLedger(serials(2));
    tagops::LineBatch work(*ledger, m_template, tagops::RecordSource::Rows);
    tagops::BatchProgress progress(0);
    std::vector<int> writesAt; // the index among the commands of each write
    station.reader.transport().setCommandHook([&](protocol::Frame& frame, int number) {
        if (frame.code == command::kWriteSingleBlock)
            writesAt.push_back(number);
    });

    const tagops::BatchEnd end = run(station, work, progress);

    EXPECT_FALSE(end.failure);
    EXPECT_EQ(end.counts, (BatchCounts{2, 0, 0, 1}));
    EXPECT_EQ(station.events.lines,
              (std::vector<std::string>{"tag " + uidText(1) + " ok K1", "waiting tag to leave 1",
                                        "waiting tag 0", "tag " + uidText(1) + " skipped K1",
                                        "waiting tag to leave 1", "waiting tag 0",
                                        "tag " + uidText(2) + " ok K2"}));
    EXPECT_EQ(writesAt.size(), 4u); // blocks 10 and 11 of each of the two tags
}

// The line's last record finished by a station of another process: a
// station that waits learns it within a second and ends, as one that
// finished the last record itself does. Here it waits for the tag that
// found no record free to leave its field.
TEST_F(Line, AWaitingStationEndsOnceTheLineIsDoneElsewhere)
{
    Station station;
    station.until = 30s;
    ASSERT_EQ(station.control("tag slix " + uidText(1)), "ok tag slix " + uidText(1));
    auto ledger = openLedger(serials(1));
    // The one record is another station's tag's, not done yet.
    const reader::Uid elsewhere = *reader::parseUid(uidText(9));
    const auto anyFits = [](const tagops::LineRecord&) -> std::optional<tagops::RecordRefusal> {
        return std::nullopt;
    };
    ASSERT_EQ(ledger->claim(elsewhere, "COM7", anyFits)->kind, tagops::Claim::Kind::Bound);
    tagops::LineBatch work(*ledger, m_template, tagops::RecordSource::Rows);
    tagops::BatchProgress progress(0);
    std::optional<std::chrono::steady_clock::time_point> doneAt;
    support::CoreTransport& transport = station.reader.transport();
    transport.setCommandHook([&](protocol::Frame& frame, int) {
        EXPECT_NE(frame.code, command::kWriteSingleBlock);
        if (doneAt || transport.now().time_since_epoch() < 2s)
            return;
        JournalEntry ok;
        ok.uid = elsewhere;
        ok.record = "K1";
        ASSERT_EQ(ledger->record(ok, "COM7"), std::nullopt);
        doneAt = transport.now();
    });

    const tagops::BatchEnd end = run(station, work, progress);

    ASSERT_TRUE(doneAt);
    EXPECT_FALSE(end.failure);
    EXPECT_FALSE(station.stop.load()); // it ended by itself, not at `until`
    EXPECT_EQ(end.counts, (BatchCounts{}));
    EXPECT_EQ(station.events.lines.back(), "waiting record 1");
    EXPECT_LE(transport.now() - *doneAt, tagops::kDoneElsewhereInterval + tagops::kPollInterval);
}

// Without a base image, a record is checked against each tag's memory: a
// tag it does not fit fails with the refusal, nothing written, and the
// record stays free for the next tag, which it fits.
TEST_F(Line, ARecordThatDoesNotFitTheTagStaysFreeForTheNext)
{
    m_template.fields = {{"{serial}", 40, 2, tagops::FieldTemplate::As::Ascii, 0x00}};
    Station station;
    ASSERT_EQ(station.control("tag slix " + uidText(1)), "ok tag slix " + uidText(1));
    ASSERT_EQ(station.control("at 500 remove " + uidText(1)), "ok at 500 remove " + uidText(1));
    ASSERT_EQ(station.control("at 600 tag tagit E007000000000001"),
              "ok at 600 tag tagit E007000000000001");
    auto ledger = openLedger(serials(2));
    tagops::LineBatch work(*ledger, m_template, tagops::RecordSource::Rows);
    tagops::BatchProgress progress(1);
    std::vector<std::string> writes; // the UIDs the writes named
    station.reader.transport().setCommandHook([&](protocol::Frame& frame, int) {
        if (frame.code == command::kWriteSingleBlock)
            writes.push_back(
                protocol::hexText(protocol::Bytes(frame.data.begin() + 1, frame.data.begin() + 9)));
    });

    const tagops::BatchEnd end = run(station, work, progress);

    EXPECT_EQ(end.counts, (BatchCounts{1, 0, 1, 0}));
    const std::vector<std::string> lines = journal();
    EXPECT_EQ(lines,
              (std::vector<std::string>{"failed " + uidText(1) + " -", "bound E007000000000001 K1",
                                        "ok E007000000000001 K1"}));
    const tagops::RecordRefusal refusal =
        tagops::recordContent(m_template, serials(1).records[0], *reader::parseUid(uidText(1)), 4,
                              28)
            .error();
    EXPECT_EQ(entries().front().reason, tagops::refusalLine(refusal));
    EXPECT_EQ(writes, std::vector<std::string>(2, "01000000000007E0"));
}

// Two stations racing for the records, with every tag presented to both:
// no record on two tags, no tag with two records.
TEST_F(Line, TwoStationsRacingNeverShareARecord)
{
    constexpr int kTags = 40;
    Station first;
    Station second;
    for (Station* station : {&first, &second}) {
        ASSERT_TRUE(
            station->control("serial slix " + uidText(1) + " " + std::to_string(kTags) + " 300 250")
                .starts_with("ok"));
        station->until = std::chrono::milliseconds(300 * kTags + 500);
    }
    auto ledger = openLedger(serials(kTags + 10));
    tagops::LineBatch work(*ledger, m_template, tagops::RecordSource::Rows);
    tagops::BatchProgress progress(0);

    std::thread other([&] { run(second, work, progress, "COM5"); });
    run(first, work, progress, "COM4");
    other.join();

    std::map<std::string, std::string> recordOf; // by UID
    std::set<std::string> bound;                 // the records bound
    for (const std::string& line : journal()) {
        const std::string uid = line.substr(line.find(' ') + 1, 16);
        const std::string record = line.substr(line.rfind(' ') + 1);
        if (line.starts_with("bound ")) {
            EXPECT_TRUE(bound.insert(record).second) << "bound twice: " << record;
            EXPECT_TRUE(recordOf.emplace(uid, record).second) << uid << " bound twice";
        } else if (record != "-") {
            EXPECT_EQ(recordOf.at(uid), record) << line;
        }
    }
    EXPECT_EQ(recordOf.size(), static_cast<std::size_t>(kTags));
    EXPECT_EQ(ledger->counts(), (tagops::LedgerCounts{10, 0, kTags}));
    // Each tag is a tag of its own at each station: one of the two holds
    // the tag's record, the other the same or what it held before.
    for (const auto& [uid, record] : recordOf) {
        const std::string serial =
            hexOf("SN0000" + std::string(record.size() == 2 ? "0" : "") + record.substr(1));
        const std::string atFirst = first.blocks(uid, 10, 2);
        const std::string atSecond = second.blocks(uid, 10, 2);
        EXPECT_TRUE(atFirst == serial || atSecond == serial) << uid;
        for (const std::string& held : {atFirst, atSecond})
            EXPECT_TRUE(held == serial || held == "28292A2B2C2D2E2F") << uid << " " << held;
    }
}

// A ledger that cannot answer for a while: a CSV ledger whose claims and
// lines are refused as Unavailable the first times they come.
class AwayLedger : public tagops::RecordLedger {
public:
    AwayLedger(tagops::RecordLedger& ledger, support::CoreTransport& clock)
        : m_ledger(ledger), m_clock(clock)
    {
    }

    int claimsAway = 0;
    int recordsAway = 0;
    std::vector<std::string> calls; // "claim 0 ms away", "record 1500 ms"

    protocol::Expected<tagops::Claim, tagops::LedgerFailure>
    claim(const reader::Uid& uid, std::string_view station, const tagops::RecordFit& fits) override
    {
        if (away("claim", claimsAway))
            return protocol::unexpected(kAway);
        return m_ledger.claim(uid, station, fits);
    }
    std::optional<tagops::LedgerFailure> record(const JournalEntry& entry,
                                                std::string_view station) override
    {
        if (away("record", recordsAway))
            return kAway;
        return m_ledger.record(entry, station);
    }
    protocol::Expected<reader::Uid, tagops::LedgerFailure> release(std::string_view key) override
    {
        return m_ledger.release(key);
    }
    protocol::Expected<tagops::LedgerCounts, tagops::LedgerFailure> counts() override
    {
        return m_ledger.counts();
    }

private:
    inline static const tagops::LedgerFailure kAway{tagops::LedgerFailure::Kind::Unavailable,
                                                    "the database is away"};

    bool away(const char* call, int& times)
    {
        const auto now =
            std::chrono::duration_cast<std::chrono::milliseconds>(m_clock.now().time_since_epoch());
        const bool isAway = times > 0;
        calls.push_back(std::string(call) + " " + std::to_string(now.count() / 100 * 100) + " ms" +
                        (isAway ? " away" : ""));
        times -= isAway ? 1 : 0;
        return isAway;
    }

    tagops::RecordLedger& m_ledger;
    support::CoreTransport& m_clock;
};

// Away at the claim: nothing is written, and the ledger is asked again after
// pauses of 0.5, 1 and 2 s. Away at the tag's line: the line is kept, no new
// tag is begun, and the line is journaled once the ledger is back.
TEST_F(Line, ALedgerAwayHoldsTheStationAndItsLineUntilItIsBack)
{
    Station station;
    ASSERT_EQ(station.control("tag slix " + uidText(1)), "ok tag slix " + uidText(1));
    ASSERT_EQ(station.control("at 4000 remove " + uidText(1)), "ok at 4000 remove " + uidText(1));
    ASSERT_EQ(station.control("at 4100 tag slix " + uidText(2)),
              "ok at 4100 tag slix " + uidText(2));
    auto csv = openLedger(serials(2));
    AwayLedger ledger(*csv, station.reader.transport());
    ledger.claimsAway = 3;
    ledger.recordsAway = 2;
    tagops::LineBatch work(ledger, m_template, tagops::RecordSource::Rows);
    tagops::BatchProgress progress(1);
    std::vector<std::string> written; // while the ledger was away
    station.reader.transport().setCommandHook([&](protocol::Frame& frame, int) {
        if (frame.code == command::kWriteSingleBlock)
            written.push_back(ledger.calls.back());
    });

    const tagops::BatchEnd end = run(station, work, progress);

    EXPECT_FALSE(end.failure);
    EXPECT_EQ(end.counts, (BatchCounts{1, 0, 0, 0}));
    EXPECT_EQ(ledger.calls, (std::vector<std::string>{"claim 0 ms away", "claim 500 ms away",
                                                      "claim 1500 ms away", "claim 3500 ms",
                                                      "record 3500 ms away", "record 4000 ms away",
                                                      "record 5000 ms"}));
    EXPECT_EQ(written, (std::vector<std::string>(2, "claim 3500 ms")));
    EXPECT_EQ(station.events.lines,
              (std::vector<std::string>{"waiting ledger 1", "waiting ledger 1", "waiting ledger 0",
                                        "waiting ledger 1", "tag " + uidText(1) + " ok K1"}));
    EXPECT_EQ(journal(), (std::vector<std::string>{"bound " + uidText(1) + " K1",
                                                   "ok " + uidText(1) + " K1"}));
}

} // namespace
