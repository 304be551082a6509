// ondrik-cli's NDEF commands end to end on the emulator: a tag formatted,
// written, read and made read-only; a write that sends only the blocks that
// change; and each refusal of a tag's NDEF, said with its byte, with exit
// status 11 and nothing written.
#include "CliFixture.h"

#include "protocol/HexText.h"
#include "tests/support/NamedCases.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using support::PrintTo;
using Json = nlohmann::ordered_json;

constexpr const char* kNdefTag = "E004010860A1B2C3"; // slix2-ndef: 80 x 4, a URI and a text

// The tags the tests use: slix, as it leaves the factory (no capability
// container, block 27 locked), and slix2-ndef.
class Ndef : public Cli {
protected:
    void SetUp() override
    {
        Cli::SetUp();
        m_emulator.emplace(
            EmulatorProcess::Options().withScript("tag slix\ntag slix2-ndef\n").withTrace());
        ASSERT_TRUE(m_emulator->running());
    }

    CliRun on(const char* uid, Arguments arguments,
              const std::optional<std::string>& typed = std::nullopt)
    {
        arguments.insert(arguments.end(), {"--uid", uid});
        return runCli(arguments, typed);
    }

    // The block and the bytes of each Write Single Block received since the
    // frames were last taken: "1 03009101".
    std::vector<std::string> blockWrites()
    {
        std::vector<std::string> writes;
        for (const std::string& frame : framesReceived(*m_emulator))
            if (frame.substr(4, 2) == "21") // the options and the UID, then the block
                writes.push_back(std::to_string(std::stoi(frame.substr(24, 2), nullptr, 16)) + " " +
                                 frame.substr(26, frame.size() - 26 - 4));
        return writes;
    }

    std::optional<EmulatorProcess> m_emulator;
};

TEST_F(Ndef, FormatsWritesReadsAndLocksATag)
{
    EXPECT_EQ(on(kSlix, {"ndef", "format"}).out,
              "E004015012345678: formatted for NDEF with an empty message, blocks 0-1 written\n");
    // 112 bytes: 14 units of 8; Read Multiple supported. Block 0 goes last.
    EXPECT_EQ(blockWrites(), (std::vector<std::string>{"1 0300FE07", "0 E1400E01"}));
    EXPECT_EQ(on(kSlix, {"ndef", "read"}).out, "E004015012345678: the NDEF message is empty\n");

    const CliRun written = on(kSlix, {"ndef", "write", "--uri", "https://example.com/a", "--text",
                                      "de-CH:Grüezi", "--text", "Note: hi"});
    EXPECT_EQ(written.exitCode, 0) << written.err;
    EXPECT_EQ(written.out, "E004015012345678: NDEF message of 3 records (50 bytes) written and "
                           "verified, blocks 1-14\n");
    const CliRun read = on(kSlix, {"ndef", "read", "--raw", path("message.bin")});
    EXPECT_EQ(read.out, "URI  https://example.com/a\n"
                        "text (de-CH, UTF-8)  Grüezi\n"
                        "text (en, UTF-8)  Note: hi\n");
    const CliRun json = on(kSlix, {"ndef", "read", "--json"});
    EXPECT_EQ(
        jsonLines(json.out),
        (std::vector<Json>{{{"type", "record"}, {"kind", "uri"}, {"uri", "https://example.com/a"}},
                           {{"type", "record"},
                            {"kind", "text"},
                            {"language", "de-CH"},
                            {"encoding", "UTF-8"},
                            {"text", "Grüezi"}},
                           {{"type", "record"},
                            {"kind", "text"},
                            {"language", "en"},
                            {"encoding", "UTF-8"},
                            {"text", "Note: hi"}}}));
    // The message's bytes, written again whole, change nothing.
    EXPECT_EQ(fileText(path("message.bin")).size(), 50u);
    framesReceived(*m_emulator);
    EXPECT_EQ(on(kSlix, {"ndef", "write", "--message", path("message.bin")}).out,
              "E004015012345678: NDEF message of 3 records (50 bytes) already on the tag: "
              "nothing written\n");
    EXPECT_EQ(blockWrites(), std::vector<std::string>{});

    const std::string question = "Make the NDEF of tag E004015012345678 read-only and lock blocks "
                                 "0-27? A lock cannot be undone. [y/N] ";
    const CliRun unasked = on(kSlix, {"ndef", "lock"});
    EXPECT_EQ(unasked.exitCode, 2);
    EXPECT_EQ(unasked.err, "ondrik-cli: a lock cannot be undone: confirm it on a terminal, or "
                           "give --yes; nothing was sent\n");
    const CliRun declined = on(kSlix, {"ndef", "lock"}, "n\n");
    EXPECT_EQ(declined.exitCode, 2);
    EXPECT_EQ(declined.err, question + "ondrik-cli: NDEF not locked: not confirmed\n");
    const CliRun locked = on(kSlix, {"ndef", "lock"}, "y\n");
    EXPECT_EQ(locked.exitCode, 0);
    EXPECT_EQ(locked.err, question);
    // Block 27 was locked already.
    EXPECT_EQ(locked.out, "E004015012345678: NDEF read-only, blocks 0-27 locked\n");
    std::string allLocked = " locks=0";
    for (int block = 1; block < 28; ++block)
        allLocked += ',' + std::to_string(block);
    EXPECT_NE(m_emulator->command(std::string("show ") + kSlix).find(allLocked + " "),
              std::string::npos);
    EXPECT_EQ(on(kSlix, {"ndef", "read"}).out, read.out);

    const CliRun refusedWrite = on(kSlix, {"ndef", "write", "--uri", "https://example.com"});
    EXPECT_EQ(refusedWrite.exitCode, 10);
    EXPECT_EQ(refusedWrite.err,
              "ondrik-cli: E004015012345678: the capability container's write access is 3 (byte "
              "1 holds 43): the NDEF is not open for writing\n");
    const CliRun refusedFormat = on(kSlix, {"ndef", "format", "--force"});
    EXPECT_EQ(refusedFormat.exitCode, 10);
    EXPECT_EQ(refusedFormat.err, "ondrik-cli: E004015012345678: block 0 is locked: a capability "
                                 "container cannot go in it\n");
}

