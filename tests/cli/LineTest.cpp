// ondrik-cli batch --template end to end on the emulator: each tag its own
// record, every placeholder reaching the tag; records refused before any tag
// is touched; a record given back; a journal of a batch of one image refused
// for a line.
#include "CliFixture.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;

// The last column, record, is what sets a line's journal apart from that of a batch of one image,
// which ends at reason.
constexpr const char* kLineHeader =
    "time,uid,result,blocks_written,locks_set,milliseconds,reason,record";
// A UTC time to the millisecond, such as 2026-12-16T15:13:07.123Z, put into larger patterns
// because the time of a run cannot be known beforehand.
constexpr const char* kTime = R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)";
constexpr const char* kFirst = "E004000000000001";
constexpr const char* kSecond = "E004000000000002";

// The newline that ends the text adds no empty last line, so a journal of a header and four
// entries gives 5.
std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> all;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        all.push_back(line);
    return all;
}

// The bytes are taken as unsigned, since a negative char would be widened and print more than two
// digits. The buffer holds two digits and the terminator; "A1" gives 4131.
std::string hexOf(const std::string& text)
{
    std::string hex;
    for (const unsigned char c : text) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02X", c);
        hex += digits;
    }
    return hex;
}

// The tag's memory as the emulator shows it, its blocks' hex run together.
std::string memoryOf(EmulatorProcess& emulator, const std::string& uid)
{
    const std::string shown = emulator.command("show " + uid);
    // The 7 is the length of "blocks=". The list runs to the next space, and without its commas
    // block n starts at digit n * 8.
    const std::size_t start = shown.find("blocks=") + 7;
    std::string blocks = shown.substr(start, shown.find(' ', start) - start);
    blocks.erase(std::remove(blocks.begin(), blocks.end(), ','), blocks.end());
    return blocks;
}

// Blocks `first` on, `count` of them, of a memory of 4-byte blocks.
std::string blocksOf(const std::string& memory, int first, int count)
{
    // A block of 4 bytes is 8 hex digits, so blocks 20 and 21 are the 16 digits from digit 160 on.
    return memory.substr(static_cast<std::size_t>(first) * 8, static_cast<std::size_t>(count) * 8);
}

// An image of a slix as a dump writes it, its blocks as the factory leaves
// them: the base image of a template.
Json slixBase()
{
    Json blocks = Json::array();
    for (int block = 0; block < 28; ++block) {
        char data[9];
        // Each byte holds its own address, so block 20 is 50515253 and the last, block 27, is
        // 6C6D6E6F. The highest value, 111, still fits two digits, and 9 characters hold the eight
        // digits and the terminator. Block 27 alone is marked locked.
        std::snprintf(data, sizeof data, "%02X%02X%02X%02X", block * 4, block * 4 + 1,
                      block * 4 + 2, block * 4 + 3);
        blocks.push_back({{"block", block}, {"data", data}, {"locked", block == 27}});
    }
    return {{"format", "ondrik-tag-image"},
            {"version", 1},
            {"uid", kSlix},
            {"ic_manufacturer", "04"},
            {"ic_reference", "01"},
            {"dsfid", "00"},
            {"afi", "00"},
            {"block_size", 4},
            {"first_block", 0},
            {"block_count", 28},
            {"blocks", blocks}};
}

// Fixes the names of the files a run uses, so a test sets up a case by writing line.json and
// records.csv and then passes line() to runCli. The journal is left to the program, unless a test
// writes one beforehand to see how it is taken up.
class Line : public Cli {
protected:
    void SetUp() override
    {
        Cli::SetUp();
        // Written next to line.json, where templates name it as plain "base.json". With it the
        // size of the memory, 28 blocks of 4 bytes, is known with no tag present.
        writeFile(path("base.json"), slixBase().dump(2));
    }

    // batch --template of the test's files, and `options`.
    Arguments line(const Arguments& options) const
    {
        Arguments arguments = {"batch",     "--template",        path("line.json"),
                               "--records", path("records.csv"), "--journal",
                               journal()};
        arguments.insert(arguments.end(), options.begin(), options.end());
        return arguments;
    }

