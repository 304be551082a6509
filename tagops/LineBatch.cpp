#include "tagops/LineBatch.h"

#include "tagops/ReadTag.h"

namespace tagops {
namespace {

// The line of a tag that got `record` (if any) and failed for `reason`,
// nothing written.
TagOutcome failedLine(const reader::Uid& uid, std::optional<std::string> record, std::string reason)
{
    TagOutcome outcome;
    outcome.entry.uid = uid;
    outcome.entry.result = EncodeResult::Failed;
    outcome.entry.reason = std::move(reason);
    outcome.entry.record = std::move(record);
    return outcome;
}

} // namespace

LineBatch::LineBatch(RecordLedger& ledger, const LineTemplate& lineTemplate, RecordSource source)
    : m_ledger(ledger), m_template(lineTemplate), m_source(source)
{
}

std::string LineBatch::reasonOf(const RecordRefusal& refusal) const
{
    return refusalLine(refusal, m_source);
}

TagOutcome LineBatch::work(reader::ReaderClient& client, const reader::Uid& uid,
                           std::string_view station)
{
    const long long before = client.exchanges();
    TagOutcome outcome;
    TagReading reading = readTag(client, uid);
    if (!reading.image) {
        EncodeOutcome unread;
        unread.failure = std::move(reading.image).error();
        outcome = {TagOutcome::Kind::Line, journalEntryOf(uid, unread), 0, unread.failure};
    } else {
        outcome = claimAndEncode(client, uid, *reading.image, station);
    }
    outcome.exchanges = client.exchanges() - before;
    return outcome;
}

TagOutcome LineBatch::claimAndEncode(reader::ReaderClient& client, const reader::Uid& uid,
                                     const TagImage& onTag, std::string_view station)
{
    // The memory a record must fit: the base image's, else the tag's.
    const TagImage& memory = m_template.image ? *m_template.image : onTag;
    const auto contentOf = [&](const LineRecord& record) {
        return recordContent(m_template, record, uid, memory.blockSize, memory.blockCount());
    };
    const protocol::Expected<Claim, LedgerFailure> claim =
        m_ledger.claim(uid, station, [&](const LineRecord& record) -> std::optional<RecordRefusal> {
            auto content = contentOf(record);
            if (content)
                return std::nullopt;
            return std::move(content).error();
        });
    if (!claim && claim.error().kind == LedgerFailure::Kind::Unavailable)
        return {TagOutcome::Kind::Unavailable, {}, 0, std::nullopt};
    if (!claim)
        return {TagOutcome::Kind::Failed,
                {},
                0,
                EngineFailure{EngineFailure::Kind::FileError, claim.error().message, std::nullopt}};
    TagOutcome outcome;
    switch (claim->kind) {
    case Claim::Kind::Own:
    case Claim::Kind::Bound:
        break;
    case Claim::Kind::Done:
        outcome.entry.uid = uid;
        outcome.entry.result = EncodeResult::Skipped;
        outcome.entry.record = claim->record->key;
        return outcome;
    case Claim::Kind::NoneFree:
        outcome.kind = TagOutcome::Kind::NoRecord;
        return outcome;
    case Claim::Kind::Refused:
        return failedLine(uid, std::nullopt, reasonOf(*claim->refusal));
    }
    const LineRecord& record = *claim->record;
    const protocol::Expected<RecordContent, RecordRefusal> content = contentOf(record);
    if (!content)
        return failedLine(uid, record.key, reasonOf(content.error()));
    protocol::Expected<TagImage, RecordRefusal> image =
        recordImage(m_template, *content, record.number, onTag);
    if (!image)
        return failedLine(uid, record.key, reasonOf(image.error()));
    const EncodeOrder order{std::move(*image), m_template.lockBlocks, m_template.lockAfi,
                            m_template.lockDsfid};
    const EncodeOutcome encoded = encodeReadTag(client, uid, onTag, order);
    outcome.entry = journalEntryOf(uid, encoded);
    outcome.entry.record = record.key;
    outcome.failure = encoded.failure;
    return outcome;
}

std::optional<LedgerFailure> LineBatch::record(const JournalEntry& entry, std::string_view station)
{
    return m_ledger.record(entry, station);
}

bool LineBatch::finished()
{
    const protocol::Expected<LedgerCounts, LedgerFailure> counts = m_ledger.counts();
    return counts && counts->free == 0 && counts->bound == 0;
}

} // namespace tagops
