// The batch journal: its lines, its file begun, gone on with, and refused
// when it is no whole journal.
#include "tagops/Journal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

using tagops::EncodeResult;
using tagops::JournalEntry;

JournalEntry entry(const char* uid, EncodeResult result, std::string reason = {})
{
    JournalEntry e;
    e.time = std::chrono::system_clock::time_point{} + std::chrono::milliseconds{1797440587123};
    e.uid = *reader::parseUid(uid);
    e.result = result;
    e.written = {{0, 1, 2, 3, 7}, true, false};
    e.locksSet = {{5, 6}, true, false};
    e.milliseconds = 412;
    e.reason = std::move(reason);
    return e;
}

TEST(JournalLine, IsOneCsvLineThatReadsBackTheSame)
{
    const JournalEntry ok = entry("E004015012345678", EncodeResult::Ok);
    EXPECT_EQ(tagops::journalLine(ok),
              "2026-12-16T17:03:07.123Z,E004015012345678,ok,\"0-3,7,afi\",\"5-6,afi\",412,");
    EXPECT_EQ(tagops::parseJournalLine(tagops::journalLine(ok)), ok);

    // A reason with a comma, a double quote and a line end stays one field of one line.
    JournalEntry failed =
        entry("E004015012345679", EncodeResult::Failed, "block 5, \"locked\"\nnow");
    const std::string line = tagops::journalLine(failed);
    EXPECT_EQ(line.find('\n'), std::string::npos);
    failed.reason = "block 5, \"locked\" now";
    EXPECT_EQ(tagops::parseJournalLine(line), failed);
    // One that someone else wrote with control characters reads as the
    // writer would have written it (a finding of the journal line's fuzzer).
    const std::string edited = line.substr(0, line.find("now")) + "\x04\x7F\"";
    failed.reason = "block 5, \"locked\"   ";
    EXPECT_EQ(tagops::parseJournalLine(edited), failed);
    EXPECT_EQ(tagops::journalLine(*tagops::parseJournalLine(edited)),
              line.substr(0, line.find("now")) + "  \"");

    for (const char* notALine : {"", "2026-12-16T17:43:07.123Z,E004015012345678,ok,,,412",
                                 "2026-12-16T17:43:07.123Z,78563412500104E0,ok,,,412,",
                                 "2026-02-30T17:43:07.123Z,E004015012345678,ok,,,412,",
                                 "0026-12-16T17:43:07.123Z,E004015012345678,ok,,,412,",
                                 "9999-12-16T17:43:07.123Z,E004015012345678,ok,,,412,",
                                 "2026-12-16T17:43:07.123Z,E004015012345678,done,,,412,",
                                 "2026-12-16T17:43:07.123Z,E004015012345678,ok,3-1,,412,",
                                 "2026-12-16T17:43:07.123Z,E004015012345678,ok,,,-1,",
                                 "2026-12-16T17:43:07.123Z,E004015012345678,ok,,,1000000000000,",
                                 "2026-12-16T17:43:07.123Z,E004015012345678,ok,,\"afi,,412,"})
        EXPECT_FALSE(tagops::parseJournalLine(notALine)) << notALine;
}

// A line's journal names each tag's record in one more column; its results
// bind records to tags and give them back.
TEST(JournalLine, OfALineNamesTheRecord)
{
    using tagops::JournalForm;
    const struct {
        EncodeResult result;
        std::optional<std::string> record;
        std::string line;
    } cases[] = {
        {EncodeResult::Bound, "17",
         "2026-12-16T17:03:07.123Z,E004015012345678,bound,\"0-3,7,afi\",\"5-6,afi\",412,,17"},
        {EncodeResult::Ok, "lot 4, \"a\"",
         "2026-12-16T17:03:07.123Z,E004015012345678,ok,\"0-3,7,afi\",\"5-6,afi\",412,,"
         "\"lot 4, \"\"a\"\"\""},
        {EncodeResult::Released, "x",
         "2026-12-16T17:03:07.123Z,E004015012345678,released,\"0-3,7,afi\",\"5-6,afi\",412,,x"},
        {EncodeResult::Failed, std::nullopt,
         "2026-12-16T17:03:07.123Z,E004015012345678,failed,\"0-3,7,afi\",\"5-6,afi\",412,,"},
    };
    for (const auto& c : cases) {
        JournalEntry line = entry("E004015012345678", c.result);
        line.record = c.record;
        EXPECT_EQ(tagops::journalLine(line, JournalForm::Line), c.line);
        EXPECT_EQ(tagops::parseJournalLine(c.line, JournalForm::Line), line) << c.line;
        // Neither a line of a batch of one image, nor its results.
        EXPECT_FALSE(tagops::parseJournalLine(c.line)) << c.line;
    }
    EXPECT_FALSE(
        tagops::parseJournalLine("2026-12-16T17:03:07.123Z,E004015012345678,bound,,,412,"));
    EXPECT_FALSE(tagops::parseJournalLine("2026-12-16T17:03:07.123Z,E004015012345678,ok,,,412,",
                                          JournalForm::Line));
}

class JournalFile : public testing::Test {
protected:
    void TearDown() override { std::filesystem::remove(m_path); }

