#include "tagops/FlipperFile.h"

#include "protocol/HexText.h"
#include "tagops/DumpFields.h"
#include "tagops/ImageFile.h"

#include <algorithm>
#include <array>
#include <map>
#include <span>
#include <vector>

namespace tagops {
namespace {

using dumpfields::blockSizeField;
using dumpfields::quotable;
using dumpfields::refuse;
using protocol::byteText;

constexpr std::string_view kFileType = "Flipper NFC device";
constexpr std::string_view kVersion = "4";
constexpr std::string_view kIsoDevice = "ISO15693-3";
constexpr std::string_view kSlixDevice = "SLIX";
constexpr std::uint8_t kLocked = 0x01;

struct Line {
    std::string name;
    std::string value;
    int number = 0; // from 1
};

std::string_view trimmed(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The file's fields in their order ("Name: value", the name as it stands
// before the colon); blank lines and comments left out.
class Fields {
public:
    explicit Fields(std::string_view text)
    {
        if (text.starts_with(kByteOrderMark))
            text.remove_prefix(kByteOrderMark.size());
        int number = 0;
        while (!text.empty()) {
            ++number;
            const std::size_t end = text.find('\n');
            std::string_view line = text.substr(0, end);
            text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
            if (line.ends_with('\r'))
                line.remove_suffix(1);
            line = trimmed(line);
            if (line.empty() || line.front() == '#')
                continue;
            add(line, number);
        }
    }

    const std::vector<Line>& lines() const { return m_lines; }

    // The value of a field the file must hold.
    const std::string& operator[](std::string_view name) const
    {
        const auto found = m_index.find(std::string(name));
        if (found == m_index.end())
            refuse(std::string(name), "missing");
        return m_lines[found->second].value;
    }

private:
    void add(std::string_view line, int number)
    {
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos || colon == 0)
            refuse("line " + std::to_string(number),
                   "\"" + quotable(line) + "\" is not a field (Name: value)");
        Line field{std::string(line.substr(0, colon)), std::string(trimmed(line.substr(colon + 1))),
                   number};
        const auto [at, added] = m_index.emplace(field.name, m_lines.size());
        if (!added)
            refuse(quotable(field.name), "appears twice (lines " +
                                             std::to_string(m_lines[at->second].number) + " and " +
                                             std::to_string(number) + ")");
        m_lines.push_back(std::move(field));
    }

    std::vector<Line> m_lines;
    std::map<std::string, std::size_t> m_index;
};

// The bytes of spaced hex pairs ("E0 04 01").
protocol::Bytes spacedBytes(std::string_view value, std::string_view name)
{
    protocol::Bytes bytes;
    std::size_t item = 0;
    while (!(value = trimmed(value)).empty()) {
        ++item;
        const std::string_view pair = value.substr(0, value.find_first_of(" \t"));
        value.remove_prefix(pair.size());
        const std::optional<protocol::Bytes> byte = protocol::parseHex(pair);
        if (!byte || byte->size() != 1)
            refuse(std::string(name), "item " + std::to_string(item) + " (\"" + quotable(pair) +
                                          "\") is not a byte of 2 hex digits");
        bytes.push_back(byte->front());
    }
    return bytes;
}

protocol::Bytes bytesField(const Fields& fields, std::string_view name, std::size_t count,
                           const std::string& why = "")
{
    const protocol::Bytes bytes = spacedBytes(fields[name], name);
    if (bytes.size() != count)
        refuse(std::string(name), std::to_string(bytes.size()) +
                                      (bytes.size() == 1 ? " byte" : " bytes") + ", expected " +
                                      std::to_string(count) + why);
    return bytes;
}

std::uint8_t byteField(const Fields& fields, std::string_view name)
{
    return bytesField(fields, name, 1).front();
}

void checkHeader(const Fields& fields)
{
    const auto expect = [&](std::string_view name, std::string_view value) {
        if (fields[name] != value)
            refuse(std::string(name),
                   '"' + quotable(fields[name]) + "\", expected \"" + std::string(value) + "\"");
    };
    expect("Filetype", kFileType);
    const Line& first = fields.lines().front();
    if (first.name != "Filetype")
        refuse("Filetype", "not the first field (line " + std::to_string(first.number) + " is " +
                               quotable(first.name) + ")");
    if (fields["Version"] != kVersion)
        refuse("Version", quotable(fields["Version"]) + ", this program reads version " +
                              std::string(kVersion));
    const std::string& device = fields["Device type"];
    if (device != kIsoDevice && device != kSlixDevice)
        refuse("Device type", '"' + quotable(device) + "\", expected \"" + std::string(kIsoDevice) +
                                  "\" or \"" + std::string(kSlixDevice) + "\"");
}

reader::Uid uidOf(const Fields& fields)
{
    const protocol::Bytes printed = bytesField(fields, "UID", protocol::kUidSize);
    const std::optional<reader::Uid> uid = reader::parseIsoUid(protocol::hexText(printed));
    if (!uid)
        refuse("UID", "starts with " + byteText(printed.front()) +
                          ", expected E0 first (most significant byte first)");
    return *uid;
}

int blockSizeOf(const Fields& fields)
{
    return blockSizeField(byteField(fields, "Block Size"), "Block Size");
}

int blockCountOf(const Fields& fields)
{
    const std::string& text = fields["Block Count"];
    if (text.empty() || text.size() > 3 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        refuse("Block Count", '"' + quotable(text) + "\" is not a whole number of blocks");
    const int count = std::stoi(text);
    if (!isBlockCount(count))
        refuse("Block Count", std::to_string(count) + " is out of range (1 to " +
                                  std::to_string(kMaxBlocks) + ")");
    return count;
}

std::vector<Block> blocksOf(const Fields& fields, int count, int size)
{
    const std::string why = " (Block Count " + std::to_string(count) + " of Block Size " +
                            byteText(static_cast<std::uint8_t>(size)) + ")";
    const protocol::Bytes data =
        bytesField(fields, "Data Content", static_cast<std::size_t>(count * size), why);
    const protocol::Bytes status =
        bytesField(fields, "Security Status", static_cast<std::size_t>(count),
                   " (Block Count " + std::to_string(count) + ")");
    std::vector<Block> blocks;
    for (int i = 0; i < count; ++i) {
        const auto at = static_cast<std::size_t>(i);
        if (status[at] > kLocked)
            refuse("Security Status", "block " + std::to_string(i) + " is " + byteText(status[at]) +
                                          ", expected 00 or 01");
        const auto start = data.begin() + static_cast<std::ptrdiff_t>(i * size);
        blocks.push_back({protocol::Bytes(start, start + size), status[at] == kLocked});
    }
    return blocks;
}

bool lockFlag(const std::string& value, std::string_view name)
{
    if (value != "true" && value != "false")
        refuse(std::string(name), "\"" + quotable(value) + "\", expected true or false");
    return value == "true";
}

// The fields the image does not keep, in the file's order: a lock of the
// DSFID or the AFI that is set, and all that the image has no place for
// (a SLIX tag's passwords, privacy and signature among them).
std::vector<std::string> unusedFields(const Fields& fields)
{
    static const std::vector<std::string_view> used{
        "Filetype",     "Version",     "Device type", "UID",          "DSFID",          "AFI",
        "IC Reference", "Block Count", "Block Size",  "Data Content", "Security Status"};
    std::vector<std::string> unused;
    for (const Line& line : fields.lines()) {
        if (std::find(used.begin(), used.end(), line.name) != used.end())
            continue;
        if ((line.name == "Lock DSFID" || line.name == "Lock AFI") &&
            !lockFlag(line.value, line.name))
            continue;
        unused.push_back(quotable(line.name));
    }
    return unused;
}

ImportedImage importedOf(std::string_view text)
{
    const Fields fields(text);
    checkHeader(fields);
    ImportedImage imported;
    TagImage& image = imported.image;
    image.uid = uidOf(fields);
    image.dsfid = byteField(fields, "DSFID");
    image.afi = byteField(fields, "AFI");
    image.icReference = byteField(fields, "IC Reference");
    image.blockSize = blockSizeOf(fields);
    image.blocks = blocksOf(fields, blockCountOf(fields), image.blockSize);
    imported.unusedFields = unusedFields(fields);
    return imported;
}

std::string spaced(std::span<const std::uint8_t> bytes)
{
    std::string text;
    for (std::uint8_t byte : bytes) {
        if (!text.empty())
            text += ' ';
        text += byteText(byte);
    }
    return text;
}

} // namespace

protocol::Expected<ImportedImage, FileError> parseFlipperImage(std::string_view text,
                                                               std::string_view fileName)
{
    return dumpfields::readWhole(text, fileName, importedOf);
}

protocol::Expected<std::string, FormatRefusal> flipperText(const TagImage& image)
{
    if (std::optional<FormatRefusal> refusal =
            dumpfields::wholeTagRefusal(image, formatName(ImageFormat::Flipper)))
        return protocol::unexpected(*refusal);
    std::array<std::uint8_t, protocol::kUidSize> printed = image.uid.bytes;
    std::reverse(printed.begin(), printed.end());
    protocol::Bytes status;
    for (const Block& block : image.blocks)
        status.push_back(block.locked ? kLocked : 0x00);

    std::string text;
    const auto field = [&](std::string_view name, const std::string& value) {
        text += std::string(name) + ": " + value + "\n";
    };
    field("Filetype", std::string(kFileType));
    field("Version", std::string(kVersion));
    field("Device type", std::string(kIsoDevice));
    field("UID", spaced(printed));
    field("DSFID", byteText(*image.dsfid));
    field("AFI", byteText(*image.afi));
    field("IC Reference", byteText(image.icReference));
    field("Lock DSFID", "false");
    field("Lock AFI", "false");
    field("Block Count", std::to_string(image.blockCount()));
    field("Block Size", byteText(static_cast<std::uint8_t>(image.blockSize)));
    field("Data Content", spaced(rawData(image)));
    field("Security Status", spaced(status));
    return text;
}

} // namespace tagops
