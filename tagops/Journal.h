// The journal of a batch: one line for each tag presented, in a CSV file with
// a header, so that a batch can be resumed and its work checked afterwards.
//
//   time,uid,result,blocks_written,locks_set,milliseconds,reason
//   2026-12-16T15:13:07.123Z,E004015012345678,ok,0-27,"5-6,afi",412,
//
// - time: when the tag's work ended, ISO 8601 in UTC, to the millisecond;
// - uid: as ISO/IEC 15693 prints it, E0 first;
// - result: ok, incomplete (the tag left before its work was done), failed,
//   or skipped (an ok line for it was there already);
// - blocks_written, locks_set: blocks as "0-3,7", then "afi" and "dsfid"
//   when the AFI or the DSFID was written or locked (a field with a comma
//   stands in double quotes);
// - milliseconds: from the tag's arrival to its line;
// - reason: why the tag failed or is incomplete, empty otherwise.
//
// A production line's journal (JournalForm::Line) has one more column,
// record: the key of the tag's record, empty for a tag that got none. Its
// lines bind the records to tags: a line "bound" names the record bound to
// the tag's UID, before anything is written to the tag; "ok", the record
// done; "released", a bound record given back, free again; "skipped", a tag
// whose record was done already.
//
//   time,uid,result,blocks_written,locks_set,milliseconds,reason,record
//   2026-12-16T15:13:06.711Z,E004015012345678,bound,,,0,,17
//   2026-12-16T15:13:07.123Z,E004015012345678,ok,0-27,"5-6,afi",412,,17
//
// Every line goes out in one write and is synced before the batch goes on,
// so that a batch killed at any moment leaves only whole lines.
#pragma once

#include "protocol/Expected.h"
#include "reader/Uid.h"
#include "tagops/Change.h"
#include "tagops/FileError.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tagops {

enum class EncodeResult { Ok, Incomplete, Failed, Skipped, Bound, Released };

// A batch of one image: its lines name no record. A production line: each
// line names its tag's record.
enum class JournalForm { Image, Line };

// "2026-12-16T15:13:07.123Z": the time of a line, in UTC, to the millisecond.
std::string journalTime(std::chrono::system_clock::time_point time);

// "ok", "incomplete", "failed", "skipped", "bound", "released".
const char* resultName(EncodeResult result);
// The result named `name`, among those a journal of `form` holds (an image's
// journal has no bound or released lines); nothing for another name.
std::optional<EncodeResult> parseResultName(std::string_view name, JournalForm form);

// "0-3,7,afi,dsfid", as a line of the journal holds them; "" for none.
std::string itemSetText(const ItemSet& items);
// The items of such a text; nothing when it is not one.
std::optional<ItemSet> parseItemSetText(const std::string& text);

struct JournalEntry {
    std::chrono::system_clock::time_point time; // to the millisecond
    reader::Uid uid;
    EncodeResult result = EncodeResult::Ok;
    ItemSet written;
    ItemSet locksSet;
    long long milliseconds = 0;
    std::string reason; // one line: control characters become blanks
    // The key of the tag's record (a line's journal only); one line, as the
    // reason.
    std::optional<std::string> record;

    bool operator==(const JournalEntry&) const = default;
};

inline constexpr const char* kJournalHeader =
    "time,uid,result,blocks_written,locks_set,milliseconds,reason";
inline constexpr const char* kLineJournalHeader =
    "time,uid,result,blocks_written,locks_set,milliseconds,reason,record";

const char* journalHeader(JournalForm form);

// `text` as a field of a journal's line holds it: on one line, control
// characters become blanks.
std::string journalField(std::string text);

// The line of `entry` in the journal of `form`, without its line end.
std::string journalLine(const JournalEntry& entry, JournalForm form = JournalForm::Image);
// The entry of one line of the journal of `form`; nothing when the line is
// not one. The results "bound" and "released" are a line's only.
std::optional<JournalEntry> parseJournalLine(const std::string& line,
                                             JournalForm form = JournalForm::Image);

class Journal {
public:
    // Opens the journal of `form` at `path` to go on with it, after reading
    // every line it holds; a missing or empty file is begun with the header.
    // A file that is not a whole journal of that form (another header, a
    // line that is not an entry, a last line cut short) is refused and left
    // as it is. A line's journal is held by one process at a time: another's
    // is refused while it is open.
    static protocol::Expected<Journal, FileError> open(const std::filesystem::path& path,
                                                       JournalForm form = JournalForm::Image);

    Journal(Journal&& other) noexcept;
    Journal& operator=(Journal&&) = delete;
    Journal(const Journal&) = delete;
    ~Journal();

    JournalForm form() const { return m_form; }
    // The lines the journal held when it was opened.
    const std::vector<JournalEntry>& entries() const { return m_entries; }
    // Whether the journal holds an ok line for `uid`.
    bool isDone(const reader::Uid& uid) const;
    // How many tags the journal holds an ok line for.
    std::size_t doneCount() const { return m_done.size(); }

    // Adds `entry`'s line in one write and syncs it to the disk.
    std::optional<FileError> append(const JournalEntry& entry);

private:
    Journal(std::filesystem::path path, int fd, JournalForm form,
            std::vector<JournalEntry> entries);

    std::filesystem::path m_path;
    int m_fd = -1;
    JournalForm m_form;
    std::vector<JournalEntry> m_entries;
    void markDone(const reader::Uid& uid);

    // The UIDs with an ok line, in order: eight bytes a tag, for a batch of
    // any length.
    std::vector<reader::Uid> m_done;
};

} // namespace tagops
