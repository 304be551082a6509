// A batch: tag after tag, as they are presented to a reader, each given its
// work (an image, or a production line's record) and a line in the journal
// (Journal.h). A batch may have several stations, each a reader with a loop
// of its own on its own thread; they share the work and the count.
//
// A station's loop asks for every tag in the field at least every
// kPollInterval. A tag is worked on when it is the only tag in the field;
// with more than one tag in the field nothing is written. After a tag the
// loop waits until that tag has left the field. It ends after `count` tags
// ok (of every station together), when asked to stop (after the tag under
// way), when the work has no more to do, or when the reader or the journal
// fails.
//
// A ledger that cannot answer for a while (Unavailable) holds the station:
// no new tag is worked on, a finished tag's line is kept, and the ledger is
// asked again after a pause that doubles from kFirstRetry up to kLastRetry.
// A kept line belongs to the tag under way: a stop request waits for it.
#pragma once

#include "tagops/Encode.h"
#include "tagops/EngineFailure.h"
#include "tagops/Journal.h"
#include "tagops/RecordLedger.h"

#include "reader/ReaderClient.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace tagops {

inline constexpr std::chrono::milliseconds kPollInterval{50};
// How often a station that waits (for a tag, for one to leave, for a record)
// asks whether the work is done elsewhere: the last records of a line
// finished by stations of another process.
inline constexpr std::chrono::seconds kDoneElsewhereInterval{1};
inline constexpr std::chrono::milliseconds kFirstRetry{500};
inline constexpr std::chrono::milliseconds kLastRetry{10000};

struct BatchOptions {
    EncodeOrder order;
    int count = 0; // the tags ok after which the batch ends; 0: no such end
    bool rewrite = false;
};

// What the loop waits for.
enum class Awaited {
    Tag,        // a tag to enter the field
    OneTag,     // all tags but one to leave the field
    TagToLeave, // the tag just done to leave the field
    Reader,     // a usable answer from the reader
    Record,     // a record free for the tag in the field (it waits to leave)
    Ledger,     // the line's ledger to answer again
};

struct BatchCounts {
    int ok = 0;
    int incomplete = 0;
    int failed = 0;
    int skipped = 0;

    // Counts one more tag of `result`.
    void add(EncodeResult result);

    bool operator==(const BatchCounts&) const = default;
};

// Told what the loop does, as it does it.
class BatchObserver {
public:
    virtual ~BatchObserver() = default;
    // The loop waits for something else than before; `tags` is how many are
    // in the field.
    virtual void waiting(Awaited awaited, int tags) = 0;
    // A tag's line is in the journal; `exchanges` with the reader it took,
    // and the batch's counts with it.
    virtual void tagDone(const JournalEntry& entry, long long exchanges,
                         const BatchCounts& counts) = 0;
};

// The loop's time: a steady clock, the wall clock of the journal's lines,
// and the pause between two looks at the field.
struct BatchClock {
    std::function<std::chrono::nanoseconds()> steady;
    std::function<std::chrono::system_clock::time_point()> wall;
    std::function<void(std::chrono::nanoseconds)> pause;

    // The system's clocks, and a pause that sleeps.
    static BatchClock system();
};

struct BatchEnd {
    BatchCounts counts;
    // Why the batch ended before its count or a stop request: the reader's
    // device went away or no port is open, or the journal could not be
    // written.
    std::optional<EngineFailure> failure;
};

// What became of the tag alone in a station's field.
struct TagOutcome {
    enum class Kind {
        Line,        // its line (`entry`, time and milliseconds aside), to journal
        NoRecord,    // nothing written: no record is free for it
        Unavailable, // nothing written: the ledger cannot answer now
        Failed,      // the ledger cannot go on: `failure`
    };
    Kind kind = Kind::Line;
    JournalEntry entry;
    long long exchanges = 0; // with the reader, for the tag
    // Line: where the encoding stopped, if it did; Failed: the ledger's
    // failure.
    std::optional<EngineFailure> failure;
};

// The line of the tag `uid` after `outcome`: ok, incomplete (the tag left)
// or failed, and why.
JournalEntry journalEntryOf(const reader::Uid& uid, const EncodeOutcome& outcome);

