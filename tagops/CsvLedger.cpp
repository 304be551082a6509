#include "tagops/CsvLedger.h"

#include "protocol/Decimal.h"

#include <algorithm>
#include <limits>

namespace tagops {
namespace {

constexpr long long kMost = std::numeric_limits<long long>::max();

LedgerFailure journalFailure(const FileError& error)
{
    return {LedgerFailure::Kind::Failed, error.message};
}

// A release that cannot be: the record is not there, free, or done.
LedgerFailure releaseRefused(std::string_view key, const std::string& why)
{
    return {LedgerFailure::Kind::Refused, "record " + std::string(key) + " " + why};
}

} // namespace

protocol::Expected<std::unique_ptr<CsvLedger>, FileError>
CsvLedger::open(const std::filesystem::path& path, LineRecordSource records, WallClock wall)
{
    protocol::Expected<Journal, FileError> journal = Journal::open(path, JournalForm::Line);
    if (!journal)
        return protocol::unexpected(std::move(journal).error());
    std::unique_ptr<CsvLedger> ledger(
        new CsvLedger(std::move(*journal), std::move(records), std::move(wall)));
    const std::vector<JournalEntry>& entries = ledger->m_journal.entries();
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (std::optional<std::string> fault = ledger->take(entries[i]))
            return protocol::unexpected(
                FileError{path.string() + ": line " + std::to_string(i + 2) + ": " + *fault});
    return ledger;
}

CsvLedger::CsvLedger(Journal journal, LineRecordSource records, WallClock wall)
    : m_journal(std::move(journal)), m_records(std::move(records)), m_wall(std::move(wall))
{
    if (const auto* file = std::get_if<LineRecords>(&m_records)) {
        m_end = static_cast<long long>(file->records.size());
        for (long long i = 0; i < m_end; ++i)
            m_index.emplace(journalField(file->records[static_cast<std::size_t>(i)].key), i);
    } else {
        m_end = counterLength(std::get<RecordCounter>(m_records));
    }
}

LineRecord CsvLedger::recordAt(long long index) const
{
    if (const auto* file = std::get_if<LineRecords>(&m_records))
        return file->records[static_cast<std::size_t>(index)];
    return counterRecord(std::get<RecordCounter>(m_records), index);
}

std::optional<long long> CsvLedger::indexOf(const std::string& key) const
{
    if (std::holds_alternative<LineRecords>(m_records)) {
        const auto found = m_index.find(key);
        return found == m_index.end() ? std::nullopt : std::optional(found->second);
    }
    // A counter's key is its number: the index follows from it.
    const RecordCounter& counter = std::get<RecordCounter>(m_records);
    const auto number = protocol::parseDecimal(key, counter.start, kMost);
    if (!number || counter.step < 1 || (*number - counter.start) % counter.step != 0)
        return key == recordAt(0).key ? std::optional<long long>(0) : std::nullopt;
    const long long index = (*number - counter.start) / counter.step;
    if (index >= m_end || recordAt(index).key != key)
        return std::nullopt;
    return index;
}

std::optional<std::string> CsvLedger::take(const JournalEntry& entry)
{
    if (!entry.record)
        return std::nullopt;
    const std::string& key = *entry.record;
    const std::optional<long long> index = indexOf(key);
    if (!index)
        return "record " + key + " is not among the line's records";
    const auto held = m_held.find(*index);
    const std::string uid = reader::isoText(entry.uid);
    switch (entry.result) {
    case EncodeResult::Bound:
        if (held != m_held.end())
            return "record " + key + " bound again, to " + uid;
        if (m_heldBy.contains(entry.uid))
            return uid + " bound to a second record, " + key;
        bind(*index, entry.uid);
        break;
    case EncodeResult::Ok:
        if (held == m_held.end() || held->second.uid != entry.uid || held->second.done)
            return "record " + key + " ok on " + uid + ", which it is not bound to";
        markDone(held->second);
        break;
    case EncodeResult::Released:
        if (held == m_held.end() || held->second.uid != entry.uid || held->second.done)
            return "record " + key + " released from " + uid + ", which does not hold it";
        unbind(held);
        break;
    case EncodeResult::Incomplete:
    case EncodeResult::Failed:
    case EncodeResult::Skipped:
        break; // the record as it was
    }
    return std::nullopt;
}

void CsvLedger::bind(long long index, const reader::Uid& uid)
{
    m_held.emplace(index, Holding{uid, false});
    m_heldBy.emplace(uid, index);
}

void CsvLedger::markDone(Holding& holding)
{
    holding.done = true;
    ++m_done;
}

void CsvLedger::unbind(std::map<long long, Holding>::iterator held)
{
    m_firstFree = std::min(m_firstFree, held->first);
    m_heldBy.erase(held->second.uid);
    m_held.erase(held);
}

std::optional<LedgerFailure> CsvLedger::append(const reader::Uid& uid, EncodeResult result,
                                               const std::string& key)
{
    JournalEntry entry;
    entry.time = m_wall();
    entry.uid = uid;
    entry.result = result;
    entry.record = key;
    if (std::optional<FileError> error = m_journal.append(entry))
        return journalFailure(*error);
    return std::nullopt;
}

protocol::Expected<Claim, LedgerFailure> CsvLedger::claim(const reader::Uid& uid, std::string_view,
                                                          const RecordFit& fits)
{
    const std::lock_guard lock(m_mutex);
    if (const auto own = m_heldBy.find(uid); own != m_heldBy.end()) {
        const bool done = m_held.at(own->second).done;
        return Claim{done ? Claim::Kind::Done : Claim::Kind::Own, recordAt(own->second),
                     std::nullopt};
    }
    while (m_firstFree < m_end && m_held.contains(m_firstFree))
        ++m_firstFree;
    if (m_firstFree == m_end)
        return Claim{Claim::Kind::NoneFree, std::nullopt, std::nullopt};
    LineRecord record = recordAt(m_firstFree);
    if (std::optional<RecordRefusal> refusal = fits(record))
        return Claim{Claim::Kind::Refused, std::nullopt, std::move(refusal)};
    if (std::optional<LedgerFailure> failure =
            append(uid, EncodeResult::Bound, journalField(record.key)))
        return protocol::unexpected(std::move(*failure));
    bind(m_firstFree, uid);
    return Claim{Claim::Kind::Bound, std::move(record), std::nullopt};
}

std::optional<LedgerFailure> CsvLedger::record(const JournalEntry& entry, std::string_view)
{
    const std::lock_guard lock(m_mutex);
    if (std::optional<FileError> error = m_journal.append(entry))
        return journalFailure(*error);
    if (entry.result != EncodeResult::Ok || !entry.record)
        return std::nullopt;
    const std::optional<long long> index = indexOf(journalField(*entry.record));
    if (!index)
        return std::nullopt;
    const auto held = m_held.find(*index);
    if (held != m_held.end() && held->second.uid == entry.uid && !held->second.done)
        markDone(held->second);
    return std::nullopt;
}

protocol::Expected<reader::Uid, LedgerFailure> CsvLedger::release(std::string_view key)
{
    const std::lock_guard lock(m_mutex);
    const std::optional<long long> index = indexOf(std::string(key));
    if (!index)
        return protocol::unexpected(releaseRefused(key, "is not among the line's records"));
    const auto held = m_held.find(*index);
    if (held == m_held.end())
        return protocol::unexpected(releaseRefused(key, "is not bound to a tag"));
    const reader::Uid uid = held->second.uid;
    if (held->second.done)
        return protocol::unexpected(releaseRefused(key, "is done, on " + reader::isoText(uid)));
    if (std::optional<LedgerFailure> failure =
            append(uid, EncodeResult::Released, std::string(key)))
        return protocol::unexpected(std::move(*failure));
    unbind(held);
    return uid;
}

protocol::Expected<LedgerCounts, LedgerFailure> CsvLedger::counts()
{
    const std::lock_guard lock(m_mutex);
    const long long held = static_cast<long long>(m_held.size());
    return LedgerCounts{m_end - held, held - m_done, m_done};
}

} // namespace tagops
