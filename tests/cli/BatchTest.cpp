// ondrik-cli batch end to end on the emulator: a line of tags encoded,
// locked and journaled; two tags in the field at once; Ctrl+C during a tag;
// the reader pulled away; a journal that is no journal, and one that says a
// tag is done; locks that nobody confirmed.
#include "CliFixture.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>

namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kHeader = "time,uid,result,blocks_written,locks_set,milliseconds,reason";
constexpr const char* kTime = R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)";
constexpr int kSlixBlocks = 28;

// The image's block: A55A00nn for blocks 0 to 26, and the factory's data of
// block 27, which the slix holds locked.
std::string imageBlock(int block)
{
    if (block == kSlixBlocks - 1)
        return "6C6D6E6F";
    char data[9];
    std::snprintf(data, sizeof data, "A55A00%02X", block);
    return data;
}

// An image of a slix, as a dump writes it: its blocks as above, AFI 07,
// DSFID 09.
Json slixImage()
{
    Json blocks = Json::array();
    for (int block = 0; block < kSlixBlocks; ++block)
        blocks.push_back(
            {{"block", block}, {"data", imageBlock(block)}, {"locked", block == kSlixBlocks - 1}});
    return {{"format", "ondrik-tag-image"},
            {"version", 1},
            {"uid", kSlix},
            {"ic_manufacturer", "04"},
            {"ic_reference", "01"},
            {"dsfid", "09"},
            {"afi", "07"},
            {"block_size", 4},
            {"first_block", 0},
            {"block_count", kSlixBlocks},
            {"blocks", blocks}};
}

// The emulator's show line of a slix that holds the image, with
// `blockLocks` and the AFI locked or not; without its in-field, which
// depends on when the tag left.
std::string encodedShow(const std::string& uid, const std::string& blockLocks, bool afiLocked)
{
    std::string blocks;
    for (int block = 0; block < kSlixBlocks; ++block) {
        if (block != 0)
            blocks += ',';
        blocks += imageBlock(block);
    }
    return "ok show uid=" + uid +
           " model=slix afi=07 dsfid=09 afi-locked=" + (afiLocked ? "1" : "0") +
           " dsfid-locked=0 blocks=" + blocks + " locks=" + blockLocks + " crowded-writes=0";
}

std::string withoutField(const std::string& show)
{
    return std::regex_replace(show, std::regex(" in-field=[01]"), "");
}

std::string shownWithoutField(EmulatorProcess& emulator, const std::string& uid)
{
    return withoutField(emulator.command("show " + uid));
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> all;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        all.push_back(line);
    return all;
}

std::vector<Json> ofType(const std::vector<Json>& objects, const std::string& type)
{
    std::vector<Json> found;
    std::copy_if(objects.begin(), objects.end(), std::back_inserter(found),
                 [&type](const Json& object) { return object["type"] == type; });
    return found;
}

// The codes of the commands in frames the emulator received, in hex ("21"
// for Write Single Block).
std::vector<std::string> codesOf(const std::vector<std::string>& frames)
{
    std::vector<std::string> codes;
    for (const std::string& frame : frames)
        codes.push_back(frame.substr(4, 2));
    return codes;
}

Json blocksUpTo(int last)
{
    Json blocks = Json::array();
    for (int block = 0; block <= last; ++block)
        blocks.push_back(block);
    return blocks;
}

class Batch : public Cli {
protected:
    void SetUp() override
    {
        Cli::SetUp();
        writeFile(path("image.json"), slixImage().dump(2));
    }

    // ondrik-cli batch of the image, with the journal of the test and
    // `options`.
    Arguments batch(const Arguments& options) const
    {
        Arguments arguments = {"batch", path("image.json"), "--journal", journal()};
        arguments.insert(arguments.end(), options.begin(), options.end());
        return arguments;
    }

    std::string journal() const { return path("journal.csv"); }
};

