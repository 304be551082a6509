#include "tagops/Batch.h"

#include <thread>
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

} // namespace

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

BatchLoop::BatchLoop(reader::ReaderClient& client, Journal& journal, const BatchOptions& options,
                     BatchObserver& observer, BatchClock clock)
    : m_client(client), m_journal(journal), m_options(options), m_observer(observer),
      m_clock(std::move(clock))
{
}

BatchEnd BatchLoop::run(const std::atomic<bool>* stop)
{
    const auto stopRequested = [stop] { return stop && stop->load(); };
    while (!stopRequested() && (m_options.count == 0 || m_counts.ok < m_options.count)) {
        const std::chrono::nanoseconds start = m_clock.steady();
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
    if (m_leaving && !m_arrivals.contains(*m_leaving))
        m_leaving.reset();

    const int tags = static_cast<int>(m_arrivals.size());
    if (tags == 0)
        await(Awaited::Tag, 0);
    else if (tags > 1)
        await(Awaited::OneTag, tags);
    else if (m_leaving)
        await(Awaited::TagToLeave, 1);
    else
        return encodeAndJournal(m_arrivals.begin()->first);
    return std::nullopt;
}

std::optional<EngineFailure> BatchLoop::encodeAndJournal(const reader::Uid& uid)
{
    m_leaving = uid;
    m_awaited.reset();
    JournalEntry entry;
    entry.uid = uid;
    if (!m_options.rewrite && m_journal.isDone(uid)) {
        entry.result = EncodeResult::Skipped;
        return record(std::move(entry), 0);
    }
    const EncodeOutcome outcome = encodeTag(m_client, uid, m_options.order);
    entry.result = resultOf(outcome);
    entry.written = outcome.report.written;
    entry.locksSet = outcome.report.locksSet;
    entry.reason = reasonOf(outcome);
    if (std::optional<EngineFailure> failure = record(std::move(entry), outcome.exchanges))
        return failure;
    if (outcome.failure && readerLost(outcome.failure->kind))
        return outcome.failure;
    return std::nullopt;
}

std::optional<EngineFailure> BatchLoop::record(JournalEntry entry, long long exchanges)
{
    entry.time = m_clock.wall();
    entry.milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(
                             m_clock.steady() - m_arrivals.at(entry.uid))
                             .count();
    if (std::optional<FileError> error = m_journal.append(entry))
        return EngineFailure{EngineFailure::Kind::FileError, error->message, std::nullopt};
    m_counts.add(entry.result);
    m_observer.tagDone(entry, exchanges, m_counts);
    return std::nullopt;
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
