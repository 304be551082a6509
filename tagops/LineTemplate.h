// What each tag of a production line gets, from a template (a JSON file) and
// a record (a row of a CSV file, or a counter's value):
//
//   {"image": "base.json",
//    "ndef": [{"uri": "https://example.com/i/{id}"}, {"text": "Lot {lot}", "lang": "en"}],
//    "fields": [{"value": "{serial}", "first_block": 10, "blocks": 2, "as": "ascii", "pad": "00"}],
//    "lock_blocks": "0-3", "lock_afi": false, "lock_dsfid": false,
//    "key": "id"}
//
// Placeholders in a value: {column} for a column of the records' header row,
// {uid} for the tag's UID (E0 first), {n} for the record's number, with a
// width and zero padding ({n:06}). docs/batch-template.md says it for people.
#pragma once

#include "protocol/Expected.h"
#include "protocol/Frame.h"
#include "tagops/FileError.h"
#include "tagops/TagImage.h"

#include "reader/Uid.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tagops {

// One NDEF record of the template; its texts may hold placeholders.
struct NdefRecordTemplate {
    enum class Kind { Uri, Text, Mime };
    Kind kind = Kind::Uri;
    std::string value;    // the URI, the text, or the MIME payload
    std::string language; // Text: the language code ("en")
    std::string type;     // Mime: the media type ("text/plain")

    bool operator==(const NdefRecordTemplate&) const = default;
};

// A placeholder's value written into a range of blocks, the rest of the range
// filled with `pad`.
struct FieldTemplate {
    enum class As { Ascii, Utf8, Hex, Number };
    std::string value; // may hold placeholders
    int firstBlock = 0;
    int blocks = 1;
    As as = As::Ascii; // Number: a decimal value written big-endian, right-aligned
    std::uint8_t pad = 0x00;

    bool operator==(const FieldTemplate&) const = default;
};

struct LineTemplate {
    std::optional<TagImage> image; // the base image, read from the template's "image"
    std::vector<NdefRecordTemplate> ndef;
    std::vector<FieldTemplate> fields;
    std::vector<int> lockBlocks; // in block order, each once
    bool lockAfi = false;
    bool lockDsfid = false;
    std::optional<std::string> key; // the column that names a record, else its number

    bool operator==(const LineTemplate&) const = default;
};

// The largest template file the reader takes.
inline constexpr std::size_t kMaxLineTemplateSize = 1 << 20;

// A template's text as it stands: the template without its image, and the
// image's path as the text gives it. A fault names `name` (the file) and the
// field, in the words of the image file's reader:
//     line.json: fields[0].as: "base64", expected ascii, utf8, hex or number
struct LineTemplateText {
    LineTemplate lineTemplate; // image not set
    std::optional<std::string> imagePath;

    bool operator==(const LineTemplateText&) const = default;
};
protocol::Expected<LineTemplateText, FileError> parseLineTemplate(std::string_view text,
                                                                  std::string_view name);
// The template of a file; its image, when it names one, read relative to the
// template's folder, in any format AnyImageFile.h reads (a fault of the image
// file follows "line.json: image: ").
protocol::Expected<LineTemplate, FileError> readLineTemplate(const std::filesystem::path& path);

// One record: a row of the records file (number: its row, 1 for the first
// after the header), or a value of the counter (number: that value).
struct LineRecord {
    long long number = 0;
    std::string key;                           // the key column's value, else the number in decimal
    std::map<std::string, std::string> values; // by column

    bool operator==(const LineRecord&) const = default;
};

// Why a record cannot go on a tag: its number and, for people, why; a fault
// of the records file, its row (0: the header) and the column when it is in
// one field. refusalLine gives the line people read:
//     row 7: "serial" is 9 bytes, blocks 10 to 11 hold 8
struct RecordRefusal {
    long long number = 0;
    std::string message; // why, without the number: "\"serial\" is 9 bytes, ..."
    int column = 0;      // 1 for the first; 0: no one column

    bool operator==(const RecordRefusal&) const = default;
};

// What a refusal's number counts: the rows of a records file (0: its
// header), or a counter's values.
enum class RecordSource { Rows, Counter };
// "row 7: why", "row 4, column 3: why", "header: why" (number 0 of the rows);
// "record 0: why" (a counter's).
std::string refusalLine(const RecordRefusal& refusal, RecordSource source = RecordSource::Rows);

