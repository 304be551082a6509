#include "tagops/Batch.h"

#include <algorithm>
#include <thread>
#include <utility>
#include <vector>

namespace tagops {
namespace {

using reader::Failure;

// Whether a failure of this kind leaves no reader to go on with.
bool readerLost(EngineFailure::Kind kind)
{
    return kind == EngineFailure::Kind::DeviceGone || kind == EngineFailure::Kind::NotOpen;
}

EncodeResult resultOf(const EncodeOutcome& outcome)
{
    if (outcome.ok())
        return EncodeResult::Ok;
    return outcome.failure->kind == EngineFailure::Kind::TagGone ? EncodeResult::Incomplete
                                                                 : EncodeResult::Failed;
}

// The reason of a tag's line: where the encoding stopped, and what it may
// or may not have changed.
std::string reasonOf(const EncodeOutcome& outcome)
{
    if (outcome.ok())
        return {};
    std::string reason = outcome.failure->message;
    const std::vector<Change>& unverified = outcome.report.unverified;
    for (std::size_t i = 0; i < unverified.size(); ++i)
        reason += (i == 0 ? "; unverified: " : ", ") + describe(unverified[i]);
    return reason;
}

EngineFailure journalFailure(const LedgerFailure& failure)
{
    return {EngineFailure::Kind::FileError, failure.message, std::nullopt};
}

} // namespace

JournalEntry journalEntryOf(const reader::Uid& uid, const EncodeOutcome& outcome)
{
    JournalEntry entry;
    entry.uid = uid;
    entry.result = resultOf(outcome);
    entry.written = outcome.report.written;
    entry.locksSet = outcome.report.locksSet;
    entry.reason = reasonOf(outcome);
    return entry;
}

void BatchCounts::add(EncodeResult result)
{
    switch (result) {
    case EncodeResult::Ok:
        ++ok;
        break;
    case EncodeResult::Incomplete:
        ++incomplete;
        break;
    case EncodeResult::Failed:
        ++failed;
        break;
    case EncodeResult::Skipped:
        ++skipped;
        break;
    case EncodeResult::Bound:
    case EncodeResult::Released:
        break; // a record's line, not a tag's
    }
}

BatchClock BatchClock::system()
{
    return {[] { return std::chrono::steady_clock::now().time_since_epoch(); },
            [] { return std::chrono::system_clock::now(); },
            [](std::chrono::nanoseconds pause) { std::this_thread::sleep_for(pause); }};
}

ImageBatch::ImageBatch(Journal& journal, EncodeOrder order, bool rewrite)
    : m_journal(journal), m_order(std::move(order)), m_rewrite(rewrite)
{
}

TagOutcome ImageBatch::work(reader::ReaderClient& client, const reader::Uid& uid, std::string_view)
{
    bool done = false;
    if (!m_rewrite) {
        const std::lock_guard lock(m_mutex);
        done = m_journal.isDone(uid);
    }
    if (done) {
        TagOutcome outcome;
        outcome.entry.uid = uid;
        outcome.entry.result = EncodeResult::Skipped;
        return outcome;
    }
    const EncodeOutcome encoded = encodeTag(client, uid, m_order);
    return {TagOutcome::Kind::Line, journalEntryOf(uid, encoded), encoded.exchanges,
            encoded.failure};
}

std::optional<LedgerFailure> ImageBatch::record(const JournalEntry& entry, std::string_view)
{
    const std::lock_guard lock(m_mutex);
    if (std::optional<FileError> error = m_journal.append(entry))
        return LedgerFailure{LedgerFailure::Kind::Failed, error->message};
    return std::nullopt;
}

BatchProgress::BatchProgress(int count) : m_count(count) {}

bool BatchProgress::over() const
{
    const std::lock_guard lock(m_mutex);
    return m_finished || (m_count > 0 && m_ok >= m_count);
}

bool BatchProgress::begin()
{
    const std::lock_guard lock(m_mutex);
    if (m_finished || (m_count > 0 && m_ok + m_underWay >= m_count))
        return false;
    ++m_underWay;
    return true;
}

void BatchProgress::end(bool ok)
{
    const std::lock_guard lock(m_mutex);
    --m_underWay;
    if (ok)
        ++m_ok;
}

void BatchProgress::finish()
{
    const std::lock_guard lock(m_mutex);
    m_finished = true;
}

BatchLoop::BatchLoop(reader::ReaderClient& client, Journal& journal, const BatchOptions& options,
                     BatchObserver& observer, BatchClock clock)
    : m_ownWork(std::make_unique<ImageBatch>(journal, options.order, options.rewrite)),
      m_ownProgress(std::make_unique<BatchProgress>(options.count)), m_client(client),
      m_work(*m_ownWork), m_progress(*m_ownProgress), m_observer(observer),
      m_clock(std::move(clock))
{
}

BatchLoop::BatchLoop(reader::ReaderClient& client, std::string station, BatchWork& work,
                     BatchProgress& progress, BatchObserver& observer, BatchClock clock)
    : m_client(client), m_station(std::move(station)), m_work(work), m_progress(progress),
      m_observer(observer), m_clock(std::move(clock))
{
}

BatchEnd BatchLoop::run(const std::atomic<bool>* stop)
{
    const auto stopRequested = [stop] { return stop && stop->load(); };
    if (m_work.finished())
        m_progress.finish();
    // A line kept for the ledger is the tag under way: it is journaled
    // before the batch ends.
    while (m_kept || (!stopRequested() && !m_progress.over())) {
        const std::chrono::nanoseconds start = m_clock.steady();
        if (std::optional<EngineFailure> failure = recordKept())
            return {m_counts, failure};
        if (std::optional<EngineFailure> failure = surveyField())
            return {m_counts, failure};
        const std::chrono::nanoseconds left = start + kPollInterval - m_clock.steady();
        if (left > std::chrono::nanoseconds::zero() && !stopRequested())
            m_clock.pause(left);
    }
    return {m_counts, std::nullopt};
}

std::optional<EngineFailure> BatchLoop::surveyField()
{
    const std::chrono::nanoseconds now = m_clock.steady();
    const reader::Expected<std::vector<reader::TagSighting>> field = m_client.inventoryAll();
    if (!field && readerLost(kindOf(field.error())))
        return failureOf(field.error(), "looking for tags");
    if (!field && field.error().kind() != Failure::Kind::NoTag) {
        await(Awaited::Reader, 0);
        return std::nullopt;
    }
    std::map<reader::Uid, std::chrono::nanoseconds> arrivals;
    if (field)
        for (const reader::TagSighting& tag : *field) {
            const auto seen = m_arrivals.find(tag.uid);
            arrivals[tag.uid] = seen == m_arrivals.end() ? now : seen->second;
        }
    m_arrivals = std::move(arrivals);
    if (m_leaving && !m_arrivals.contains(m_leaving->uid))
        m_leaving.reset();

    const int tags = static_cast<int>(m_arrivals.size());
    if (m_kept || ledgerPaused())
        await(Awaited::Ledger, tags);
    else if (tags == 0)
        await(Awaited::Tag, 0);
    else if (tags > 1)
        await(Awaited::OneTag, tags);
    else if (m_leaving)
        await(m_leaving->awaited, 1);
    else if (m_progress.begin())
        return workOn(m_arrivals.begin()->first);
    if (!m_kept && !ledgerPaused())
        askWhetherDone();
    return std::nullopt;
}

std::optional<EngineFailure> BatchLoop::workOn(const reader::Uid& uid)
{
    TagOutcome outcome = m_work.work(m_client, uid, m_station);
    if (outcome.kind != TagOutcome::Kind::Unavailable)
        ledgerBack();
    switch (outcome.kind) {
    case TagOutcome::Kind::Line:
        break;
    case TagOutcome::Kind::NoRecord:
        m_progress.end(false);
        m_leaving = Leaving{uid, Awaited::Record};
        if (m_work.finished())
            m_progress.finish();
        await(Awaited::Record, 1);
        return std::nullopt;
    case TagOutcome::Kind::Unavailable:
        m_progress.end(false);
        ledgerAway();
        await(Awaited::Ledger, 1);
        return std::nullopt;
    case TagOutcome::Kind::Failed:
        m_progress.end(false);
        return outcome.failure;
    }
    m_leaving = Leaving{uid, Awaited::TagToLeave};
    // What follows a tag's line is told, whatever was before it.
    m_awaited.reset();
    outcome.entry.time = m_clock.wall();
    outcome.entry.milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(m_clock.steady() - m_arrivals.at(uid))
            .count();
    if (std::optional<EngineFailure> failure = record(outcome.entry, outcome.exchanges))
        return failure;
    if (outcome.failure && readerLost(outcome.failure->kind))
        return outcome.failure;
    return std::nullopt;
}

std::optional<EngineFailure> BatchLoop::recordKept()
{
    if (!m_kept || ledgerPaused())
        return std::nullopt;
    const auto [entry, exchanges] = *std::exchange(m_kept, std::nullopt);
    return record(entry, exchanges);
}

std::optional<EngineFailure> BatchLoop::record(const JournalEntry& entry, long long exchanges)
{
    if (std::optional<LedgerFailure> failure = m_work.record(entry, m_station)) {
        if (failure->kind == LedgerFailure::Kind::Failed) {
            m_progress.end(false);
            return journalFailure(*failure);
        }
        m_kept = {entry, exchanges};
        ledgerAway();
        await(Awaited::Ledger, static_cast<int>(m_arrivals.size()));
        return std::nullopt;
    }
    ledgerBack();
    m_progress.end(entry.result == EncodeResult::Ok);
    m_counts.add(entry.result);
    m_observer.tagDone(entry, exchanges, m_counts);
    if (m_work.finished())
        m_progress.finish();
    return std::nullopt;
}

void BatchLoop::askWhetherDone()
{
    const std::chrono::nanoseconds now = m_clock.steady();
    if (now - m_doneAskedAt < kDoneElsewhereInterval)
        return;
    m_doneAskedAt = now;
    if (m_work.finished())
        m_progress.finish();
}

void BatchLoop::ledgerAway()
{
    m_ledgerAway = true;
    m_retryAt = m_clock.steady() + m_retryPause;
    m_retryPause = std::min<std::chrono::nanoseconds>(m_retryPause * 2, kLastRetry);
}

void BatchLoop::ledgerBack()
{
    m_ledgerAway = false;
    m_retryPause = kFirstRetry;
}

bool BatchLoop::ledgerPaused() const
{
    return m_ledgerAway && m_clock.steady() < m_retryAt;
}

void BatchLoop::await(Awaited awaited, int tags)
{
    if (m_awaited == awaited && m_awaitedTags == tags)
        return;
    m_awaited = awaited;
    m_awaitedTags = tags;
    m_observer.waiting(awaited, tags);
}

} // namespace tagops
