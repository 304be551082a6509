#include "tagops/LineTemplate.h"

#include "tagops/AnyImageFile.h"
#include "tagops/BlockList.h"
#include "tagops/DumpFields.h"
#include "tagops/JsonText.h"
#include "tagops/LineWords.h"
#include "tagops/NdefRecords.h"
#include "tagops/Placeholders.h"

#include "protocol/HexText.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <utility>

namespace tagops {
namespace {

using Json = nlohmann::ordered_json;
using dumpfields::quotable;
using dumpfields::Refusal;
using dumpfields::refuse;

constexpr std::array<std::pair<std::string_view, FieldTemplate::As>, 4> kFieldKinds{{
    {"ascii", FieldTemplate::As::Ascii},
    {"utf8", FieldTemplate::As::Utf8},
    {"hex", FieldTemplate::As::Hex},
    {"number", FieldTemplate::As::Number},
}};

// More NDEF records than a tag's memory holds: it has 2048 bytes at most,
// and a record takes 4 at least (a header, the lengths of its type and its
// payload, a type of one byte).
constexpr std::size_t kMostNdefRecords = 512;

std::string member(const std::string& object, std::string_view key)
{
    return object.empty() ? std::string(key) : object + "." + std::string(key);
}

std::string element(const std::string& array, std::size_t index)
{
    return array + "[" + std::to_string(index) + "]";
}

// An object whose members are all among `names`; a member it lacks is
// nothing, and `required` refuses it.
class Members {
public:
    Members(const Json& object, std::string path, std::initializer_list<std::string_view> names)
        : m_object(object), m_path(std::move(path))
    {
        if (!object.is_object())
            refuse(m_path, "expected an object");
        for (const auto& [key, value] : object.items())
            if (std::find(names.begin(), names.end(), key) == names.end())
                refuse(member(m_path, quotable(key)), "unknown field");
    }

