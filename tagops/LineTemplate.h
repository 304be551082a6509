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

// A template's text as it stands: the template without its image, and the
// image's path as the text gives it. A fault names `name` (the file) and the
// field.
struct LineTemplateText {
    LineTemplate lineTemplate; // image not set
    std::optional<std::string> imagePath;

    bool operator==(const LineTemplateText&) const = default;
};
protocol::Expected<LineTemplateText, FileError> parseLineTemplate(std::string_view text,
                                                                  std::string_view name);
// The template of a file; its image, when it names one, read relative to the
// template's folder.
protocol::Expected<LineTemplate, FileError> readLineTemplate(const std::filesystem::path& path);

// One record: a row of the records file (number: its row, 1 for the first
// after the header), or a value of the counter (number: that value).
struct LineRecord {
    long long number = 0;
    std::string key;                           // the key column's value, else the number in decimal
    std::map<std::string, std::string> values; // by column

    bool operator==(const LineRecord&) const = default;
};

// Why a record cannot go on a tag: its number and, for people, why.
//     row 7: "serial" is 9 bytes, blocks 10 to 11 hold 8
struct RecordRefusal {
    long long number = 0;
    std::string message;

    bool operator==(const RecordRefusal&) const = default;
};

// The records of a CSV file (UTF-8, a header row, RFC 4180 quoting): a
// record a row, in order, each keyed by `keyColumn` when there is one. A
// fault names its row and field:
//     row 12: "id" is empty
//     row 4, column 3: a quoted field not closed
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
// `blockSize` by `blockCount` blocks (the base image's, else the tag's).
protocol::Expected<RecordContent, RecordRefusal> recordContent(const LineTemplate& lineTemplate,
                                                               const LineRecord& record,
                                                               const reader::Uid& uid,
                                                               int blockSize, int blockCount);

// Every refusal of the records before any tag is touched, in row order: a
// column the header lacks, an empty or repeated key, and, against the base
// image's geometry when the template has one, a record that does not fit
// (recordContent). Empty: all of them can go.
std::vector<RecordRefusal> checkRecords(const LineTemplate& lineTemplate,
                                        const LineRecords& records);

// The image the tag should hold: `onTag` (as read) under the template's base
// image, with the record's NDEF message (a capability container first when
// the memory has none) and its fields written over it.
protocol::Expected<TagImage, RecordRefusal> recordImage(const LineTemplate& lineTemplate,
                                                        const RecordContent& content,
                                                        long long number, const TagImage& onTag);

} // namespace tagops
