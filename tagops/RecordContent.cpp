// What a record gives a tag: its texts expanded, its fields as bytes, each
// checked against the memory; and the image the tag should hold with them.
#include "tagops/LineTemplate.h"

#include "protocol/HexText.h"
#include "tagops/DumpFields.h"
#include "tagops/ImageFile.h"
#include "tagops/LineWords.h"
#include "tagops/NdefMessage.h"
#include "tagops/NdefPlan.h"
#include "tagops/NdefRecords.h"
#include "tagops/NdefTag.h"
#include "tagops/Placeholders.h"

#include <algorithm>
#include <set>

namespace tagops {
namespace {

using dumpfields::quotable;
using protocol::Bytes;
using protocol::Expected;
using protocol::unexpected;

template <class T> using OrWhy = Expected<T, std::string>;

// The UID checkRecords expands {uid} with: every UID prints as 16 digits.
constexpr reader::Uid kStandInUid{{0, 0, 0, 0, 0, 0, 0, 0xE0}};

std::string fieldPath(std::size_t index)
{
    return "fields[" + std::to_string(index) + "]";
}

// A field as people know it: by its column when its value is one, else by
// its place in the template.
std::string fieldName(const FieldTemplate& field, std::size_t index)
{
    const auto pieces = parsePlaceholders(field.value);
    if (pieces && pieces->size() == 1 && pieces->front().placeholder &&
        pieces->front().placeholder->kind == Placeholder::Kind::Column)
        return quotedText(pieces->front().placeholder->column);
    return fieldPath(index);
}

const char* ndefValueName(NdefRecordTemplate::Kind kind)
{
    switch (kind) {
    case NdefRecordTemplate::Kind::Uri:
        return "uri";
    case NdefRecordTemplate::Kind::Text:
        return "text";
    case NdefRecordTemplate::Kind::Mime:
        break;
    }
    return "value";
}

std::string ndefPath(const NdefRecordTemplate& record, std::size_t index)
{
    return "ndef[" + std::to_string(index) + "]." + ndefValueName(record.kind);
}

// --- the fields --------------------------------------------------------------

Bytes bytesOf(std::string_view text)
{
    return Bytes(text.begin(), text.end());
}

OrWhy<Bytes> asciiBytes(std::string_view value, const std::string& name)
{
    for (std::size_t i = 0; i < value.size(); ++i)
        if (static_cast<unsigned char>(value[i]) >= 0x80)
            return unexpected(name + ": character " + std::to_string(characterNumber(value, i)) +
                              " is not ASCII");
    return bytesOf(value);
}

OrWhy<Bytes> utf8Bytes(std::string_view value, const std::string& name)
{
    Bytes bytes = bytesOf(value);
    if (!isUtf8(bytes))
        return unexpected(name + " is not UTF-8 text");
    return bytes;
}

OrWhy<Bytes> hexValueBytes(std::string_view value, const std::string& name)
{
    for (std::size_t i = 0; i < value.size(); ++i)
        if (protocol::hexDigitValue(value[i]) < 0)
            return unexpected(name + ": character " + std::to_string(characterNumber(value, i)) +
                              " is not a hex digit");
    if (value.size() % 2 != 0)
        return unexpected(name + ": " + std::to_string(value.size()) +
                          " hex digits, expected an even count");
    return *protocol::parseHex(value);
}

// The decimal `value` in as few big-endian bytes as hold it (one for 0), at
// most `most`.
OrWhy<Bytes> numberBytes(std::string_view value, const std::string& name, int first, int blocks,
                         std::size_t most)
{
    if (value.empty())
        return unexpected(name + " is empty, expected a decimal number");
    for (std::size_t i = 0; i < value.size(); ++i)
        if (value[i] < '0' || value[i] > '9')
            return unexpected(name + ": character " + std::to_string(characterNumber(value, i)) +
                              " is not a decimal digit");
    const std::string_view digits =
        value.substr(std::min(value.find_first_not_of('0'), value.size()));
    const auto tooLarge = [&] {
        return unexpected(name + ": " + quotable(value) + " does not fit in " +
                          blockRangeText(first, blocks) + " (" + byteCountText(most) + ")");
    };
    // Each byte holds less than three digits: a longer number cannot fit.
    if (digits.size() > 3 * most)
        return tooLarge();
    Bytes little; // least significant first
    for (char digit : digits) {
        unsigned carry = static_cast<unsigned>(digit - '0');
        for (std::uint8_t& byte : little) {
            const unsigned product = byte * 10u + carry;
            byte = static_cast<std::uint8_t>(product);
            carry = product >> 8;
        }
        if (carry != 0)
            little.push_back(static_cast<std::uint8_t>(carry));
        if (little.size() > most)
            return tooLarge();
    }
    if (little.empty())
        little.push_back(0x00);
    return Bytes(little.rbegin(), little.rend());
}

// The whole range of a field whose value is `value`: the value's bytes,
// then `pad` (a number right-aligned, `pad` before it).
// The bytes of `value` as the field's kind writes it, before padding.
OrWhy<Bytes> valueBytes(const FieldTemplate& field, std::string_view value, const std::string& name,
                        std::size_t size)
{
    switch (field.as) {
    case FieldTemplate::As::Ascii:
        return asciiBytes(value, name);
    case FieldTemplate::As::Utf8:
        return utf8Bytes(value, name);
    case FieldTemplate::As::Hex:
        return hexValueBytes(value, name);
    case FieldTemplate::As::Number:
        break;
    }
    return numberBytes(value, name, field.firstBlock, field.blocks, size);
}

OrWhy<Bytes> fieldBytes(const FieldTemplate& field, std::string_view value, const std::string& name,
                        int blockSize)
{
    const auto size = static_cast<std::size_t>(field.blocks * blockSize);
    OrWhy<Bytes> bytes = valueBytes(field, value, name, size);
    if (!bytes)
        return bytes;
    if (bytes->size() > size)
        return unexpected(name + " is " + byteCountText(bytes->size()) + ", " +
                          blockRangeText(field.firstBlock, field.blocks) +
                          (field.blocks == 1 ? " holds " : " hold ") + std::to_string(size));
    if (field.as == FieldTemplate::As::Number)
        bytes->insert(bytes->begin(), size - bytes->size(), field.pad);
    else
        bytes->resize(size, field.pad);
    return bytes;
}

// A field that lies past a memory of `blockCount` blocks.
std::optional<std::string> fieldPastMemory(const LineTemplate& lineTemplate, int blockCount)
{
    for (std::size_t i = 0; i < lineTemplate.fields.size(); ++i) {
        const FieldTemplate& field = lineTemplate.fields[i];
        if (field.firstBlock + field.blocks > blockCount)
            return fieldName(field, i) + ": " + blockRangeText(field.firstBlock, field.blocks) +
                   (field.blocks == 1 ? " goes" : " go") + " past the memory's last block, " +
                   std::to_string(blockCount - 1);
    }
    return std::nullopt;
}

// --- NDEF --------------------------------------------------------------------

OrWhy<Record> ndefRecord(const NdefRecordTemplate& record, const std::string& value)
{
    switch (record.kind) {
    case NdefRecordTemplate::Kind::Uri:
        return uriRecord(value);
    case NdefRecordTemplate::Kind::Text:
        return textRecord(record.language, value);
    case NdefRecordTemplate::Kind::Mime:
        break;
    }
    return mimeRecord(record.type, bytesOf(value));
}

OrWhy<std::optional<Bytes>> ndefMessage(const LineTemplate& lineTemplate,
                                        const PlaceholderValues& values)
{
    if (lineTemplate.ndef.empty())
        return std::optional<Bytes>();
    std::vector<Record> records;
    for (std::size_t i = 0; i < lineTemplate.ndef.size(); ++i) {
        const NdefRecordTemplate& given = lineTemplate.ndef[i];
        const auto value = expandPlaceholders(given.value, values);
        if (!value)
            return unexpected(ndefPath(given, i) + ": " + value.error().message);
        OrWhy<Record> record = ndefRecord(given, *value);
        if (!record)
            return unexpected(ndefPath(given, i) + ": " + record.error());
        records.push_back(std::move(*record));
    }
    return std::optional<Bytes>(encodeMessage(records));
}

// A memory with the message on it, and how far the NDEF reaches: one past
// the last byte of its container, TLVs, message and terminator.
struct NdefMemory {
    Bytes memory;
    std::size_t reach = 0;
};

bool holdsContainer(const Bytes& memory)
{
    return !memory.empty() &&
           (memory[0] == kCcOneByteAddressing || memory[0] == kCcTwoByteAddressing);
}

void apply(Bytes& memory, int blockSize, const std::vector<BlockWrite>& writes)
{
    for (const BlockWrite& write : writes)
        std::copy(write.data.begin(), write.data.end(),
                  memory.begin() + static_cast<std::ptrdiff_t>(write.block * blockSize));
}

// Whether the NDEF behind the memory's capability container is damaged, as
// a tag whose encoding was cut short may leave it (a container written, the
// TLVs behind it not yet): the line formats it again. A container that
// closes writing, of another version, or an area too small is no damage.
bool damagedNdef(const Bytes& memory, int blockSize, const Bytes& message)
{
    const Expected<std::vector<BlockWrite>, NdefError> writes =
        planNdefUpdate(memory, blockSize, message);
    if (writes)
        return false;
    using Kind = NdefError::Kind;
    const Kind kind = writes.error().kind;
    return kind != Kind::NotWritable && kind != Kind::OtherVersion && kind != Kind::DoesNotFit;
}

// `message` written on `memory` (from block 0) as the line writes it: a
// capability container first when the memory holds none, or holds one over
// a damaged NDEF; then the update.
OrWhy<NdefMemory> withNdef(Bytes memory, int blockSize, const Bytes& message)
{
    // A container of 4 bytes, an empty message and a terminator.
    constexpr std::size_t smallestFormat = 7;
    if (!holdsContainer(memory) || damagedNdef(memory, blockSize, message)) {
        if (memory.size() < smallestFormat)
            return unexpected("the NDEF message cannot go in a memory of " +
                              byteCountText(memory.size()) +
                              ", too small for a capability container");
        apply(memory, blockSize, planNdefFormat(memory, blockSize, kCcReadMultiple));
    }
    const Expected<NdefArea, NdefError> area = readNdefArea(memory);
    if (!area)
        return unexpected("NDEF: " + area.error().message);
    const Expected<std::vector<BlockWrite>, NdefError> writes =
        planNdefUpdate(memory, blockSize, message);
    if (!writes)
        return unexpected("NDEF: " + writes.error().message);
    apply(memory, blockSize, *writes);
    return NdefMemory{std::move(memory),
                      std::min(ndefUpdateEnd(area->tlvAt, message.size()), area->end)};
}

// A field's blocks that the NDEF would reach.
std::optional<std::string> fieldReached(std::size_t reach, int blockSize, int firstBlock,
                                        int blocks, const std::string& name)
{
    if (static_cast<std::size_t>(firstBlock * blockSize) >= reach)
        return std::nullopt;
    const int lastNdefBlock = static_cast<int>((reach - 1) / static_cast<std::size_t>(blockSize));
    return "the NDEF message takes " + blockRangeText(0, lastNdefBlock + 1) +
           " with its container, TLV and terminator; " + name + " is in " +
           blockRangeText(firstBlock, blocks);
}

// The memory of `blockCount` blocks from block 0 that the NDEF is checked
// on: the base image's blocks over blank ones.
Bytes checkedMemory(const LineTemplate& lineTemplate, int blockSize, int blockCount)
{
    Bytes memory(static_cast<std::size_t>(blockSize * blockCount), 0x00);
    if (!lineTemplate.image || lineTemplate.image->blockSize != blockSize)
        return memory;
    const TagImage& base = *lineTemplate.image;
    for (int block = base.firstBlock; block < std::min(base.endBlock(), blockCount); ++block)
        std::copy(base.block(block).data.begin(), base.block(block).data.end(),
                  memory.begin() + static_cast<std::ptrdiff_t>(block * blockSize));
    return memory;
}

// Every text of the template that holds placeholders, with its path.
std::vector<std::pair<std::string, const std::string*>>
templateTexts(const LineTemplate& lineTemplate)
{
    std::vector<std::pair<std::string, const std::string*>> texts;
    for (std::size_t i = 0; i < lineTemplate.ndef.size(); ++i)
        texts.emplace_back(ndefPath(lineTemplate.ndef[i], i), &lineTemplate.ndef[i].value);
    for (std::size_t i = 0; i < lineTemplate.fields.size(); ++i)
        texts.emplace_back(fieldPath(i) + ".value", &lineTemplate.fields[i].value);
    return texts;
}

} // namespace

Expected<RecordContent, RecordRefusal> recordContent(const LineTemplate& lineTemplate,
                                                     const LineRecord& record,
                                                     const reader::Uid& uid, int blockSize,
                                                     int blockCount)
{
    const auto refuse = [&](std::string why) {
        return unexpected(RecordRefusal{record.number, std::move(why), 0});
    };
    if (!isBlockSize(blockSize) || !isBlockCount(blockCount))
        return refuse("a memory of " + std::to_string(blockCount) + " blocks of " +
                      std::to_string(blockSize) + " bytes is no tag's");
    if (const std::optional<std::string> past = fieldPastMemory(lineTemplate, blockCount))
        return refuse(*past);
    const PlaceholderValues values{record.values, uid, record.number};
    RecordContent content;
    OrWhy<std::optional<Bytes>> message = ndefMessage(lineTemplate, values);
    if (!message)
        return refuse(message.error());
    content.ndefMessage = std::move(*message);
    for (std::size_t i = 0; i < lineTemplate.fields.size(); ++i) {
        const FieldTemplate& field = lineTemplate.fields[i];
        const std::string name = fieldName(field, i);
        const auto value = expandPlaceholders(field.value, values);
        if (!value)
            return refuse(fieldPath(i) + ".value: " + value.error().message);
        OrWhy<Bytes> bytes = fieldBytes(field, *value, name, blockSize);
        if (!bytes)
            return refuse(bytes.error());
        content.fields.push_back({field.firstBlock, std::move(*bytes)});
    }
    if (content.ndefMessage) {
        const OrWhy<NdefMemory> ndef = withNdef(checkedMemory(lineTemplate, blockSize, blockCount),
                                                blockSize, *content.ndefMessage);
        if (!ndef)
            return refuse(ndef.error());
        for (std::size_t i = 0; i < lineTemplate.fields.size(); ++i) {
            const FieldTemplate& field = lineTemplate.fields[i];
            if (const std::optional<std::string> reached = fieldReached(
                    ndef->reach, blockSize, field.firstBlock, field.blocks, fieldName(field, i)))
                return refuse(*reached);
        }
    }
    return content;
}

std::vector<RecordRefusal> checkRecords(const LineTemplate& lineTemplate,
                                        const LineRecords& records)
{
    std::vector<RecordRefusal> refusals;
    std::set<std::string> missing;
    for (const auto& [path, text] : templateTexts(lineTemplate))
        for (const std::string& column : placeholderColumns(*text))
            if (std::find(records.columns.begin(), records.columns.end(), column) ==
                    records.columns.end() &&
                missing.insert(column).second)
                refusals.push_back(
                    {0,
                     "no column " + quotedText(column) + " in the header, which " + path + " names",
                     0});
    if (lineTemplate.key &&
        std::find(records.columns.begin(), records.columns.end(), *lineTemplate.key) ==
            records.columns.end() &&
        missing.insert(*lineTemplate.key).second)
        refusals.push_back(
            {0, "no column " + quotedText(*lineTemplate.key) + " in the header, which key names",
             0});
    const TagImage* base = lineTemplate.image ? &*lineTemplate.image : nullptr;
    std::optional<std::string> past;
    if (base && (past = fieldPastMemory(lineTemplate, base->endBlock())))
        refusals.push_back({0, *past, 0});
    const bool checkContent = base && missing.empty() && !past;

    const std::string keyName = lineTemplate.key ? quotedText(*lineTemplate.key) : "the key";
    int keyColumn = 0;
    if (lineTemplate.key) {
        const auto found =
            std::find(records.columns.begin(), records.columns.end(), *lineTemplate.key);
        if (found != records.columns.end())
            keyColumn = static_cast<int>(found - records.columns.begin()) + 1;
    }
    std::map<std::string, long long> rowOfKey;
    for (const LineRecord& record : records.records) {
        if (keyColumn > 0 && record.key.empty())
            refusals.push_back({record.number, keyName + " is empty", keyColumn});
        else if (const auto [at, first] = rowOfKey.emplace(record.key, record.number); !first)
            refusals.push_back({record.number,
                                keyName + " is " + quotedText(record.key) + ", as in row " +
                                    std::to_string(at->second),
                                keyColumn});
        if (!checkContent)
            continue;
        const Expected<RecordContent, RecordRefusal> content =
            recordContent(lineTemplate, record, kStandInUid, base->blockSize, base->endBlock());
        if (!content)
            refusals.push_back(content.error());
    }
    return refusals;
}

Expected<TagImage, RecordRefusal> recordImage(const LineTemplate& lineTemplate,
                                              const RecordContent& content, long long number,
                                              const TagImage& onTag)
{
    const auto refuse = [&](std::string why) {
        return unexpected(RecordRefusal{number, std::move(why), 0});
    };
    if (const std::optional<std::string> fault = imageFault(onTag))
        return refuse("the tag's image is no tag's: " + *fault);
    TagImage image = onTag;
    const int blockSize = image.blockSize;
    const std::string tagBlocks = blockRangeText(image.firstBlock, image.blockCount());
    if (lineTemplate.image) {
        const TagImage& base = *lineTemplate.image;
        if (base.blockSize != blockSize)
            return refuse(
                "the tag's blocks are of " + byteCountText(static_cast<std::size_t>(blockSize)) +
                ", the base image's of " + byteCountText(static_cast<std::size_t>(base.blockSize)));
        if (base.firstBlock < image.firstBlock || base.endBlock() > image.endBlock())
            return refuse("the base image holds " +
                          blockRangeText(base.firstBlock, base.blockCount()) + ", the tag " +
                          tagBlocks);
        for (int block = base.firstBlock; block < base.endBlock(); ++block)
            image.blocks[static_cast<std::size_t>(block - image.firstBlock)].data =
                base.block(block).data;
        if (base.afi)
            image.afi = base.afi;
        if (base.dsfid)
            image.dsfid = base.dsfid;
    }
    for (const RecordContent::Field& field : content.fields) {
        const auto size = static_cast<int>(field.bytes.size());
        if (size == 0 || size % blockSize != 0)
            return refuse("a field of " + byteCountText(field.bytes.size()) +
                          " does not fill blocks of " +
                          byteCountText(static_cast<std::size_t>(blockSize)));
        if (field.firstBlock < image.firstBlock ||
            field.firstBlock + size / blockSize > image.endBlock())
            return refuse("the field at " + blockRangeText(field.firstBlock, size / blockSize) +
                          " is outside the tag's " + tagBlocks);
    }
    if (content.ndefMessage) {
        if (image.firstBlock != 0)
            return refuse("NDEF needs the tag's memory from block 0; the image holds " + tagBlocks);
        const OrWhy<NdefMemory> ndef = withNdef(rawData(image), blockSize, *content.ndefMessage);
        if (!ndef)
            return refuse(ndef.error());
        for (const RecordContent::Field& field : content.fields) {
            const int blocks = static_cast<int>(field.bytes.size()) / blockSize;
            if (const std::optional<std::string> reached =
                    fieldReached(ndef->reach, blockSize, field.firstBlock, blocks, "a field"))
                return refuse(*reached);
        }
        for (std::size_t i = 0; i < image.blocks.size(); ++i)
            std::copy_n(ndef->memory.begin() + static_cast<std::ptrdiff_t>(i) * blockSize,
                        blockSize, image.blocks[i].data.begin());
    }
    for (const RecordContent::Field& field : content.fields)
        for (std::size_t k = 0; k < field.bytes.size(); ++k) {
            const auto block = static_cast<std::size_t>(field.firstBlock - image.firstBlock) +
                               k / static_cast<std::size_t>(blockSize);
            image.blocks[block].data[k % static_cast<std::size_t>(blockSize)] = field.bytes[k];
        }
    return image;
}

} // namespace tagops