TEST_F(Batch, ALineOfTagsIsEncodedLockedAndJournaledOneByOne)
{
    EmulatorProcess emulator(
        EmulatorProcess::Options().withScript("# the field empty\n").unpaced());
    ASSERT_TRUE(emulator.running());
    // A tag every 500 ms, each in the field for 400 ms: about 10 ms of
    // encoding each.
    ASSERT_TRUE(emulator.command("serial slix E004000000000001 3 500 400").starts_with("ok"));

    const CliRun run =
        runCli(batch({"--lock-blocks", "0-1", "--lock-afi", "--count", "3", "--yes", "--json"}));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::vector<Json> objects = jsonLines(run.out);
    std::vector<Json> tags = ofType(objects, "tag");
    ASSERT_EQ(tags.size(), 3u) << run.out;
    for (std::size_t i = 0; i < tags.size(); ++i) {
        Json& tag = tags[i];
        EXPECT_TRUE(tag["time"].is_string() && tag["milliseconds"].is_number()) << tag;
        // System information, Read Multiple, 27 writes, Read Multiple, AFI and
        // DSFID, system information, 2 block locks, Read Multiple, AFI lock.
        EXPECT_EQ(tag["exchanges"], 37) << tag;
        for (const char* varying : {"time", "milliseconds", "exchanges"})
            tag.erase(varying);
        EXPECT_EQ(tag, (Json{{"type", "tag"},
                             {"uid", "E00400000000000" + std::to_string(i + 1)},
                             {"result", "ok"},
                             {"blocks_written", blocksUpTo(26)},
                             {"afi_written", "07"},
                             {"dsfid_written", "09"},
                             {"locks_set", {{"blocks", {0, 1}}, {"afi", true}, {"dsfid", false}}},
                             {"reason", ""}}));
    }
    for (const Json& waiting : ofType(objects, "waiting"))
        EXPECT_NE(waiting["for"], "one tag") << run.out;
    Json summary = objects.back();
    EXPECT_TRUE(summary["seconds"].is_number() && summary["per_minute"].is_number()) << summary;
    summary.erase("seconds");
    summary.erase("per_minute");
    EXPECT_EQ(
        summary,
        (Json{{"type", "summary"}, {"ok", 3}, {"incomplete", 0}, {"failed", 0}, {"skipped", 0}}));

    const std::vector<std::string> journalLines = lines(fileText(journal()));
    ASSERT_EQ(journalLines.size(), 4u) << fileText(journal());
    EXPECT_EQ(journalLines[0], kHeader);
    for (int tag = 1; tag <= 3; ++tag) {
        const std::string uid = "E00400000000000" + std::to_string(tag);
        EXPECT_TRUE(std::regex_match(
            journalLines[static_cast<std::size_t>(tag)],
            std::regex(std::string(kTime) + "," + uid + R"(,ok,"0-26,afi,dsfid","0-1,afi",\d+,)")))
            << journalLines[static_cast<std::size_t>(tag)];
        EXPECT_EQ(shownWithoutField(emulator, uid), encodedShow(uid, "0,1,27", true));
    }
}

// While two tags are in the field nothing is written to either; once one
// has gone, the other is encoded.
TEST_F(Batch, TwoTagsInTheFieldWaitUntilOneHasLeft)
{
    EmulatorProcess emulator(EmulatorProcess::Options()
                                 .withScript("tag slix E004000000000001\n"
                                             "tag slix E004000000000002\n")
                                 .unpaced());
    ASSERT_TRUE(emulator.running());
    const std::string leaving = emulator.command("show E004000000000001");
    ASSERT_TRUE(emulator.command("at 1000 remove E004000000000001").starts_with("ok"));

    const CliRun run = runCli(batch({"--count", "1"}));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(std::regex_match(run.out, std::regex("2 tags in the field: leave one\n"
                                                     "E004000000000002 ok: written 0-26,afi,dsfid, "
                                                     "locked none, \\d+ ms\n"
                                                     "ok          1\n"
                                                     "incomplete  0\n"
                                                     "failed      0\n"
                                                     "skipped     0\n"
                                                     "time        \\d+\\.\\d s\n"
                                                     "rate        \\d+\\.\\d tags a minute\n")))
        << run.out;
    EXPECT_EQ(emulator.waitForLine("at "), "at ok remove E004000000000001");
    EXPECT_EQ(shownWithoutField(emulator, "E004000000000001"), withoutField(leaving));
    EXPECT_EQ(shownWithoutField(emulator, "E004000000000002"),
              encodedShow("E004000000000002", "27", false));
    const std::vector<std::string> journalLines = lines(fileText(journal()));
    ASSERT_EQ(journalLines.size(), 2u);
    EXPECT_TRUE(std::regex_match(
        journalLines[1],
        std::regex(std::string(kTime) + ",E004000000000002,ok,\"0-26,afi,dsfid\",,\\d+,")))
        << journalLines[1];
}