TEST_F(Ndef, AWriteSendsOnlyTheBlocksThatChangeLengthFirstAndLast)
{
    const CliRun run = on(kNdefTag, {"ndef", "write", "--uri", "https://example.org/ondrik",
                                     "--text", "Ondrik test TAG", "--json"});
    const Json written{{"type", "ndef_written"},
                       {"uid", kNdefTag},
                       {"records", 2},
                       {"bytes", 45},
                       {"written", {1, 12}}};
    EXPECT_EQ(jsonLines(run.out), std::vector<Json>{written});
    EXPECT_EQ(blockWrites(), (std::vector<std::string>{"1 03009101", "12 544147FE", "1 032D9101"}));
}

TEST_F(Ndef, ReadsEachKindOfRecordOneALineAndTheMessageAsItStands)
{
    // A Smart Poster of a URI and a text, a media type of bytes that are no
    // text, an external type with an ID, an empty record, a record of TNF 5,
    // and a text/plain record in three chunks.
    const std::string message = "91021253709101055504612E62635101055402656E4869"
                                "120903696D6167652F706E6789504E"
                                "1C08020165782E636F6D3A6B696F6B"
                                "100000"
                                "1500020102"
                                "320A02746578742F706C61696E68653600026C6C5600016F";
    const protocol::Bytes parsed = *protocol::parseHex(message);
    const std::string bytes(parsed.begin(), parsed.end());
    writeFile(path("kinds.bin"), bytes);
    const CliRun written = on(kNdefTag, {"ndef", "write", "--message", path("kinds.bin")});
    ASSERT_EQ(written.exitCode, 0) << written.err;

    const CliRun read = on(kNdefTag, {"ndef", "read", "--raw", path("again.bin")});
    EXPECT_EQ(read.out, "smart poster\n"
                        "  URI  https://a.bc\n"
                        "  text (en, UTF-8)  Hi\n"
                        "MIME image/png  hex 89504E\n"
                        "external ex.com:k  ok  ID 69\n"
                        "empty record\n"
                        "TNF 5  type none  payload 0102\n"
                        "MIME text/plain  hello\n");
    EXPECT_EQ(fileText(path("again.bin")), bytes);
    const CliRun json = on(kNdefTag, {"ndef", "read", "--json"});
    const Json uri{{"kind", "uri"}, {"uri", "https://a.bc"}};
    const Json text{{"kind", "text"}, {"language", "en"}, {"encoding", "UTF-8"}, {"text", "Hi"}};
    EXPECT_EQ(
        jsonLines(json.out),
        (std::vector<Json>{{{"type", "record"}, {"kind", "smart_poster"}, {"records", {uri, text}}},
                           {{"type", "record"},
                            {"kind", "mime"},
                            {"mime_type", "image/png"},
                            {"payload_text", nullptr},
                            {"payload_hex", "89504E"}},
                           {{"type", "record"},
                            {"kind", "external"},
                            {"name", "ex.com:k"},
                            {"payload_text", "ok"},
                            {"payload_hex", "6F6B"},
                            {"id", "69"}},
                           {{"type", "record"}, {"kind", "empty"}},
                           {{"type", "record"},
                            {"kind", "other"},
                            {"tnf", 5},
                            {"type_hex", ""},
                            {"payload_hex", "0102"}},
                           {{"type", "record"},
                            {"kind", "mime"},
                            {"mime_type", "text/plain"},
                            {"payload_text", "hello"},
                            {"payload_hex", "68656C6C6F"}}}));
}

