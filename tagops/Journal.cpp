#include "tagops/Journal.h"

#include "protocol/Decimal.h"
#include "tagops/BlockList.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tagops {
namespace {

using SystemClock = std::chrono::system_clock;

constexpr const char* kResultNames[] = {"ok",      "incomplete", "failed",
                                        "skipped", "bound",      "released"};
// The results of a batch of one image's journal: the first four.
constexpr int kImageResults = 4;
constexpr int kLineResults = 6;
// The fields of a batch of one image's line; a line's has the record too.
constexpr std::size_t kImageFields = 7;
// The most a line's milliseconds field holds: twelve digits, some thirty
// years for one tag.
constexpr long long kMostMilliseconds = 999'999'999'999;

FileError systemError(const std::filesystem::path& path, const std::string& doing)
{
    return {path.string() + ": " + doing + ": " + std::strerror(errno)};
}

constexpr int kFirstYear = 1970;
constexpr int kLastYear = 2200;

std::optional<SystemClock::time_point> parseIsoTime(const std::string& text)
{
    std::tm utc{};
    int milliseconds = -1;
    char zone = 0;
    int consumed = 0;
    if (text.size() != 24 ||
        std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d.%3d%c%n", &utc.tm_year, &utc.tm_mon,
                    &utc.tm_mday, &utc.tm_hour, &utc.tm_min, &utc.tm_sec, &milliseconds, &zone,
                    &consumed) != 8 ||
        consumed != 24 || zone != 'Z' || milliseconds < 0)
        return std::nullopt;
    // The years the system clock holds to the nanosecond, and a batch's
    // lines are written in.
    if (utc.tm_year < kFirstYear || utc.tm_year > kLastYear)
        return std::nullopt;
    utc.tm_year -= 1900;
    utc.tm_mon -= 1;
    const std::time_t seconds = ::timegm(&utc);
    if (journalTime(SystemClock::from_time_t(seconds) + std::chrono::milliseconds{milliseconds}) !=
        text)
        return std::nullopt; // a date that does not exist
    return SystemClock::from_time_t(seconds) + std::chrono::milliseconds{milliseconds};
}

std::optional<ItemSet> parseItems(const std::string& text)
{
    ItemSet items;
    std::stringstream list(text);
    for (std::string item; std::getline(list, item, ',');) {
        if (item == keyOf(Item::Kind::Afi) && !items.afi) {
            items.afi = true;
        } else if (item == keyOf(Item::Kind::Dsfid) && !items.dsfid) {
            items.dsfid = true;
        } else {
            const protocol::Expected<BlockRange, std::string> range = parseBlockRange(item);
            if (!range)
                return std::nullopt;
            for (int block = range->first; block <= range->last; ++block)
                items.insert(Item::blockAt(block));
        }
    }
    return items;
}

// A field as CSV writes it: in double quotes, doubled inside, when it holds
// a comma or a double quote.
std::string csvField(const std::string& text)
{
    if (text.find_first_of(",\"") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (const char c : text)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + '"';
}

std::optional<std::vector<std::string>> csvFields(const std::string& line)
{
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c != '"')
                fields.back() += c;
            else if (i + 1 < line.size() && line[i + 1] == '"')
                fields.back() += line[++i];
            else
                quoted = false;
        } else if (c == '"' && fields.back().empty()) {
            quoted = true;
        } else if (c == ',') {
            fields.emplace_back();
        } else if (c == '"') {
            return std::nullopt;
        } else {
            fields.back() += c;
        }
    }
    if (quoted)
        return std::nullopt;
    return fields;
}

// Why a journal of the other form cannot be gone on with as one of `form`.
std::string otherForm(JournalForm form)
{
    return form == JournalForm::Line
               ? "a journal of a batch of one image, whose lines name no record; a line takes a "
                 "journal of its own"
               : "a line's journal, whose lines name records; a batch of one image takes a "
                 "journal of its own";
}

