// The records file's reader with any text: it gives every row as a record of
// the header's columns, or one refusal that names its row (and its column,
// when the fault is in one field). The records it gives are checked against
// a template that names their first columns, and each one's content is one
// that fills its ranges, or one refusal naming its row.
#include "FuzzCheck.h"

#include "tagops/ImageFile.h"
#include "tagops/LineTemplate.h"
#include "tagops/NdefMessage.h"
#include "tagops/NdefTag.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

// The records whose content a run works out: enough to reach every path.
constexpr std::size_t kMostRecordsChecked = 16;
constexpr std::size_t kLongestLine = 400;

void checkLine(const std::string& line)
{
    FUZZ_CHECK(line.starts_with("header") || line.starts_with("row "));
    FUZZ_CHECK(line.size() <= kLongestLine);
    for (char c : line)
        FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
}

// A column's placeholder; a name with a brace or a colon makes a text that
// recordContent refuses.
std::string placeholderOf(const std::string& column)
{
    return "{" + column + "}";
}

// A template of an NDEF URI and text from the first column, and a field of
// each kind from the others, on 32 blocks of 8 bytes.
tagops::LineTemplate templateFor(const tagops::LineRecords& records)
{
    using As = tagops::FieldTemplate::As;
    tagops::LineTemplate lineTemplate;
    const std::string& first = records.columns.front();
    lineTemplate.ndef = {{tagops::NdefRecordTemplate::Kind::Uri,
                          "https://example.com/i/" + placeholderOf(first), "", ""},
                         {tagops::NdefRecordTemplate::Kind::Text, "Lot {n:06}", "en", ""}};
    const As kinds[] = {As::Ascii, As::Utf8, As::Hex, As::Number};
    for (std::size_t i = 1; i < records.columns.size() && i <= 4; ++i)
        lineTemplate.fields.push_back({placeholderOf(records.columns[i]),
                                       static_cast<int>(10 + 3 * i), 2, kinds[i - 1], 0x20});
    lineTemplate.key = first;
    lineTemplate.image = tagops::TagImage{};
    lineTemplate.image->uid = *reader::parseUid("E004015012345678");
    lineTemplate.image->blockSize = 8;
    lineTemplate.image->blocks.assign(32, tagops::Block{protocol::Bytes(8, 0x00), false});
    return lineTemplate;
}

void checkRecords(const tagops::LineRecords& records)
{
    FUZZ_CHECK(!records.columns.empty() && records.columns.size() <= tagops::kMaxRecordColumns);
    for (std::size_t i = 0; i < records.records.size(); ++i) {
        const tagops::LineRecord& record = records.records[i];
        FUZZ_CHECK(record.number == static_cast<long long>(i) + 1);
        FUZZ_CHECK(record.values.size() == records.columns.size());
    }
    const tagops::LineTemplate lineTemplate = templateFor(records);
    for (const tagops::RecordRefusal& refusal : tagops::checkRecords(lineTemplate, records))
        checkLine(tagops::refusalLine(refusal));

    const tagops::TagImage& tag = *lineTemplate.image;
    const std::size_t checked = std::min(records.records.size(), kMostRecordsChecked);
    for (std::size_t i = 0; i < checked; ++i) {
        const tagops::LineRecord& record = records.records[i];
        const auto content =
            tagops::recordContent(lineTemplate, record, tag.uid, tag.blockSize, tag.blockCount());
        if (!content) {
            FUZZ_CHECK(content.error().number == record.number);
            checkLine(tagops::refusalLine(content.error()));
            continue;
        }
        for (std::size_t k = 0; k < content->fields.size(); ++k)
            FUZZ_CHECK(content->fields[k].bytes.size() == 16);
        // What fits the base image goes on a tag that holds it, and the tag
        // reads back the message, the fields taking no byte of its area.
        const auto image = tagops::recordImage(lineTemplate, *content, record.number, tag);
        FUZZ_CHECK(image.has_value());
        FUZZ_CHECK(!tagops::imageFault(*image));
        const auto ndef = tagops::decodeTag(tagops::rawData(*image));
        FUZZ_CHECK(ndef.has_value());
        FUZZ_CHECK(tagops::encodeMessage(ndef->records) == *content->ndefMessage);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto records = tagops::parseCsvRecords(text, std::nullopt);
    if (!records) {
        FUZZ_CHECK(records.error().number >= 0);
        checkLine(tagops::refusalLine(records.error()));
        return 0;
    }
    checkRecords(*records);
    // Keyed by its first column, the file gives the same records, each
    // keyed by that column's value.
    const auto keyed = tagops::parseCsvRecords(text, records->columns.front());
    FUZZ_CHECK(keyed.has_value());
    FUZZ_CHECK(keyed->columns == records->columns);
    FUZZ_CHECK(keyed->records.size() == records->records.size());
    for (std::size_t i = 0; i < keyed->records.size(); ++i) {
        FUZZ_CHECK(keyed->records[i].values == records->records[i].values);
        FUZZ_CHECK(keyed->records[i].key ==
                   records->records[i].values.at(records->columns.front()));
    }
    return 0;
}