    // Gives the path and creates nothing, so a test can check that a refused run began no journal.
    std::string journal() const { return path("line.csv"); }
};

// Each tag its record, in order, and each placeholder kind on the tag: a
// column in an NDEF URI and in a block field, {n:06}, {n} as a number, and
// {uid} in hex. The line ends with its last record.
TEST_F(Line, EachTagGetsItsOwnRecordWithEveryPlaceholderFilledIn)
{
    // The first tag leaves at 800 and the second comes at 900, so the two are never in the field
    // together and it is certain which gets the first record.
    EmulatorProcess emulator(EmulatorProcess::Options()
                                 .withScript(std::string("tag slix ") + kFirst + "\n" +
                                             "at 800 remove " + kFirst + "\n" + "at 900 tag slix " +
                                             kSecond + "\n")
                                 .unpaced());
    ASSERT_TRUE(emulator.running());
    // The fields take blocks 20 to 26 without overlap, well above the short NDEF message. Two of
    // them pad with different bytes, 00 and 20, so that padding from the wrong field would show.
    writeFile(path("line.json"), Json{{"ndef", {{{"uri", "https://example.com/i/{id}"}}}},
                                      {"fields",
                                       {{{"value", "{serial}"},
                                         {"first_block", 20},
                                         {"blocks", 2},
                                         {"as", "ascii"},
                                         {"pad", "00"}},
                                        {{"value", "{n:06}"},
                                         {"first_block", 22},
                                         {"blocks", 2},
                                         {"as", "ascii"},
                                         {"pad", "20"}},
                                        {{"value", "{uid}"},
                                         {"first_block", 24},
                                         {"blocks", 2},
                                         {"as", "hex"},
                                         {"pad", "00"}},
                                        {{"value", "{n}"},
                                         {"first_block", 26},
                                         {"blocks", 1},
                                         {"as", "number"},
                                         {"pad", "00"}}}},
                                      {"key", "id"}}
                                     .dump());
    // Two records for two tags and no --count: the run has to end by itself when the records are
    // used up.
    writeFile(path("records.csv"), "id,serial\nA1,SN-1\nB2,SN-2\n");

    const CliRun run = runCli(line({"--json"}));
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    std::vector<Json> tags;
    // Objects of other types in the output are passed over; what counts is one result per tag, in
    // order of arrival.
    for (const Json& object : jsonLines(run.out))
        if (object["type"] == "tag")
            tags.push_back(object);
    ASSERT_EQ(tags.size(), 2u) << run.out;
    EXPECT_EQ(tags[0]["uid"], kFirst);
    EXPECT_EQ(tags[0]["record"], "A1");
    EXPECT_EQ(tags[1]["uid"], kSecond);
    EXPECT_EQ(tags[1]["record"], "B2");

    const std::vector<std::string> journalLines = linesOf(fileText(journal()));
    // The header, then two lines for each tag: its record is bound first, and the result follows.
    // The order matters, as a record bound without a result is how an interrupted tag is known
    // later.
    ASSERT_EQ(journalLines.size(), 5u) << fileText(journal());
    EXPECT_EQ(journalLines[0], kLineHeader);
    const struct {
        const char* uid;
        const char* result;
        const char* record;
    } expected[] = {{kFirst, "bound", "A1"},
                    {kFirst, "ok", "A1"},
                    {kSecond, "bound", "B2"},
                    {kSecond, "ok", "B2"}};
    // Index i + 1 steps over the header. The .* stands for the blocks written, locks, milliseconds
    // and reason, which this test leaves open.
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_TRUE(std::regex_match(journalLines[i + 1],
                                     std::regex(std::string(kTime) + "," + expected[i].uid + "," +
                                                expected[i].result + ",.*," + expected[i].record)))
            << journalLines[i + 1];

    const struct {
        const char* uid;
        const char* id;
        const char* serial;
        const char* number;
    } onTag[] = {{kFirst, "A1", "SN-1", "1"}, {kSecond, "B2", "SN-2", "2"}};
    for (const auto& tag : onTag) {
        SCOPED_TRACE(tag.uid);
        const std::string memory = memoryOf(emulator, tag.uid);
        EXPECT_NE(memory.find(hexOf(std::string("example.com/i/") + tag.id)), std::string::npos)
            << memory;
        // SN-1 is four bytes, 534E2D31, and fills block 20; the pad 00 fills block 21.
        EXPECT_EQ(blocksOf(memory, 20, 2), hexOf(tag.serial) + "00000000");
        // For n = 1, {n:06} gives the six characters 000001, and two pad bytes of 20 complete the
        // eight.
        EXPECT_EQ(blocksOf(memory, 22, 2), hexOf(std::string("00000") + tag.number) + "2020");
        // The 16 hex digits of the UID are exactly eight bytes, so nothing is padded. Each tag
        // must hold its own UID, which is not known until the tag is read.
        EXPECT_EQ(blocksOf(memory, 24, 2), tag.uid);
        // As a number, n = 1 is stored in binary with the highest byte first, 00000001, and not as
        // the character 31.
        EXPECT_EQ(blocksOf(memory, 26, 1), std::string("0000000") + tag.number);
    }
    // The tag still in the field reads as the record's NDEF message.
    const CliRun read = runCli({"ndef", "read", "--json"});
    // The first tag was removed by the script, so the one read here is the second, with record B2.
    EXPECT_EQ(read.exitCode, 0) << read.out << read.err;
    EXPECT_NE(read.out.find(R"("uri":"https://example.com/i/B2")"), std::string::npos) << read.out;
}

// A counter's records, each its number as key: START, then START + STEP.
TEST_F(Line, ACountersRecordsAreItsNumbersInOrder)
{
    EmulatorProcess emulator(EmulatorProcess::Options()
                                 .withScript(std::string("tag slix ") + kFirst + "\n" +
                                             "at 800 remove " + kFirst + "\n" + "at 900 tag slix " +
                                             kSecond + "\n")
                                 .unpaced());
    ASSERT_TRUE(emulator.running());
    writeFile(path("line.json"),
              Json{{"fields",
                    {{{"value", "{n:06}"}, {"first_block", 20}, {"blocks", 2}, {"as", "ascii"}}}}}
                  .dump());

    // Built without line(), which would add --records, and a counter cannot go with that. There is
    // no file to run out, so --count 2 ends the run: 1000, then 1000 + 10 = 1010.
    const CliRun run = runCli({"batch", "--template", path("line.json"), "--counter", "1000:10",
                               "--journal", journal(), "--count", "2"});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    // The first tag's line is matched to its end, the second's up to "ok:". The template has no
    // key, so the number itself names the record.
    EXPECT_TRUE(std::regex_search(run.out, std::regex(std::string("^") + kFirst +
                                                      " record 1000 ok: written 20-21, locked "
                                                      "none, \\d+ ms\n" +
                                                      kSecond + " record 1010 ok: ")))
        << run.out;
    const std::vector<std::string> journalLines = linesOf(fileText(journal()));
    ASSERT_EQ(journalLines.size(), 5u) << fileText(journal());
    // Entry 4 is the second tag's result. The empty fields are the locks, as none were set, and
    // the reason, as nothing failed.
    EXPECT_TRUE(std::regex_match(
        journalLines[4], std::regex(std::string(kTime) + "," + kSecond + ",ok,20-21,,\\d+,,1010")))
        << journalLines[4];
    // The six digits leave two bytes of block 21 over. The template gives no pad for this field,
    // and they read 00.
    EXPECT_EQ(blocksOf(memoryOf(emulator, kFirst), 20, 2), hexOf("001000") + "0000");
    EXPECT_EQ(blocksOf(memoryOf(emulator, kSecond), 20, 2), hexOf("001010") + "0000");
}

// A template that locks asks first; with no terminal to ask on, it needs
// --yes, and without it nothing is sent and no journal begun.
TEST_F(Line, ATemplatesLocksNeedYesWithoutATerminal)
{
    EmulatorProcess emulator(EmulatorProcess::Options().withTrace());
    ASSERT_TRUE(emulator.running());
    writeFile(
        path("line.json"),
        Json{{"fields", {{{"value", "{id}"}, {"first_block", 20}, {"blocks", 1}, {"as", "ascii"}}}},
             {"lock_blocks", "20"},
             {"key", "id"}}
            .dump());
    writeFile(path("records.csv"), "id\nA1\n");
    // The result is dropped on purpose: it clears what came before, so that the check at the end
    // is about this run's frames.
    framesReceived(emulator);

    // The template locks block 20 and the options hold no --yes, so the run must stop at the
    // question it cannot ask.
    const CliRun run = runCli(line({}));
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err, "ondrik-cli: a lock cannot be undone: confirm it on a terminal, or give "
                       "--yes; nothing was sent\n");
    EXPECT_FALSE(std::filesystem::exists(journal()));
    EXPECT_EQ(framesReceived(emulator), std::vector<std::string>());
}

// The options of a line that do not go together are mistakes, found before
// anything else.
TEST_F(Line, OptionsThatDoNotGoTogetherAreMistakes)
{
    // The image, template and records named in these cases are never written, and no emulator is
    // started. A check made after opening a file or a reader would therefore give another message
    // than the one expected.
    const std::string j = journal();
    const struct {
        Arguments arguments;
        std::string mistake;
    } cases[] = {
        {{"batch", "--journal", j},
         "batch: give an IMAGE, or a line's --template with its --records or --counter"},
        {{"batch", "image.json", "--template", "t.json", "--counter", "1", "--journal", j},
         "batch: an IMAGE or a --template, not both"},
        {{"batch", "image.json", "--records", "r.csv", "--journal", j},
         "batch: --records, --counter and --release go with a --template"},
        {{"batch", "--template", "t.json", "--journal", j},
         "batch --template: give the records, --records FILE.csv or --counter START[:STEP], one "
         "of them"},
        {{"batch", "--template", "t.json", "--records", "r.csv", "--counter", "1", "--journal", j},
         "batch --template: give the records, --records FILE.csv or --counter START[:STEP], one "
         "of them"},
        {{"batch", "--template", "t.json", "--counter", "1", "--journal", j, "--rewrite"},
         "batch --template: the template says the locks, and each record goes to one tag; "
         "--lock-blocks, --lock-afi, --lock-dsfid and --rewrite go with an IMAGE"},
        {{"batch", "--template", "t.json", "--counter", "1", "--journal", j, "--release", "1",
          "--station", "COM4"},
         "batch --release gives a record back and reads no tag: no --station or --count with it"},
        {{"batch", "image.json", "--journal", j, "--station", "COM4", "--station", "COM4"},
         "--station COM4 given more than once"},
        {{"batch", "image.json", "--journal", j, "--station", "4"},
         "--station '4': expected a port, COM1 to COM9"},
    };
    // A mistake in the options is told on standard error with exit code 2 and leaves standard
    // output empty, so a caller that reads the output gets nothing to misread.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mistake);
        const CliRun run = runCli(c.arguments);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err,
                  "ondrik-cli: " + c.mistake + "\nTry 'ondrik-cli --help' for more information.\n");
    }
}