// The entries of the journal of `form` open on `fd`, read from its start;
// none when it is empty. A file that is not a whole journal of that form
// (another header, a line that is not an entry, a last line cut short) is an
// error.
protocol::Expected<std::vector<JournalEntry>, FileError>
readEntries(int fd, const std::filesystem::path& path, JournalForm form)
{
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        return protocol::unexpected(systemError(path, "cannot read"));
    if (!S_ISREG(status.st_mode))
        return protocol::unexpected(FileError{path.string() + ": not a regular file"});
    std::string text;
    char buffer[65536];
    for (off_t offset = 0;;) {
        const ssize_t got = ::pread(fd, buffer, sizeof buffer, offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return protocol::unexpected(systemError(path, "cannot read"));
        if (got == 0)
            break;
        text.append(buffer, static_cast<std::size_t>(got));
        offset += got;
    }
    if (!text.empty() && text.back() != '\n')
        return protocol::unexpected(FileError{path.string() +
                                              ": its last line is cut short; the journal is "
                                              "left as it is"});
    std::vector<JournalEntry> entries;
    std::stringstream lines(text);
    std::size_t number = 0;
    for (std::string line; std::getline(lines, line);) {
        if (++number == 1) {
            const JournalForm other =
                form == JournalForm::Line ? JournalForm::Image : JournalForm::Line;
            if (line == journalHeader(other))
                return protocol::unexpected(FileError{path.string() + ": " + otherForm(form)});
            if (line != journalHeader(form))
                return protocol::unexpected(FileError{path.string() +
                                                      ": line 1: not a batch journal (expected \"" +
                                                      journalHeader(form) + "\")"});
            continue;
        }
        std::optional<JournalEntry> entry = parseJournalLine(line, form);
        if (!entry)
            return protocol::unexpected(FileError{path.string() + ": line " +
                                                  std::to_string(number) + ": not a journal line"});
        entries.push_back(std::move(*entry));
    }
    return entries;
}

std::optional<FileError> writeWhole(int fd, const std::string& text,
                                    const std::filesystem::path& path)
{
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written != static_cast<ssize_t>(text.size()))
        return systemError(path, written < 0 ? "cannot write" : "written only in part");
    if (::fsync(fd) != 0)
        return systemError(path, "cannot sync");
    return std::nullopt;
}

} // namespace

std::string journalTime(SystemClock::time_point time)
{
    const auto sinceEpoch =
        std::chrono::floor<std::chrono::milliseconds>(time.time_since_epoch()).count();
    const std::time_t seconds =
        static_cast<std::time_t>(sinceEpoch >= 0 ? sinceEpoch / 1000 : (sinceEpoch - 999) / 1000);
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                  static_cast<int>(sinceEpoch - static_cast<long long>(seconds) * 1000));
    return text;
}

std::string itemSetText(const ItemSet& items)
{
    std::string text = blockListText(items.blocks);
    for (const auto& [set, name] : {std::pair{items.afi, keyOf(Item::Kind::Afi)},
                                    std::pair{items.dsfid, keyOf(Item::Kind::Dsfid)}}) {
        if (!set)
            continue;
        if (!text.empty())
            text += ',';
        text += name;
    }
    return text;
}

const char* resultName(EncodeResult result)
{
    return kResultNames[static_cast<int>(result)];
}

std::optional<EncodeResult> parseResultName(std::string_view name, JournalForm form)
{
    const int results = form == JournalForm::Line ? kLineResults : kImageResults;
    for (int result = 0; result < results; ++result)
        if (name == kResultNames[result])
            return static_cast<EncodeResult>(result);
    return std::nullopt;
}

std::optional<ItemSet> parseItemSetText(const std::string& text)
{
    return parseItems(text);
}

std::string journalField(std::string text)
{
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = ' ';
    return text;
}

const char* journalHeader(JournalForm form)
{
    return form == JournalForm::Line ? kLineJournalHeader : kJournalHeader;
}

std::string journalLine(const JournalEntry& entry, JournalForm form)
{
    std::string line = journalTime(entry.time) + ',' + reader::isoText(entry.uid) + ',' +
                       resultName(entry.result) + ',' + csvField(itemSetText(entry.written)) + ',' +
                       csvField(itemSetText(entry.locksSet)) + ',' +
                       std::to_string(entry.milliseconds) + ',' +
                       csvField(journalField(entry.reason));
    if (form == JournalForm::Line)
        line += ',' + csvField(journalField(entry.record.value_or("")));
    return line;
}

