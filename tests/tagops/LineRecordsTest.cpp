// A production line's records: the rows of a CSV file as a spreadsheet
// writes them, each fault one line naming its row and field; and a
// counter's values, which end before they would wrap.
#include "tagops/LineTemplate.h"

#include "tests/support/NamedCases.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

using support::PrintTo;
using tagops::LineRecord;
using tagops::LineRecords;
using tagops::RecordCounter;

using Rows = std::vector<std::vector<std::string>>;

struct CsvCase {
    const char* name;
    std::string text;
    std::vector<std::string> columns;
    Rows rows; // each row's values, in the header's order
};

class CsvRecords : public testing::TestWithParam<CsvCase> {};

TEST_P(CsvRecords, GiveEachRowAsARecord)
{
    const auto parsed = tagops::parseCsvRecords(GetParam().text, std::nullopt);
    ASSERT_TRUE(parsed.has_value()) << tagops::refusalLine(parsed.error());
    EXPECT_EQ(parsed->columns, GetParam().columns);
    Rows rows;
    for (const LineRecord& record : parsed->records) {
        EXPECT_EQ(record.number, static_cast<long long>(rows.size()) + 1);
        EXPECT_EQ(record.key, std::to_string(record.number));
        std::vector<std::string> values;
        for (const std::string& column : parsed->columns)
            values.push_back(record.values.at(column));
        rows.push_back(values);
    }
    EXPECT_EQ(rows, GetParam().rows);
}

INSTANTIATE_TEST_SUITE_P(
    Quoting, CsvRecords,
    testing::Values(
        CsvCase{"LineFeeds", "id,lot\nA-1,7\nA-2,8\n", {"id", "lot"}, {{"A-1", "7"}, {"A-2", "8"}}},
        CsvCase{"CarriageReturnLineFeeds",
                "id,lot\r\nA-1,7\r\nA-2,8\r\n",
                {"id", "lot"},
                {{"A-1", "7"}, {"A-2", "8"}}},
        CsvCase{"NoLineEndAtTheEnd", "id,lot\r\nA-1,7", {"id", "lot"}, {{"A-1", "7"}}},
        CsvCase{"ByteOrderMark", "\xEF\xBB\xBFid\nA-1\n", {"id"}, {{"A-1"}}},
        CsvCase{"HeaderAlone", "id,lot\n", {"id", "lot"}, {}},
        CsvCase{
            "EmptyFields", "a,b,c\n,,\n\"\",x,\n", {"a", "b", "c"}, {{"", "", ""}, {"", "x", ""}}},
        CsvCase{
            "CommaInQuotes", "id,label\n1,\"Smith, J.\"\n", {"id", "label"}, {{"1", "Smith, J."}}},
        CsvCase{"DoubledQuotes",
                "id,label\n1,\"a \"\"b\"\" c\"\n",
                {"id", "label"},
                {{"1", "a \"b\" c"}}},
        CsvCase{"LineBreaksInQuotes",
                "id,label\n1,\"two\nlines\"\n2,\"and\r\nthree\"\r\n",
                {"id", "label"},
                {{"1", "two\nlines"}, {"2", "and\r\nthree"}}},
        CsvCase{"QuotedHeader", "\"i,d\",\"\"\"lot\"\"\"\nx,y\n", {"i,d", "\"lot\""}, {{"x", "y"}}},
        CsvCase{"Utf8", "größe,名前\nXL,東京\n", {"größe", "名前"}, {{"XL", "東京"}}},
        CsvCase{"OneColumnEmptyRow", "id\n\nx\n", {"id"}, {{""}, {"x"}}},
        CsvCase{"SpacesKept", " id , lot \n a , b \n", {" id ", " lot "}, {{" a ", " b "}}}),
    support::CaseName());

