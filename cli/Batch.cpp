#include "cli/Batch.h"

#include "cli/Confirm.h"
#include "cli/ExitCode.h"
#include "cli/Text.h"
#include "cli/WholeTag.h"

#include "platform/readerlib/ProgramSetup.h"
#include "platform/readerlib/SerialLog.h"
#include "platform/readerlib/SerialTransport.h"
#include "tagops/Batch.h"
#include "tagops/BlockList.h"
#include "tagops/Change.h"
#include "tagops/CsvLedger.h"
#include "tagops/Journal.h"
#include "tagops/LineBatch.h"
#include "tagops/LineTemplate.h"
#include "tagops/PgLine.h"

#include <QThread>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace cli {
namespace {

using tagops::Awaited;
using tagops::BatchCounts;
using tagops::EncodeResult;
using tagops::JournalEntry;
using SteadyClock = std::chrono::steady_clock;

// The refusals of a line's records printed one by one at most; the rest are
// counted.
constexpr std::size_t kRefusalsShown = 20;

// The locks every tag gets.
struct Locks {
    std::vector<int> blocks;
    bool afi = false;
    bool dsfid = false;

    bool any() const { return !blocks.empty() || afi || dsfid; }
};

// "blocks 0-1, the AFI and the DSFID".
std::string locksText(const Locks& locks)
{
    std::vector<std::string> items;
    if (!locks.blocks.empty())
        items.push_back((locks.blocks.size() == 1 ? "block " : "blocks ") +
                        tagops::blockListText(locks.blocks));
    if (locks.afi)
        items.push_back(tagops::describe(tagops::Item::afi()));
    if (locks.dsfid)
        items.push_back(tagops::describe(tagops::Item::dsfid()));
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i)
        text += (i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + items[i];
    return text;
}

// "0-1,afi", as the journal writes it; "none".
std::string itemsText(const tagops::ItemSet& items)
{
    return items.empty() ? "none" : tagops::itemSetText(items);
}

// "1 line", "3 lines".
std::string counted(std::size_t count, const char* one, const char* many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// "COM4".
std::string stationName(int port)
{
    return "COM" + std::to_string(port);
}

// What the loop waits for: its key for scripts, and the line for people.
struct Waiting {
    const char* key;
    std::string text;
};

Waiting waitingFor(Awaited awaited, int tags)
{
    switch (awaited) {
    case Awaited::Tag:
        break;
    case Awaited::OneTag:
        return {"one tag", std::to_string(tags) + " tags in the field: leave one"};
    case Awaited::TagToLeave:
        return {"tag to leave", "waiting for the tag to leave"};
    case Awaited::Reader:
        return {"reader", "waiting for the reader to answer"};
    case Awaited::Record:
        return {"record", "no record free: waiting for the tag to leave"};
    case Awaited::Ledger:
        return {"ledger", "waiting for the line's database"};
    }
    return {"tag", "waiting for a tag"};
}

// The status lines on a terminal, rewritten in place: one for a batch on
// one reader; one a station and a summary line beneath for stations. The
// lines written above them clear them first.
class StatusBoard {
public:
    explicit StatusBoard(std::FILE* terminal) : m_terminal(terminal) {}

    void show(const std::vector<std::string>& rows)
    {
        if (!m_terminal)
            return;
        home();
        for (std::size_t i = 0; i < rows.size(); ++i)
            std::fprintf(m_terminal, "%s%s", i == 0 ? "" : "\n", rows[i].c_str());
        std::fflush(m_terminal);
        m_shown = rows.size();
    }
    void clear()
    {
        if (!m_terminal || m_shown == 0)
            return;
        home();
        std::fflush(m_terminal);
        m_shown = 0;
    }

private:
    // Back to the start of the first line shown, everything from there on
    // cleared.
    void home()
    {
        if (m_shown > 1)
            std::fprintf(m_terminal, "\033[%zuA", m_shown - 1);
        std::fputs("\r\033[J", m_terminal);
    }

    std::FILE* m_terminal;
    std::size_t m_shown = 0;
};

// "12/100 ok, 1 failed | 42.0/min".
std::string progressText(const BatchCounts& counts, int count, double perMinute)
{
    std::string text = std::to_string(counts.ok);
    if (count > 0)
        text += "/" + std::to_string(count);
    text += " ok";
    for (const auto& [number, name] :
         {std::pair{counts.incomplete, "incomplete"}, std::pair{counts.failed, "failed"},
          std::pair{counts.skipped, "skipped"}})
        if (number > 0)
            text += ", " + std::to_string(number) + " " + name;
    return text + " | " + oneDecimal(perMinute) + "/min";
}

BatchCounts operator+(BatchCounts a, const BatchCounts& b)
{
    return {a.ok + b.ok, a.incomplete + b.incomplete, a.failed + b.failed, a.skipped + b.skipped};
}

// What the user sees of a batch: its lines and its status lines, for every
// station, one station at a time.
class BatchScreen {
public:
    BatchScreen(Output& output, std::FILE* terminal, int count, std::vector<std::string> stations)
        : m_output(output), m_board(output.json() ? nullptr : terminal),
          m_tagLines(!terminal || output.json()), m_count(count), m_stations(std::move(stations)),
          m_rows(m_stations.size()), m_counts(m_stations.size())
    {
        if (hasStations())
            for (std::size_t i = 0; i < m_stations.size(); ++i)
                m_rows[i] = m_stations[i] + ": opening the port";
    }

    bool tagLines() const { return m_tagLines; }
    bool hasStations() const { return !m_stations.front().empty(); }
    const std::string& station(std::size_t index) const { return m_stations[index]; }

    // A result above the status lines, where it prints anything.
    void line(const Result& result)
    {
        const std::lock_guard lock(m_mutex);
        if (!m_output.shows(result))
            return;
        m_board.clear();
        m_output.result(result);
        redraw();
    }

    // The station's status line, and its counts.
    void status(std::size_t station, const BatchCounts& counts, const std::string& text)
    {
        const std::lock_guard lock(m_mutex);
        m_counts[station] = counts;
        m_rows[station] = text;
        redraw();
    }

    double ratePerMinute(const BatchCounts& counts) const
    {
        const double seconds = elapsedSeconds();
        return seconds > 0 ? counts.ok * 60.0 / seconds : 0.0;
    }
    int count() const { return m_count; }

    // Each station's counts and how it ended, then the batch's.
    void summary(const std::vector<std::optional<tagops::EngineFailure>>& ends)
    {
        const std::lock_guard lock(m_mutex);
        m_board.clear();
        BatchCounts total;
        for (std::size_t i = 0; i < m_counts.size(); ++i) {
            total = total + m_counts[i];
            if (!hasStations())
                continue;
            const BatchCounts& c = m_counts[i];
            const std::optional<tagops::EngineFailure>& end = ends[i];
            m_output.result({"station",
                             {{"station", "", m_stations[i]},
                              {"ok", "", c.ok},
                              {"incomplete", "", c.incomplete},
                              {"failed", "", c.failed},
                              {"skipped", "", c.skipped},
                              {"ended", "", end ? Value(end->message) : Value(nullptr)}},
                             m_stations[i] + ": " + std::to_string(c.ok) + " ok, " +
                                 std::to_string(c.incomplete) + " incomplete, " +
                                 std::to_string(c.failed) + " failed, " +
                                 std::to_string(c.skipped) + " skipped" +
                                 (end ? "; ended: " + end->message : "")});
        }
        const double seconds = elapsedSeconds();
        const double perMinute = ratePerMinute(total);
        m_output.result(
            {"summary",
             {{"ok", "ok", total.ok},
              {"incomplete", "incomplete", total.incomplete},
              {"failed", "failed", total.failed},
              {"skipped", "skipped", total.skipped},
              {"seconds", "time", seconds, oneDecimal(seconds) + " s"},
              {"per_minute", "rate", perMinute, oneDecimal(perMinute) + " tags a minute"}}});
    }

private:
    void redraw()
    {
        std::vector<std::string> rows = m_rows;
        if (hasStations()) {
            BatchCounts total;
            for (const BatchCounts& counts : m_counts)
                total = total + counts;
            rows.push_back("all: " + progressText(total, m_count, ratePerMinute(total)));
        }
        m_board.show(rows);
    }

    double elapsedSeconds() const
    {
        return std::chrono::duration<double>(SteadyClock::now() - m_start).count();
    }

    std::mutex m_mutex;
    Output& m_output;
    StatusBoard m_board;
    bool m_tagLines; // a line for every tag, not only for those not encoded
    int m_count;
    std::vector<std::string> m_stations; // one empty name: a batch without stations
    std::vector<std::string> m_rows;     // each station's status line
    std::vector<BatchCounts> m_counts;   // each station's, as its loop last told them
    SteadyClock::time_point m_start = SteadyClock::now();
};

// What the user sees of one station's loop.
class StationReport : public tagops::BatchObserver {
public:
    // `afi` and `dsfid`: what each tag's are written with.
    StationReport(BatchScreen& screen, std::size_t index, std::optional<std::uint8_t> afi,
                  std::optional<std::uint8_t> dsfid, bool line)
        : m_screen(screen), m_index(index), m_station(screen.station(index)), m_afi(afi),
          m_dsfid(dsfid), m_line(line)
    {
    }

    void waiting(Awaited awaited, int tags) override
    {
        m_awaited = awaited;
        m_tags = tags;
        const Waiting waiting = waitingFor(awaited, tags);
        // People read the wait on the status line, but for the tags to take
        // away.
        m_screen.line(
            named({"waiting",
                   {{"for", "", waiting.key}, {"tags", "", tags}},
                   awaited == Awaited::OneTag ? std::optional(waiting.text) : std::nullopt}));
        refresh();
    }

    void tagDone(const JournalEntry& entry, long long exchanges, const BatchCounts& counts) override
    {
        m_counts = counts;
        m_last = reader::isoText(entry.uid) + " " + tagops::resultName(entry.result);
        if (m_screen.tagLines() || entry.result != EncodeResult::Ok) {
            std::vector<Field> fields{
                {"time", "", tagops::journalTime(entry.time)},
                {"uid", "", reader::isoText(entry.uid)},
                {"result", "", tagops::resultName(entry.result)},
                {"blocks_written", "", entry.written.blocks},
                {"afi_written", "", entry.written.afi ? m_afi : std::nullopt},
                {"dsfid_written", "", entry.written.dsfid ? m_dsfid : std::nullopt},
                {"locks_set", "",
                 Json{{"blocks", entry.locksSet.blocks},
                      {"afi", entry.locksSet.afi},
                      {"dsfid", entry.locksSet.dsfid}}},
                {"milliseconds", "", entry.milliseconds},
                {"reason", "", entry.reason}};
            if (m_line)
                fields.push_back({"record", "", entry.record});
            fields.push_back({"exchanges", "", exchanges});
            m_screen.line(named({"tag", std::move(fields), tagText(entry)}));
        }
        refresh();
    }

    // The station's loop has ended for `failure`, the others going on.
    void ended(const tagops::EngineFailure& failure)
    {
        const Problem problem = problemOf(failure, m_station);
        m_ended = failure.message;
        m_screen.line(
            named({"station_ended",
                   {{"exit", "", static_cast<int>(problem.code)}, {"message", "", failure.message}},
                   "ended: " + failure.message + "; the other stations go on"}));
        refresh();
    }

private:
    // "E004000000000001 ok: written 0-26,afi, locked 0-1,afi, 412 ms".
    std::string tagText(const JournalEntry& entry) const
    {
        const std::string uid = reader::isoText(entry.uid);
        const std::string record = m_line && entry.record ? " record " + *entry.record : "";
        const std::string done = "written " + itemsText(entry.written) + ", locked " +
                                 itemsText(entry.locksSet) + ", " +
                                 std::to_string(entry.milliseconds) + " ms";
        switch (entry.result) {
        case EncodeResult::Ok:
            break;
        case EncodeResult::Skipped:
            return uid + " skipped: " +
                   (m_line ? "its" + record + " is done" : "already ok in the journal");
        case EncodeResult::Incomplete:
        case EncodeResult::Failed:
            return uid + record + " " + tagops::resultName(entry.result) + ": " + entry.reason +
                   " (" + done + ")";
        case EncodeResult::Bound:
        case EncodeResult::Released:
            return uid + record + " " + tagops::resultName(entry.result);
        }
        return uid + record + " ok: " + done;
    }

    // A station's result names it: the first member for scripts, the
    // line's start for people.
    Result named(Result result) const
    {
        if (m_station.empty())
            return result;
        result.fields.insert(result.fields.begin(), Field{"station", "", m_station});
        if (result.line)
            result.line = m_station + ": " + *result.line;
        return result;
    }

    // "12/100 ok, 1 failed | 42.0/min | last E004000000000012 ok | waiting for a tag".
    void refresh()
    {
        std::string text =
            m_station.empty()
                ? progressText(m_counts, m_screen.count(), m_screen.ratePerMinute(m_counts))
                : m_station + ": " + std::to_string(m_counts.ok) + " ok";
        if (!m_last.empty())
            text += " | last " + m_last;
        text += " | " + (m_ended ? "ended: " + *m_ended : waitingFor(m_awaited, m_tags).text);
        m_screen.status(m_index, m_counts, text);
    }

    BatchScreen& m_screen;
    std::size_t m_index;
    const std::string m_station; // empty without stations
    std::optional<std::uint8_t> m_afi;
    std::optional<std::uint8_t> m_dsfid;
    bool m_line; // a line's batch: its tags name their records
    BatchCounts m_counts;
    Awaited m_awaited = Awaited::Tag;
    int m_tags = 0;
    std::string m_last;
    std::optional<std::string> m_ended;
};

// A file's text; CommandFailed (FileError) when it cannot be read.
std::string fileText(const std::string& file, const char* what)
{
    const std::string cannot = std::string("cannot use the ") + what + ": " + file + ": ";
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw CommandFailed(
            {ExitCode::FileError, cannot + "cannot open: " + std::strerror(errno), {}});
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad())
        throw CommandFailed({ExitCode::FileError, cannot + "cannot read", {}});
    return text;
}

// What the numbers of the batch's records count.
tagops::RecordSource sourceOf(const command::Batch& batch)
{
    return batch.counter ? tagops::RecordSource::Counter : tagops::RecordSource::Rows;
}

// Every refusal of the records, one a line up to kRefusalsShown, then how
// many more; and the problem that ends the command.
[[noreturn]] void refuseRecords(const std::vector<tagops::RecordRefusal>& refusals,
                                tagops::RecordSource source, Output& output)
{
    for (std::size_t i = 0; i < refusals.size() && i < kRefusalsShown; ++i)
        output.result(
            {"refused",
             {{source == tagops::RecordSource::Counter ? "record" : "row", "", refusals[i].number},
              {"column", "", refusals[i].column > 0 ? Value(refusals[i].column) : Value(nullptr)},
              {"message", "", refusals[i].message}},
             tagops::refusalLine(refusals[i], source)});
    if (refusals.size() > kRefusalsShown)
        output.result({"refused_more",
                       {{"records", "", refusals.size() - kRefusalsShown}},
                       "and " + std::to_string(refusals.size() - kRefusalsShown) + " more"});
    throw CommandFailed(
        {ExitCode::RecordRefused,
         counted(refusals.size(), "record", "records") + " refused; nothing was sent",
         {{"refused", refusals.size()}}});
}

// A production line's ledger and template.
struct LineBasis {
    std::unique_ptr<tagops::LineTemplate> lineTemplate;
    std::unique_ptr<tagops::RecordLedger> ledger;
};

// The records of a line as the command gives them, every one checked
// against the template before any tag is touched.
tagops::LineRecordSource lineRecords(const command::Batch& batch,
                                     const tagops::LineTemplate& lineTemplate, Output& output)
{
    if (batch.counter) {
        // A counter has no columns for the template to name.
        if (std::vector<tagops::RecordRefusal> refusals =
                tagops::checkRecords(lineTemplate, tagops::LineRecords{});
            !refusals.empty())
            refuseRecords(refusals, sourceOf(batch), output);
        return *batch.counter;
    }
    return checkedCsvRecords(batch.records, lineTemplate, output);
}

// Asks on the terminal before a batch that locks, unless --yes says so.
void confirmLocks(const Invocation& invocation, const Locks& locks)
{
    if (!locks.any() || invocation.yes)
        return;
    if (!canAsk())
        throw CommandFailed({ExitCode::Usage,
                             "a lock cannot be undone: confirm it on a terminal, or give --yes; "
                             "nothing was sent",
                             {}});
    if (!confirmed("Lock " + locksText(locks) +
                   " of every tag of this batch? A lock cannot be undone."))
        throw CommandFailed({ExitCode::Usage, "batch not begun: the locks not confirmed", {}});
}

// The line's template, and the ledger that binds its records to tags: the
// line's journal beside the records the command names, or the line's
// database, which holds them all. The template's locks are confirmed before
// the journal is touched, unless the command only gives a record back.
LineBasis lineOf(const Invocation& invocation, const command::Batch& batch, Output& output)
{
    if (batch.onDatabase()) {
        protocol::Expected<tagops::DatabaseLine, tagops::LedgerFailure> line =
            tagops::openDatabaseLine(batch.database);
        if (!line)
            throw CommandFailed(problemOf(line.error()));
        const tagops::LineTemplate& lineTemplate = line->lineTemplate;
        if (!batch.release)
            confirmLocks(invocation,
                         {lineTemplate.lockBlocks, lineTemplate.lockAfi, lineTemplate.lockDsfid});
        return {std::make_unique<tagops::LineTemplate>(std::move(line->lineTemplate)),
                std::move(line->ledger)};
    }
    protocol::Expected<tagops::LineTemplate, tagops::FileError> read =
        tagops::readLineTemplate(batch.lineTemplate);
    if (!read)
        throw CommandFailed(
            {ExitCode::FileError, "cannot use the template: " + read.error().message, {}});
    auto lineTemplate = std::make_unique<tagops::LineTemplate>(std::move(*read));
    tagops::LineRecordSource records = lineRecords(batch, *lineTemplate, output);
    if (!batch.release)
        confirmLocks(invocation,
                     {lineTemplate->lockBlocks, lineTemplate->lockAfi, lineTemplate->lockDsfid});
    auto ledger = tagops::CsvLedger::open(batch.journal, std::move(records));
    if (!ledger)
        throw CommandFailed(
            {ExitCode::FileError, "cannot use the journal: " + ledger.error().message, {}});
    return {std::move(lineTemplate), std::move(*ledger)};
}

tagops::Journal openJournal(const std::string& file)
{
    protocol::Expected<tagops::Journal, tagops::FileError> opened = tagops::Journal::open(file);
    if (!opened)
        throw CommandFailed(
            {ExitCode::FileError, "cannot use the journal: " + opened.error().message, {}});
    return std::move(*opened);
}

// What a batch works with, from its command: a batch of one image's journal,
// or a line's ledger and template; and the work on each tag.
class BatchBasis {
public:
    BatchBasis(const Invocation& invocation, const command::Batch& batch, Output& output)
    {
        if (batch.isLine()) {
            m_line = lineOf(invocation, batch, output);
            const tagops::LineTemplate& lineTemplate = *m_line.lineTemplate;
            if (lineTemplate.image) {
                m_afi = lineTemplate.image->afi;
                m_dsfid = lineTemplate.image->dsfid;
            }
            m_work =
                std::make_unique<tagops::LineBatch>(*m_line.ledger, lineTemplate, sourceOf(batch));
            return;
        }
        const tagops::EncodeOrder order{imageFile(batch.image, output), batch.lockBlocks,
                                        batch.lockAfi, batch.lockDsfid};
        confirmLocks(invocation, {batch.lockBlocks, batch.lockAfi, batch.lockDsfid});
        m_journal = std::make_unique<tagops::Journal>(openJournal(batch.journal));
        m_afi = order.image.afi;
        m_dsfid = order.image.dsfid;
        m_work = std::make_unique<tagops::ImageBatch>(*m_journal, order, batch.rewrite);
    }