// A record that does not fit is refused before any tag is touched, with its
// row, for each reason; nothing is sent and no journal begun.
TEST_F(Line, RecordsThatDoNotFitAreRefusedAtStartByRow)
{
    EmulatorProcess emulator(EmulatorProcess::Options().withTrace());
    ASSERT_TRUE(emulator.running());
    // One block holds four characters: the serial 1234 just fits, and 12345 is one too long.
    const Json serialField = {
        {"value", "{serial}"}, {"first_block", 20}, {"blocks", 1}, {"as", "ascii"}, {"pad", "00"}};
    // Each case breaks one rule in one place, and the rows before it are good, so the row number
    // shows that the right one was found. For the memory, 200 characters cannot fit 28 * 4 = 112
    // bytes. For the overlap, the field starts at block 5, after 20 bytes, and an id of 22
    // characters must run into it, while A1 stays short of it.
    const struct {
        const char* name;
        Json lineTemplate;
        std::string records;
        std::string at; // what the refusal's line begins with
    } cases[] = {
        {"a column the header lacks",
         {{"fields", {{{"value", "{lot}"}, {"first_block", 20}, {"blocks", 1}, {"as", "ascii"}}}}},
         "id,serial\nA1,1\n",
         "header: "},
        {"an empty key",
         {{"fields", {serialField}}, {"key", "id"}},
         "id,serial\nA1,1\n,2\n",
         "row 2, column 1: "},
        {"a repeated key",
         {{"fields", {serialField}}, {"key", "id"}},
         "id,serial\nA1,1\nA2,2\nA1,3\n",
         "row 3, column 1: "},
        {"a value longer than its blocks",
         {{"image", "base.json"}, {"fields", {serialField}}},
         "id,serial\nA1,1234\nA2,12345\n",
         "row 2: "},
        {"an NDEF message larger than the memory",
         {{"image", "base.json"}, {"ndef", {{{"text", "{serial}"}, {"lang", "en"}}}}},
         "id,serial\nA1," + std::string(200, 'x') + "\n",
         "row 1: "},
        {"an NDEF message that reaches a field's blocks",
         {{"image", "base.json"},
          {"ndef", {{{"text", "{id}"}, {"lang", "en"}}}},
          {"fields",
           {{{"value", "{serial}"}, {"first_block", 5}, {"blocks", 1}, {"as", "ascii"}}}}},
         "id,serial\nA1,1\nA2" + std::string(20, 'x') + ",1\n",
         "row 2: "},
    };
    // Clears earlier frames once; from here on each case must add none, so the loop can ask for an
    // empty list every time.
    framesReceived(emulator);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(path("line.json"), c.lineTemplate.dump());
        writeFile(path("records.csv"), c.records);
        const CliRun run = runCli(line({}));
        EXPECT_EQ(run.exitCode, 12) << run.out << run.err;
        const std::vector<std::string> out = linesOf(run.out);
        // Exactly one line: the good rows are not mentioned, and a fault is not reported twice.
        ASSERT_EQ(out.size(), 1u) << run.out << run.err;
        // Just the start is compared, so the place of the fault is fixed while the wording of the
        // reason stays free.
        EXPECT_TRUE(out[0].starts_with(c.at)) << out[0];
        EXPECT_EQ(run.err, "ondrik-cli: 1 record refused; nothing was sent\n");
        EXPECT_FALSE(std::filesystem::exists(journal()));
        EXPECT_EQ(framesReceived(emulator), std::vector<std::string>());
    }
}

