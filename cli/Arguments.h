// ondrik-cli's command line:
//
//   ondrik-cli [--port COMn=DEVICE]... [--com N] [--address XX] [--json] [--trace] COMMAND ...
//
// read into what the program does: the port and the reader, how it reports,
// and one command with its arguments.
#pragma once

#include "protocol/Frame.h"
#include "protocol/Protocol.h"
#include "reader/Uid.h"
#include "tagops/Change.h"
#include "tagops/DumpFormat.h"
#include "tagops/LineTemplate.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace cli {

inline constexpr const char* kProgram = "ondrik-cli";
// The group of the options that every command on a tag takes (--uid), which
// the help names once rather than with each command.
inline constexpr const char* kTagCommandsGroup = "every tag command";

namespace command {
struct Reader {};
struct Inventory {
    bool all = false;
    std::uint8_t afi = 0;
};
struct Info {};
struct Read {
    int first = 0;
    int last = 0;
};
struct Write {
    int block = 0;
    protocol::Bytes data;
};
struct Lock {
    int block = 0;
};
struct WriteItem {
    tagops::Item item = tagops::Item::afi(); // the AFI or the DSFID
    std::uint8_t value = 0;
};
struct LockItem {
    tagops::Item item = tagops::Item::afi(); // the AFI or the DSFID
};
struct Dump {
    std::string file; // "-": standard output
    std::optional<std::string> raw;
    std::optional<tagops::ImageFormat> format; // nothing: as the file's name says
};
struct Compare {
    std::string file;
};
struct Restore {
    std::string file;
    bool anyUid = false;
    bool skipLocked = false;
};
// A batch of one image (IMAGE), or a production line (--template with
// --records or --counter), on the port of --com or on its stations.
struct Batch {
    std::string image; // empty for a line
    std::string journal;
    std::vector<int> lockBlocks;
    bool lockAfi = false;
    bool lockDsfid = false;
    int count = 0; // 0: until stopped
    bool rewrite = false;
    std::string lineTemplate; // --template: a line's, empty for a batch of one image
    std::string records;      // --records FILE.csv
    std::optional<tagops::RecordCounter> counter;
    std::vector<int> stations;          // --station COMn: the ports, in the order given
    std::optional<std::string> release; // --release KEY: give the record back, read no tag
    // --line DB: a line on a PostgreSQL database (a libpq connection string),
    // which holds its template, records and journal.
    std::string database;

    bool isLine() const { return !lineTemplate.empty() || onDatabase(); }
    bool onDatabase() const { return !database.empty(); }
    // The locks the command line asks for (a line's template says its own).
    bool locks() const { return !lockBlocks.empty() || lockAfi || lockDsfid; }
};
struct NdefRead {
    std::optional<std::string> raw; // the message's bytes written to this file too
};
// A record of `ndef write`, as given.
struct NdefRecord {
    enum class Kind { Uri, Text, Mime, Message };
    Kind kind = Kind::Uri;
    std::string value;    // the URI, the text, the media type, or the message's file
    std::string language; // of a text
    std::string file;     // the payload's file, of a media type
};
struct NdefWrite {
    std::vector<NdefRecord> records; // in the order given
};
struct NdefFormat {
    bool overContainer = false; // --force
};
struct NdefLock {};

// The commands on a production line's database, which need no reader. DB:
// a libpq connection string.
struct LineInit {
    std::string database;
    std::string lineTemplate; // the template file
    std::string records;      // the records' CSV file
    bool replace = false;     // --force
};
struct LineStatus {
    std::string database;
};
struct LineExport {
    std::string database;
    std::string file; // "-": standard output
};
struct LineRelease {
    std::string database;
    std::string key;
};
using Line = std::variant<LineInit, LineStatus, LineExport, LineRelease>;
} // namespace command

// The standard output's name where a file is asked for.
inline constexpr const char* kStandardOutput = "-";

using Command =
    std::variant<command::Reader, command::Inventory, command::Info, command::Read, command::Write,
                 command::Lock, command::WriteItem, command::LockItem, command::Dump,
                 command::Compare, command::Restore, command::Batch, command::NdefRead,
                 command::NdefWrite, command::NdefFormat, command::NdefLock>;

struct Invocation {
    std::map<int, std::string> ports;                   // --port
    int port = protocol::kDefaultPort;                  // --com
    std::uint8_t address = protocol::kBroadcastAddress; // --address
    bool json = false;                                  // --json
    bool trace = false;                                 // --trace
    std::optional<reader::Uid> uid;    // --uid: nothing for the one tag in the field
    bool yes = false;                  // --yes: lock without asking
    Command command;                   // the command on the reader, without `line`
    std::optional<command::Line> line; // a command on a line's database: no reader

    // Whether the command locks an item of the tag, for good.
    bool locks() const;
};

// Run `invocation`, or, without one, print `output` (to standard output when
// `exitCode` is 0, else to standard error) and end with `exitCode`: 0 after
// --help or --version, 2 after a wrong option or argument.
struct ArgumentsOutcome {
    std::optional<Invocation> invocation;
    int exitCode = 0;
    std::string output;
};

// The arguments as main() receives them, the program's name first.
ArgumentsOutcome parseArguments(int argc, const char* const* argv);

} // namespace cli
