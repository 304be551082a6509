#include "cli/Arguments.h"

#include "cli/HelpText.h"

#include "platform/readerlib/ProgramSetup.h"
#include "protocol/HexText.h"
#include "protocol/Line.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <functional>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace cli {
namespace {

constexpr const char* kDescription =
    "Reads and writes ISO/IEC 15693 vicinity tags through a serial RFID reader.";
constexpr int kLastBlock = 255;

ArgumentsOutcome mistake(const std::string& message)
{
    return {std::nullopt, 2,
            std::string(kProgram) + ": " + message + "\nTry '" + kProgram +
                " --help' for more information.\n"};
}

std::optional<int> decimal(std::string_view text, int min, int max)
{
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() || value < min ||
        value > max)
        return std::nullopt;
    return value;
}

std::optional<int> blockNumber(std::string_view text)
{
    return decimal(text, 0, kLastBlock);
}

// One or two hex digits, with or without 0x.
std::optional<std::uint8_t> hexByte(std::string_view text)
{
    if (text.starts_with("0x") || text.starts_with("0X"))
        text.remove_prefix(2);
    if (text.empty() || text.size() > 2)
        return std::nullopt;
    int value = 0;
    for (const char c : text) {
        const int digit = protocol::hexDigitValue(c);
        if (digit < 0)
            return std::nullopt;
        value = value * 16 + digit;
    }
    return static_cast<std::uint8_t>(value);
}

std::optional<command::Read> blockRange(std::string_view text)
{
    const std::size_t dash = text.find('-');
    const std::optional<int> first = blockNumber(text.substr(0, dash));
    const std::optional<int> last =
        dash == std::string_view::npos ? first : blockNumber(text.substr(dash + 1));
    if (!first || !last || *first > *last)
        return std::nullopt;
    return command::Read{*first, *last};
}

std::optional<protocol::Bytes> blockData(std::string_view text)
{
    std::optional<protocol::Bytes> bytes = protocol::parseHex(text);
    if (!bytes || bytes->empty())
        return std::nullopt;
    return bytes;
}

// An option (with the value `typeName`) or a positional (`typeName` empty)
// whose text `parse` reads into `target`; a text it cannot read is a mistake
// that says what was `expected`.
template <class T, class Parse>
CLI::Option* addParsed(CLI::App* app, const std::string& name, T& target,
                       const std::string& typeName, const std::string& description, Parse parse,
                       const std::string& expected)
{
    return app
        ->add_option_function<std::string>(
            name,
            [&target, parse, name, expected](const std::string& text) {
                auto value = parse(text);
                if (!value)
                    throw CLI::ValidationError(name + " '" + text + "': expected " + expected);
                target = std::move(*value);
            },
            description)
        ->type_name(typeName);
}

const std::string kByteExpected = "a byte in hex, 00 to FF";

// A file named to be written, which standard output cannot stand for.
std::optional<std::string> namedFile(std::string_view text)
{
    if (text.empty() || text == kStandardOutput)
        return std::nullopt;
    return std::string(text);
}

// The options of every tag command: the tag, and for a lock, --yes.
void addTagOptions(CLI::App* command, Invocation& invocation, bool locks)
{
    addParsed(command, "--uid", invocation.uid, "UID",
              "tag commands: the tag's UID, in either order (default: the one tag in the field)",
              reader::parseUid, "16 hex digits, E0 first or in the reader's order")
        ->group(kTagCommandsGroup);
    if (locks)
        command->add_flag("--yes", invocation.yes,
                          "the locks: lock without asking; needed when standard input is no "
                          "terminal");
}

// The mistake in what CLI11 left over, if anything is left.
std::optional<std::string> leftOver(const CLI::App& app, bool commandGiven)
{
    const std::vector<std::string> remaining = app.remaining();
    if (remaining.empty())
        return std::nullopt;
    const std::string& first = remaining.front();
    if (first.size() > 1 && first.starts_with("-"))
        return "unknown option '" + first + "'";
    return (commandGiven ? "unexpected argument '" : "unknown command '") + first + "'";
}

} // namespace

bool Invocation::locks() const
{
    return std::holds_alternative<command::Lock>(command) ||
           std::holds_alternative<command::LockItem>(command);
}