// Past the first twenty refusals, how many more there are.
TEST_F(Line, ManyRefusalsAreListedUpToTwentyThenCounted)
{
    // No emulator runs here: base.json gives the template its memory, and the records are refused
    // before a reader is needed.
    writeFile(path("line.json"),
              Json{{"image", "base.json"},
                   {"fields",
                    {{{"value", "{serial}"}, {"first_block", 20}, {"blocks", 1}, {"as", "ascii"}}}}}
                  .dump());
    std::string records = "serial\n";
    // "too long" is eight characters for a field of four bytes, so all 25 rows are refused for the
    // same reason.
    for (int row = 1; row <= 25; ++row)
        records += "too long\n";
    writeFile(path("records.csv"), records);

    const CliRun run = runCli(line({}));
    EXPECT_EQ(run.exitCode, 12);
    const std::vector<std::string> out = linesOf(run.out);
    // Twenty refusals and the closing line that counts the rest, 25 - 20 = 5. The total on
    // standard error still covers all 25.
    ASSERT_EQ(out.size(), 21u) << run.out;
    for (int row = 1; row <= 20; ++row)
        EXPECT_TRUE(
            out[static_cast<std::size_t>(row - 1)].starts_with("row " + std::to_string(row) + ": "))
            << out[static_cast<std::size_t>(row - 1)];
    EXPECT_EQ(out[20], "and 5 more");
    EXPECT_EQ(run.err, "ondrik-cli: 25 records refused; nothing was sent\n");
}