    bool isLine() const { return m_line.ledger != nullptr; }
    tagops::BatchWork& work() { return *m_work; }
    std::optional<std::uint8_t> afi() const { return m_afi; }
    std::optional<std::uint8_t> dsfid() const { return m_dsfid; }

    // What the journal held at start, where it held anything.
    void reportJournal(const std::string& file, Output& output)
    {
        if (m_journal) {
            if (m_journal->entries().empty())
                return;
            const std::size_t done = m_journal->doneCount();
            output.result(
                {"journal",
                 {{"file", "", file}, {"lines", "", m_journal->entries().size()}, {"ok", "", done}},
                 file + ": " + counted(m_journal->entries().size(), "line", "lines") + ", " +
                     counted(done, "tag ok, which is skipped", "tags ok, which are skipped")});
            return;
        }
        const protocol::Expected<tagops::LedgerCounts, tagops::LedgerFailure> counts =
            m_line.ledger->counts();
        if (!counts || counts->bound + counts->done == 0)
            return;
        output.result({"line",
                       {{"file", "", file},
                        {"done", "", counts->done},
                        {"bound", "", counts->bound},
                        {"free", "", counts->free}},
                       file + ": " + counted(counts->done, "record done", "records done") + ", " +
                           std::to_string(counts->bound) + " bound to tags not done, " +
                           std::to_string(counts->free) + " free"});
    }

