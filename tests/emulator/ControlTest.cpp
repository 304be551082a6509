// The control language: one table that the parser runs, the help lists and
// the user documentation names.
#include "CoreFixture.h"

#include "emulator/Control.h"
#include "protocol/Protocol.h"

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

namespace {

using emulator::Control;
using emulator::ControlCommand;

using ControlLanguage = CoreOnFakeClock;

// Every command, with the forms it refuses; the settings and the pending
// damage then show in the reader's next answer.
TEST_F(ControlLanguage, RunsEveryCommandOfTheTable)
{
    const std::string kNotAUid = "not a UID (16 hexadecimal digits, E0 first)";
    const struct {
        const char* line;
        std::string ack;
    } cases[] = {
        {"tag 16", "ok tag em4233 E016240112233445"},
        {"tag em4233", "error already in the field: tag em4233"},
        {"tag 09", "error no such tag: tag 09"},
        {"tag", "error unknown command: tag"},
        {"field", "ok field em4233"},
        {"field all", "error unknown command: field all"},
        {"remove hitachi", "error not in the field: remove hitachi"},
        {"remove 0x16", "ok remove em4233"},
        // Tags of a model with UIDs of their own (E0, the maker's code first).
        {"tag slix e004000000000001", "ok tag slix E004000000000001"},
        {"tag slix E004000000000002", "ok tag slix E004000000000002"},
        {"tag slix E004000000000001", "error already in the field: tag slix E004000000000001"},
        {"tag slix E00400000000001", "error " + kNotAUid + ": tag slix E00400000000001"},
        {"tag slix 01000000000004E0", "error " + kNotAUid + ": tag slix 01000000000004E0"},
        {"tag slix E00400000000000G", "error " + kNotAUid + ": tag slix E00400000000000G"},
        {"tag slix E007000000000001",
         "error a slix UID starts with E004: tag slix E007000000000001"},
        {"tag noafi E004000000000001", "error UID of a slix tag: tag noafi E004000000000001"},
        {"tag slix E004000000000003 E004000000000004",
         "error unknown command: tag slix E004000000000003 E004000000000004"},
        {"remove slix", "error several in the field, remove one by UID: remove slix"},
        {"remove E004000000000001", "ok remove E004000000000001"},
        {"remove E004000000000001", "error not in the field: remove E004000000000001"},
        {"remove slix", "ok remove slix"},
        {"show E004000000000009", "error no such tag: show E004000000000009"},
        {"show slix", "error " + kNotAUid + ": show slix"},
        {"show", "error unknown command: show"},
        {"remove all", "ok remove all"},
        {"rf off", "ok rf off"},
        {"rf maybe", "error unknown command: rf maybe"},
        {"silent", "ok silent"},
        {"speak", "ok speak"},
        {"damage fire", "error unknown damage: damage fire"},
        {"damage noise", "ok damage noise"},
        // Random faults (RandomFaultsTest.cpp): off whenever they are not on.
        {"faults off", "ok faults off silent=0 crc=0 short=0 long=0 noise=0 address=0 answers=0"},
        {"faults 1 7", "error not a rate (2 to 1000000): faults 1 7"},
        {"faults 1000001 7", "error not a rate (2 to 1000000): faults 1000001 7"},
        {"faults 5 4294967296", "error not a seed (0 to 4294967295): faults 5 4294967296"},
        {"faults 5 -1", "error not a seed (0 to 4294967295): faults 5 -1"},
        {"faults 5", "error unknown command: faults 5"},
        {"faults", "error unknown command: faults"},
        {"faults off 7", "error not a rate (2 to 1000000): faults off 7"},
        {"faults 5 7 9", "error unknown command: faults 5 7 9"},
        {"faults 1000000 4294967295", "ok faults 1000000 4294967295"},
        {"faults 2 0", "error random faults already on, faults off first: faults 2 0"},
        {"faults off", "ok faults off silent=0 crc=0 short=0 long=0 noise=0 address=0 answers=0"},
        {"address 0x05", "ok address 0x05"},
        {"address", "error wrong number of values: address"},
        {"version 02 0D", "ok version 02 0D"},
        {"version 01", "error wrong number of values: version 01"},
        {"scantime 1E", "ok scantime 1E"},
        {"type 100", "error not a hexadecimal byte: type 100"},
        {"type 49", "ok type 49"},
        {"protocol 0A", "ok protocol 0A"},
        {"explode", "error unknown command: explode"},
        {"  # a comment", ""},
        {"   ", ""},
        // Timed commands: checked now, run later (TimedControlTest.cpp).
        {"at 10 tag slix", "ok at 10 tag slix"},
        {"at 86400000 rf  on", "ok at 86400000 rf on"},
        {"at 10", "error unknown command: at 10"},
        {"at 10 explode", "error unknown command: at 10 explode"},
        {"at 10 version 01", "error wrong number of values: at 10 version 01"},
        {"at 10 faults off", "ok at 10 faults off"},
        {"at 10 faults 5", "error unknown command: at 10 faults 5"},
        {"at -1 field", "error not a time in milliseconds (0 to 86400000): at -1 field"},
        {"at 86400001 field",
         "error not a time in milliseconds (0 to 86400000): at 86400001 field"},
        {"serial slix E004000000000100 3 0 1", "ok serial slix E004000000000100 3 0 1"},
        {"serial slix E004FFFFFFFFFFFD 3 0 1", "ok serial slix E004FFFFFFFFFFFD 3 0 1"},
        {"serial slix E004FFFFFFFFFFFE 3 0 1",
         "error the UIDs run past E004FFFFFFFFFFFF: serial slix E004FFFFFFFFFFFE 3 0 1"},
        {"serial 04 E004000000000100 3 0 1", "error no such tag: serial 04 E004000000000100 3 0 1"},
        {"serial slix E007000000000100 3 0 1",
         "error a slix UID starts with E004: serial slix E007000000000100 3 0 1"},
        {"serial slix E004000000000100 0 0 1",
         "error not a count (1 to 100000): serial slix E004000000000100 0 0 1"},
        {"serial slix E004000000000100 100001 0 1",
         "error not a count (1 to 100000): serial slix E004000000000100 100001 0 1"},
        {"serial slix E004000000000100 3 x 1",
         "error not a time in milliseconds (0 to 86400000): serial slix E004000000000100 3 x 1"},
        {"serial slix E004000000000100 3 0 0",
         "error not a time in milliseconds (1 to 86400000): serial slix E004000000000100 3 0 0"},
        {"serial slix E004000000000100 3 0",
         "error unknown command: serial slix E004000000000100 3 0"},
        // 6 tags given so far; the runs together present at most 100000.
        {"serial slix E004000000001000 99995 100 100",
         "error more than 100000 tags in serial runs: serial slix E004000000001000 99995 100 100"},
        {"serial slix E004000000001000 99994 100 100",
         "ok serial slix E004000000001000 99994 100 100"},
    };
    std::set<std::string> covered;
    for (const auto& c : cases) {
        EXPECT_EQ(control(c.line), c.ack) << c.line;
        std::string name;
        std::istringstream(c.line) >> name;
        covered.insert(name);
    }
    for (const ControlCommand& command : Control::commands())
        EXPECT_TRUE(covered.contains(command.name)) << command.name << " has no case here";

    m_core.receive(protocol::encodeFrame({0x05, protocol::command::kGetReaderInformation, {}}),
                   at(ms{0}));
    const std::vector<emulator::ScheduledOutput> due = m_core.takeDue(at(ms{0}));
    ASSERT_EQ(due.size(), 1u);
    protocol::Bytes noise = {0x00, 0x55, 0xAA};
    const protocol::Bytes frame = protocol::encodeFrame(
        {0x05, protocol::status::kSuccess, {0x02, 0x0D, 0x02, 0x00, 0x49, 0x00, 0x0A, 0x1E}});
    noise.insert(noise.end(), frame.begin(), frame.end());
    EXPECT_EQ(due[0].bytes, noise);
}

// `show` prints a tag as it stands, in the field or gone; a tag that comes
// back has kept its memory. The slix tag shares the field with the two before
// it, so each of its five writes and locks counts as crowded.
TEST_F(ControlLanguage, ShowPrintsATagInTheFieldOrGone)
{
    const struct {
        const char* tag;
        const char* show;
    } fresh[] = {
        {"tagit-std",
         "ok show uid=E007C00F1E2D3C4B model=tagit-std in-field=1 afi=none dsfid=none "
         "afi-locked=0 dsfid-locked=0 blocks=00010203,04050607,08090A0B,0C0D0E0F,10111213,"
         "14151617,18191A1B,1C1D1E1F locks=none crowded-writes=0"},
        {"lri64", "ok show uid=E002140A0B0C0D0E model=lri64 in-field=1 afi=00 dsfid=00 "
                  "afi-locked=0 dsfid-locked=0 blocks=00,01,02,03,04,05,06,07,08,09,0A,0B,0C,0D,0E "
                  "locks=0 crowded-writes=0"},
    };
    for (const auto& tag : fresh) {
        const std::string placed = control(std::string("tag ") + tag.tag);
        ASSERT_TRUE(placed.starts_with("ok tag")) << placed;
        EXPECT_EQ(control("show " + placed.substr(placed.rfind(' ') + 1)), tag.show);
    }

    namespace command = protocol::command;
    const protocol::Bytes uid = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0xE0};
    const auto typeB = [&uid](protocol::Bytes parameters) {
        parameters.insert(parameters.begin(), uid.begin(), uid.end());
        parameters.insert(parameters.begin(), protocol::options::kTypeB);
        return parameters;
    };
    ASSERT_EQ(control("tag slix E004000000000001"), "ok tag slix E004000000000001");
    const protocol::Bytes ok = answer(protocol::status::kSuccess);
    ASSERT_EQ(exchange(command::kWriteSingleBlock, typeB({2, 0xAA, 0xBB, 0xCC, 0xDD})), ok);
    ASSERT_EQ(exchange(command::kLockBlock, typeB({2})), ok);
    ASSERT_EQ(exchange(command::kWriteAfi, typeB({0x12})), ok);
    ASSERT_EQ(exchange(command::kLockAfi, typeB({})), ok);
    ASSERT_EQ(exchange(command::kWriteDsfid, typeB({0x34})), ok);
    ASSERT_EQ(control("remove E004000000000001"), "ok remove E004000000000001");

