#include "cli/Arguments.h"

#include "cli/HelpText.h"

#include "platform/readerlib/ProgramSetup.h"
#include "protocol/Decimal.h"
#include "protocol/HexText.h"
#include "protocol/Line.h"
#include "protocol/Protocol.h"
#include "tagops/BlockList.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

namespace cli {
namespace {

constexpr const char* kDescription =
    "Reads and writes ISO/IEC 15693 vicinity tags through a serial RFID reader.";

ArgumentsOutcome mistake(const std::string& message)
{
    return {std::nullopt, 2,
            std::string(kProgram) + ": " + message + "\nTry '" + kProgram +
                " --help' for more information.\n"};
}

protocol::Expected<int, protocol::DecimalFault> blockNumber(std::string_view text)
{
    return protocol::parseDecimal(text, 0, protocol::kLastBlock);
}

// The blocks FIRST[-LAST] names, as a block list's item names them.
std::optional<command::Read> blockRange(std::string_view text)
{
    const auto range = tagops::parseBlockRange(text);
    if (!range)
        return std::nullopt;
    return command::Read{range->first, range->last};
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
// "0 to 255".
const std::string kBlockRange = "0 to " + std::to_string(protocol::kLastBlock);
const std::string kYesDescription =
    "the locks: lock without asking; needed when standard input is no terminal";

// A file named to be written, which standard output cannot stand for.
std::optional<std::string> namedFile(std::string_view text)
{
    if (text.empty() || text == kStandardOutput)
        return std::nullopt;
    return std::string(text);
}

// "COM4": a station's port.
std::optional<int> stationPort(std::string_view text)
{
    if (!text.starts_with("COM"))
        return std::nullopt;
    const auto port =
        protocol::parseDecimal(text.substr(3), protocol::kFirstPort, protocol::kLastPort);
    return port ? std::optional<int>(*port) : std::nullopt;
}

// The formats of a dump's file by their names on the command line.
constexpr std::pair<std::string_view, tagops::ImageFormat> kFormatNames[] = {
    {"ondrik", tagops::ImageFormat::Ondrik},
    {"pm3", tagops::ImageFormat::Proxmark3},
    {"flipper", tagops::ImageFormat::Flipper},
};

std::optional<tagops::ImageFormat> imageFormat(std::string_view text)
{
    for (const auto& [name, format] : kFormatNames)
        if (text == name)
            return format;
    return std::nullopt;
}

// The options of every tag command: the tag, and for a lock, --yes.
void addTagOptions(CLI::App* command, Invocation& invocation, bool locks)
{
    addParsed(command, "--uid", invocation.uid, "UID",
              "tag commands: the tag's UID, in either order (default: the one tag in the field)",
              reader::parseUid, "16 hex digits, E0 first or in the reader's order")
        ->group(kTagCommandsGroup);
    if (locks)
        command->add_flag("--yes", invocation.yes, kYesDescription);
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

// The command line's options and commands, on CLI11, and what they make.
class Parser {
public:
    Parser() : m_app(kDescription, kProgram)
    {
        addProgramOptions();
        addReaderCommands();
        addBlockCommands();
        addItemCommands();
        addWholeTagCommands();
        addNdefCommands();
        addLineCommands();
    }

    ArgumentsOutcome parse(int argc, const char* const* argv);

private:
    // A command, and how its arguments make the Command.
    CLI::App* addCommand(CLI::App* parent, const std::string& name, const std::string& description,
                         std::function<Command()> make)
    {
        CLI::App* command = parent->add_subcommand(name, description);
        command->allow_extras(false);
        m_commands.emplace_back(command, std::move(make));
        return command;
    }

    void addProgramOptions();
    void addReaderCommands();
    void addBlockCommands();
    void addItemCommands();
    void addWholeTagCommands();
    void addNdefCommands();
    void addLineCommands();
    void addLineOptions(CLI::App* batch);
    command::NdefWrite ndefRecords() const;

    CLI::App m_app;
    std::vector<std::pair<CLI::App*, std::function<Command()>>> m_commands;
    std::vector<CLI::App*> m_itemGroups; // afi and dsfid, whose commands are write and lock
    Invocation m_invocation;
    std::vector<std::string> m_ports;
    bool m_version = false;
    // What the commands' arguments and options are read into.
    command::Inventory m_inventory;
    command::Read m_read;
    command::Write m_write;
    command::Lock m_lock;
    command::WriteItem m_itemWrite;
    command::Dump m_dump;
    command::Compare m_compare;
    command::Restore m_restore;
    command::Batch m_batch;
    CLI::App* m_ndef = nullptr;      // the group of the ndef commands
    CLI::App* m_ndefWrite = nullptr; // whose records come in the order given
    command::NdefRead m_ndefRead;
    command::NdefFormat m_ndefFormat;
    std::vector<std::string> m_ndefUris, m_ndefTexts, m_ndefMimes, m_ndefMessages;
    CLI::App* m_line = nullptr; // the group of the line commands
    std::vector<std::pair<CLI::App*, std::function<command::Line()>>> m_lineCommands;
    command::LineInit m_lineInit;
    command::LineStatus m_lineStatus;
    command::LineExport m_lineExport;
    command::LineRelease m_lineRelease;
};

void Parser::addProgramOptions()
{
    m_app.set_help_flag("-h,--help", "show this help and exit");
    const std::string first = std::to_string(protocol::kFirstPort);
    const std::string last = std::to_string(protocol::kLastPort);
    m_app
        .add_option("--port", m_ports,
                    "use DEVICE for port COMn (n from " + first + " to " + last +
                        "); once for each port")
        ->type_name("COMn=DEVICE");
    addParsed(
        &m_app, "--com", m_invocation.port, "N",
        "the reader's port, COM" + first + " to COM" + last + " (default " +
            std::to_string(protocol::kDefaultPort) + ")",
        [](std::string_view text) {
            return protocol::parseDecimal(text, protocol::kFirstPort, protocol::kLastPort);
        },
        "a port number, " + first + " to " + last);
    addParsed(&m_app, "--address", m_invocation.address, "XX",
              "the reader's address in hex (default " +
                  protocol::byteText(protocol::kBroadcastAddress) + ": whichever reader answers)",
              protocol::parseHexByte, kByteExpected);
    m_app.add_flag("--json", m_invocation.json, "print one JSON object a line, for scripts");
    m_app.add_flag("--trace", m_invocation.trace,
                   "log every frame sent to the reader and received from it on standard error");
    m_app.add_flag("--version", m_version, "show the program's version and exit");
    m_app.require_subcommand(0, 1);
    // The program's options may come after the command too; what no command
    // takes is left for parse() to name.
    m_app.fallthrough();
    m_app.allow_extras();
}

void Parser::addReaderCommands()
{
    addCommand(&m_app, "reader", "identify the reader", [] { return command::Reader{}; });
    CLI::App* inventory = addCommand(
        &m_app, "inventory", "find one tag, or every tag in the field, with its maker and IC",
        [this] { return m_inventory; });
    inventory->add_flag("--all", m_inventory.all, "inventory: every tag in the field");
    addParsed(inventory, "--afi", m_inventory.afi, "XX",
              "inventory: only tags of this application family (default 00: every tag)",
              protocol::parseHexByte, kByteExpected);
    addTagOptions(addCommand(&m_app, "info",
                             "read the tag's system information, maker, IC, type and block size",
                             [] { return command::Info{}; }),
                  m_invocation, false);
}

void Parser::addBlockCommands()
{
    CLI::App* read =
        addCommand(&m_app, "read", "read blocks, with their locks", [this] { return m_read; });
    addParsed(read, "FIRST[-LAST]", m_read, "", "the blocks to read", blockRange,
              "a block number or two joined by '-', from " + kBlockRange +
                  ", the first not above the last")
        ->required();
    addTagOptions(read, m_invocation, false);

    CLI::App* write = addCommand(&m_app, "write", "write a block, then read it back to verify it",
                                 [this] { return m_write; });
    addParsed(write, "BLOCK", m_write.block, "", "the block", blockNumber,
              "a block number, " + kBlockRange)
        ->required();
    addParsed(write, "HEX", m_write.data, "", "the block's bytes", blockData,
              "the block's bytes in hex, as 01020304")
        ->required();
    addTagOptions(write, m_invocation, false);

    CLI::App* lock =
        addCommand(&m_app, "lock", "lock a block, for good", [this] { return m_lock; });
    addParsed(lock, "BLOCK", m_lock.block, "", "the block", blockNumber,
              "a block number, " + kBlockRange)
        ->required();
    addTagOptions(lock, m_invocation, true);
}

// afi write XX, afi lock, dsfid write XX, dsfid lock.
void Parser::addItemCommands()
{
    for (const tagops::Item item : {tagops::Item::afi(), tagops::Item::dsfid()}) {
        const std::string what = tagops::describe(item);
        CLI::App* group = m_app.add_subcommand(
            tagops::keyOf(item.kind), std::string("the tag's ") + tagops::nameOf(item.kind));
        group->require_subcommand(0, 1);
        m_itemGroups.push_back(group);
        CLI::App* write =
            addCommand(group, "write", "write " + what + ", then verify it", [this, item] {
                return command::WriteItem{item, m_itemWrite.value};
            });
        addParsed(write, "XX", m_itemWrite.value, "", what, protocol::parseHexByte, kByteExpected)
            ->required();
        addTagOptions(write, m_invocation, false);
        addTagOptions(addCommand(group, "lock", "lock " + what + ", for good",
                                 [item] { return command::LockItem{item}; }),
                      m_invocation, true);
    }
}

void Parser::addWholeTagCommands()
{
    CLI::App* dump =
        addCommand(&m_app, "dump", "dump the tag to an image file ('-': standard output)",
                   [this] { return m_dump; });
    dump->add_option("FILE", m_dump.file, "the image file")->required();
    addParsed(dump, "--bin", m_dump.raw, "FILE", "dump: also write the blocks' data alone to FILE",
              namedFile, "a file's name, not '-'");
    addParsed(dump, "--format", m_dump.format, "FORMAT",
              "dump: ondrik (an image file), pm3 (a Proxmark3 dump) or flipper (a Flipper "
              "file, the default for a .nfc name)",
              imageFormat, "ondrik, pm3 or flipper");
    addTagOptions(dump, m_invocation, false);

    CLI::App* compare = addCommand(&m_app, "compare",
                                   "say whether the tag equals an image, Proxmark3 or Flipper file",
                                   [this] { return m_compare; });
    compare->add_option("FILE", m_compare.file, "the image file, Proxmark3 dump or Flipper file")
        ->required();
    addTagOptions(compare, m_invocation, false);

    CLI::App* restore =
        addCommand(&m_app, "restore",
                   "write an image, Proxmark3 or Flipper file back to the tag, where it differs",
                   [this] { return m_restore; });
    restore->add_option("FILE", m_restore.file, "the image file, Proxmark3 dump or Flipper file")
        ->required();
    restore->add_flag("--any-uid", m_restore.anyUid,
                      "restore: to a tag of another UID than the image's");
    restore->add_flag("--skip-locked", m_restore.skipLocked,
                      "restore: pass over locked blocks that differ, rather than refuse");
    addTagOptions(restore, m_invocation, false);

    CLI::App* batch = addCommand(&m_app, "batch",
                                 "write an image file to each tag presented, or to each its own "
                                 "record of a line (--template), verified, locked as asked, "
                                 "journaled",
                                 [this] { return m_batch; });
    batch->add_option("IMAGE", m_batch.image,
                      "the image file, Proxmark3 dump or Flipper file (or --template)");
    addParsed(batch, "--journal", m_batch.journal, "FILE",
              "batch: the journal, read at start to resume, one line for each tag", namedFile,
              "a file's name, not '-'");
    batch
        ->add_option_function<std::string>(
            "--lock-blocks",
            [this](const std::string& text) {
                auto blocks = tagops::parseBlockList(text);
                if (!blocks)
                    throw CLI::ValidationError("--lock-blocks: " + blocks.error());
                m_batch.lockBlocks = std::move(*blocks);
            },
            "batch: lock these blocks of each tag, as 0-3,7")
        ->type_name("LIST");
    batch->add_flag("--lock-afi", m_batch.lockAfi, "batch: lock the AFI of each tag");
    batch->add_flag("--lock-dsfid", m_batch.lockDsfid, "batch: lock the DSFID of each tag");
    addParsed(
        batch, "--count", m_batch.count, "N",
        "batch: end after N tags encoded in this run (default: on Ctrl+C)",
        [](std::string_view text) { return protocol::parseDecimal(text, 1, 1000000); },
        "a number of tags, 1 to 1000000");
    batch->add_flag("--rewrite", m_batch.rewrite,
                    "batch: encode tags that the journal has done already");
    batch->add_flag("--yes", m_invocation.yes, kYesDescription);
    addLineOptions(batch);
}

// A production line's options of batch: the template, its records, the
// stations, and a record given back.
void Parser::addLineOptions(CLI::App* batch)
{
    addParsed(batch, "--template", m_batch.lineTemplate, "FILE",
              "batch: a line's template (JSON), which says what each tag gets from its record",
              namedFile, "a file's name, not '-'");
    addParsed(batch, "--records", m_batch.records, "FILE.csv",
              "batch: the line's records, a CSV file with a header row, one record a row",
              namedFile, "a file's name, not '-'");
    addParsed(batch, "--counter", m_batch.counter, "START[:STEP]",
              "batch: the line's records are the numbers START, START + STEP, ... (STEP 1 "
              "unless given)",
              tagops::parseRecordCounter,
              "START or START:STEP, START a whole number from 0 and STEP from 1, as 1000:10");
    batch
        ->add_option_function<std::vector<std::string>>(
            "--station",
            [this](const std::vector<std::string>& texts) {
                for (const std::string& text : texts) {
                    const std::optional<int> port = stationPort(text);
                    if (!port)
                        throw CLI::ValidationError("--station '" + text +
                                                   "': expected a port, COM" +
                                                   std::to_string(protocol::kFirstPort) +
                                                   " to COM" + std::to_string(protocol::kLastPort));
                    if (std::find(m_batch.stations.begin(), m_batch.stations.end(), *port) !=
                        m_batch.stations.end())
                        throw CLI::ValidationError("--station " + text + " given more than once");
                    m_batch.stations.push_back(*port);
                }
            },
            "batch: a reader of the batch, each on its own thread; once for each station "
            "(default: the port of --com alone)")
        ->type_name("COMn")
        ->allow_extra_args(false);
    batch
        ->add_option("--line", m_batch.database,
                     "batch: a line on a PostgreSQL database (a libpq connection string), which "
                     "holds its template, records and journal")
        ->type_name("DB");
    addParsed(
        batch, "--release", m_batch.release, "KEY",
        "batch: give the line's record KEY, bound to a tag not done, back, and say which "
        "tag held it; no tag is read",
        [](std::string_view text) { return std::optional<std::string>(text); }, "a record's key");
}

// A problem of a batch's options that no one option shows.
std::optional<std::string> batchMistake(const command::Batch& batch)
{
    const bool recordsGiven = !batch.records.empty() || batch.counter;
    if (batch.onDatabase() && (!batch.journal.empty() || !batch.lineTemplate.empty() ||
                               recordsGiven || !batch.image.empty()))
        return "batch --line: the database holds the line's template, records and journal; no "
               "IMAGE, --journal, --template, --records or --counter with it";
    if (!batch.onDatabase() && batch.journal.empty())
        return "batch: give the journal, --journal FILE (or a line's database, --line DB)";
    if (batch.image.empty() && !batch.isLine())
        return "batch: give an IMAGE, or a line's --template with its --records or --counter";
    if (!batch.image.empty() && batch.isLine())
        return "batch: an IMAGE or a --template, not both";
    if (!batch.isLine() && (recordsGiven || batch.release))
        return "batch: --records, --counter and --release go with a --template";
    if (batch.isLine() && !batch.onDatabase() && batch.records.empty() == !batch.counter)
        return "batch --template: give the records, --records FILE.csv or --counter "
               "START[:STEP], one of them";
    if (batch.isLine() && (batch.locks() || batch.rewrite))
        return "batch --template: the template says the locks, and each record goes to one tag; "
               "--lock-blocks, --lock-afi, --lock-dsfid and --rewrite go with an IMAGE";
    if (batch.release && (!batch.stations.empty() || batch.count > 0))
        return "batch --release gives a record back and reads no tag: no --station or --count "
               "with it";
    return std::nullopt;
}

// A language tag in front of a text: two or three letters, then subtags of
// letters and digits, each after a '-' ("en", "de-CH").
bool isLanguageTag(std::string_view text)
{
    const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    const auto alphanumeric = [&](char c) { return letter(c) || (c >= '0' && c <= '9'); };
    const std::size_t primary = std::min(text.find('-'), text.size());
    if (primary < 2 || primary > 3 || !std::all_of(text.begin(), text.begin() + primary, letter))
        return false;
    std::string_view rest = text.substr(primary);
    while (!rest.empty()) {
        rest.remove_prefix(1);
        const std::size_t length = std::min(rest.find('-'), rest.size());
        if (length == 0 || length > 8 ||
            !std::all_of(rest.begin(), rest.begin() + length, alphanumeric))
            return false;
        rest.remove_prefix(length);
    }
    return true;
}

// "[LANG:]TEXT": the language before the first ':' when it is a language
// tag, else "en" for the whole text.
command::NdefRecord textRecordArgument(const std::string& given)
{
    const std::size_t colon = given.find(':');
    if (colon != std::string::npos && isLanguageTag(std::string_view(given).substr(0, colon)))
        return {
            command::NdefRecord::Kind::Text, given.substr(colon + 1), given.substr(0, colon), {}};
    return {command::NdefRecord::Kind::Text, given, "en", {}};
}

void Parser::addNdefCommands()
{
    m_ndef = m_app.add_subcommand("ndef", "the tag's NDEF message (NFC Forum Type 5)");
    m_ndef->require_subcommand(0, 1);

    CLI::App* read = addCommand(m_ndef, "read", "read the NDEF message's records, one a line",
                                [this] { return m_ndefRead; });
    addParsed(read, "--raw", m_ndefRead.raw, "FILE",
              "ndef read: also write the NDEF message's bytes to FILE", namedFile,
              "a file's name, not '-'");
    addTagOptions(read, m_invocation, false);

    m_ndefWrite = addCommand(
        m_ndef, "write",
        "write an NDEF message of the records given, in order, where it differs, verified",
        [this] { return ndefRecords(); });
    m_ndefWrite->add_option("--uri", m_ndefUris, "ndef write: a URI record")->type_name("URI");
    m_ndefWrite
        ->add_option("--text", m_ndefTexts,
                     "ndef write: a text record in UTF-8, its language before a ':' (default en)")
        ->type_name("[LANG:]TEXT");
    m_ndefWrite
        ->add_option("--mime", m_ndefMimes,
                     "ndef write: a record of the media type TYPE, its payload the bytes of FILE")
        ->type_size(2)
        ->type_name("TYPE FILE");
    m_ndefWrite
        ->add_option("--message", m_ndefMessages,
                     "ndef write: the records of the NDEF message in FILE, as --raw writes it")
        ->type_name("FILE");
    addTagOptions(m_ndefWrite, m_invocation, false);

    CLI::App* format =
        addCommand(m_ndef, "format",
                   "write a capability container and an empty NDEF message to a tag without one",
                   [this] { return m_ndefFormat; });
    format->add_flag("--force", m_ndefFormat.overContainer,
                     "ndef format: format over a capability container already there");
    addTagOptions(format, m_invocation, true);

    addTagOptions(addCommand(m_ndef, "lock",
                             "make the NDEF read-only and lock its blocks, for good",
                             [] { return command::NdefLock{}; }),
                  m_invocation, true);
}

void Parser::addLineCommands()
{
    m_line = m_app.add_subcommand(
        "line", "a production line's records and journal in a PostgreSQL database");
    m_line->require_subcommand(0, 1);
    const auto add = [this](const std::string& name, const std::string& description,
                            std::string& database, std::function<command::Line()> make) {
        CLI::App* command = m_line->add_subcommand(name, description);
        command->allow_extras(false);
        command->add_option("DB", database, "the database: a libpq connection string")->required();
        m_lineCommands.emplace_back(command, std::move(make));
        return command;
    };

    CLI::App* init = add("init", "make the line's tables and load its template and records",
                         m_lineInit.database, [this] { return m_lineInit; });
    init->add_option("--template", m_lineInit.lineTemplate,
                     "line init: the line's template file (JSON)")
        ->type_name("FILE")
        ->required();
    init->add_option("--records", m_lineInit.records,
                     "line init: the line's records, a CSV file with a header row")
        ->type_name("FILE.csv")
        ->required();
    init->add_flag("--force", m_lineInit.replace, "line init: replace the line the database holds");

    add("status", "count the records free, bound and done; each station's last tag",
        m_lineStatus.database, [this] { return m_lineStatus; });

    CLI::App* exported =
        add("export", "write the line's journal as a CSV journal ('-': standard output)",
            m_lineExport.database, [this] { return m_lineExport; });
    exported->add_option("FILE", m_lineExport.file, "the journal's file")->required();

    CLI::App* release = add("release", "give a bound, unfinished record back to the line",
                            m_lineRelease.database, [this] { return m_lineRelease; });
    release->add_option("KEY", m_lineRelease.key, "the record's key")->required();
}

// The records of ndef write in the order given: CLI11 keeps each option's
// values, and the order of the values, each naming its option.
command::NdefWrite Parser::ndefRecords() const
{
    using Kind = command::NdefRecord::Kind;
    command::NdefWrite write;
    std::size_t uris = 0, texts = 0, mimeValues = 0, messages = 0;
    for (const CLI::Option* option : m_ndefWrite->parse_order()) {
        const std::string name = option->get_lnames().front();
        if (name == "uri") {
            write.records.push_back({Kind::Uri, m_ndefUris.at(uris++), {}, {}});
        } else if (name == "text") {
            write.records.push_back(textRecordArgument(m_ndefTexts.at(texts++)));
        } else if (name == "mime") {
            // TYPE and FILE, one value each.
            if (mimeValues++ % 2 == 0)
                write.records.push_back(
                    {Kind::Mime, m_ndefMimes.at(mimeValues - 1), {}, m_ndefMimes.at(mimeValues)});
        } else if (name == "message") {
            write.records.push_back({Kind::Message, m_ndefMessages.at(messages++), {}, {}});
        }
    }
    return write;
}

ArgumentsOutcome Parser::parse(int argc, const char* const* argv)
{
    try {
        m_app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        return {std::nullopt, 0, helpText(m_app)};
    } catch (const CLI::ParseError& error) {
        return mistake(error.what());
    }
    if (m_version)
        return {std::nullopt, 0, std::string(kProgram) + " " + ONDRIK_VERSION + "\n"};

    const auto chosen = std::find_if(m_commands.begin(), m_commands.end(),
                                     [](const auto& entry) { return entry.first->parsed(); });
    const auto lineChosen = std::find_if(m_lineCommands.begin(), m_lineCommands.end(),
                                         [](const auto& entry) { return entry.first->parsed(); });
    if (std::optional<std::string> problem =
            leftOver(m_app, chosen != m_commands.end() || lineChosen != m_lineCommands.end()))
        return mistake(*problem);
    if (m_line->parsed()) {
        if (lineChosen == m_lineCommands.end())
            return mistake("line: expected 'init', 'status', 'export' or 'release'");
        m_invocation.line = lineChosen->second();
        return {std::move(m_invocation), 0, {}};
    }
    for (const CLI::App* group : m_itemGroups)
        if (group->parsed() && chosen == m_commands.end())
            return mistake(group->get_name() + ": expected 'write XX' or 'lock'");
    if (m_ndef->parsed() && chosen == m_commands.end())
        return mistake("ndef: expected 'read', 'write', 'format' or 'lock'");
    if (chosen == m_commands.end())
        return mistake("a command is required");
    m_invocation.command = chosen->second();
    if (const auto* write = std::get_if<command::NdefWrite>(&m_invocation.command);
        write && write->records.empty())
        return mistake("ndef write: give the records: --uri, --text, --mime or --message");
    if (const auto* batch = std::get_if<command::Batch>(&m_invocation.command))
        if (std::optional<std::string> problem = batchMistake(*batch))
            return mistake(*problem);

    auto ports = readerlib::parsePortOptions(m_ports);
    if (!ports)
        return mistake(ports.error());
    m_invocation.ports = std::move(*ports);
    return {std::move(m_invocation), 0, {}};
}

} // namespace

bool Invocation::locks() const
{
    if (const auto* batch = std::get_if<command::Batch>(&command))
        return batch->locks();
    return std::holds_alternative<command::Lock>(command) ||
           std::holds_alternative<command::LockItem>(command) ||
           std::holds_alternative<command::NdefLock>(command);
}

ArgumentsOutcome parseArguments(int argc, const char* const* argv)
{
    return Parser().parse(argc, argv);
}

} // namespace cli