// The image as a Flipper file of a SLIX tag, with a password that a batch
// does not use.
std::string slixFlipperFile()
{
    std::string data;
    std::string status;
    for (int block = 0; block < kSlixBlocks; ++block) {
        const std::string hex = imageBlock(block);
        for (std::size_t i = 0; i < hex.size(); i += 2) {
            if (!data.empty())
                data += ' ';
            data += hex.substr(i, 2);
        }
        status += std::string(block == 0 ? "" : " ") + (block == kSlixBlocks - 1 ? "01" : "00");
    }
    return "Filetype: Flipper NFC device\nVersion: 4\nDevice type: SLIX\n"
           "UID: E0 04 01 50 12 34 56 78\nDSFID: 09\nAFI: 07\nIC Reference: 01\n"
           "Lock DSFID: false\nLock AFI: false\nBlock Count: 28\nBlock Size: 04\n"
           "Data Content: " +
           data + "\nSecurity Status: " + status + "\nPassword Read: 00 00 00 00\n";
}

TEST_F(Batch, EncodesTheImageOfAFlipperFileAndNamesTheFieldsItDoesNotUse)
{
    EmulatorProcess emulator(
        EmulatorProcess::Options().withScript("tag slix E004000000000001\n").unpaced());
    ASSERT_TRUE(emulator.running());
    writeFile(path("image.nfc"), slixFlipperFile());

    const CliRun run =
        runCli({"batch", path("image.nfc"), "--journal", journal(), "--count", "1", "--json"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::vector<Json> objects = jsonLines(run.out);
    ASSERT_FALSE(objects.empty());
    EXPECT_EQ(objects.front(), (Json{{"type", "unused_fields"},
                                     {"file", path("image.nfc")},
                                     {"format", "Flipper file"},
                                     {"fields", {"Password Read"}}}));
    EXPECT_EQ(shownWithoutField(emulator, "E004000000000001"),
              encodedShow("E004000000000001", "27", false));
}

// Ctrl+C during a tag ends the batch once that tag is done and journaled:
// exit status 0, and the summary.
TEST_F(Batch, CtrlCEndsTheBatchAfterTheTagUnderWay)
{
    // Every answer 10 ms after its command: the 27 writes take a third of a
    // second.
    EmulatorProcess emulator(
        EmulatorProcess::Options().paced(std::chrono::milliseconds{10}).withTrace());
    ASSERT_TRUE(emulator.running());
    framesReceived(emulator);

    std::vector<std::string> codes;
    std::size_t writesBeforeInterrupt = 0;
    const CliRun run = runCli(batch({"--json"}), std::nullopt, [&] {
        for (const std::string& code : codesOf(emulator.takeReceivedFrames()))
            codes.push_back(code);
        writesBeforeInterrupt =
            static_cast<std::size_t>(std::count(codes.begin(), codes.end(), "21"));
        return writesBeforeInterrupt > 0;
    });
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    for (const std::string& code : codesOf(framesReceived(emulator)))
        codes.push_back(code);
    EXPECT_LT(writesBeforeInterrupt, 27u);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), "21"), 27); // every write after Ctrl+C

    const std::vector<Json> objects = jsonLines(run.out);
    const std::vector<Json> tags = ofType(objects, "tag");
    ASSERT_EQ(tags.size(), 1u) << run.out;
    EXPECT_EQ(tags[0]["uid"], kSlix);
    EXPECT_EQ(tags[0]["result"], "ok");
    EXPECT_EQ(tags[0]["blocks_written"], blocksUpTo(26));
    ASSERT_FALSE(objects.empty());
    EXPECT_EQ(objects.back()["type"], "summary");
    EXPECT_EQ(objects.back()["ok"], 1);

    const std::vector<std::string> journalLines = lines(fileText(journal()));
    ASSERT_EQ(journalLines.size(), 2u) << fileText(journal());
    EXPECT_EQ(journalLines[0], kHeader);
    EXPECT_TRUE(std::regex_match(journalLines[1], std::regex(std::string(kTime) + "," + kSlix +
                                                             ",ok,\"0-26,afi,dsfid\",,\\d+,")))
        << journalLines[1];
    EXPECT_EQ(shownWithoutField(emulator, kSlix), encodedShow(kSlix, "27", false));
}