TEST(CsvRecords, KeyEachRecordByTheKeyColumn)
{
    const auto parsed =
        tagops::parseCsvRecords("lot,id\n7,\"A\n1\"\n8,A-2\n9,\n", std::string("id"));
    ASSERT_TRUE(parsed.has_value()) << tagops::refusalLine(parsed.error());
    ASSERT_EQ(parsed->records.size(), 3u);
    // A row whose quoted field holds a line break is still one row.
    EXPECT_EQ(parsed->records[0], (LineRecord{1, "A\n1", {{"id", "A\n1"}, {"lot", "7"}}}));
    EXPECT_EQ(parsed->records[1], (LineRecord{2, "A-2", {{"id", "A-2"}, {"lot", "8"}}}));
    // An empty key is checkRecords' to refuse.
    EXPECT_EQ(parsed->records[2], (LineRecord{3, "", {{"id", ""}, {"lot", "9"}}}));
}

struct CsvFault {
    const char* name;
    std::string text;
    std::optional<std::string> key;
    std::string line; // refusalLine
};

class CsvFaults : public testing::TestWithParam<CsvFault> {};

TEST_P(CsvFaults, NameTheRowAndTheField)
{
    const auto parsed = tagops::parseCsvRecords(GetParam().text, GetParam().key);
    ASSERT_FALSE(parsed.has_value());
    EXPECT_EQ(tagops::refusalLine(parsed.error()), GetParam().line);
}

std::string columns(std::size_t count)
{
    std::string header = "c1";
    for (std::size_t i = 2; i <= count; ++i)
        header += ",c" + std::to_string(i);
    return header + "\n";
}

INSTANTIATE_TEST_SUITE_P(
    Records, CsvFaults,
    testing::Values(
        CsvFault{"Empty", "", std::nullopt, "header: the file is empty, expected a header row"},
        CsvFault{"ByteOrderMarkAlone", "\xEF\xBB\xBF", std::nullopt,
                 "header: the file is empty, expected a header row"},
        CsvFault{"QuoteNotClosed", "a,b,c\n1,2,3\n4,5,\"6\n", std::nullopt,
                 "row 2, column 3: a quoted field not closed"},
        CsvFault{"TextAfterClosingQuote", "a,b\n\"1\"x,2\n", std::nullopt,
                 "row 1, column 1: text after a quoted field's closing quote"},
        CsvFault{"QuoteInsideAField", "a,b\n1,2\"3\"\n", std::nullopt,
                 "row 1, column 2: a quote in a field that does not start with one"},
        CsvFault{"CarriageReturnAlone", "a,b\r1,2\n", std::nullopt,
                 "header, column 2: a carriage return without a line feed after it"},
        CsvFault{"RowTooShort", "a,b,c\n1,2\n", std::nullopt,
                 "row 1: 2 fields, expected 3 (the header's)"},
        CsvFault{"BlankLineAmidRows", "a,b\n1,2\n\n3,4\n", std::nullopt,
                 "row 2: 1 field, expected 2 (the header's)"},
        CsvFault{"TrailingBlankLine", "a,b\n1,2\n\n", std::nullopt,
                 "row 2: 1 field, expected 2 (the header's)"},
        CsvFault{"RowTooLong", "a,b\n1,2,3,4,5\n", std::nullopt,
                 "row 1: more than 2 fields, expected 2"},
        CsvFault{"ColumnWithoutName", "id,,lot\n", std::nullopt,
                 "header, column 2: the column has no name"},
        CsvFault{"ColumnTwice", "id,lot,id\n", std::nullopt,
                 "header, column 3: \"id\" appears twice (also column 1)"},
        CsvFault{"TooManyColumns", columns(tagops::kMaxRecordColumns + 1), std::nullopt,
                 "header: more than 256 columns"},
        CsvFault{"NotUtf8", "id,label\n1,caf\xE9\n", std::nullopt,
                 "row 1, column 2: not UTF-8 text"},
        CsvFault{"NotUtf8InQuotes", "id,label\n1,ok\n2,\"\xC0\xAF\"\n", std::nullopt,
                 "row 2, column 2: not UTF-8 text"},
        CsvFault{"HeaderNotUtf8", "id,\xFF\n", std::nullopt, "header, column 2: not UTF-8 text"},
        CsvFault{"NoKeyColumn", "serial,lot\n1,2\n", std::string("id"),
                 "header: no column \"id\", which the template's key names"},
        CsvFault{"LargerThanAnyRecordsFile", std::string(tagops::kMaxRecordsSize + 1, 'a'),
                 std::nullopt, "header: larger than any records file (more than 67108864 bytes)"}),
    support::CaseName());

