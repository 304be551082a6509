// A line template's reader with any text: it gives a template whose fields
// and locks are in range and whose texts expand, or one line that names the
// file (and the field, when the fault is in one). What the template gives a
// record on a tag is a content that fills its ranges, or one refusal, and
// the image it makes keeps the tag's identity and geometry.
#include "FuzzCheck.h"

#include "tagops/LineTemplate.h"
#include "tagops/Placeholders.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view kFileName = "line.json";
// The file's name, a field's path, the texts quoted and the parser's words
// are each bounded.
constexpr std::size_t kLongestError = 400;

void checkLine(const std::string& line, std::string_view start)
{
    FUZZ_CHECK(line.starts_with(start));
    FUZZ_CHECK(line.size() > start.size() && line.size() <= kLongestError);
    for (char c : line)
        FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
}

void checkTemplate(const tagops::LineTemplate& lineTemplate)
{
    for (std::size_t i = 0; i < lineTemplate.fields.size(); ++i) {
        const tagops::FieldTemplate& field = lineTemplate.fields[i];
        FUZZ_CHECK(field.firstBlock >= 0 && field.blocks >= 1 &&
                   field.firstBlock + field.blocks <= tagops::kMaxBlocks);
        FUZZ_CHECK(tagops::parsePlaceholders(field.value).has_value());
        for (std::size_t k = 0; k < i; ++k) {
            const tagops::FieldTemplate& other = lineTemplate.fields[k];
            FUZZ_CHECK(field.firstBlock >= other.firstBlock + other.blocks ||
                       other.firstBlock >= field.firstBlock + field.blocks);
        }
    }
    for (const tagops::NdefRecordTemplate& record : lineTemplate.ndef)
        FUZZ_CHECK(tagops::parsePlaceholders(record.value).has_value());
    for (std::size_t i = 0; i < lineTemplate.lockBlocks.size(); ++i) {
        FUZZ_CHECK(lineTemplate.lockBlocks[i] >= 0 &&
                   lineTemplate.lockBlocks[i] < tagops::kMaxBlocks);
        FUZZ_CHECK(i == 0 || lineTemplate.lockBlocks[i - 1] < lineTemplate.lockBlocks[i]);
    }
    FUZZ_CHECK(!lineTemplate.key || !lineTemplate.key->empty());
}

// A blank tag of 32 blocks of 8 bytes.
tagops::TagImage blankTag()
{
    tagops::TagImage tag;
    tag.uid = *reader::parseUid("E004015012345678");
    tag.blockSize = 8;
    tag.blocks.assign(32, tagops::Block{protocol::Bytes(8, 0x00), false});
    return tag;
}

// The template's content for a record whose every column named holds "42",
// and the image it makes on a blank tag.
void checkContent(const tagops::LineTemplate& lineTemplate)
{
    const tagops::TagImage tag = blankTag();
    tagops::LineRecords records;
    tagops::LineRecord record{7, "7", {}};
    for (const tagops::NdefRecordTemplate& ndef : lineTemplate.ndef)
        for (const std::string& column : tagops::placeholderColumns(ndef.value))
            record.values[column] = "42";
    for (const tagops::FieldTemplate& field : lineTemplate.fields)
        for (const std::string& column : tagops::placeholderColumns(field.value))
            record.values[column] = "42";
    for (const auto& [column, value] : record.values)
        records.columns.push_back(column);
    records.records.push_back(record);
    for (const tagops::RecordRefusal& refusal : tagops::checkRecords(lineTemplate, records))
        checkLine(tagops::refusalLine(refusal), refusal.number == 0 ? "header: " : "row 7: ");

    const auto content =
        tagops::recordContent(lineTemplate, record, tag.uid, tag.blockSize, tag.blockCount());
    if (!content) {
        FUZZ_CHECK(content.error().number == 7);
        checkLine(tagops::refusalLine(content.error()), "row 7: ");
        return;
    }
    FUZZ_CHECK(content->ndefMessage.has_value() == !lineTemplate.ndef.empty());
    FUZZ_CHECK(content->fields.size() == lineTemplate.fields.size());
    for (std::size_t i = 0; i < content->fields.size(); ++i) {
        FUZZ_CHECK(content->fields[i].firstBlock == lineTemplate.fields[i].firstBlock);
        FUZZ_CHECK(content->fields[i].bytes.size() ==
                   static_cast<std::size_t>(lineTemplate.fields[i].blocks * tag.blockSize));
    }
    tagops::LineTemplate withoutBase = lineTemplate;
    withoutBase.image.reset();
    const auto image = tagops::recordImage(withoutBase, *content, 7, tag);
    if (!image) {
        checkLine(tagops::refusalLine(image.error()), "row 7: ");
        return;
    }
    FUZZ_CHECK(image->uid == tag.uid && image->blockSize == tag.blockSize &&
               image->firstBlock == tag.firstBlock && image->blockCount() == tag.blockCount());
    FUZZ_CHECK(!tagops::imageFault(*image));
    for (const tagops::RecordContent::Field& field : content->fields)
        for (std::size_t k = 0; k < field.bytes.size(); ++k)
            FUZZ_CHECK(image->block(field.firstBlock + static_cast<int>(k) / tag.blockSize)
                           .data[k % static_cast<std::size_t>(tag.blockSize)] == field.bytes[k]);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto parsed = tagops::parseLineTemplate(text, kFileName);
    if (!parsed) {
        checkLine(parsed.error().message, std::string(kFileName) + ": ");
        return 0;
    }
    FUZZ_CHECK(!parsed->lineTemplate.image.has_value());
    FUZZ_CHECK(!parsed->imagePath || !parsed->imagePath->empty());
    checkTemplate(parsed->lineTemplate);
    checkContent(parsed->lineTemplate);
    return 0;
}
