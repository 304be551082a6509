// The records of a line: the rows of a CSV file, and a counter's values.
#include "tagops/LineTemplate.h"

#include "protocol/Decimal.h"
#include "tagops/DumpFields.h"
#include "tagops/DumpFormat.h"
#include "tagops/LineWords.h"
#include "tagops/NdefRecords.h"

#include <algorithm>
#include <limits>
#include <span>
#include <utility>

namespace tagops {
namespace {

using dumpfields::quotable;
using protocol::unexpected;

using Row = std::vector<std::string>;

// A fault of the file, which the reader throws inside and returns at its edge.
struct CsvFault {
    RecordRefusal refusal;
};

[[noreturn]] void fault(long long row, std::size_t column, std::string why)
{
    throw CsvFault{{row, std::move(why), static_cast<int>(column)}};
}

// Reads the file's rows one after another, each field checked to be UTF-8.
class CsvReader {
public:
    explicit CsvReader(std::string_view text) : m_text(text) {}

    bool atEnd() const { return m_at >= m_text.size(); }

    // The next row, `row` its number for a fault; at most `most` fields.
    Row nextRow(long long row, std::size_t most, const std::string& tooMany)
    {
        Row fields;
        for (;;) {
            if (fields.size() == most)
                fault(row, 0, tooMany);
            fields.push_back(nextField(row, fields.size() + 1));
            if (atEnd())
                return fields;
            const char separator = m_text[m_at++];
            if (separator == ',')
                continue;
            if (separator == '\r') {
                if (atEnd() || m_text[m_at] != '\n')
                    fault(row, fields.size(), "a carriage return without a line feed after it");
                ++m_at;
            }
            return fields;
        }
    }

private:
    std::string nextField(long long row, std::size_t column)
    {
        std::string field =
            atEnd() || m_text[m_at] != '"' ? unquoted(row, column) : quotedText(row, column);
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(field.data());
        if (!isUtf8(std::span(bytes, field.size())))
            fault(row, column, "not UTF-8 text");
        return field;
    }

    std::string unquoted(long long row, std::size_t column)
    {
        const std::size_t end = std::min(m_text.find_first_of(",\r\n\"", m_at), m_text.size());
        if (end < m_text.size() && m_text[end] == '"')
            fault(row, column, "a quote in a field that does not start with one");
        std::string field(m_text.substr(m_at, end - m_at));
        m_at = end;
        return field;
    }

    std::string quotedText(long long row, std::size_t column)
    {
        std::string field;
        ++m_at;
        for (;;) {
            const std::size_t quote = m_text.find('"', m_at);
            if (quote == std::string_view::npos)
                fault(row, column, "a quoted field not closed");
            field.append(m_text.substr(m_at, quote - m_at));
            m_at = quote + 1;
            if (atEnd() || m_text[m_at] != '"')
                break;
            field += '"';
            ++m_at;
        }
        if (!atEnd() && m_text[m_at] != ',' && m_text[m_at] != '\r' && m_text[m_at] != '\n')
            fault(row, column, "text after a quoted field's closing quote");
        return field;
    }