    // Gives the record `key` back; CommandFailed when it cannot be.
    void release(const std::string& key, Output& output)
    {
        const protocol::Expected<reader::Uid, tagops::LedgerFailure> released =
            m_line.ledger->release(key);
        // The journal's own failure is a file's; a refusal, the record's.
        if (!released)
            throw CommandFailed({released.error().kind == tagops::LedgerFailure::Kind::Refused
                                     ? ExitCode::RecordRefused
                                     : ExitCode::FileError,
                                 released.error().message,
                                 {}});
        const std::string uid = reader::isoText(*released);
        output.result({"released",
                       {{"record", "", key}, {"uid", "", uid}},
                       "record " + key + " released from " + uid + ": the next tag gets it"});
    }

private:
    LineBasis m_line;
    std::unique_ptr<tagops::Journal> m_journal;
    std::unique_ptr<tagops::BatchWork> m_work;
    std::optional<std::uint8_t> m_afi;
    std::optional<std::uint8_t> m_dsfid;
};

// Where the batch's journal is, as the user named it.
std::string journalName(const command::Batch& batch)
{
    return batch.onDatabase() ? tagops::databaseName(batch.database) : batch.journal;
}

// A station's thread: its session on its own port, and its loop.
class Station {
public:
    Station(const Invocation& invocation, int port, BatchScreen& screen, std::size_t index,
            BatchBasis& basis)
        : m_port(port), m_report(screen, index, basis.afi(), basis.dsfid(), basis.isLine()),
          m_name(stationName(port)), m_named(screen.hasStations()), m_work(basis.work()),
          m_session(std::make_unique<readerlib::SerialTransport>()),
          m_client(m_session, invocation.address)
    {
        // Here, on one thread for all: the port map read from the settings,
        // and the trace, which is the program's.
        readerlib::configureSession(m_session, invocation.ports, invocation.trace);
        m_session.setLogSink(readerlib::serialTrace());
    }

