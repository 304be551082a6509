#include "emulator/Control.h"

#include <charconv>
#include <cstdio>
#include <map>
#include <optional>
#include <sstream>

namespace emulator {
namespace {

std::vector<std::string> wordsOf(std::string_view line)
{
    std::istringstream stream{std::string(line)};
    std::vector<std::string> words;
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

std::string joined(const std::vector<std::string>& words)
{
    std::string text;
    for (const std::string& word : words)
        text += (text.empty() ? "" : " ") + word;
    return text;
}

std::string error(const std::string& why, const std::vector<std::string>& words)
{
    return "error " + why + ": " + joined(words);
}

const std::map<std::string, Damage>& damages()
{
    static const std::map<std::string, Damage> names = {
        {"crc", Damage::BadCrc},  {"short", Damage::CutShort},       {"long", Damage::TooLong},
        {"noise", Damage::Noise}, {"address", Damage::OtherAddress},
    };
    return names;
}

} // namespace

std::string Control::run(std::string_view line)
{
    const std::vector<std::string> words = wordsOf(line);
    if (words.empty() || words[0].starts_with('#'))
        return {};
    return runWords(words);
}

std::string Control::runWords(const std::vector<std::string>& words)
{
    const std::string& verb = words[0];
    const std::string ok = "ok " + joined(words);
    if (verb == "field" && words.size() == 1)
        return listField();
    if (verb == "silent" && words.size() == 1) {
        m_faults.setSilent(true);
        return ok;
    }
    if (verb == "speak" && words.size() == 1) {
        m_faults.setSilent(false);
        return ok;
    }
    if (words.size() == 2) {
        if (verb == "tag")
            return placeTag(words[1]);
        if (verb == "remove")
            return removeTag(words[1]);
        if (verb == "rf" && (words[1] == "on" || words[1] == "off")) {
            m_reader.setRf(words[1] == "on");
            return ok;
        }
        if (verb == "damage") {
            const auto damage = damages().find(words[1]);
            if (damage == damages().end())
                return error("unknown damage", words);
            m_faults.damageNextAnswer(damage->second);
            return ok;
        }
    }
    return setByte(words);
}

std::string Control::setByte(const std::vector<std::string>& words)
{
    ReaderSettings& settings = m_reader.settings();
    const std::map<std::string, std::vector<std::uint8_t*>> targets = {
        {"address", {&settings.address}},
        {"version", {&settings.versionMajor, &settings.versionMinor}},
        {"scantime", {&settings.scanTime}},
        {"type", {&settings.type}},
        {"protocol", {&settings.protocol}},
    };
    const auto target = targets.find(words[0]);
    if (target == targets.end())
        return error("unknown command", words);
    if (words.size() != target->second.size() + 1)
        return error("wrong number of values", words);
    std::vector<std::uint8_t> values;
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::optional<std::uint8_t> value = hexByte(words[i]);
        if (!value)
            return error("not a hexadecimal byte", words);
        values.push_back(*value);
    }
    for (std::size_t i = 0; i < values.size(); ++i)
        *target->second[i] = values[i];
    return "ok " + joined(words);
}

Tag* Control::tagNamed(const std::string& which)
{
    if (const std::optional<std::uint8_t> code = hexByte(which))
        return m_field.catalogTag(*code);
    return m_field.catalogTag(which);
}

std::string Control::placeTag(const std::string& which)
{
    Tag* tag = tagNamed(which);
    if (!tag)
        return error("no such tag", {"tag", which});
    if (!m_field.place(*tag))
        return error("already in the field", {"tag", which});
    return "ok tag " + tag->profile().name + " " + uidText(*tag);
}

std::string Control::removeTag(const std::string& which)
{
    if (which == "all") {
        m_field.clear();
        return "ok remove all";
    }
    Tag* tag = tagNamed(which);
    if (!tag)
        return error("no such tag", {"remove", which});
    if (!m_field.remove(*tag))
        return error("not in the field", {"remove", which});
    return "ok remove " + tag->profile().name;
}

std::string Control::listField() const
{
    std::string text = "ok field";
    for (const Tag* tag : m_field.present())
        text += " " + tag->profile().name;
    return text;
}

} // namespace emulator
