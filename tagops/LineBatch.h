// A production line's work on each tag (Batch.h): the tag is read, its
// record claimed from the ledger (RecordLedger.h), made into the image the
// tag should hold from that same read (LineTemplate.h, recordImage), and
// encoded; the tag's line names its record. A tag whose record is done is
// skipped; a tag the next free record does not fit is failed with the
// refusal, nothing written.
#pragma once

#include "tagops/Batch.h"
#include "tagops/LineTemplate.h"
#include "tagops/RecordLedger.h"

#include <string>

namespace tagops {

class LineBatch : public BatchWork {
public:
    // `source`: what the records' numbers count, as a refusal's reason
    // names them.
    LineBatch(RecordLedger& ledger, const LineTemplate& lineTemplate, RecordSource source);

    TagOutcome work(reader::ReaderClient& client, const reader::Uid& uid,
                    std::string_view station) override;
    std::optional<LedgerFailure> record(const JournalEntry& entry,
                                        std::string_view station) override;
    // Every record done: none free, none bound.
    bool finished() override;

private:
    // The tag's record claimed and encoded, on the tag as read.
    TagOutcome claimAndEncode(reader::ReaderClient& client, const reader::Uid& uid,
                              const TagImage& onTag, std::string_view station);

    // The reason of a tag's line that a refusal failed.
    std::string reasonOf(const RecordRefusal& refusal) const;

    RecordLedger& m_ledger;
    const LineTemplate& m_template;
    const RecordSource m_source;
};

} // namespace tagops