    std::string blocks;
    for (int block = 0; block < 28; ++block) {
        char text[10];
        std::snprintf(text, sizeof text, block ? ",%02X%02X%02X%02X" : "%02X%02X%02X%02X",
                      4 * block, 4 * block + 1, 4 * block + 2, 4 * block + 3);
        blocks += block == 2 ? ",AABBCCDD" : text;
    }
    const auto shown = [&blocks](const char* inField) {
        return std::string("ok show uid=E004000000000001 model=slix in-field=") + inField +
               " afi=12 dsfid=34 afi-locked=1 dsfid-locked=0 blocks=" + blocks +
               " locks=2,27 crowded-writes=5";
    };
    EXPECT_EQ(control("show E004000000000001"), shown("0"));
    ASSERT_EQ(control("tag slix E004000000000001"), "ok tag slix E004000000000001");
    EXPECT_EQ(control("show e004000000000001"), shown("1"));
    EXPECT_EQ(exchange(command::kReadSingleBlock, typeB({2})),
              answer(protocol::status::kSuccess, {0x01, 0xAA, 0xBB, 0xCC, 0xDD}));
}

// A tag carried from one reader to another: placed with the words of the
// first reader's `show` line, it holds there what was written to it there.
TEST_F(ControlLanguage, TagComesToAnotherReaderHoldingItsState)
{
    namespace command = protocol::command;
    const protocol::Bytes uid = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0xE0};
    const auto typeB = [&uid](protocol::Bytes parameters) {
        parameters.insert(parameters.begin(), uid.begin(), uid.end());
        parameters.insert(parameters.begin(), protocol::options::kTypeB);
        return parameters;
    };
    const protocol::Bytes ok = answer(protocol::status::kSuccess);
    ASSERT_EQ(control("tag slix E004000000000001"), "ok tag slix E004000000000001");
    ASSERT_EQ(exchange(command::kWriteSingleBlock, typeB({2, 0xAA, 0xBB, 0xCC, 0xDD})), ok);
    ASSERT_EQ(exchange(command::kLockBlock, typeB({2})), ok);
    ASSERT_EQ(exchange(command::kWriteAfi, typeB({0x12})), ok);
    ASSERT_EQ(exchange(command::kLockAfi, typeB({})), ok);
    ASSERT_EQ(exchange(command::kWriteDsfid, typeB({0x34})), ok);
    ASSERT_EQ(control("remove E004000000000001"), "ok remove E004000000000001");
    const std::string left = control("show E004000000000001");

    // The state's words: the show line's from afi= to locks=.
    const std::size_t from = left.find(" afi=");
    const std::size_t to = left.find(" crowded-writes=");
    ASSERT_NE(from, std::string::npos) << left;
    const std::string state = left.substr(from, to - from);

    emulator::Core other;
    const auto exchangeWithOther = [&other](std::uint8_t code, const protocol::Bytes& data) {
        other.receive(protocol::encodeFrame({0x00, code, data}), at(ms{0}));
        protocol::Bytes wire;
        for (const emulator::ScheduledOutput& output : other.takeDue(at(ms{0})))
            wire.insert(wire.end(), output.bytes.begin(), output.bytes.end());
        return wire;
    };
    EXPECT_EQ(other.control("tag slix E004000000000001" + state, at(ms{0})),
              "ok tag slix E004000000000001");
    std::string arrived = left;
    arrived.replace(arrived.find("in-field=0"), 10, "in-field=1");
    EXPECT_EQ(other.control("show E004000000000001", at(ms{0})), arrived);
    EXPECT_EQ(exchangeWithOther(command::kReadSingleBlock, typeB({2})),
              answer(protocol::status::kSuccess, {0x01, 0xAA, 0xBB, 0xCC, 0xDD}));
    EXPECT_EQ(exchangeWithOther(command::kWriteAfi, typeB({0x56})),
              answer(protocol::status::kLocked, {0x12}));

    // Back at the first reader, whose tag it is again, with the words it
    // carries now: the words name every item, and they win.
    const std::string back = "tag slix E004000000000001 afi=00 dsfid=00 afi-locked=0 "
                             "dsfid-locked=0 blocks=" +
                             left.substr(left.find("blocks=") + 7, 8 * 28 + 27) + " locks=27";
    EXPECT_EQ(control(back), "ok tag slix E004000000000001");
    EXPECT_EQ(exchange(command::kReadSingleBlock, typeB({2})),
              answer(protocol::status::kSuccess, {0x00, 0xAA, 0xBB, 0xCC, 0xDD}));
    EXPECT_EQ(exchange(command::kWriteAfi, typeB({0x56})), ok);
}