ArgumentsOutcome parseArguments(int argc, const char* const* argv)
{
    Invocation invocation;
    std::vector<std::string> ports;
    bool version = false;

    CLI::App app(kDescription, kProgram);
    app.set_help_flag("-h,--help", "show this help and exit");
    app.add_option("--port", ports, "use DEVICE for port COMn (n from 1 to 9); once for each port")
        ->type_name("COMn=DEVICE");
    addParsed(
        &app, "--com", invocation.port, "N", "the reader's port, COM1 to COM9 (default 4)",
        [](std::string_view text) {
            return decimal(text, protocol::kFirstPort, protocol::kLastPort);
        },
        "a port number, 1 to 9");
    addParsed(&app, "--address", invocation.address, "XX",
              "the reader's address in hex (default FF: whichever reader answers)", hexByte,
              kByteExpected);
    app.add_flag("--json", invocation.json, "print one JSON object a line, for scripts");
    app.add_flag("--trace", invocation.trace,
                 "log every frame sent to the reader and received from it on standard error");
    app.add_flag("--version", version, "show the program's version and exit");
    app.require_subcommand(0, 1);
    app.fallthrough();
    app.allow_extras();

    // Each command, and how its arguments make the Command.
    std::vector<std::pair<CLI::App*, std::function<Command()>>> commands;
    const auto add = [&commands](CLI::App* parent, const std::string& name,
                                 const std::string& description, std::function<Command()> make) {
        CLI::App* command = parent->add_subcommand(name, description);
        command->allow_extras(false);
        commands.emplace_back(command, std::move(make));
        return command;
    };

    add(&app, "reader", "identify the reader", [] { return command::Reader{}; });

    command::Inventory inventory;
    CLI::App* inventoryCommand = add(&app, "inventory", "find one tag, or every tag in the field",
                                     [&inventory] { return inventory; });
    inventoryCommand->add_flag("--all", inventory.all, "inventory: every tag in the field");
    addParsed(inventoryCommand, "--afi", inventory.afi, "XX",
              "inventory: only tags of this application family (default 00: every tag)", hexByte,
              kByteExpected);

    addTagOptions(add(&app, "info", "read the tag's system information, type and block size",
                      [] { return command::Info{}; }),
                  invocation, false);

    command::Read read;
    CLI::App* readCommand =
        add(&app, "read", "read blocks, with their locks", [&read] { return read; });
    addParsed(readCommand, "FIRST[-LAST]", read, "", "the blocks to read", blockRange,
              "a block number or two joined by '-', from 0 to 255, the first not above the "
              "last")
        ->required();
    addTagOptions(readCommand, invocation, false);

    command::Write write;
    CLI::App* writeCommand = add(&app, "write", "write a block, then read it back to verify it",
                                 [&write] { return write; });
    addParsed(writeCommand, "BLOCK", write.block, "", "the block", blockNumber,
              "a block number, 0 to 255")
        ->required();
    addParsed(writeCommand, "HEX", write.data, "", "the block's bytes", blockData,
              "the block's bytes in hex, as 01020304")
        ->required();
    addTagOptions(writeCommand, invocation, false);

    command::Lock lock;
    CLI::App* lockCommand = add(&app, "lock", "lock a block, for good", [&lock] { return lock; });
    addParsed(lockCommand, "BLOCK", lock.block, "", "the block", blockNumber,
              "a block number, 0 to 255")
        ->required();
    addTagOptions(lockCommand, invocation, true);

    // afi write XX, afi lock, dsfid write XX, dsfid lock.
    std::vector<CLI::App*> itemCommands;
    command::WriteItem itemWrite;
    for (const auto& [item, name, label] :
         {std::tuple{Item::Afi, "afi", "AFI"}, std::tuple{Item::Dsfid, "dsfid", "DSFID"}}) {
        CLI::App* group = app.add_subcommand(name, std::string("the tag's ") + label);
        group->require_subcommand(0, 1);
        itemCommands.push_back(group);
        CLI::App* writeItem =
            add(group, "write", std::string("write the ") + label + ", then verify it",
                [&itemWrite, item] {
                    return command::WriteItem{item, itemWrite.value};
                });
        addParsed(writeItem, "XX", itemWrite.value, "", std::string("the ") + label, hexByte,
                  kByteExpected)
            ->required();
        addTagOptions(writeItem, invocation, false);
        addTagOptions(add(group, "lock", std::string("lock the ") + label + ", for good",
                          [item] { return command::LockItem{item}; }),
                      invocation, true);
    }

    command::Dump dump;
    CLI::App* dumpCommand =
        add(&app, "dump", "dump the tag to an image file ('-': standard output)",
            [&dump] { return dump; });
    dumpCommand->add_option("FILE", dump.file, "the image file")->required();
    addParsed(dumpCommand, "--bin", dump.raw, "FILE",
              "dump: also write the blocks' data alone to FILE", namedFile,
              "a file's name, not '-'");
    addTagOptions(dumpCommand, invocation, false);

    command::Compare compare;
    CLI::App* compareCommand = add(&app, "compare", "say whether the tag equals an image file",
                                   [&compare] { return compare; });
    compareCommand->add_option("FILE", compare.file, "the image file")->required();
    addTagOptions(compareCommand, invocation, false);

    command::Restore restore;
    CLI::App* restoreCommand =
        add(&app, "restore", "write an image file back to the tag, where it differs",
            [&restore] { return restore; });
    restoreCommand->add_option("FILE", restore.file, "the image file")->required();
    restoreCommand->add_flag("--any-uid", restore.anyUid,
                             "restore: to a tag of another UID than the image's");
    restoreCommand->add_flag("--skip-locked", restore.skipLocked,
                             "restore: pass over locked blocks that differ, rather than refuse");
    addTagOptions(restoreCommand, invocation, false);

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        return {std::nullopt, 0, helpText(app)};
    } catch (const CLI::ParseError& error) {
        return mistake(error.what());
    }
    if (version)
        return {std::nullopt, 0, std::string(kProgram) + " " + ONDRIK_VERSION + "\n"};

    const auto chosen = std::find_if(commands.begin(), commands.end(),
                                     [](const auto& entry) { return entry.first->parsed(); });
    if (std::optional<std::string> problem = leftOver(app, chosen != commands.end()))
        return mistake(*problem);
    for (const CLI::App* group : itemCommands)
        if (group->parsed() && chosen == commands.end())
            return mistake(group->get_name() + ": expected 'write XX' or 'lock'");
    if (chosen == commands.end())
        return mistake("a command is required");
    invocation.command = chosen->second();

    auto parsedPorts = readerlib::parsePortOptions(ports);
    if (const std::string* problem = std::get_if<std::string>(&parsedPorts))
        return mistake(*problem);
    invocation.ports = std::move(std::get<std::map<int, std::string>>(parsedPorts));
    return {std::move(invocation), 0, {}};
}

} // namespace cli