    // Opens the port on the station's thread, then waits for `go`: true, the
    // loop runs until it ends; false, the port is closed again.
    void start(tagops::BatchProgress& progress, const std::atomic<bool>& stop,
               std::shared_future<bool> go)
    {
        // A thread Qt starts: the serial port's notifiers need one.
        m_thread.reset(QThread::create([this, &progress, &stop, go] { run(progress, stop, go); }));
        m_thread->start();
    }
    // The port's problem, when it did not open; once the thread has opened
    // it or failed.
    std::optional<Problem> opened() { return m_opened.get_future().get(); }
    void join() { m_thread->wait(); }
    // Why the station ended before the batch, if it did.
    const std::optional<tagops::EngineFailure>& failure() const { return m_failure; }
    // The problem the station ended with, if it did.
    std::optional<Problem> problem() const
    {
        if (!m_failure)
            return std::nullopt;
        return problemOf(*m_failure, m_named ? m_name : "batch");
    }

private:
    void run(tagops::BatchProgress& progress, const std::atomic<bool>& stop,
             const std::shared_future<bool>& go)
    {
        // The port is opened on the thread that uses it.
        const readerlib::OpenResult result = m_client.open(m_port);
        if (result != readerlib::OpenResult::Opened) {
            m_opened.set_value(
                Problem{ExitCode::PortNotOpened,
                        "cannot open " + m_name + ": " +
                            readerlib::describeOpenFailure(m_port, m_session.devicePath(), result),
                        {}});
            return;
        }
        m_opened.set_value(std::nullopt);
        if (go.get()) {
            tagops::BatchLoop loop(m_client, m_name, m_work, progress, m_report);
            const tagops::BatchEnd end = loop.run(&stop);
            // Alone, the station's end is the batch's.
            if ((m_failure = end.failure) && m_named)
                m_report.ended(*m_failure);
        }
        m_client.close();
    }