    std::string contents() const
    {
        std::ifstream in(m_path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    void write(const std::string& text) const { std::ofstream(m_path, std::ios::binary) << text; }

    const std::filesystem::path m_path =
        testing::TempDir() + "ondrik-journal-" + std::to_string(::getpid()) + ".csv";
};

TEST_F(JournalFile, IsBegunWithItsHeaderAndGoneOnWith)
{
    const JournalEntry first = entry("E004015012345678", EncodeResult::Ok);
    const JournalEntry second = entry("E004015012345679", EncodeResult::Incomplete, "the tag left");
    {
        auto opened = tagops::Journal::open(m_path);
        ASSERT_TRUE(opened.has_value());
        auto& journal = *opened;
        EXPECT_TRUE(journal.entries().empty());
        EXPECT_FALSE(journal.append(first));
        EXPECT_FALSE(journal.append(second));
    }
    EXPECT_EQ(contents(), std::string(tagops::kJournalHeader) + "\n" + tagops::journalLine(first) +
                              "\n" + tagops::journalLine(second) + "\n");

    auto reopened = tagops::Journal::open(m_path);
    ASSERT_TRUE(reopened.has_value());
    const auto& journal = *reopened;
    EXPECT_EQ(journal.entries(), (std::vector{first, second}));
    EXPECT_TRUE(journal.isDone(first.uid));
    EXPECT_FALSE(journal.isDone(second.uid)); // incomplete: presented again, it is encoded
}

TEST_F(JournalFile, AFileThatIsNoWholeJournalIsRefusedAndLeftAsItIs)
{
    const std::string header = std::string(tagops::kJournalHeader) + "\n";
    const std::string line = tagops::journalLine(entry("E004015012345678", EncodeResult::Ok));
    const struct {
        const char* name;
        std::string text;
        std::string error; // after "<path>: "
    } cases[] = {
        {"another file", "uid,data\n",
         std::string("line 1: not a batch journal (expected \"") + tagops::kJournalHeader + "\")"},
        {"a line that is no entry", header + line + "\nnot,a,line\n", "line 3: not a journal line"},
        {"the last line cut short", header + line.substr(0, 30),
         "its last line is cut short; the journal is left as it is"},
    };
    for (const auto& c : cases) {
        write(c.text);
        const auto opened = tagops::Journal::open(m_path);
        ASSERT_FALSE(opened.has_value()) << c.name;
        EXPECT_EQ(opened.error().message, m_path.string() + ": " + c.error) << c.name;
        EXPECT_EQ(contents(), c.text) << c.name;
    }
}

TEST(Journal, WhatIsNoFileIsRefusedWithoutAThrow)
{
    const struct {
        std::filesystem::path path;
        std::string error;
    } cases[] = {
        {testing::TempDir(), "cannot open: Is a directory"},
        {"/dev/null", "not a regular file"},
        {std::filesystem::path(testing::TempDir()) / "no-such-folder" / "journal.csv",
         "cannot open: No such file or directory"},
    };
    for (const auto& c : cases) {
        const auto opened = tagops::Journal::open(c.path);
        ASSERT_FALSE(opened.has_value()) << c.path;
        EXPECT_EQ(opened.error().message, c.path.string() + ": " + c.error);
    }
}

TEST_F(JournalFile, OfALineIsBegunWithItsHeaderAndHeldByOneAtATime)
{
    JournalEntry bound = entry("E004015012345678", EncodeResult::Bound);
    bound.record = "1";
    {
        auto opened = tagops::Journal::open(m_path, tagops::JournalForm::Line);
        ASSERT_TRUE(opened.has_value());
        EXPECT_FALSE(opened->append(bound));
        const auto again = tagops::Journal::open(m_path, tagops::JournalForm::Line);
        ASSERT_FALSE(again.has_value());
        EXPECT_EQ(again.error().message,
                  m_path.string() +
                      ": in use by another ondrik-cli (a batch, or a release); one at a time");
    }
    EXPECT_EQ(contents(), std::string(tagops::kLineJournalHeader) + "\n" +
                              tagops::journalLine(bound, tagops::JournalForm::Line) + "\n");
    const auto reopened = tagops::Journal::open(m_path, tagops::JournalForm::Line);
    ASSERT_TRUE(reopened.has_value());
    EXPECT_EQ(reopened->entries(), std::vector{bound});
}

// A journal of one form is not gone on with as the other, and is left as
// it is.
TEST_F(JournalFile, OfTheOtherFormIsRefused)
{
    const struct {
        tagops::JournalForm form;
        const char* header;
        std::string error;
    } cases[] = {
        {tagops::JournalForm::Line, tagops::kJournalHeader,
         "a journal of a batch of one image, whose lines name no record; a line takes a journal "
         "of its own"},
        {tagops::JournalForm::Image, tagops::kLineJournalHeader,
         "a line's journal, whose lines name records; a batch of one image takes a journal of "
         "its own"},
    };
    for (const auto& c : cases) {
        const std::string text = std::string(c.header) + "\n";
        write(text);
        const auto opened = tagops::Journal::open(m_path, c.form);
        ASSERT_FALSE(opened.has_value()) << c.header;
        EXPECT_EQ(opened.error().message, m_path.string() + ": " + c.error);
        EXPECT_EQ(contents(), text);
    }
}

TEST_F(JournalFile, AnEmptyFileIsBegunWithItsHeader)
{
    write("");
    ASSERT_TRUE(tagops::Journal::open(m_path).has_value());
    EXPECT_EQ(contents(), std::string(tagops::kJournalHeader) + "\n");
}

} // namespace
