#include "cli/Batch.h"

#include "cli/Confirm.h"
#include "cli/ExitCode.h"
#include "cli/Text.h"
#include "cli/WholeTag.h"

#include "tagops/Batch.h"
#include "tagops/BlockList.h"
#include "tagops/Change.h"
#include "tagops/Journal.h"

#include <chrono>
#include <cstdio>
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

// "blocks 0-1, the AFI and the DSFID".
std::string locksText(const command::Batch& batch)
{
    std::vector<std::string> items;
    if (!batch.lockBlocks.empty())
        items.push_back((batch.lockBlocks.size() == 1 ? "block " : "blocks ") +
                        tagops::blockListText(batch.lockBlocks));
    if (batch.lockAfi)
        items.push_back(tagops::describe(tagops::Item::afi()));
    if (batch.lockDsfid)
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

// One line on a terminal, rewritten in place; the lines written above it
// clear it first.
class StatusLine {
public:
    explicit StatusLine(std::FILE* terminal) : m_terminal(terminal) {}

    void show(const std::string& text)
    {
        if (!m_terminal)
            return;
        std::fprintf(m_terminal, "\r\033[K%s", text.c_str());
        std::fflush(m_terminal);
        m_shown = true;
    }
    void clear()
    {
        if (!m_terminal || !m_shown)
            return;
        std::fputs("\r\033[K", m_terminal);
        std::fflush(m_terminal);
        m_shown = false;
    }

private:
    std::FILE* m_terminal;
    bool m_shown = false;
};

// What the user sees of the batch loop.
class BatchReport : public tagops::BatchObserver {
public:
    BatchReport(Output& output, std::FILE* terminal, const tagops::TagImage& image, int count)
        : m_output(output), m_status(output.json() ? nullptr : terminal),
          m_tagLines(!terminal || output.json()), m_image(image), m_count(count)
    {
    }

    void journalRead(const std::string& file, const tagops::Journal& journal)
    {
        if (journal.entries().empty())
            return;
        const std::size_t done = journal.doneCount();
        line({"journal",
              {{"file", "", file}, {"lines", "", journal.entries().size()}, {"ok", "", done}},
              file + ": " + counted(journal.entries().size(), "line", "lines") + ", " +
                  counted(done, "tag ok, which is skipped", "tags ok, which are skipped")});
    }

    void waiting(Awaited awaited, int tags) override
    {
        m_awaited = awaited;
        m_tags = tags;
        const Waiting waiting = waitingFor(awaited, tags);
        // People read the wait on the status line, but for the tags to take
        // away.
        line({"waiting",
              {{"for", "", waiting.key}, {"tags", "", tags}},
              awaited == Awaited::OneTag ? std::optional(waiting.text) : std::nullopt});
        refresh();
    }

    void tagDone(const JournalEntry& entry, long long exchanges, const BatchCounts& counts) override
    {
        m_counts = counts;
        m_last = reader::isoText(entry.uid) + " " + tagops::resultName(entry.result);
        if (m_tagLines || entry.result != EncodeResult::Ok)
            line({"tag",
                  {{"time", "", tagops::journalTime(entry.time)},
                   {"uid", "", reader::isoText(entry.uid)},
                   {"result", "", tagops::resultName(entry.result)},
                   {"blocks_written", "", entry.written.blocks},
                   {"afi_written", "", entry.written.afi ? m_image.afi : std::nullopt},
                   {"dsfid_written", "", entry.written.dsfid ? m_image.dsfid : std::nullopt},
                   {"locks_set", "",
                    Json{{"blocks", entry.locksSet.blocks},
                         {"afi", entry.locksSet.afi},
                         {"dsfid", entry.locksSet.dsfid}}},
                   {"milliseconds", "", entry.milliseconds},
                   {"reason", "", entry.reason},
                   {"exchanges", "", exchanges}},
                  tagText(entry)});
        refresh();
    }

    void summary()
    {
        m_status.clear();
        const double seconds = elapsedSeconds();
        const double perMinute = ratePerMinute();
        m_output.result(
            {"summary",
             {{"ok", "ok", m_counts.ok},
              {"incomplete", "incomplete", m_counts.incomplete},
              {"failed", "failed", m_counts.failed},
              {"skipped", "skipped", m_counts.skipped},
              {"seconds", "time", seconds, oneDecimal(seconds) + " s"},
              {"per_minute", "rate", perMinute, oneDecimal(perMinute) + " tags a minute"}}});
    }

private:
    // "E004000000000001 ok: written 0-26,afi, locked 0-1,afi, 412 ms".
    static std::string tagText(const JournalEntry& entry)
    {
        const std::string uid = reader::isoText(entry.uid);
        const std::string done = "written " + itemsText(entry.written) + ", locked " +
                                 itemsText(entry.locksSet) + ", " +
                                 std::to_string(entry.milliseconds) + " ms";
        switch (entry.result) {
        case EncodeResult::Ok:
            break;
        case EncodeResult::Skipped:
            return uid + " skipped: already ok in the journal";
        case EncodeResult::Bound:
        case EncodeResult::Released:
            return uid + " " + tagops::resultName(entry.result);
        case EncodeResult::Incomplete:
        case EncodeResult::Failed:
            return uid + " " + tagops::resultName(entry.result) + ": " + entry.reason + " (" +
                   done + ")";
        }
        return uid + " ok: " + done;
    }

    // "12/100 ok, 1 failed | 42.0/min | last E004000000000012 ok | waiting for a tag".
    void refresh()
    {
        std::string text = std::to_string(m_counts.ok);
        if (m_count > 0)
            text += "/" + std::to_string(m_count);
        text += " ok";
        for (const auto& [number, name] :
             {std::pair{m_counts.incomplete, "incomplete"}, std::pair{m_counts.failed, "failed"},
              std::pair{m_counts.skipped, "skipped"}})
            if (number > 0)
                text += ", " + std::to_string(number) + " " + name;
        text += " | " + oneDecimal(ratePerMinute()) + "/min";
        if (!m_last.empty())
            text += " | last " + m_last;
        m_status.show(text + " | " + waitingFor(m_awaited, m_tags).text);
    }

    // A result above the status line, where it prints anything.
    void line(const Result& result)
    {
        if (!m_output.shows(result))
            return;
        m_status.clear();
        m_output.result(result);
    }

    double elapsedSeconds() const
    {
        return std::chrono::duration<double>(SteadyClock::now() - m_start).count();
    }
    double ratePerMinute() const
    {
        const double seconds = elapsedSeconds();
        return seconds > 0 ? m_counts.ok * 60.0 / seconds : 0.0;
    }

    Output& m_output;
    StatusLine m_status;
    bool m_tagLines; // a line for every tag, not only for those not encoded
    const tagops::TagImage& m_image;
    int m_count;
    SteadyClock::time_point m_start = SteadyClock::now();
    BatchCounts m_counts; // as the loop last told them
    Awaited m_awaited = Awaited::Tag;
    int m_tags = 0;
    std::string m_last;
};

tagops::Journal openJournal(const std::string& file)
{
    protocol::Expected<tagops::Journal, tagops::FileError> opened = tagops::Journal::open(file);
    if (!opened)
        throw CommandFailed(
            {ExitCode::FileError, "cannot use the journal: " + opened.error().message, {}});
    return std::move(*opened);
}

} // namespace

void runBatch(reader::ReaderClient& client, const Invocation& invocation,
              const command::Batch& batch, const std::atomic<bool>& stop, std::FILE* terminal,
              Output& output)
{
    tagops::BatchOptions options;
    options.order = {imageFile(batch.image, output), batch.lockBlocks, batch.lockAfi,
                     batch.lockDsfid};
    options.count = batch.count;
    options.rewrite = batch.rewrite;
    if (batch.locks() && !invocation.yes &&
        !confirmed("Lock " + locksText(batch) +
                   " of every tag of this batch? A lock cannot be undone."))
        throw CommandFailed({ExitCode::Usage, "batch not begun: the locks not confirmed", {}});
    tagops::Journal journal = openJournal(batch.journal);

    BatchReport report(output, terminal, options.order.image, batch.count);
    report.journalRead(batch.journal, journal);
    tagops::BatchLoop loop(client, journal, options, report);
    const tagops::BatchEnd end = loop.run(&stop);
    report.summary();
    if (end.failure)
        throw CommandFailed(problemOf(*end.failure, "batch"));
}

} // namespace cli
