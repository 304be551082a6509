#include "tagops/Pm3File.h"

#include "protocol/HexText.h"
#include "tagops/DumpFields.h"
#include "tagops/JsonText.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

namespace tagops {
namespace {

using Json = nlohmann::ordered_json;
using dumpfields::blockSizeField;
using dumpfields::quotable;
using dumpfields::refuse;
using protocol::byteText;

constexpr std::string_view kVersion4 = "15693 v4";
constexpr std::string_view kVersion5 = "15693 v5";
constexpr std::uint8_t kIsoPrefix = 0xE0;
constexpr std::uint8_t kLocked = 0x01;
std::string member(std::string_view object, std::string_view key)
{
    return object.empty() ? std::string(key) : std::string(object) + "." + std::string(key);
}

Json parseJson(std::string_view text)
{
    protocol::Expected<Json, dumpfields::Refusal> json = parseJsonText<Json>(text);
    if (!json)
        refuse(json.error().field, json.error().what);
    return std::move(*json);
}

// --- the fields --------------------------------------------------------------

const Json& required(const Json& object, std::string_view key, const std::string& field)
{
    const auto found = object.find(std::string(key));
    if (found == object.end())
        refuse(field, "missing");
    return *found;
}

const std::string& textOf(const Json& value, const std::string& field, std::string_view expected)
{
    if (!value.is_string())
        refuse(field, "expected " + std::string(expected));
    return value.get_ref<const std::string&>();
}

protocol::Bytes hexField(const Json& value, const std::string& field, std::size_t bytes,
                         const std::string& why = "")
{
    const std::string digits = std::to_string(2 * bytes) + " hex digits";
    return dumpfields::hexDigits(textOf(value, field, "a text of " + digits), field, 2 * bytes,
                                 why);
}

std::uint8_t byteField(const Json& card, std::string_view key)
{
    const std::string field = member("Card", key);
    return hexField(required(card, key, field), field, 1).front();
}

// A lock's flag: 00 open, 01 locked.
bool lockFlag(const Json& value, const std::string& field)
{
    const std::uint8_t flag = hexField(value, field, 1).front();
    if (flag > kLocked)
        refuse(field, byteText(flag) + ", expected 00 or 01");
    return flag == kLocked;
}

reader::Uid uidOf(const Json& card)
{
    const std::string field = "Card.uid";
    const protocol::Bytes bytes = hexField(required(card, "uid", field), field, protocol::kUidSize);
    if (bytes.back() != kIsoPrefix)
        refuse(field, "ends with " + byteText(bytes.back()) +
                          ", expected E0 last (least significant byte first)");
    reader::Uid uid;
    std::copy(bytes.begin(), bytes.end(), uid.bytes.begin());
    return uid;
}

int blockSizeOf(const Json& card)
{
    return blockSizeField(byteField(card, "bytesperpage"), "Card.bytesperpage");
}

// One byte in a "15693 v4" file, two (least significant first) in a v5.
int blockCountOf(const Json& card, bool twoBytes)
{
    const std::string field = "Card.pagescount";
    const protocol::Bytes bytes =
        hexField(required(card, "pagescount", field), field, twoBytes ? 2 : 1);
    const int count = twoBytes ? bytes[0] | bytes[1] << 8 : bytes[0];
    if (!isBlockCount(count))
        refuse(field,
               std::to_string(count) + " blocks, expected 1 to " + std::to_string(kMaxBlocks));
    return count;
}

std::vector<bool> locksOf(const Json& card, int count)
{
    const std::string field = "Card.locks";
    const protocol::Bytes flags =
        hexField(required(card, "locks", field), field, static_cast<std::size_t>(count),
                 " (Card.pagescount " + std::to_string(count) + ")");
    std::vector<bool> locks;
    for (std::size_t i = 0; i < flags.size(); ++i) {
        if (flags[i] > kLocked)
            refuse(field, "block " + std::to_string(i) + " is " + byteText(flags[i]) +
                              ", expected 00 or 01");
        locks.push_back(flags[i] == kLocked);
    }
    return locks;
}

// The block number a key of "blocks" names, written as the client writes
// it: decimal, without leading zeros.
std::optional<int> blockNumber(const std::string& key, int count)
{
    if (key.empty() || key.size() > 3 || (key.size() > 1 && key.front() == '0') ||
        !std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const int number = std::stoi(key);
    return number < count ? std::optional<int>(number) : std::nullopt;
}

std::vector<Block> blocksOf(const Json& blocks, int count, int size, const std::vector<bool>& locks)
{
    if (!blocks.is_object())
        refuse("blocks", "expected an object of blocks by number");
    const std::string why =
        " (Card.bytesperpage " + byteText(static_cast<std::uint8_t>(size)) + ")";
    std::vector<std::optional<Block>> found(static_cast<std::size_t>(count));
    for (const auto& [key, value] : blocks.items()) {
        const std::string field = member("blocks", quotable(key));
        const std::optional<int> number = blockNumber(key, count);
        if (!number)
            refuse(field, "not a block number from 0 to " + std::to_string(count - 1) +
                              " (Card.pagescount " + std::to_string(count) + ")");
        const auto slot = static_cast<std::size_t>(*number);
        found[slot] =
            Block{hexField(value, field, static_cast<std::size_t>(size), why), locks[slot]};
    }
    std::vector<Block> image;
    for (std::size_t i = 0; i < found.size(); ++i) {
        if (!found[i])
            refuse(member("blocks", std::to_string(i)), "missing");
        image.push_back(*found[i]);
    }
    return image;
}

// The fields of "Card" the image does not keep: a lock flag that is set,
// and what else the client stores of the tag.
std::vector<std::string> unusedCardFields(const Json& card)
{
    static const std::set<std::string> used{"uid",          "dsfid",      "afi",  "ic",
                                            "bytesperpage", "pagescount", "locks"};
    std::vector<std::string> unused;
    for (const auto& [key, value] : card.items()) {
        const std::string field = member("Card", quotable(key));
        if (used.contains(key))
            continue;
        if ((key == "dsfidlock" || key == "afilock") && !lockFlag(value, field))
            continue;
        unused.push_back(field);
    }
    return unused;
}

ImportedImage importedOf(const Json& json)
{
    if (!json.is_object())
        refuse("", "expected a JSON object");
    const std::string& fileType =
        textOf(required(json, "FileType", "FileType"), "FileType", "a text");
    if (fileType != kVersion4 && fileType != kVersion5)
        refuse("FileType", '"' + quotable(fileType) + "\", expected \"" + std::string(kVersion4) +
                               "\" or \"" + std::string(kVersion5) + "\"");
    const Json& card = required(json, "Card", "Card");
    if (!card.is_object())
        refuse("Card", "expected an object");

    ImportedImage imported;
    TagImage& image = imported.image;
    image.uid = uidOf(card);
    image.dsfid = byteField(card, "dsfid");
    image.afi = byteField(card, "afi");
    image.icReference = byteField(card, "ic");
    image.blockSize = blockSizeOf(card);
    const int count = blockCountOf(card, fileType == kVersion5);
    const std::vector<bool> locks = locksOf(card, count);
    image.blocks = blocksOf(required(json, "blocks", "blocks"), count, image.blockSize, locks);
    for (const auto& [key, value] : json.items()) {
        if (key == "Card") {
            const std::vector<std::string> unused = unusedCardFields(card);
            imported.unusedFields.insert(imported.unusedFields.end(), unused.begin(), unused.end());
        } else if (key != "Created" && key != "FileType" && key != "blocks") {
            imported.unusedFields.push_back(quotable(key));
        }
    }
    return imported;
}

} // namespace

protocol::Expected<ImportedImage, FileError> parsePm3Image(std::string_view text,
                                                           std::string_view fileName)
{
    return dumpfields::readWhole(
        text, fileName, [](std::string_view whole) { return importedOf(parseJson(whole)); });
}

protocol::Expected<std::string, FormatRefusal> pm3Text(const TagImage& image)
{
    if (std::optional<FormatRefusal> refusal =
            dumpfields::wholeTagRefusal(image, formatName(ImageFormat::Proxmark3)))
        return protocol::unexpected(*refusal);
    if (image.blockCount() > kPm3MostBlocks || image.blockCount() * image.blockSize > kPm3MostBytes)
        return protocol::unexpected(FormatRefusal{
            "a " + std::string(formatName(ImageFormat::Proxmark3)) + " holds at most " +
            std::to_string(kPm3MostBlocks) + " blocks and " + std::to_string(kPm3MostBytes) +
            " bytes; the tag has " + std::to_string(image.blockCount()) + " blocks of " +
            std::to_string(image.blockSize) + " bytes"});