// A second Ctrl+C ends the batch at once, mid-tag, and the journal holds
// only whole lines: the tag under way has none.
TEST_F(Batch, ASecondCtrlCEndsTheBatchAtOnceWithoutATornLine)
{
    EmulatorProcess emulator(
        EmulatorProcess::Options().paced(std::chrono::milliseconds{10}).withTrace());
    ASSERT_TRUE(emulator.running());
    framesReceived(emulator);

    std::size_t writes = 0;
    const CliRun run = runCli(
        batch({"--json"}), std::nullopt,
        [&] {
            for (const std::string& code : codesOf(emulator.takeReceivedFrames()))
                writes += code == "21" ? 1 : 0;
            return writes > 0;
        },
        2);
    EXPECT_EQ(run.exitCode, -1) << run.out << run.err; // ended by the signal
    EXPECT_TRUE(ofType(jsonLines(run.out), "summary").empty()) << run.out;
    EXPECT_EQ(fileText(journal()), std::string(kHeader) + "\n");
    const std::string shown = emulator.command(std::string("show ") + kSlix);
    EXPECT_NE(shown.find("blocks=A"), std::string::npos) << "no write reached the tag: " << shown;
}

// A reader pulled away between tags ends the batch: the summary of what was
// done, then the failure, and the exit status that says the device went.
TEST_F(Batch, AReaderPulledAwayEndsTheBatchWithItsSummary)
{
    EmulatorProcess emulator;
    ASSERT_TRUE(emulator.running());
    const CliRun run = runCli(batch({"--json"}), std::nullopt, [&] {
        if (emulator.running() && fileText(journal()).find(",ok,") != std::string::npos)
            emulator.stop(SIGTERM);
        return false;
    });
    EXPECT_EQ(run.exitCode, 7) << run.out << run.err;
    EXPECT_EQ(run.err, "");
    const std::vector<Json> objects = jsonLines(run.out);
    ASSERT_GE(objects.size(), 2u) << run.out;
    const Json& summary = objects[objects.size() - 2];
    EXPECT_EQ(summary["type"], "summary") << run.out;
    EXPECT_EQ(summary["ok"], 1);
    EXPECT_EQ(objects.back(),
              Json({{"type", "error"},
                    {"exit", 7},
                    {"message", "batch: looking for tags: the reader's port is gone"}}));
    EXPECT_EQ(lines(fileText(journal())).size(), 2u) << fileText(journal());
}

// A file that is not a whole journal is refused before anything reaches a
// tag, and left byte for byte as it was.
TEST_F(Batch, AFileThatIsNoWholeJournalIsRefusedAndLeftAsItWas)
{
    EmulatorProcess emulator(EmulatorProcess::Options().withTrace());
    ASSERT_TRUE(emulator.running());
    const std::string before = emulator.command(std::string("show ") + kSlix);
    const std::string line = "2026-12-16T15:13:07.123Z,E004000000000009,ok,0-26,\"0-1,afi\",412,";
    const struct {
        const char* name;
        std::string text;
        std::string problem;
    } cases[] = {
        {"another file", "milk\neggs\n",
         ": line 1: not a batch journal (expected \"" + std::string(kHeader) + "\")"},
        {"a last line cut short", std::string(kHeader) + "\n" + line.substr(0, 40),
         ": its last line is cut short; the journal is left as it is"},
        {"a line that is not a journal line",
         std::string(kHeader) + "\n" + line + "\n" + "2026-12-16T15:13:08.000Z,E004,ok,,,1,\n",
         ": line 3: not a journal line"},
    };
    framesReceived(emulator);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(journal(), c.text);
        const CliRun run = runCli(batch({"--count", "1"}));
        EXPECT_EQ(run.exitCode, 9);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "ondrik-cli: cannot use the journal: " + journal() + c.problem + "\n");
        EXPECT_EQ(fileText(journal()), c.text);
        EXPECT_EQ(framesReceived(emulator), std::vector<std::string>());
    }
    EXPECT_EQ(emulator.command(std::string("show ") + kSlix), before);
}