    const int m_port;
    StationReport m_report;
    const std::string m_name;
    const bool m_named; // one of several stations, which the batch names
    tagops::BatchWork& m_work;
    readerlib::Session m_session;
    reader::ReaderClient m_client;
    std::promise<std::optional<Problem>> m_opened;
    std::optional<tagops::EngineFailure> m_failure;
    std::unique_ptr<QThread> m_thread;
};

// The ports of the batch's stations: those --station names, else the port
// of --com alone.
std::vector<int> stationPorts(const Invocation& invocation, const command::Batch& batch)
{
    return batch.stations.empty() ? std::vector<int>{invocation.port} : batch.stations;
}

// Runs every station until each has ended; the first station's problem
// that ended it, if any did.
std::optional<Problem> runStations(const Invocation& invocation, const command::Batch& batch,
                                   BatchBasis& basis, BatchScreen& screen,
                                   const std::atomic<bool>& stop)
{
    tagops::BatchProgress progress(batch.count);
    std::vector<std::unique_ptr<Station>> stations;
    const std::vector<int> ports = stationPorts(invocation, batch);
    for (std::size_t i = 0; i < ports.size(); ++i)
        stations.push_back(std::make_unique<Station>(invocation, ports[i], screen, i, basis));
    std::promise<bool> go;
    const std::shared_future<bool> started = go.get_future().share();
    for (const std::unique_ptr<Station>& station : stations)
        station->start(progress, stop, started);
    std::optional<Problem> notOpened;
    for (const std::unique_ptr<Station>& station : stations)
        if (std::optional<Problem> problem = station->opened(); problem && !notOpened)
            notOpened = std::move(problem);
    go.set_value(!notOpened);
    for (const std::unique_ptr<Station>& station : stations)
        station->join();
    if (notOpened)
        throw CommandFailed(*notOpened);
    std::vector<std::optional<tagops::EngineFailure>> ends;
    std::optional<Problem> first;
    for (const std::unique_ptr<Station>& station : stations) {
        ends.push_back(station->failure());
        if (!first)
            first = station->problem();
    }
    screen.summary(ends);
    return first;
}

std::vector<std::string> stationNames(const command::Batch& batch)
{
    if (batch.stations.empty())
        return {""};
    std::vector<std::string> names;
    for (int port : batch.stations)
        names.push_back(stationName(port));
    return names;
}

} // namespace

