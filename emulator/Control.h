// The emulator's control language: one command a line, from the script file
// at start and from standard input while it runs. The table of commands
// below is the one description of the language: the parser runs it and the
// help text is written from it (docs/emulator.md describes the same
// commands for readers). Words are separated by blanks; numbers are
// hexadecimal bytes, with or without "0x". Blank lines and lines starting
// with '#' are no commands.
#pragma once

#include "emulator/AnswerFaults.h"
#include "emulator/Field.h"
#include "emulator/Reader.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace emulator {

class Control;

using ControlWords = std::vector<std::string>;

struct ControlCommand {
    std::string name;
    // The arguments as the help shows them: "on|off" for one word of a
    // choice, "NAME|CODE" for a word the command looks up, "XX" for a
    // hexadecimal byte. Their count is the number of words the command takes.
    std::string arguments;
    std::string help;
    // Runs the command's words (name first) and returns the acknowledgement.
    std::string (Control::*run)(const ControlWords& words);
};

class Control {
public:
    Control(Field& field, Reader& reader, AnswerFaults& faults)
        : m_field(field), m_reader(reader), m_faults(faults)
    {
    }

    // Runs one line; returns its acknowledgement, "ok ..." or "error ...",
    // or an empty text for a line that holds no command. A known command
    // with the wrong number of words is an unknown command, except a setting
    // of bytes, which has the wrong number of values.
    std::string run(std::string_view line);

    static std::span<const ControlCommand> commands();
    // The commands as the help text lists them, one a line.
    static std::string help();

private:
    std::string placeTag(const ControlWords& words);
    std::string removeTag(const ControlWords& words);
    std::string listField(const ControlWords& words);
    std::string switchRf(const ControlWords& words);
    std::string beSilent(const ControlWords& words);
    std::string speak(const ControlWords& words);
    std::string damage(const ControlWords& words);
    std::string setAddress(const ControlWords& words);
    std::string setVersion(const ControlWords& words);
    std::string setScanTime(const ControlWords& words);
    std::string setType(const ControlWords& words);
    std::string setProtocol(const ControlWords& words);
    static std::string setBytes(const ControlWords& words,
                                const std::vector<std::uint8_t*>& targets);
    Tag* tagNamed(const std::string& which);

    Field& m_field;
    Reader& m_reader;
    AnswerFaults& m_faults;
};

} // namespace emulator
