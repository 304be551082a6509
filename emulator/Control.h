// The emulator's control language: one command a line, from the script file
// at start and from standard input while it runs. The table of commands
// below is the one description of the language: the parser runs it and the
// help text is written from it (docs/emulator.md describes the same
// commands for readers). Words are separated by blanks; bytes are
// hexadecimal, with or without "0x"; times and counts are decimal; a UID
// is 16 hexadecimal digits, E0 first. Blank lines and lines starting with
// '#' are no commands.
#pragma once

#include "emulator/AnswerFaults.h"
#include "emulator/Clock.h"
#include "emulator/Field.h"
#include "emulator/Reader.h"
#include "emulator/Timeline.h"

#include <chrono>
#include <optional>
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
    // hexadecimal byte, "[UID]" for a word that may be left out,
    // "COMMAND..." for the rest of the line (one word or more), and "off"
    // for a word given as it stands. A command with several forms has a row
    // for each, one after the other.
    std::string arguments;
    std::string help;
    // Runs the command's words (name first) and returns the acknowledgement.
    std::string (Control::*run)(const ControlWords& words);
};

// The longest a timed command (`at`, `serial`) may wait: a day.
inline constexpr std::chrono::milliseconds kMaxTimedWait{86'400'000};

class Control {
public:
    Control(Field& field, Reader& reader, AnswerFaults& faults)
        : m_field(field), m_reader(reader), m_faults(faults)
    {
    }

    // Runs one line given at `now` (the time a timed command counts from);
    // returns its acknowledgement, "ok ..." or "error ...", or an empty text
    // for a line that holds no command. A known command with the wrong
    // number of words is an unknown command, except a setting of bytes,
    // which has the wrong number of values.
    std::string run(std::string_view line, TimePoint now);

    // Runs the timed lines due by `now`, in order, each at the time it was
    // due, and adds their reports: "at " and the acknowledgement of every
    // `at` line, "serial " and the acknowledgement of a serial run's line
    // that failed.
    void runDue(TimePoint now, std::vector<std::string>& reports);
    // When the next timed line is due; nothing while none waits.
    std::optional<TimePoint> nextDeadline() const { return m_timeline.next(); }

    static std::span<const ControlCommand> commands();
    // The commands as the help text lists them, one a line.
    static std::string help();

private:
    // The command that a line's words name, or why they name none.
    struct Parsed {
        const ControlCommand* command;
        std::string why;
    };
    static Parsed parse(const ControlWords& words);

    std::string placeTag(const ControlWords& words);
    std::string removeTag(const ControlWords& words);
    std::string listField(const ControlWords& words);
    std::string showTag(const ControlWords& words);
    std::string runLater(const ControlWords& words);
    std::string presentSerial(const ControlWords& words);
    std::string switchRf(const ControlWords& words);
    std::string beSilent(const ControlWords& words);
    std::string speak(const ControlWords& words);
    std::string damage(const ControlWords& words);
    std::string startFaults(const ControlWords& words);
    std::string stopFaults(const ControlWords& words);
    std::string setAddress(const ControlWords& words);
    std::string setVersion(const ControlWords& words);
    std::string setScanTime(const ControlWords& words);
    std::string setType(const ControlWords& words);
    std::string setProtocol(const ControlWords& words);
    static std::string setBytes(const ControlWords& words,
                                const std::vector<std::uint8_t*>& targets);

    Field& m_field;
    Reader& m_reader;
    AnswerFaults& m_faults;
    Timeline m_timeline;
    TimePoint m_now{};              // when the line being run was given
    std::uint64_t m_serialTags = 0; // the tags that serial runs have been given
};

} // namespace emulator