// The largest records file, and the most columns and fields (columns times
// records) the reader takes, so that no file makes it take more than a few
// hundred megabytes.
inline constexpr std::size_t kMaxRecordsSize = std::size_t{64} << 20;
inline constexpr std::size_t kMaxRecordColumns = 256;
inline constexpr std::size_t kMaxRecordFields = 1'000'000;

// The records of a CSV file (UTF-8, a header row, RFC 4180 quoting): a
// record a row, in order, each keyed by `keyColumn` when there is one. A
// fault names its row and field:
//     row 4, column 3: a quoted field not closed
// Rows are records, counted from 1 for the first after the header; a record
// whose quoted field holds a line break is still one row. A byte order mark
// at the start is passed over; lines end in CRLF or LF, the last one's end
// may be left out. An empty or repeated key is checkRecords' to refuse.
struct LineRecords {
    std::vector<std::string> columns; // the header row
    std::vector<LineRecord> records;

    bool operator==(const LineRecords&) const = default;
};
protocol::Expected<LineRecords, RecordRefusal>
parseCsvRecords(std::string_view text, const std::optional<std::string>& keyColumn);

// A counter's records: START, START + STEP, ...; `index` 0 is the first.
struct RecordCounter {
    long long start = 1;
    long long step = 1;

    bool operator==(const RecordCounter&) const = default;
};
// The counter of "START" or "START:STEP": START from 0, STEP from 1, each up
// to the largest long long; or why the text names none, for people.
protocol::Expected<RecordCounter, std::string> parseRecordCounter(std::string_view text);
// How many records the counter gives before its number would leave the
// range of long long: the line ends there rather than wrap. A step of 0
// gives one record, since every further one would repeat its key.
long long counterLength(const RecordCounter& counter);
// Only for an index from 0 to counterLength - 1.
LineRecord counterRecord(const RecordCounter& counter, long long index);

// What a record gives one tag, placeholders filled in: the NDEF message's
// bytes (nothing when the template has no NDEF record) and each field's
// bytes, as many as its range holds.
struct RecordContent {
    struct Field {
        int firstBlock = 0;
        protocol::Bytes bytes; // the whole range, padded

        bool operator==(const Field&) const = default;
    };
    std::optional<protocol::Bytes> ndefMessage;
    std::vector<Field> fields;

    bool operator==(const RecordContent&) const = default;
};

// The content of `record` for the tag `uid`, checked against the memory of
// `blockSize` by `blockCount` blocks from block 0 (the base image's, to its
// last block, else the tag's): a field past the memory; a field's value that
// is not of its kind, or longer than its range; an NDEF message larger than
// the area (the base image's capability container's, else the one a format
// of that memory writes), or whose TLV and terminator would reach a field's
// blocks.
protocol::Expected<RecordContent, RecordRefusal> recordContent(const LineTemplate& lineTemplate,
                                                               const LineRecord& record,
                                                               const reader::Uid& uid,
                                                               int blockSize, int blockCount);

// Every refusal of the records before any tag is touched, in row order: a
// column the header lacks (once, number 0), an empty or repeated key, and,
// against the base image's geometry when the template has one, a record that
// does not fit (recordContent, for a stand-in UID: {uid} has one width). A
// fault of the template against that geometry alone (a field past the
// memory) is refused once, number 0. A counter's line passes no columns and
// no records, so that a template that names a column is refused. Empty: all
// of them can go.
std::vector<RecordRefusal> checkRecords(const LineTemplate& lineTemplate,
                                        const LineRecords& records);

// The image the tag should hold: `onTag` (as read, from block 0 when the
// template has NDEF records) under the template's base image (its blocks, AFI
// and DSFID), with the record's NDEF message (a capability container first
// when the memory has none, as a format writes it) and its fields written
// over it. The UID and the locks stay the tag's. Refused, with `number`: a
// base image or a field the tag's memory cannot hold, an NDEF message the
// tag's area cannot, or one that would reach a field's blocks.
protocol::Expected<TagImage, RecordRefusal> recordImage(const LineTemplate& lineTemplate,
                                                        const RecordContent& content,
                                                        long long number, const TagImage& onTag);

} // namespace tagops