// The state's words, checked against the tag's model before it is placed:
// a refused line places nothing.
TEST_F(ControlLanguage, RefusesAStateThatIsNoTagsOwn)
{
    std::string slixBlocks;
    for (int block = 0; block < 28; ++block)
        slixBlocks += block ? ",00000000" : "00000000";
    const struct {
        std::string line;
        std::string why;
    } refused[] = {
        {"tag slix E004000000000001 afi=00 afi=01", "error given twice: afi"},
        {"tag slix E004000000000001 afi=1", "error not a byte (two hexadecimal digits): afi=1"},
        {"tag slix E004000000000001 dsfid=none",
         "error not a byte (two hexadecimal digits): dsfid=none"},
        {"tag tagit-std E007C00F1E2D3C4B afi=00", "error the tag has no afi: 00"},
        {"tag tagit-std E007C00F1E2D3C4B dsfid-locked=1",
         "error the tag has no item to lock: dsfid-locked=1"},
        {"tag slix E004000000000001 afi-locked=yes", "error not 0 or 1: afi-locked=yes"},
        {"tag slix E004000000000001 blocks=00010203", "error 1 blocks, a slix has 28"},
        {"tag slix E004000000000001 blocks=" + slixBlocks.substr(0, slixBlocks.size() - 2),
         "error block 27 is not 4 bytes: 000000"},
        {"tag slix E004000000000001 locks=3,28", "error not a block of a slix: 28"},
        {"tag slix E004000000000001 locks=3,,4", "error not a block of a slix: "},
        {"tag slix E004000000000001 model=slix", "error not a state of a tag: model=slix"},
        {"tag slix E004000000000001 afi=00 E004000000000002", "error unknown command"},
    };
    for (const auto& c : refused) {
        EXPECT_EQ(control(c.line), c.why + ": " + c.line);
        EXPECT_EQ(control("field"), "ok field") << c.line;
    }
    ASSERT_EQ(control("tag slix E004000000000001"), "ok tag slix E004000000000001");
    EXPECT_EQ(control("tag slix E004000000000001 afi=01"),
              "error already in the field: tag slix E004000000000001 afi=01");
    EXPECT_EQ(control("show E004000000000001").find("afi=01"), std::string::npos);
    // Placed with 1-byte blocks and the tag's locks as words give them.
    EXPECT_EQ(control("tag lri64 E002140A0B0C0D0E blocks=FF,01,02,03,04,05,06,07,08,09,0A,0B,"
                      "0C,0D,EE locks=none afi-locked=1 dsfid=7F"),
              "ok tag lri64 E002140A0B0C0D0E");
    EXPECT_EQ(control("show E002140A0B0C0D0E"),
              "ok show uid=E002140A0B0C0D0E model=lri64 in-field=1 afi=00 dsfid=7F "
              "afi-locked=1 dsfid-locked=0 blocks=FF,01,02,03,04,05,06,07,08,09,0A,0B,0C,0D,EE "
              "locks=none crowded-writes=0");
}

