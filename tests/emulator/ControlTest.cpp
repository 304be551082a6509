// The control language: one table that the parser runs, the help lists and
// the user documentation names.
#include "CoreFixture.h"

#include "emulator/Control.h"
#include "protocol/Protocol.h"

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
    const struct {
        const char* line;
        const char* ack;
    } cases[] = {
        {"tag 16", "ok tag em4233 E016240112233445"},
        {"tag em4233", "error already in the field: tag em4233"},
        {"tag 09", "error no such tag: tag 09"},
        {"tag", "error unknown command: tag"},
        {"field", "ok field em4233"},
        {"field all", "error unknown command: field all"},
        {"remove hitachi", "error not in the field: remove hitachi"},
        {"remove 0x16", "ok remove em4233"},
        {"remove all", "ok remove all"},
        {"rf off", "ok rf off"},
        {"rf maybe", "error unknown command: rf maybe"},
        {"silent", "ok silent"},
        {"speak", "ok speak"},
        {"damage fire", "error unknown damage: damage fire"},
        {"damage noise", "ok damage noise"},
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
    };
    std::set<std::string> covered;
    for (const auto& c : cases) {
        EXPECT_EQ(m_core.control(c.line), c.ack) << c.line;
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