    const Json* optional(std::string_view name) const
    {
        const auto found = m_object.find(std::string(name));
        return found == m_object.end() ? nullptr : &*found;
    }
    const Json& required(std::string_view name) const
    {
        const Json* value = optional(name);
        if (!value)
            refuse(field(name), "missing");
        return *value;
    }
    bool has(std::string_view name) const { return optional(name) != nullptr; }
    std::string field(std::string_view name) const { return member(m_path, name); }

private:
    const Json& m_object;
    std::string m_path;
};

const std::string& textOf(const Json& value, const std::string& field)
{
    if (!value.is_string())
        refuse(field, "expected a text");
    return value.get_ref<const std::string&>();
}

// A text whose placeholders parsePlaceholders takes.
std::string placeholderText(const Json& value, const std::string& field)
{
    const std::string& text = textOf(value, field);
    if (const auto pieces = parsePlaceholders(text); !pieces)
        refuse(field, pieces.error().message);
    return text;
}

int wholeNumberIn(const Json& value, const std::string& field, long long least, long long most)
{
    if (!value.is_number_integer())
        refuse(field, "expected a whole number");
    // A number past the range of long long is past `most`.
    const bool inRange = value.is_number_unsigned() ? value.get<unsigned long long>() <=
                                                          static_cast<unsigned long long>(most)
                                                    : value.get<long long>() <= most;
    if (!inRange || value.get<long long>() < least)
        refuse(field, value.dump() + " is out of range (" + std::to_string(least) + " to " +
                          std::to_string(most) + ")");
    return static_cast<int>(value.get<long long>());
}

bool flagOf(const Json& value, const std::string& field)
{
    if (!value.is_boolean())
        refuse(field, "expected true or false");
    return value.get<bool>();
}

NdefRecordTemplate ndefRecordOf(const Json& value, const std::string& path)
{
    if (!value.is_object())
        refuse(path, "expected an object");
    const int kinds = static_cast<int>(value.contains("uri")) +
                      static_cast<int>(value.contains("text")) +
                      static_cast<int>(value.contains("mime"));
    if (kinds != 1)
        refuse(path, "expected one of uri, text (with lang) or mime (with value)");
    NdefRecordTemplate record;
    if (value.contains("uri")) {
        const Members members(value, path, {"uri"});
        record.kind = NdefRecordTemplate::Kind::Uri;
        record.value = placeholderText(members.required("uri"), members.field("uri"));
    } else if (value.contains("text")) {
        const Members members(value, path, {"text", "lang"});
        record.kind = NdefRecordTemplate::Kind::Text;
        record.value = placeholderText(members.required("text"), members.field("text"));
        record.language = textOf(members.required("lang"), members.field("lang"));
        if (!textRecord(record.language, ""))
            refuse(members.field("lang"),
                   quotedText(record.language) + ", expected 1 to 63 printable ASCII characters");
    } else {
        const Members members(value, path, {"mime", "value"});
        record.kind = NdefRecordTemplate::Kind::Mime;
        record.type = textOf(members.required("mime"), members.field("mime"));
        if (!mimeRecord(record.type, {}))
            refuse(members.field("mime"), "expected a media type of 1 to 255 bytes");
        record.value = placeholderText(members.required("value"), members.field("value"));
    }
    return record;
}

std::vector<NdefRecordTemplate> ndefOf(const Json& value, const std::string& field)
{
    if (!value.is_array())
        refuse(field, "expected a list of records");
    if (value.size() > kMostNdefRecords)
        refuse(field, std::to_string(value.size()) + " records, more than any tag holds (" +
                          std::to_string(kMostNdefRecords) + ")");
    std::vector<NdefRecordTemplate> records;
    for (std::size_t i = 0; i < value.size(); ++i)
        records.push_back(ndefRecordOf(value[i], element(field, i)));
    return records;
}

FieldTemplate::As fieldKindOf(const Json& value, const std::string& field)
{
    const std::string& name = textOf(value, field);
    for (const auto& [text, as] : kFieldKinds)
        if (name == text)
            return as;
    refuse(field, quotedText(name) + ", expected ascii, utf8, hex or number");
}

std::uint8_t padOf(const Json& value, const std::string& field)
{
    if (!value.is_string())
        refuse(field, "expected a text of 2 hex digits");
    return dumpfields::hexDigits(value.get_ref<const std::string&>(), field, 2).front();
}

FieldTemplate fieldOf(const Json& value, const std::string& path)
{
    const Members members(value, path, {"value", "first_block", "blocks", "as", "pad"});
    FieldTemplate field;
    field.value = placeholderText(members.required("value"), members.field("value"));
    field.firstBlock = wholeNumberIn(members.required("first_block"), members.field("first_block"),
                                     0, kMaxBlocks - 1);
    field.blocks =
        wholeNumberIn(members.required("blocks"), members.field("blocks"), 1, kMaxBlocks);
    if (!endsByLastBlock(field.firstBlock, field.blocks))
        refuse(members.field("blocks"), std::to_string(field.blocks) + " blocks from block " +
                                            std::to_string(field.firstBlock) + " go past block " +
                                            std::to_string(kMaxBlocks - 1));
    field.as = fieldKindOf(members.required("as"), members.field("as"));
    if (const Json* pad = members.optional("pad"))
        field.pad = padOf(*pad, members.field("pad"));
    return field;
}

std::vector<FieldTemplate> fieldsOf(const Json& value, const std::string& path)
{
    if (!value.is_array())
        refuse(path, "expected a list of fields");
    std::vector<FieldTemplate> fields;
    for (std::size_t i = 0; i < value.size(); ++i) {
        FieldTemplate field = fieldOf(value[i], element(path, i));
        for (std::size_t k = 0; k < fields.size(); ++k)
            if (field.firstBlock < fields[k].firstBlock + fields[k].blocks &&
                fields[k].firstBlock < field.firstBlock + field.blocks)
                refuse(element(path, i),
                       blockRangeText(field.firstBlock, field.blocks) + " overlap " +
                           element(path, k) + "'s " +
                           blockRangeText(fields[k].firstBlock, fields[k].blocks));
        fields.push_back(std::move(field));
    }
    return fields;
}

std::vector<int> lockBlocksOf(const Json& value, const std::string& field)
{
    const std::string& text = textOf(value, field);
    if (text.empty())
        return {};
    protocol::Expected<std::vector<int>, std::string> blocks = parseBlockList(text);
    if (!blocks)
        refuse(field, quotable(blocks.error()));
    return std::move(*blocks);
}

LineTemplateText templateOf(const Json& json)
{
    if (!json.is_object())
        refuse("", "expected a JSON object");
    const Members members(
        json, "", {"image", "ndef", "fields", "lock_blocks", "lock_afi", "lock_dsfid", "key"});
    LineTemplateText text;
    LineTemplate& lineTemplate = text.lineTemplate;
    if (const Json* image = members.optional("image")) {
        text.imagePath = textOf(*image, "image");
        if (text.imagePath->empty())
            refuse("image", "expected the path of an image file");
    }
    if (const Json* ndef = members.optional("ndef"))
        lineTemplate.ndef = ndefOf(*ndef, "ndef");
    if (const Json* fields = members.optional("fields"))
        lineTemplate.fields = fieldsOf(*fields, "fields");
    if (const Json* blocks = members.optional("lock_blocks"))
        lineTemplate.lockBlocks = lockBlocksOf(*blocks, "lock_blocks");
    if (const Json* afi = members.optional("lock_afi"))
        lineTemplate.lockAfi = flagOf(*afi, "lock_afi");
    if (const Json* dsfid = members.optional("lock_dsfid"))
        lineTemplate.lockDsfid = flagOf(*dsfid, "lock_dsfid");
    if (const Json* key = members.optional("key")) {
        lineTemplate.key = textOf(*key, "key");
        if (lineTemplate.key->empty())
            refuse("key", "expected the name of a column");
    }
    return text;
}

FileError fileFailure(const std::filesystem::path& path, const std::string& what)
{
    return {path.string() + ": " + what};
}

// The text of the file at `path`, read whole up to the largest template.
protocol::Expected<std::string, FileError> templateFileText(const std::filesystem::path& path)
{
    std::error_code error;
    if (std::filesystem::is_directory(path, error))
        return protocol::unexpected(fileFailure(path, "is a folder, not a file"));
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return protocol::unexpected(
            fileFailure(path, std::string("cannot open: ") + std::strerror(errno)));
    std::string text(kMaxLineTemplateSize + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (in.bad())
        return protocol::unexpected(fileFailure(path, "cannot read"));
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

} // namespace

protocol::Expected<LineTemplateText, FileError> parseLineTemplate(std::string_view text,
                                                                  std::string_view name)
{
    try {
        if (text.size() > kMaxLineTemplateSize)
            refuse("", "larger than any template (more than " +
                           std::to_string(kMaxLineTemplateSize) + " bytes)");
        const protocol::Expected<Json, Refusal> json = parseJsonText<Json>(text);
        if (!json)
            throw json.error();
        return templateOf(*json);
    } catch (const Refusal& refusal) {
        return protocol::unexpected(dumpfields::errorLine(name, refusal));
    }
}

protocol::Expected<LineTemplate, FileError> readLineTemplate(const std::filesystem::path& path)
{
    const protocol::Expected<std::string, FileError> text = templateFileText(path);
    if (!text)
        return protocol::unexpected(text.error());
    protocol::Expected<LineTemplateText, FileError> parsed =
        parseLineTemplate(*text, path.string());
    if (!parsed)
        return protocol::unexpected(parsed.error());
    LineTemplate lineTemplate = std::move(parsed->lineTemplate);
    if (parsed->imagePath) {
        const protocol::Expected<FormatRead, FileError> image =
            readAnyImageFile(path.parent_path() / *parsed->imagePath);
        if (!image)
            return protocol::unexpected(
                FileError{path.string() + ": image: " + image.error().message});
        lineTemplate.image = image->imported.image;
    }
    return lineTemplate;
}

} // namespace tagops