    std::string_view m_text;
    std::size_t m_at = 0;
};

Row headerOf(CsvReader& reader)
{
    Row columns = reader.nextRow(0, kMaxRecordColumns,
                                 "more than " + std::to_string(kMaxRecordColumns) + " columns");
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (columns[i].empty())
            fault(0, i + 1, "the column has no name");
        for (std::size_t k = 0; k < i; ++k)
            if (columns[k] == columns[i])
                fault(0, i + 1,
                      quotedText(columns[i]) + " appears twice (also column " +
                          std::to_string(k + 1) + ")");
    }
    return columns;
}

LineRecords recordsOf(std::string_view text, const std::optional<std::string>& keyColumn)
{
    if (text.size() > kMaxRecordsSize)
        fault(0, 0,
              "larger than any records file (more than " + std::to_string(kMaxRecordsSize) +
                  " bytes)");
    if (text.starts_with(kByteOrderMark))
        text.remove_prefix(kByteOrderMark.size());
    if (text.empty())
        fault(0, 0, "the file is empty, expected a header row");
    CsvReader reader(text);
    LineRecords records;
    records.columns = headerOf(reader);
    const Row& columns = records.columns;
    std::optional<std::size_t> keyAt;
    if (keyColumn) {
        const auto found = std::find(columns.begin(), columns.end(), *keyColumn);
        if (found == columns.end())
            fault(0, 0, "no column " + quotedText(*keyColumn) + ", which the template's key names");
        keyAt = static_cast<std::size_t>(found - columns.begin());
    }
    const std::size_t mostRecords = kMaxRecordFields / columns.size();
    const std::string tooWide = "more than " + std::to_string(columns.size()) +
                                " fields, expected " + std::to_string(columns.size());
    for (long long row = 1; !reader.atEnd(); ++row) {
        if (records.records.size() == mostRecords)
            fault(row, 0,
                  "more than " + std::to_string(kMaxRecordFields) +
                      " fields in the file (records times columns)");
        Row fields = reader.nextRow(row, columns.size(), tooWide);
        if (fields.size() != columns.size())
            fault(row, 0,
                  std::to_string(fields.size()) + (fields.size() == 1 ? " field" : " fields") +
                      ", expected " + std::to_string(columns.size()) + " (the header's)");
        LineRecord record;
        record.number = row;
        record.key = keyAt ? fields[*keyAt] : std::to_string(row);
        for (std::size_t i = 0; i < columns.size(); ++i)
            record.values.emplace_hint(record.values.end(), columns[i], std::move(fields[i]));
        records.records.push_back(std::move(record));
    }
    return records;
}

} // namespace

std::string refusalLine(const RecordRefusal& refusal, RecordSource source)
{
    std::string line = source == RecordSource::Counter ? "record " + std::to_string(refusal.number)
                       : refusal.number == 0           ? std::string("header")
                                                       : "row " + std::to_string(refusal.number);
    if (refusal.column > 0)
        line += ", column " + std::to_string(refusal.column);
    return line + ": " + refusal.message;
}

protocol::Expected<LineRecords, RecordRefusal>
parseCsvRecords(std::string_view text, const std::optional<std::string>& keyColumn)
{
    try {
        return recordsOf(text, keyColumn);
    } catch (CsvFault& failure) {
        return unexpected(std::move(failure.refusal));
    }
}

protocol::Expected<RecordCounter, std::string> parseRecordCounter(std::string_view text)
{
    const std::size_t colon = text.find(':');
    constexpr long long most = std::numeric_limits<long long>::max();
    const auto start = protocol::parseDecimal(text.substr(0, colon), 0LL, most);
    if (!start)
        return unexpected('\'' + quotable(text) + "': START is a whole number from 0 to " +
                          std::to_string(most));
    RecordCounter counter{*start, 1};
    if (colon == std::string_view::npos)
        return counter;
    const auto step = protocol::parseDecimal(text.substr(colon + 1), 1LL, most);
    if (!step)
        return unexpected('\'' + quotable(text) + "': STEP is a whole number from 1 to " +
                          std::to_string(most));
    counter.step = *step;
    return counter;
}

long long counterLength(const RecordCounter& counter)
{
    constexpr long long most = std::numeric_limits<long long>::max();
    if (counter.step == 0)
        return 1;
    // The steps from START to the range's end in the counter's direction,
    // in unsigned arithmetic, where the distance always fits.
    const auto start = static_cast<unsigned long long>(counter.start);
    const unsigned long long distance =
        counter.step > 0
            ? static_cast<unsigned long long>(most) - start
            : start - static_cast<unsigned long long>(std::numeric_limits<long long>::min());
    const unsigned long long step = counter.step > 0
                                        ? static_cast<unsigned long long>(counter.step)
                                        : 0 - static_cast<unsigned long long>(counter.step);
    const unsigned long long steps = distance / step;
    return steps >= static_cast<unsigned long long>(most) ? most
                                                          : static_cast<long long>(steps) + 1;
}

LineRecord counterRecord(const RecordCounter& counter, long long index)
{
    // In unsigned arithmetic, which wraps where signed would overflow; for an
    // index below counterLength the result is in range.
    const unsigned long long number =
        static_cast<unsigned long long>(counter.start) +
        static_cast<unsigned long long>(index) * static_cast<unsigned long long>(counter.step);
    LineRecord record;
    record.number = static_cast<long long>(number);
    record.key = std::to_string(record.number);
    return record;
}

} // namespace tagops
