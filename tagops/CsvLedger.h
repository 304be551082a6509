// A production line's ledger on one machine: its records (the rows of a CSV
// file, or a counter's values) and a line's journal (Journal.h) beside them,
// which holds the bindings. At open, the journal's lines are read into each
// record's state: free, bound to a UID (a line "bound"), done (its tag's line
// "ok"), or free again (a line "released").
//
// A tag gets the record bound to its UID, or, when it has none, the first
// free record in order, bound to it by a synced line before claim() returns.
// A free record that does not fit the tag is not passed over: the tag is
// refused and the record stays free for the next tag, so that the records
// go to the tags in their order.
#pragma once

#include "tagops/FileError.h"
#include "tagops/Journal.h"
#include "tagops/LineTemplate.h"
#include "tagops/RecordLedger.h"

#include "protocol/Expected.h"
#include "reader/Uid.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <variant>

namespace tagops {

// The records of a line: a file's rows, or a counter's values, which end
// only where a number would overflow (counterLength).
using LineRecordSource = std::variant<LineRecords, RecordCounter>;

class CsvLedger : public RecordLedger {
public:
    using WallClock = std::function<std::chrono::system_clock::time_point()>;

    // The ledger of `records` on the line's journal at `path`, begun when
    // there is none; `wall` gives the time of the lines it writes itself
    // (bound, released). A journal of a batch of one image, a journal held
    // by another process, or a line that does not follow from the lines
    // before it (a record bound twice, an ok for a record not bound to its
    // UID, a record that is not among `records`) is refused.
    static protocol::Expected<std::unique_ptr<CsvLedger>, FileError>
    open(const std::filesystem::path& path, LineRecordSource records,
         WallClock wall = std::chrono::system_clock::now);

    protocol::Expected<Claim, LedgerFailure> claim(const reader::Uid& uid, std::string_view station,
                                                   const RecordFit& fits) override;
    std::optional<LedgerFailure> record(const JournalEntry& entry,
                                        std::string_view station) override;
    protocol::Expected<reader::Uid, LedgerFailure> release(std::string_view key) override;
    protocol::Expected<LedgerCounts, LedgerFailure> counts() override;

private:
    struct Holding {
        reader::Uid uid;
        bool done = false;
    };

    CsvLedger(Journal journal, LineRecordSource records, WallClock wall);

    // The record of index `index` (0 the first), and the index of a key;
    // nothing for a key that names none.
    LineRecord recordAt(long long index) const;
    std::optional<long long> indexOf(const std::string& key) const;
    // Takes one line of the journal into the records' states; why it does
    // not follow from the lines before it, if it does not.
    std::optional<std::string> take(const JournalEntry& entry);
    void bind(long long index, const reader::Uid& uid);
    void markDone(Holding& holding);
    // The record free again.
    void unbind(std::map<long long, Holding>::iterator held);
    // Writes a line of the ledger's own for `uid` and the record `key`.
    std::optional<LedgerFailure> append(const reader::Uid& uid, EncodeResult result,
                                        const std::string& key);

    std::mutex m_mutex;
    Journal m_journal;
    const LineRecordSource m_records;
    const WallClock m_wall;
    long long m_end = 0;                      // how many records there are
    std::map<std::string, long long> m_index; // the file's records by key
    std::map<long long, Holding> m_held;      // the records bound or done, by index
    std::map<reader::Uid, long long> m_heldBy;
    long long m_firstFree = 0; // no record before it is free
    long long m_done = 0;
};

} // namespace tagops
