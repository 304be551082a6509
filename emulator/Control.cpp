#include "emulator/Control.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <optional>
#include <sstream>
#include <utility>

namespace emulator {
namespace {

ControlWords wordsOf(std::string_view line)
{
    std::istringstream stream{std::string(line)};
    ControlWords words;
    for (std::string word; stream >> word;)
        words.push_back(word);
    return words;
}

// One or two hexadecimal digits, optionally after "0x".
std::optional<std::uint8_t> hexByte(std::string_view text)
{
    if (text.starts_with("0x") || text.starts_with("0X"))
        text.remove_prefix(2);
    if (text.empty() || text.size() > 2)
        return std::nullopt;
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (error != std::errc{} || end != text.data() + text.size())
        return std::nullopt;
    return static_cast<std::uint8_t>(value);
}

std::string uidText(const Tag& tag)
{
    char text[17];
    std::snprintf(text, sizeof text, "%016llX", static_cast<unsigned long long>(tag.profile().uid));
    return text;
}

std::string joined(const ControlWords& words, std::string_view separator = " ")
{
    std::string text;
    for (const std::string& word : words)
        text += (text.empty() ? "" : std::string(separator)) + word;
    return text;
}

std::string ok(const ControlWords& words)
{
    return "ok " + joined(words);
}

std::string error(const std::string& why, const ControlWords& words)
{
    return "error " + why + ": " + joined(words);
}

const std::vector<std::pair<std::string, Damage>>& damageKinds()
{
    static const std::vector<std::pair<std::string, Damage>> kinds = {
        {"crc", Damage::BadCrc},  {"short", Damage::CutShort},       {"long", Damage::TooLong},
        {"noise", Damage::Noise}, {"address", Damage::OtherAddress},
    };
    return kinds;
}

std::string damageChoice()
{
    ControlWords names;
    for (const auto& kind : damageKinds())
        names.push_back(kind.first);
    return joined(names, "|");
}

std::size_t wordCount(const std::string& text)
{
    return wordsOf(text).size();
}

bool setsBytes(const ControlCommand& command)
{
    const ControlWords arguments = wordsOf(command.arguments);
    return !arguments.empty() && std::ranges::all_of(arguments, [](const std::string& argument) {
        return argument == "XX" || argument == "YY";
    });
}

} // namespace

std::span<const ControlCommand> Control::commands()
{
    static const std::vector<ControlCommand> table = {
        {"tag", "NAME|CODE", "place a tag (by name or maker code)", &Control::placeTag},
        {"remove", "NAME|CODE|all", "take a tag, or all, out of the field", &Control::removeTag},
        {"field", "", "list the tags in the field, in order", &Control::listField},
        {"rf", "on|off", "switch the RF field", &Control::switchRf},
        {"silent", "", "stop answering", &Control::beSilent},
        {"speak", "", "answer again", &Control::speak},
        {"damage", damageChoice(), "damage the next answer", &Control::damage},
        {"address", "XX", "the reader's address", &Control::setAddress},
        {"version", "XX YY", "the version bytes (major, minor)", &Control::setVersion},
        {"scantime", "XX", "the inventory scan time, in 100 ms", &Control::setScanTime},
        {"type", "XX", "the type code the reader reports", &Control::setType},
        {"protocol", "XX", "the protocol code the reader reports", &Control::setProtocol},
    };
    return table;
}

std::string Control::help()
{
    std::size_t width = 0;
    for (const ControlCommand& command : commands())
        width = std::max(width, command.name.size() + 1 + command.arguments.size());
    std::string text;
    for (const ControlCommand& command : commands()) {
        std::string synopsis = command.name;
        if (!command.arguments.empty())
            synopsis += " " + command.arguments;
        synopsis.resize(width, ' ');
        text += "  " + synopsis + "  " + command.help + "\n";
    }
    return text;
}

std::string Control::run(std::string_view line)
{
    const ControlWords words = wordsOf(line);
    if (words.empty() || words[0].starts_with('#'))
        return {};
    const auto table = commands();
    const auto command = std::ranges::find(table, words[0], &ControlCommand::name);
    if (command == table.end())
        return error("unknown command", words);
    if (words.size() != 1 + wordCount(command->arguments))
        return error(setsBytes(*command) ? "wrong number of values" : "unknown command", words);
    return (this->*command->run)(words);
}

Tag* Control::tagNamed(const std::string& which)
{
    if (const std::optional<std::uint8_t> code = hexByte(which))
        return m_field.catalogTag(*code);
    return m_field.catalogTag(which);
}

std::string Control::placeTag(const ControlWords& words)
{
    Tag* tag = tagNamed(words[1]);
    if (!tag)
        return error("no such tag", words);
    if (!m_field.place(*tag))
        return error("already in the field", words);
    return "ok tag " + tag->profile().name + " " + uidText(*tag);
}

std::string Control::removeTag(const ControlWords& words)
{
    if (words[1] == "all") {
        m_field.clear();
        return ok(words);
    }
    Tag* tag = tagNamed(words[1]);
    if (!tag)
        return error("no such tag", words);
    if (!m_field.remove(*tag))
        return error("not in the field", words);
    return "ok remove " + tag->profile().name;
}

std::string Control::listField(const ControlWords&)
{
    std::string text = "ok field";
    for (const Tag* tag : m_field.present())
        text += " " + tag->profile().name;
    return text;
}

std::string Control::switchRf(const ControlWords& words)
{
    if (words[1] != "on" && words[1] != "off")
        return error("unknown command", words);
    m_reader.setRf(words[1] == "on");
    return ok(words);
}

std::string Control::beSilent(const ControlWords& words)
{
    m_faults.setSilent(true);
    return ok(words);
}

std::string Control::speak(const ControlWords& words)
{
    m_faults.setSilent(false);
    return ok(words);
}

std::string Control::damage(const ControlWords& words)
{
    const auto& kinds = damageKinds();
    const auto kind = std::ranges::find(kinds, words[1], &std::pair<std::string, Damage>::first);
    if (kind == kinds.end())
        return error("unknown damage", words);
    m_faults.damageNextAnswer(kind->second);
    return ok(words);
}

std::string Control::setAddress(const ControlWords& words)
{
    return setBytes(words, {&m_reader.settings().address});
}

std::string Control::setVersion(const ControlWords& words)
{
    ReaderSettings& settings = m_reader.settings();
    return setBytes(words, {&settings.versionMajor, &settings.versionMinor});
}

std::string Control::setScanTime(const ControlWords& words)
{
    return setBytes(words, {&m_reader.settings().scanTime});
}

std::string Control::setType(const ControlWords& words)
{
    return setBytes(words, {&m_reader.settings().type});
}

std::string Control::setProtocol(const ControlWords& words)
{
    return setBytes(words, {&m_reader.settings().protocol});
}

// Sets every target or, when a value is no hexadecimal byte, none.
std::string Control::setBytes(const ControlWords& words, const std::vector<std::uint8_t*>& targets)
{
    std::vector<std::uint8_t> values;
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::optional<std::uint8_t> value = hexByte(words[i]);
        if (!value)
            return error("not a hexadecimal byte", words);
        values.push_back(*value);
    }
    for (std::size_t i = 0; i < targets.size(); ++i)
        *targets[i] = values[i];
    return ok(words);
}

} // namespace emulator