TEST(ControlHelp, ListsEveryCommandOfTheTableOnALine)
{
    std::istringstream help(Control::help());
    std::vector<std::string> lines;
    for (std::string line; std::getline(help, line);)
        lines.push_back(line);
    const auto commands = Control::commands();
    ASSERT_EQ(lines.size(), commands.size());
    for (std::size_t i = 0; i < commands.size(); ++i) {
        const ControlCommand& command = commands[i];
        std::istringstream words(lines[i]);
        std::string name;
        words >> name;
        EXPECT_EQ(name, command.name);
        const std::string synopsis =
            command.name + (command.arguments.empty() ? "" : " " + command.arguments);
        EXPECT_TRUE(lines[i].starts_with("  " + synopsis + " ")) << lines[i];
        EXPECT_TRUE(lines[i].ends_with("  " + command.help)) << lines[i];
    }
}

// The help text is the reference; the user documentation describes the same
// commands.
TEST(ControlHelp, EveryCommandIsInTheUserDocumentation)
{
    std::ifstream file(ONDRIK_EMULATOR_DOC);
    ASSERT_TRUE(file) << ONDRIK_EMULATOR_DOC;
    std::ostringstream text;
    text << file.rdbuf();
    for (const ControlCommand& command : Control::commands())
        EXPECT_NE(text.str().find("| `" + command.name), std::string::npos) << command.name;
}

} // namespace