    protocol::Bytes locks;
    for (const Block& block : image.blocks)
        locks.push_back(block.locked ? kLocked : 0x00);
    std::string text = "{\n  \"Created\": \"ondrik\",\n  \"FileType\": \"" +
                       std::string(kVersion4) + "\",\n  \"Card\": {\n";
    const auto field = [&](std::string_view name, const std::string& value, bool last = false) {
        text += "    \"" + std::string(name) + "\": \"" + value + (last ? "\"\n" : "\",\n");
    };
    field("uid", protocol::hexText(image.uid.bytes));
    field("dsfid", byteText(*image.dsfid));
    field("dsfidlock", "00");
    field("afi", byteText(*image.afi));
    field("afilock", "00");
    field("bytesperpage", byteText(static_cast<std::uint8_t>(image.blockSize)));
    field("pagescount", byteText(static_cast<std::uint8_t>(image.blockCount())));
    field("ic", byteText(image.icReference));
    field("locks", protocol::hexText(locks));
    field("random", "0000");
    field("privacypasswd", "00000000");
    field("state", "00", true);
    text += "  },\n  \"blocks\": {\n";
    for (int number = 0; number < image.blockCount(); ++number)
        text += "    \"" + std::to_string(number) + "\": \"" +
                protocol::hexText(image.block(number).data) +
                (number + 1 < image.blockCount() ? "\",\n" : "\"\n");
    text += "  }\n}\n";
    return text;
}

} // namespace tagops