// --release gives a bound record back and says which tag held it; a record
// not bound, done, or not among the records is said so.
TEST_F(Line, ReleaseGivesABoundRecordBackAndSaysWhichTagHeldIt)
{
    writeFile(
        path("line.json"),
        Json{{"fields", {{{"value", "{id}"}, {"first_block", 20}, {"blocks", 1}, {"as", "ascii"}}}},
             {"key", "id"}}
            .dump());
    writeFile(path("records.csv"), "id\nA1\nA2\nA3\n");
    // Written by hand to put the records in three states: A1 is bound with no result, A2 is bound
    // and then done, and A3 has no line at all. The states have to be worked out from these lines,
    // as no tag is read.
    const std::string before = std::string(kLineHeader) + "\n" + "2026-12-16T15:13:06.711Z," +
                               kFirst + ",bound,,,0,,A1\n" + "2026-12-16T15:13:07.000Z," + kSecond +
                               ",bound,,,0,,A2\n" + "2026-12-16T15:13:07.123Z," + kSecond +
                               ",ok,20,,412,,A2\n";
    writeFile(journal(), before);

    const CliRun released = runCli(line({"--release", "A1"}));
    EXPECT_EQ(released.exitCode, 0) << released.err;
    EXPECT_EQ(released.out,
              std::string("record A1 released from ") + kFirst + ": the next tag gets it\n");
    const std::string after = fileText(journal());
    // What was there must remain byte for byte, and the part after it must be one "released" line.
    // A release is thus added to the journal and does not remove the line that bound the record.
    ASSERT_TRUE(after.starts_with(before));
    EXPECT_TRUE(
        std::regex_match(after.substr(before.size()),
                         std::regex(std::string(kTime) + "," + kFirst + ",released,,,0,,A1\n")))
        << after;

    // A1 is refused now because the release above has already freed it. A2 has a result, so its
    // tag carries the record and giving it back would put it on two tags. Z9 is in neither the
    // records nor the journal.
    const struct {
        const char* key;
        std::string problem;
    } refused[] = {
        {"A1", "record A1 is not bound to a tag"},
        {"A2", std::string("record A2 is done, on ") + kSecond},
        {"Z9", "record Z9 is not among the line's records"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.key);
        const CliRun run = runCli(line({"--release", c.key, "--json"}));
        EXPECT_EQ(run.exitCode, 12);
        // With --json the error is the last object on standard output, carrying the same exit code
        // as the process.
        EXPECT_EQ(jsonLines(run.out).back(),
                  (Json{{"type", "error"}, {"exit", 12}, {"message", c.problem}}));
        // Compared with the journal after the one good release, so a refused release adds no line.
        EXPECT_EQ(fileText(journal()), after);
    }
}