// A tag that the journal has an ok line for is skipped, and receives no
// command but the inventory.
TEST_F(Batch, ATagOkInTheJournalIsSkippedAndReceivesNothing)
{
    EmulatorProcess emulator(EmulatorProcess::Options().withTrace());
    ASSERT_TRUE(emulator.running());
    const std::string before = emulator.command(std::string("show ") + kSlix);
    const std::string done = std::string(kHeader) + "\n" +
                             "2026-12-16T15:13:07.123Z,E004015012345678,ok,0-26,,412,\n" +
                             "2026-12-16T15:13:09.456Z,E004000000000009,ok,0-26,,398,\n";
    writeFile(journal(), done);
    framesReceived(emulator);

    const CliRun run = runCli(batch({}), std::nullopt, [this] {
        return fileText(journal()).find(",skipped,") != std::string::npos;
    });
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(run.out.starts_with(journal() + ": 2 lines, 2 tags ok, which are skipped\n" +
                                    "E004015012345678 skipped: already ok in the journal\n" +
                                    "ok          0\n" + "incomplete  0\n" + "failed      0\n" +
                                    "skipped     1\n"))
        << run.out;
    const std::string journalText = fileText(journal());
    ASSERT_TRUE(journalText.starts_with(done));
    EXPECT_TRUE(
        std::regex_match(journalText.substr(done.size()),
                         std::regex(std::string(kTime) + ",E004015012345678,skipped,,,\\d+,\n")))
        << journalText;
    EXPECT_EQ(emulator.command(std::string("show ") + kSlix), before);
    for (const std::string& code : codesOf(framesReceived(emulator)))
        EXPECT_EQ(code, "01"); // Inventory
}

// Without a terminal to ask on, a batch that locks needs --yes: without it
// the program ends before it sends anything or makes its journal.
TEST_F(Batch, LocksWithoutYesOrATerminalAreRefusedBeforeAnythingIsSent)
{
    EmulatorProcess emulator(EmulatorProcess::Options().withTrace());
    ASSERT_TRUE(emulator.running());
    framesReceived(emulator);
    for (const Arguments& locks :
         {Arguments{"--lock-blocks", "0-1"}, Arguments{"--lock-afi"}, Arguments{"--lock-dsfid"}}) {
        SCOPED_TRACE(locks.front());
        const CliRun run = runCli(batch(locks));
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "ondrik-cli: a lock cannot be undone: confirm it on a terminal, or "
                           "give --yes; nothing was sent\n");
        EXPECT_FALSE(std::filesystem::exists(journal()));
        EXPECT_EQ(framesReceived(emulator), std::vector<std::string>());
    }
}

// Two stations, each its reader: every event names its station, the count
// is of both together, and the journal is one.
TEST_F(Batch, StationsShareOneJournalAndOneCountAndNameEachEvent)
{
    EmulatorProcess com4(EmulatorProcess::Options().withScript("# empty\n").unpaced().onPort(4));
    EmulatorProcess com5(EmulatorProcess::Options().withScript("# empty\n").unpaced().onPort(5));
    ASSERT_TRUE(com4.running() && com5.running());
    ASSERT_TRUE(com4.command("serial slix E004000000000001 3 500 400").starts_with("ok"));
    ASSERT_TRUE(com5.command("serial slix E004000000000011 3 500 400").starts_with("ok"));

    const CliRun run =
        runCli(batch({"--station", "COM4", "--station", "COM5", "--count", "4", "--json"}));
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    const std::vector<Json> objects = jsonLines(run.out);
    std::map<std::string, int> okAt;
    for (const Json& object : objects) {
        if (object["type"] == "summary")
            continue;
        ASSERT_TRUE(object.contains("station")) << object;
        const std::string station = object["station"];
        EXPECT_EQ(object.begin().key(), "type");
        EXPECT_EQ(std::next(object.begin()).key(), "station") << object;
        if (object["type"] != "tag")
            continue;
        EXPECT_EQ(object["result"], "ok") << object;
        // Each station's tags are its own reader's.
        EXPECT_EQ(object["uid"].get<std::string>().substr(14, 1), station == "COM4" ? "0" : "1")
            << object;
        ++okAt[station];
    }
    EXPECT_EQ(okAt["COM4"] + okAt["COM5"], 4) << run.out;
    const std::vector<Json> stations = ofType(objects, "station");
    ASSERT_EQ(stations.size(), 2u) << run.out;
    for (const Json& station : stations) {
        EXPECT_EQ(station["ok"], okAt[station["station"]]) << station;
        EXPECT_TRUE(station["ended"].is_null()) << station;
    }
    EXPECT_EQ(objects.back()["type"], "summary");
    EXPECT_EQ(objects.back()["ok"], 4);
    EXPECT_EQ(lines(fileText(journal())).size(), 5u) << fileText(journal());
}