TEST(CsvRecords, StopAtTheMostFieldsAFileMayHold)
{
    std::string text = "a,b\n";
    for (std::size_t row = 0; row < tagops::kMaxRecordFields / 2; ++row)
        text += "1,2\n";
    const auto full = tagops::parseCsvRecords(text, std::nullopt);
    ASSERT_TRUE(full.has_value()) << tagops::refusalLine(full.error());
    EXPECT_EQ(full->records.size(), tagops::kMaxRecordFields / 2);

    text += "1,2\n";
    const auto over = tagops::parseCsvRecords(text, std::nullopt);
    ASSERT_FALSE(over.has_value());
    EXPECT_EQ(tagops::refusalLine(over.error()),
              "row 500001: more than 1000000 fields in the file (records times columns)");
}

TEST(RecordRefusal, LinesNameWhatTheNumberCounts)
{
    EXPECT_EQ(tagops::refusalLine({7, "why", 0}), "row 7: why");
    EXPECT_EQ(tagops::refusalLine({4, "why", 3}), "row 4, column 3: why");
    EXPECT_EQ(tagops::refusalLine({0, "why", 2}), "header, column 2: why");
    EXPECT_EQ(tagops::refusalLine({1000, "why", 0}, tagops::RecordSource::Counter),
              "record 1000: why");
    EXPECT_EQ(tagops::refusalLine({0, "why", 0}, tagops::RecordSource::Counter), "record 0: why");
}

constexpr long long kMost = std::numeric_limits<long long>::max();

struct CounterCase {
    const char* name;
    RecordCounter counter;
    long long length;
    long long index;
    long long number; // of the record at `index`
};

class Counter : public testing::TestWithParam<CounterCase> {};

TEST_P(Counter, NumbersAndKeysItsRecordsUntilTheyWouldWrap)
{
    const CounterCase& given = GetParam();
    EXPECT_EQ(tagops::counterLength(given.counter), given.length);
    EXPECT_EQ(tagops::counterRecord(given.counter, given.index),
              (LineRecord{given.number, std::to_string(given.number), {}}));
}

INSTANTIATE_TEST_SUITE_P(
    Records, Counter,
    testing::Values(CounterCase{"First", {1, 1}, kMost, 0, 1},
                    CounterCase{"Stepped", {1000, 10}, (kMost - 1000) / 10 + 1, 3, 1030},
                    CounterCase{"LastBeforeTheEnd", {kMost - 10, 5}, 3, 2, kMost},
                    CounterCase{"AtTheEnd", {kMost, 1}, 1, 0, kMost},
                    CounterCase{"LargestStep", {0, kMost}, 2, 1, kMost},
                    CounterCase{"Downwards", {-5, -3}, (kMost - 4) / 3 + 1, 2, -11},
                    CounterCase{"StandingStill", {7, 0}, 1, 0, 7}),
    support::CaseName());

TEST(Counter, ReadsStartAndStep)
{
    EXPECT_EQ(*tagops::parseRecordCounter("1000"), (RecordCounter{1000, 1}));
    EXPECT_EQ(*tagops::parseRecordCounter("0:5"), (RecordCounter{0, 5}));
    EXPECT_EQ(*tagops::parseRecordCounter("9223372036854775807:9223372036854775807"),
              (RecordCounter{kMost, kMost}));
    const std::pair<std::string, std::string> faults[] = {
        {"", "'': START is a whole number from 0 to 9223372036854775807"},
        {"-1", "'-1': START is a whole number from 0 to 9223372036854775807"},
        {"9223372036854775808", "'9223372036854775808': START is a whole number from 0 to "
                                "9223372036854775807"},
        {"1:0", "'1:0': STEP is a whole number from 1 to 9223372036854775807"},
        {"1:", "'1:': STEP is a whole number from 1 to 9223372036854775807"},
        {"1:2:3", "'1:2:3': STEP is a whole number from 1 to 9223372036854775807"},
    };
    for (const auto& [text, message] : faults) {
        const auto counter = tagops::parseRecordCounter(text);
        ASSERT_FALSE(counter.has_value()) << text;
        EXPECT_EQ(counter.error(), message);
    }
}

} // namespace