std::optional<JournalEntry> parseJournalLine(const std::string& line, JournalForm form)
{
    const std::optional<std::vector<std::string>> fields = csvFields(line);
    const std::size_t expected = kImageFields + (form == JournalForm::Line ? 1 : 0);
    if (!fields || fields->size() != expected)
        return std::nullopt;
    const std::vector<std::string>& f = *fields;
    JournalEntry entry;
    const std::optional<SystemClock::time_point> time = parseIsoTime(f[0]);
    const std::optional<reader::Uid> uid = reader::parseIsoUid(f[1]);
    if (!time || !uid)
        return std::nullopt;
    entry.time = *time;
    entry.uid = *uid;
    const std::optional<EncodeResult> result = parseResultName(f[2], form);
    const std::optional<ItemSet> written = parseItems(f[3]);
    const std::optional<ItemSet> locks = parseItems(f[4]);
    const protocol::Expected<long long, protocol::DecimalFault> milliseconds =
        protocol::parseDecimal(f[5], 0, kMostMilliseconds);
    if (!result || !written || !locks || !milliseconds)
        return std::nullopt;
    entry.result = *result;
    entry.written = *written;
    entry.locksSet = *locks;
    entry.milliseconds = *milliseconds;
    // As the writer makes it: a reason that holds control characters reads
    // with blanks in their place.
    entry.reason = journalField(f[6]);
    if (form == JournalForm::Line && !f[7].empty())
        entry.record = journalField(f[7]);
    return entry;
}

protocol::Expected<Journal, FileError> Journal::open(const std::filesystem::path& path,
                                                     JournalForm form)
{
    // One descriptor reads the journal and then appends to it.
    const int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return protocol::unexpected(systemError(path, "cannot open"));
    // Two processes binding records on one journal could bind one record
    // twice; the lock is the process's until it closes the journal, or ends.
    if (form == JournalForm::Line && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const FileError error =
            errno == EWOULDBLOCK
                ? FileError{path.string() + ": in use by another ondrik-cli (a batch, or a "
                                            "release); one at a time"}
                : systemError(path, "cannot lock");
        ::close(fd);
        return protocol::unexpected(error);
    }
    protocol::Expected<std::vector<JournalEntry>, FileError> read = readEntries(fd, path, form);
    if (!read) {
        ::close(fd);
        return protocol::unexpected(std::move(read).error());
    }
    if (::lseek(fd, 0, SEEK_END) == 0)
        if (std::optional<FileError> error =
                writeWhole(fd, std::string(journalHeader(form)) + '\n', path)) {
            ::close(fd);
            return protocol::unexpected(*error);
        }
    return Journal(path, fd, form, std::move(*read));
}

Journal::Journal(std::filesystem::path path, int fd, JournalForm form,
                 std::vector<JournalEntry> entries)
    : m_path(std::move(path)), m_fd(fd), m_form(form), m_entries(std::move(entries))
{
    for (const JournalEntry& entry : m_entries)
        if (entry.result == EncodeResult::Ok)
            markDone(entry.uid);
}

Journal::Journal(Journal&& other) noexcept
    : m_path(std::move(other.m_path)), m_fd(other.m_fd), m_form(other.m_form),
      m_entries(std::move(other.m_entries)), m_done(std::move(other.m_done))
{
    other.m_fd = -1;
}

Journal::~Journal()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

std::optional<FileError> Journal::append(const JournalEntry& entry)
{
    if (std::optional<FileError> error =
            writeWhole(m_fd, journalLine(entry, m_form) + '\n', m_path))
        return error;
    if (entry.result == EncodeResult::Ok)
        markDone(entry.uid);
    return std::nullopt;
}

bool Journal::isDone(const reader::Uid& uid) const
{
    return std::binary_search(m_done.begin(), m_done.end(), uid);
}

void Journal::markDone(const reader::Uid& uid)
{
    const auto at = std::lower_bound(m_done.begin(), m_done.end(), uid);
    if (at == m_done.end() || *at != uid)
        m_done.insert(at, uid);
}

} // namespace tagops