// The work of a batch on each tag, and where the tags' lines go: the same
// for every station. Every member may be called from several stations'
// threads at once.
class BatchWork {
public:
    virtual ~BatchWork() = default;
    // Works on the tag `uid`, alone in the field of `client`'s reader at
    // `station`.
    virtual TagOutcome work(reader::ReaderClient& client, const reader::Uid& uid,
                            std::string_view station) = 0;
    // Journals a tag's line (Unavailable: not yet, ask again later).
    virtual std::optional<LedgerFailure> record(const JournalEntry& entry,
                                                std::string_view station) = 0;
    // Whether there is nothing more to do: every record of a line done.
    virtual bool finished() { return false; }
};

// One image on every tag, on a journal of a batch of one image: a tag with
// an ok line is skipped (with `rewrite`, encoded again).
class ImageBatch : public BatchWork {
public:
    ImageBatch(Journal& journal, EncodeOrder order, bool rewrite);

    TagOutcome work(reader::ReaderClient& client, const reader::Uid& uid,
                    std::string_view station) override;
    std::optional<LedgerFailure> record(const JournalEntry& entry,
                                        std::string_view station) override;

private:
    std::mutex m_mutex; // over the journal
    Journal& m_journal;
    const EncodeOrder m_order;
    const bool m_rewrite;
};

// The tags ok of every station of a batch, against its count: a station
// begins a tag only while the tags ok and those under way are fewer, so
// that the batch never has more. The batch is over at its count, or once
// its work has no more to do.
class BatchProgress {
public:
    explicit BatchProgress(int count); // 0: no count

    bool over() const;
    // Whether a tag may begin now; if so, it is under way until ended.
    bool begin();
    void end(bool ok);
    // Nothing more to do, for any station.
    void finish();

private:
    mutable std::mutex m_mutex;
    const int m_count;
    int m_ok = 0;
    int m_underWay = 0;
    bool m_finished = false;
};

class BatchLoop {
public:
    // A batch of one image, with one reader.
    BatchLoop(reader::ReaderClient& client, Journal& journal, const BatchOptions& options,
              BatchObserver& observer, BatchClock clock = BatchClock::system());
    // The station `station` of a batch: its reader, and the work and the
    // progress that every station shares.
    BatchLoop(reader::ReaderClient& client, std::string station, BatchWork& work,
              BatchProgress& progress, BatchObserver& observer,
              BatchClock clock = BatchClock::system());

    // Runs the batch until it ends; `stop` (may be null) asks it to end
    // after the tag under way.
    BatchEnd run(const std::atomic<bool>* stop);

private:
    // One inventory of the field, and what follows from it: a wait, or the
    // one tag there worked on. A failure ends the batch.
    std::optional<EngineFailure> surveyField();
    // Works on the tag `uid` and journals it.
    std::optional<EngineFailure> workOn(const reader::Uid& uid);
    // Journals the line kept for the ledger, if one is and the ledger's
    // pause is over.
    std::optional<EngineFailure> recordKept();
    std::optional<EngineFailure> record(const JournalEntry& entry, long long exchanges);
    // The ledger did not answer: the pause before it is asked again.
    void ledgerAway();
    void ledgerBack();
    bool ledgerPaused() const;
    // While the station waits, now and then: whether the work is done.
    void askWhetherDone();
    void await(Awaited awaited, int tags);

    std::unique_ptr<ImageBatch> m_ownWork;        // a batch of one image's
    std::unique_ptr<BatchProgress> m_ownProgress; // a batch of one reader's
    reader::ReaderClient& m_client;
    const std::string m_station;
    BatchWork& m_work;
    BatchProgress& m_progress;
    BatchObserver& m_observer;
    BatchClock m_clock;
    BatchCounts m_counts;
    // When each tag in the field was first seen there.
    std::map<reader::Uid, std::chrono::nanoseconds> m_arrivals;
    // The tag just done, while it is in the field, and what the loop waits
    // for meanwhile.
    struct Leaving {
        reader::Uid uid;
        Awaited awaited;
    };
    std::optional<Leaving> m_leaving;
    // A tag's line the ledger has not taken yet, with its exchanges.
    std::optional<std::pair<JournalEntry, long long>> m_kept;
    std::chrono::nanoseconds m_doneAskedAt{};
    std::chrono::nanoseconds m_retryAt{};
    std::chrono::nanoseconds m_retryPause = kFirstRetry;
    bool m_ledgerAway = false;
    std::optional<Awaited> m_awaited;
    int m_awaitedTags = 0;
};

} // namespace tagops