// A journal of a batch of one image is no line's journal: refused, and left
// as it was, before any tag is touched.
TEST_F(Line, AJournalOfABatchOfOneImageIsRefusedForALine)
{
    EmulatorProcess emulator(EmulatorProcess::Options().withTrace());
    ASSERT_TRUE(emulator.running());
    writeFile(
        path("line.json"),
        Json{{"fields", {{{"value", "{id}"}, {"first_block", 20}, {"blocks", 1}, {"as", "ascii"}}}},
             {"key", "id"}}
            .dump());
    writeFile(path("records.csv"), "id\nA1\n");
    // The header stops at reason, so these lines cannot say which record a tag got, and a line
    // could not tell from them which records are used.
    const std::string old = "time,uid,result,blocks_written,locks_set,milliseconds,reason\n"
                            "2026-12-16T15:13:07.123Z,E004015012345678,ok,0-26,,412,\n";
    writeFile(journal(), old);
    framesReceived(emulator);

    const CliRun run = runCli(line({}));
    // The template and the records are good, so the code is 9, for the journal, and not the 12 of
    // refused records.
    EXPECT_EQ(run.exitCode, 9);
    EXPECT_EQ(run.err, "ondrik-cli: cannot use the journal: " + journal() +
                           ": a journal of a batch of one image, whose lines name no record; a "
                           "line takes a journal of its own\n");
    // The old journal is compared whole: no new header, no added line and no change of format,
    // even though the run named it as its own journal.
    EXPECT_EQ(fileText(journal()), old);
    EXPECT_EQ(framesReceived(emulator), std::vector<std::string>());
}

} // namespace