TEST_F(Ndef, FormatRefusesATagThatHoldsAContainerUnlessForced)
{
    const CliRun refused = on(kNdefTag, {"ndef", "format"});
    EXPECT_EQ(refused.exitCode, 10);
    EXPECT_EQ(refused.err, "ondrik-cli: E004010860A1B2C3: block 0 holds a capability container "
                           "already (E1402701); give --force to format over it\n");
    EXPECT_EQ(blockWrites(), std::vector<std::string>{});
    EXPECT_EQ(on(kNdefTag, {"ndef", "format", "--force"}).exitCode, 0);
    // 320 bytes: 40 units; the old message's length to 0, its terminator.
    EXPECT_EQ(blockWrites(), (std::vector<std::string>{"1 0300FE01", "0 E1402801"}));
    EXPECT_EQ(on(kNdefTag, {"ndef", "read"}).out, "E004010860A1B2C3: the NDEF message is empty\n");
}

// A tag's NDEF, or a message, that the commands refuse: the blocks written
// first to damage slix2-ndef, the command, and its line.
struct RefusalCase {
    const char* name;
    std::vector<Arguments> damage;
    Arguments command;
    std::string error;
};

class NdefRefusals : public Ndef, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(NdefRefusals, SayWhatAndAtWhichByteWithExit11AndWriteNothing)
{
    const RefusalCase& c = GetParam();
    for (const Arguments& damage : c.damage)
        ASSERT_EQ(on(kNdefTag, damage).exitCode, 0);
    writeFile(path("cut.bin"), "\xD1\x01\x05\x55");
    framesReceived(*m_emulator);
    Arguments command = c.command;
    for (std::string& argument : command)
        if (argument == "cut.bin")
            argument = path(argument);
    std::string error = c.error;
    if (error.starts_with("cut.bin"))
        error = path(error);
    const CliRun run = on(kNdefTag, command);
    EXPECT_EQ(run.exitCode, 11);
    EXPECT_EQ(run.err, "ondrik-cli: " + error + "\n");
    EXPECT_EQ(blockWrites(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Tags, NdefRefusals,
    ::testing::Values(
        RefusalCase{"NoContainer",
                    {{"write", "0", "00010203"}},
                    {"ndef", "read"},
                    "E004010860A1B2C3: byte 0 holds 00, not a capability container (E1 or E2)"},
        RefusalCase{"OtherVersion",
                    {{"write", "0", "E1802701"}},
                    {"ndef", "write", "--uri", "https://example.com"},
                    "E004010860A1B2C3: the capability container is of version 2.0 (byte 1 holds "
                    "80); version 1 is read"},
        RefusalCase{"TlvPastTheArea",
                    {{"write", "1", "03FF0F00"}},
                    {"ndef", "read"},
                    "E004010860A1B2C3: the NDEF message TLV at byte 4 runs past the area's end at "
                    "byte 316"},
        RefusalCase{"RecordPastTheMessage",
                    {{"write", "1", "03109101"}},
                    {"ndef", "lock", "--yes"},
                    "E004010860A1B2C3: the record at byte 6 runs past the message's end at byte "
                    "22"},
        RefusalCase{"DoesNotFit",
                    {},
                    {"ndef", "write", "--text", std::string(400, 'a')},
                    "E004010860A1B2C3: the message of 410 bytes takes 414 with its TLV; the area "
                    "has 312 bytes free from byte 4"},
        RefusalCase{"DamagedMessageFile",
                    {},
                    {"ndef", "write", "--uri", "https://example.com", "--message", "cut.bin"},
                    "cut.bin: the record at byte 0 runs past the message's end at byte 4"}),
    support::CaseName());

} // namespace