tagops::LineRecords checkedCsvRecords(const std::string& file,
                                      const tagops::LineTemplate& lineTemplate, Output& output)
{
    protocol::Expected<tagops::LineRecords, tagops::RecordRefusal> records =
        tagops::parseCsvRecords(fileText(file, "records"), lineTemplate.key);
    if (!records)
        throw CommandFailed(
            {ExitCode::FileError,
             "cannot use the records: " + file + ": " + tagops::refusalLine(records.error()),
             {}});
    if (std::vector<tagops::RecordRefusal> refusals = tagops::checkRecords(lineTemplate, *records);
        !refusals.empty())
        refuseRecords(refusals, tagops::RecordSource::Rows, output);
    return std::move(*records);
}

void runBatch(reader::ReaderClient& client, const Invocation& invocation,
              const command::Batch& batch, const std::atomic<bool>& stop, std::FILE* terminal,
              Output& output)
{
    BatchBasis basis(invocation, batch, output);
    basis.reportJournal(journalName(batch), output);
    BatchScreen screen(output, terminal, batch.count, stationNames(batch));
    StationReport report(screen, 0, basis.afi(), basis.dsfid(), basis.isLine());
    tagops::BatchProgress progress(batch.count);
    tagops::BatchLoop loop(client, "", basis.work(), progress, report);
    const tagops::BatchEnd end = loop.run(&stop);
    screen.summary({std::nullopt});
    if (end.failure)
        throw CommandFailed(problemOf(*end.failure, "batch"));
}

bool batchOnItsOwnPorts(const command::Batch& batch)
{
    return !batch.stations.empty() || batch.isLine();
}

void runBatchOnItsOwnPorts(const Invocation& invocation, const command::Batch& batch,
                           const std::atomic<bool>& stop, std::FILE* terminal, Output& output)
{
    BatchBasis basis(invocation, batch, output);
    if (batch.release) {
        basis.release(*batch.release, output);
        return;
    }
    basis.reportJournal(journalName(batch), output);
    BatchScreen screen(output, terminal, batch.count, stationNames(batch));
    if (std::optional<Problem> problem = runStations(invocation, batch, basis, screen, stop))
        throw CommandFailed(*problem);
}

} // namespace cli
