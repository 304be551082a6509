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

namespace tagops {

class LineBatch : public BatchWork {
public:
    LineBatch(RecordLedger& ledger, const LineTemplate& lineTemplate);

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

    RecordLedger& m_ledger;
    const LineTemplate& m_template;
};

} // namespace tagops