// A station whose reader goes away ends alone and says so; the other goes
// on to the count, and the batch then fails with the station's problem.
TEST_F(Batch, AStationWhoseReaderGoesAwayEndsAloneAndTheOthersGoOn)
{
    EmulatorProcess com4(EmulatorProcess::Options().withScript("# empty\n").unpaced().onPort(4));
    EmulatorProcess com5(EmulatorProcess::Options().withScript("# empty\n").unpaced().onPort(5));
    ASSERT_TRUE(com4.running() && com5.running());
    ASSERT_TRUE(com4.command("serial slix E004000000000001 4 600 400").starts_with("ok"));
    ASSERT_TRUE(com5.command("serial slix E004000000000011 4 600 400").starts_with("ok"));

    const CliRun run = runCli(
        batch({"--station", "COM4", "--station", "COM5", "--count", "4"}), std::nullopt, [&] {
            if (com5.running() &&
                fileText(journal()).find("E004000000000011,ok") != std::string::npos)
                com5.stop(SIGTERM);
            return false;
        });
    EXPECT_EQ(run.exitCode, 7) << run.out << run.err;
    EXPECT_NE(run.out.find("COM5: ended: looking for tags: the reader's port is gone; the other "
                           "stations go on\n"),
              std::string::npos)
        << run.out;
    // COM5's one tag and COM4's three: the count of both together.
    EXPECT_TRUE(std::regex_search(run.out, std::regex("COM4: E004000000000003 ok: written "
                                                      "0-26,afi,dsfid, locked none, \\d+ ms\n")))
        << run.out;
    EXPECT_NE(run.out.find("COM4: 3 ok, 0 incomplete, 0 failed, 0 skipped\n"), std::string::npos)
        << run.out;
    EXPECT_TRUE(std::regex_search(
        run.out, std::regex("COM5: 1 ok, 0 incomplete, 0 failed, 0 skipped; ended: looking for "
                            "tags: the reader's port is gone\n")))
        << run.out;
    EXPECT_EQ(run.err, "ondrik-cli: COM5: looking for tags: the reader's port is gone\n");
}

// Ctrl+C ends every station once its tag under way is done: each reader
// received every write of its tag or none, and the batch ends with 0.
TEST_F(Batch, CtrlCEndsEveryStationAfterItsTagUnderWay)
{
    EmulatorProcess com4(
        EmulatorProcess::Options().paced(std::chrono::milliseconds{10}).withTrace().onPort(4));
    // A tag of its own, which no ok line of the other station can skip.
    EmulatorProcess com5(EmulatorProcess::Options()
                             .withScript("tag slix E004000000000005\n")
                             .paced(std::chrono::milliseconds{10})
                             .withTrace()
                             .onPort(5));
    ASSERT_TRUE(com4.running() && com5.running());
    framesReceived(com4);
    framesReceived(com5);

    std::vector<std::string> codes4;
    const CliRun run =
        runCli(batch({"--station", "COM4", "--station", "COM5", "--json"}), std::nullopt, [&] {
            for (const std::string& code : codesOf(com4.takeReceivedFrames()))
                codes4.push_back(code);
            return std::count(codes4.begin(), codes4.end(), "21") > 0;
        });
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    for (const std::string& code : codesOf(framesReceived(com4)))
        codes4.push_back(code);
    const std::vector<std::string> codes5 = codesOf(framesReceived(com5));
    EXPECT_EQ(std::count(codes4.begin(), codes4.end(), "21"), 27);
    const auto writes5 = std::count(codes5.begin(), codes5.end(), "21");
    EXPECT_TRUE(writes5 == 0 || writes5 == 27) << writes5;
    const std::vector<Json> objects = jsonLines(run.out);
    for (const Json& tag : ofType(objects, "tag"))
        EXPECT_EQ(tag["result"], "ok") << tag;
    EXPECT_EQ(ofType(objects, "tag").size(), writes5 == 0 ? 1u : 2u) << run.out;
    EXPECT_EQ(objects.back()["type"], "summary");
    EXPECT_EQ(shownWithoutField(com4, kSlix), encodedShow(kSlix, "27", false));
}

// A station's port that does not open stops the batch before any tag is
// read, at every station.
TEST_F(Batch, AStationsPortThatDoesNotOpenStopsTheBatchBeforeAnyTag)
{
    EmulatorProcess com4(EmulatorProcess::Options().withTrace().onPort(4));
    ASSERT_TRUE(com4.running());
    framesReceived(com4);

    const CliRun run = runCli(batch({"--station", "COM4", "--station", "COM6"}));
    EXPECT_EQ(run.exitCode, 6) << run.out << run.err;
    EXPECT_TRUE(run.err.starts_with("ondrik-cli: cannot open COM6: ")) << run.err;
    EXPECT_EQ(framesReceived(com4), std::vector<std::string>());
}

} // namespace
