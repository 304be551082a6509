#include "emulator/Control.h"

#include "emulator/Catalog.h"
#include "emulator/TagState.h"
#include "emulator/UidText.h"
#include "protocol/HexText.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <sstream>
#include <utility>

namespace emulator {
namespace {

ControlWords wordsOf(std::string_view line)
{
    // Runs of blanks count as one separator, and a blank line gives no words at all, so callers
    // must check before they touch the first word.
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
    // Two digits at most keep the value within 0xFF, so the cast below loses nothing. A bare "0x"
    // is empty by now and is refused.
    if (text.empty() || text.size() > 2)
        return std::nullopt;
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    // Parsing stops at the first character that is no digit: "1G" reads as 1 without an error, and
    // only the check of the end refuses it.
    if (error != std::errc{} || end != text.data() + text.size())
        return std::nullopt;
    return static_cast<std::uint8_t>(value);
}

// A whole decimal number from `low` to `high`.
std::optional<std::uint64_t> decimal(std::string_view text, std::uint64_t low, std::uint64_t high)
{
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A number too large for 64 bits comes back as an error from from_chars, so it is refused
    // rather than wrapped.
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() || value < low ||
        value > high)
        return std::nullopt;
    return value;
}

// A time in milliseconds, from `least` to a day.
std::optional<std::chrono::milliseconds> millisecondsOf(std::string_view text,
                                                        std::chrono::milliseconds least)
{
    // The bounds are compared unsigned, so the least time must not be negative.
    const auto value = decimal(text, static_cast<std::uint64_t>(least.count()),
                               static_cast<std::uint64_t>(kMaxTimedWait.count()));
    if (!value)
        return std::nullopt;
    return std::chrono::milliseconds{*value};
}

std::string notATime(std::chrono::milliseconds least)
{
    return "not a time in milliseconds (" + std::to_string(least.count()) + " to " +
           std::to_string(kMaxTimedWait.count()) + ")";
}

const char* const kNotAUid = "not a UID (16 hexadecimal digits, E0 first)";

// A catalog model by name, or by manufacturer code.
const TagProfile* modelNamed(const std::string& which)
{
    // The code is tried first, so a model name of one or two hexadecimal digits could not be
    // reached; the catalog's names are all longer.
    if (const std::optional<std::uint8_t> code = hexByte(which))
        return catalogModel(*code);
    return catalogModel(which);
}

// Why `uid` is no UID of a tag of `model`; empty when it is one. A tag's UID
// carries its maker's code, E0 04 for an NXP tag.
std::string uidProblem(const TagProfile& model, const std::optional<std::uint64_t>& uid)
{
    if (!uid)
        return kNotAUid;
    // For E004015012345678 the shift leaves E004 and the cast keeps 04, the maker's code.
    if (static_cast<std::uint8_t>(*uid >> 48) != model.manufacturer())
        return "a " + model.name + " UID starts with " + uidText(model.uid).substr(0, 4);
    return {};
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

// A kind of damage as `damage` names it.
std::string nameOf(Damage damage)
{
    // These words serve the help, the reading of the "damage" command and the counts that
    // stopFaults() prints, so a change here changes all three.
    switch (damage) {
    case Damage::None:
        break;
    case Damage::BadCrc:
        return "crc";
    case Damage::CutShort:
        return "short";
    case Damage::TooLong:
        return "long";
    case Damage::Noise:
        return "noise";
    case Damage::OtherAddress:
        return "address";
    }
    return "none";
}

std::string damageChoice()
{
    // Gives "crc|short|long|noise|address". The bars keep it from counting as a keyword in fits(),
    // so the damage command checks the word itself.
    ControlWords names;
    for (const Damage damage : kDamages)
        names.push_back(nameOf(damage));
    return joined(names, "|");
}

// Random faults come 1 answer in N, with N from here...
constexpr std::uint64_t kOftenestFault = 2;
// ...to here.
constexpr std::uint64_t kRarestFault = 1'000'000;

// The arguments' words of a command: at least `least`, at most `most`.
struct Arity {
    std::size_t least = 0;
    std::size_t most = 0;
};

Arity arityOf(const ControlCommand& command)
{
    // Reads the numbers off the synopsis, so the help text in the table is also the rule:
    // "NAME|CODE [UID]" takes one or two words, "MS COMMAND..." two or more.
    Arity arity;
    for (const std::string& argument : wordsOf(command.arguments)) {
        if (argument.ends_with("...")) {
            ++arity.least;
            arity.most = SIZE_MAX;
            break;
        }
        // An argument in square brackets may be left out, so it raises the upper bound only.
        if (!argument.starts_with('['))
            ++arity.least;
        ++arity.most;
    }
    return arity;
}

// An argument that is the very word to give, such as "off": lowercase
// letters only.
bool isKeyword(const std::string& argument)
{
    return std::ranges::all_of(argument, [](char c) { return c >= 'a' && c <= 'z'; });
}

// Whether the line's `words` (the name first) are a form of `command`: as
// many words as it takes, its keywords in their places.
bool fits(const ControlCommand& command, const ControlWords& words)
{
    const Arity arity = arityOf(command);
    const std::size_t given = words.size() - 1;
    if (given < arity.least || given > arity.most)
        return false;
    const ControlWords arguments = wordsOf(command.arguments);
    for (std::size_t i = 0; i < arguments.size() && i < given; ++i) {
        if (isKeyword(arguments[i]) && words[i + 1] != arguments[i])
            return false;
        // "KEY=VALUE...": every word from here on a key and its value.
        if (arguments[i] == "KEY=VALUE..." &&
            !std::all_of(words.begin() + static_cast<std::ptrdiff_t>(i) + 1, words.end(),
                         [](const std::string& word) { return word.find('=') != word.npos; }))
            return false;
    }
    return true;
}

bool setsBytes(const ControlCommand& command)
{
    const ControlWords arguments = wordsOf(command.arguments);
    // The test for emptiness matters because all_of is true of an empty list, which would make
    // "silent" a command that sets bytes.
    return !arguments.empty() && std::ranges::all_of(arguments, [](const std::string& argument) {
        return argument == "XX" || argument == "YY";
    });
}

} // namespace

std::span<const ControlCommand> Control::commands()
{
    static const std::vector<ControlCommand> table = {
        {"tag", "NAME|CODE [UID]",
         "place a catalog tag, by name or maker code; UID gives it another", &Control::placeTag},
        {"tag", "NAME|CODE UID KEY=VALUE...",
         "place it holding a state, as show prints it (afi= ... locks=)", &Control::placeTag},
        {"remove", "NAME|CODE|UID|all", "take a tag, or all, out of the field",
         &Control::removeTag},
        {"field", "", "list the tags in the field, in order", &Control::listField},
        {"show", "UID", "print a tag's AFI, DSFID, blocks and locks, in the field or not",
         &Control::showTag},
        {"at", "MS COMMAND...", "run COMMAND MS ms after the script started", &Control::runLater},
        {"serial", "NAME FIRST COUNT EVERY LEAVE",
         "COUNT tags, UIDs FIRST up, one every EVERY ms, each LEAVE ms", &Control::presentSerial},
        {"rf", "on|off", "switch the RF field", &Control::switchRf},
        {"silent", "", "stop answering", &Control::beSilent},
        {"speak", "", "answer again", &Control::speak},
        {"damage", damageChoice(), "damage the next answer", &Control::damage},
        {"faults", "N SEED", "leave out or damage 1 answer in N at random, seeded",
         &Control::startFaults},
        {"faults", "off", "stop the random faults and count them", &Control::stopFaults},
        {"address", "XX", "the reader's address", &Control::setAddress},
        {"version", "XX YY", "the version bytes (major, minor)", &Control::setVersion},
        {"scantime", "XX", "the inventory scan time, in 100 ms", &Control::setScanTime},
        {"type", "XX", "the type code the reader reports", &Control::setType},
        {"protocol", "XX", "the protocol code the reader reports", &Control::setProtocol},
    };
    return table;
}

// The descriptions line up after the synopses, except after a synopsis too
// long for their column.
std::string Control::help()
{
    constexpr std::size_t kLongestAligned = 24;
    // The width is that of the longest synopsis within the limit: "remove NAME|CODE|UID|all" has
    // exactly 24 characters, while those of "serial" and "damage" have 35 and do not widen the
    // column.
    std::size_t width = 0;
    for (const ControlCommand& command : commands()) {
        const std::size_t synopsis = command.name.size() + 1 + command.arguments.size();
        if (synopsis <= kLongestAligned)
            width = std::max(width, synopsis);
    }
    std::string text;
    for (const ControlCommand& command : commands()) {
        std::string synopsis = command.name;
        if (!command.arguments.empty())
            synopsis += " " + command.arguments;
        // Taking the larger size keeps resize() from cutting off a synopsis longer than the
        // column.
        synopsis.resize(std::max(width, synopsis.size()), ' ');
        text += "  " + synopsis + "  " + command.help + "\n";
    }
    return text;
}

// A command may have several forms, each a row of the table: the first of
// them that the words fit.
Control::Parsed Control::parse(const ControlWords& words)
{
    // The words must not be empty; run() sees to it for a line, and the arity of "at" for the
    // command inside it.
    const auto table = commands();
    const auto named = std::ranges::find(table, words[0], &ControlCommand::name);
    if (named == table.end())
        return {nullptr, "unknown command"};
    for (auto form = named; form != table.end() && form->name == words[0]; ++form)
        if (fits(*form, words))
            return {&*form, {}};
    // The first row of the name chooses the wording: "version 02" is a wrong number of values,
    // whereas "faults 5" fits neither of its forms and is reported as an unknown command.
    return {nullptr, setsBytes(*named) ? "wrong number of values" : "unknown command"};
}

std::string Control::run(std::string_view line, TimePoint now)
{
    const ControlWords words = wordsOf(line);
    // Blank lines and comments get an empty answer, neither "ok" nor "error".
    if (words.empty() || words[0].starts_with('#'))
        return {};
    const Parsed parsed = parse(words);
    if (!parsed.command)
        return error(parsed.why, words);
    // Must be set before the handler runs, because runLater() and presentSerial() count their
    // times from it.
    m_now = now;
    return (this->*parsed.command->run)(words);
}

void Control::runDue(TimePoint now, std::vector<std::string>& reports)
{
    // The timeline is asked afresh each turn, since a line run here may add others.
    while (std::optional<TimedLine> timed = m_timeline.take(now)) {
        // Running at the due time instead of the present keeps nested delays exact: "at 100 at 50
        // speak" speaks 150 ms after the first line's time, even if the loop wakes late.
        const std::string ack = run(timed->line, timed->due);
        // A line from "at" is always reported, one from a serial run only when it fails, so a long
        // run does not flood the reports.
        const bool atLine = timed->source == TimedLine::Source::At;
        if (atLine || ack.starts_with("error"))
            reports.push_back((atLine ? "at " : "serial ") + ack);
    }
}

std::string Control::placeTag(const ControlWords& words)
{
    const TagProfile* model = modelNamed(words[1]);
    if (!model)
        return error("no such tag", words);
    const std::optional<std::uint64_t> uid = words.size() > 2 ? parseUid(words[2]) : model->uid;
    if (const std::string why = uidProblem(*model, uid); !why.empty())
        return error(why, words);
    // The words after the UID: the state the tag comes with.
    const ControlWords stateWords =
        words.size() > 3 ? ControlWords(words.begin() + 3, words.end()) : ControlWords{};
    const auto state = parseTagState(*model, stateWords);
    if (const auto* why = std::get_if<std::string>(&state))
        return error(*why, words);
    switch (m_field.place(*model, *uid)) {
    case Field::Placing::Placed:
        break;
    case Field::Placing::AlreadyInField:
        return error("already in the field", words);
    case Field::Placing::OtherModel:
        return error("UID of a " + m_field.tag(*uid)->profile().name + " tag", words);
    case Field::Placing::TooManyTags:
        return error("too many tags (" + std::to_string(Field::kMaxTags) + " in a run)", words);
    }
    m_field.tag(*uid)->restore(std::get<TagState>(state));
    return "ok tag " + model->name + " " + uidText(*uid);
}

// By UID, or the one tag of a model in the field.
std::string Control::removeTag(const ControlWords& words)
{
    if (words[1] == "all") {
        m_field.clear();
        return ok(words);
    }
    // A UID is tried before a model, and once it parses the word is not looked up as a name.
    if (const std::optional<std::uint64_t> uid = parseUid(words[1])) {
        if (!m_field.remove(*uid))
            return error("not in the field", words);
        return "ok remove " + uidText(*uid);
    }
    const TagProfile* model = modelNamed(words[1]);
    if (!model)
        return error("no such tag", words);
    std::vector<std::uint64_t> ofModel;
    // Compares addresses, so a tag's profile must be the catalog's entry and not a copy. "remove
    // 04" therefore means slix alone and leaves a noafi tag in place, though both have the maker
    // code 04.
    for (const Tag* tag : m_field.present())
        if (&tag->profile() == model)
            ofModel.push_back(tag->uid());
    if (ofModel.empty())
        return error("not in the field", words);
    if (ofModel.size() > 1)
        return error("several in the field, remove one by UID", words);
    // Removed only after the loop, so the list of present tags does not change while it is walked.
    m_field.remove(ofModel.front());
    return "ok remove " + model->name;
}

std::string Control::listField(const ControlWords&)
{
    std::string text = "ok field";
    // Only model names are listed, so two tags of one model show the same name twice.
    for (const Tag* tag : m_field.present())
        text += " " + tag->profile().name;
    return text;
}

// One line of key=value words (docs/emulator.md, The show line).
std::string Control::showTag(const ControlWords& words)
{
    const std::optional<std::uint64_t> uid = parseUid(words[1]);
    if (!uid)
        return error(kNotAUid, words);
    const Tag* tag = m_field.tag(*uid);
    if (!tag)
        return error("no such tag", words);
    const auto flag = [](bool set) { return std::string(set ? "1" : "0"); };
    ControlWords blocks;
    ControlWords locks;
    for (int block = 0; block < tag->profile().blockCount; ++block) {
        blocks.push_back(protocol::hexText(tag->blockData(block)));
        if (tag->blockLocked(block))
            locks.push_back(std::to_string(block));
    }
    return "ok show uid=" + uidText(*uid) + " model=" + tag->profile().name +
           " in-field=" + flag(m_field.inField(*uid)) +
           " afi=" + protocol::byteTextOrNone(tag->afi()) +
           " dsfid=" + protocol::byteTextOrNone(tag->dsfid()) +
           " afi-locked=" + flag(tag->afiLocked()) + " dsfid-locked=" + flag(tag->dsfidLocked()) +
           " blocks=" + joined(blocks, ",") +
           " locks=" + (locks.empty() ? "none" : joined(locks, ",")) +
           " crowded-writes=" + std::to_string(tag->crowdedWrites());
}

// The command is checked now and run when it is due; its acknowledgement
// then comes as a report.
std::string Control::runLater(const ControlWords& words)
{
    const std::optional<std::chrono::milliseconds> delay =
        millisecondsOf(words[1], std::chrono::milliseconds{0});
    if (!delay)
        return error(notATime(std::chrono::milliseconds{0}), words);
    // The table demands at least two arguments, so there is always a command after the delay.
    const ControlWords command(words.begin() + 2, words.end());
    // Checks the name, the number of words and the keywords, but not the values: "at 100 tag
    // nosuch" is accepted now and reported as an error when it is due.
    if (const Parsed parsed = parse(command); !parsed.command)
        return error(parsed.why, words);
    m_timeline.add(m_now + *delay, joined(command));
    return ok(words);
}

std::string Control::presentSerial(const ControlWords& words)
{
    // Looks up by name alone, so a maker code that "tag" would take is refused here.
    const TagProfile* model = catalogModel(words[1]);
    if (!model)
        return error("no such tag", words);
    const std::optional<std::uint64_t> first = parseUid(words[2]);
    if (const std::string why = uidProblem(*model, first); !why.empty())
        return error(why, words);
    // Bounding the count first also keeps the sum with earlier runs from overflowing.
    const std::optional<std::uint64_t> count = decimal(words[3], 1, Field::kMaxTags);
    if (!count)
        return error("not a count (1 to " + std::to_string(Field::kMaxTags) + ")", words);
    // Each tag of a run costs two timed lines: the runs together present no
    // more tags than one run of the emulator makes.
    if (m_serialTags + *count > Field::kMaxTags)
        return error("more than " + std::to_string(Field::kMaxTags) + " tags in serial runs",
                     words);
    // Tags may all come at the same time, but each has to stay for at least a millisecond.
    const std::chrono::milliseconds none{0};
    const std::chrono::milliseconds shortest{1};
    const std::optional<std::chrono::milliseconds> every = millisecondsOf(words[4], none);
    if (!every)
        return error(notATime(none), words);
    const std::optional<std::chrono::milliseconds> leave = millisecondsOf(words[5], shortest);
    if (!leave)
        return error(notATime(shortest), words);
    // The serial number is the UID's last six bytes; it must not run into
    // the manufacturer code.
    constexpr std::uint64_t kSerialNumbers = 0xFFFF'FFFF'FFFF;
    // One is taken off because the first UID counts too: from serial number FFFFFFFFFFFE a count
    // of 2 just fits and 3 is refused.
    if ((*first & kSerialNumbers) + (*count - 1) > kSerialNumbers)
        return error("the UIDs run past " + uidText(*first | kSerialNumbers), words);
    m_timeline.add(
        SerialRun{model->name, *first, static_cast<std::uint32_t>(*count), *every, *leave, m_now});
    // Added only once the run is accepted, so a refused line uses up none of the allowance.
    m_serialTags += *count;
    return ok(words);
}

std::string Control::switchRf(const ControlWords& words)
{
    // The table's "on|off" is not a keyword, so parse() lets a word such as "maybe" through to
    // this check.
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
    // A damage asked for during the silence is still pending and falls on the first answer after
    // it.
    m_faults.setSilent(false);
    return ok(words);
}

std::string Control::damage(const ControlWords& words)
{
    // Compares the word with the name of each listed kind; "none" is not among them and is
    // refused.
    const auto kind = std::ranges::find(kDamages, words[1], nameOf);
    if (kind == kDamages.end())
        return error("unknown damage", words);
    // A second request before an answer goes out replaces the first; they do not queue.
    m_faults.damageNextAnswer(*kind);
    return ok(words);
}

std::string Control::startFaults(const ControlWords& words)
{
    const std::optional<std::uint64_t> oneIn = decimal(words[1], kOftenestFault, kRarestFault);
    if (!oneIn)
        return error("not a rate (" + std::to_string(kOftenestFault) + " to " +
                         std::to_string(kRarestFault) + ")",
                     words);
    const std::optional<std::uint64_t> seed = decimal(words[2], 0, UINT32_MAX);
    if (!seed)
        return error("not a seed (0 to " + std::to_string(UINT32_MAX) + ")", words);
    // Starting again would replace the running generator and lose counts that have not been
    // reported.
    if (m_faults.randomFaultsOn())
        return error("random faults already on, faults off first", words);
    // The bounds checked above fit 32 bits, so neither cast changes the value.
    m_faults.startRandomFaults(static_cast<std::uint32_t>(*oneIn),
                               static_cast<std::uint32_t>(*seed));
    return ok(words);
}

// Acknowledged with what the faults did, the answers left out and those
// damaged by kind, of all the answers they drew for (docs/emulator.md).
std::string Control::stopFaults(const ControlWords&)
{
    const RandomFaultCounts counts = m_faults.stopRandomFaults();
    std::string text = "ok faults off silent=" + std::to_string(counts.silenced);
    for (const Damage damage : kDamages) {
        const auto count = counts.damaged.find(damage);
        text += ' ' + nameOf(damage) + '=' +
                std::to_string(count == counts.damaged.end() ? 0 : count->second);
    }
    return text + " answers=" + std::to_string(counts.answers);
}

std::string Control::setAddress(const ControlWords& words)
{
    return setBytes(words, {&m_reader.settings().address});
}

std::string Control::setVersion(const ControlWords& words)
{
    ReaderSettings& settings = m_reader.settings();
    // The order of the targets is that of the words: "version 02 1A" sets major 0x02 and minor
    // 0x1A.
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
    // Collected first and stored afterwards, so that "version 02 ZZ" leaves the major byte as it
    // was.
    std::vector<std::uint8_t> values;
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::optional<std::uint8_t> value = hexByte(words[i]);
        if (!value)
            return error("not a hexadecimal byte", words);
        values.push_back(*value);
    }
    // There must be a value for each target. The XX and YY in the table's row ensure that, so a
    // new target needs a new argument there.
    for (std::size_t i = 0; i < targets.size(); ++i)
        *targets[i] = values[i];
    return ok(words);
}

} // namespace emulator
