#include "tagops/NdefRecords.h"

#include <array>

namespace tagops {
namespace {

using protocol::Bytes;
using protocol::Expected;
using protocol::unexpected;

// The URI record type's prefix codes: the code is the index.
constexpr std::array<std::string_view, 0x24> kUriPrefixes{
    "",
    "http://www.",
    "https://www.",
    "http://",
    "https://",
    "tel:",
    "mailto:",
    "ftp://anonymous:anonymous@",
    "ftp://ftp.",
    "ftps://",
    "sftp://",
    "smb://",
    "nfs://",
    "ftp://",
    "dav://",
    "news:",
    "telnet://",
    "imap:",
    "rtsp://",
    "urn:",
    "pop:",
    "sip:",
    "sips:",
    "tftp:",
    "btspp://",
    "btl2cap://",
    "btgoep://",
    "tcpobex://",
    "irdaobex://",
    "file://",
    "urn:epc:id:",
    "urn:epc:tag:",
    "urn:epc:pat:",
    "urn:epc:raw:",
    "urn:epc:",
    "urn:nfc:",
};

constexpr std::uint8_t kTextUtf16 = 0x80;
constexpr std::uint8_t kTextLanguageLength = 0x3F;

bool isWellKnown(const Record& record, std::string_view type)
{
    return record.tnf == Tnf::WellKnown &&
           std::string_view(reinterpret_cast<const char*>(record.type.data()),
                            record.type.size()) == type;
}

Bytes bytesOf(std::string_view text)
{
    return Bytes(text.begin(), text.end());
}

// The text's bytes where they are, for a check that only reads them.
std::span<const std::uint8_t> bytesIn(std::string_view text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string textOfBytes(std::span<const std::uint8_t> bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

void appendUtf8(std::string& out, std::uint32_t codePoint)
{
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

// UTF-16 text in UTF-8; nothing for an odd length or a lone surrogate.
std::optional<std::string> utf16ToUtf8(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() % 2 != 0)
        return std::nullopt;
    bool bigEndian = true;
    if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        bigEndian = false;
        bytes = bytes.subspan(2);
    } else if (bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
        bytes = bytes.subspan(2);
    }
    const auto unit = [&](std::size_t i) -> std::uint32_t {
        return bigEndian ? (bytes[i] << 8) | bytes[i + 1] : (bytes[i + 1] << 8) | bytes[i];
    };
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        const std::uint32_t high = unit(i);
        if (high >= 0xDC00 && high <= 0xDFFF)
            return std::nullopt;
        if (high < 0xD800 || high > 0xDBFF) {
            appendUtf8(out, high);
            continue;
        }
        if (i + 2 >= bytes.size())
            return std::nullopt;
        const std::uint32_t low = unit(i + 2);
        if (low < 0xDC00 || low > 0xDFFF)
            return std::nullopt;
        appendUtf8(out, 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00));
        i += 2;
    }
    return out;
}

// A UTF-8 sequence as its lead byte tells it.
struct Sequence {
    std::size_t follow;     // the continuation bytes after the lead
    std::uint32_t leadBits; // the code point's bits in the lead
    std::uint32_t least;    // the smallest code point of this length: below it, overlong
};

std::optional<Sequence> sequenceOf(std::uint8_t lead)
{
    if (lead < 0x80)
        return Sequence{0, lead, 0};
    if ((lead & 0xE0) == 0xC0)
        return Sequence{1, lead & 0x1Fu, 0x80};
    if ((lead & 0xF0) == 0xE0)
        return Sequence{2, lead & 0x0Fu, 0x800};
    if ((lead & 0xF8) == 0xF0)
        return Sequence{3, lead & 0x07u, 0x10000};
    return std::nullopt;
}

bool isLanguage(std::span<const std::uint8_t> bytes)
{
    if (bytes.empty() || bytes.size() > kTextLanguageLength)
        return false;
    for (std::uint8_t c : bytes)
        if (c <= 0x20 || c >= 0x7F)
            return false;
    return true;
}

} // namespace

std::optional<std::string> uriOf(const Record& record)
{
    if (!isWellKnown(record, "U") || record.payload.empty() ||
        record.payload[0] >= kUriPrefixes.size())
        return std::nullopt;
    const std::span<const std::uint8_t> rest = std::span(record.payload).subspan(1);
    if (!isUtf8(rest))
        return std::nullopt;
    return std::string(kUriPrefixes[record.payload[0]]) + textOfBytes(rest);
}

Expected<Record, std::string> uriRecord(std::string_view uri)
{
    if (!isUtf8(bytesIn(uri)))
        return unexpected(std::string("the URI is not UTF-8 text"));
    std::size_t code = 0;
    for (std::size_t i = 1; i < kUriPrefixes.size(); ++i)
        if (uri.starts_with(kUriPrefixes[i]) && kUriPrefixes[i].size() > kUriPrefixes[code].size())
            code = i;
    Bytes payload{static_cast<std::uint8_t>(code)};
    const std::string_view rest = uri.substr(kUriPrefixes[code].size());
    payload.insert(payload.end(), rest.begin(), rest.end());
    return Record{Tnf::WellKnown, bytesOf("U"), {}, std::move(payload), {}};
}

std::optional<Text> textOf(const Record& record)
{
    if (!isWellKnown(record, "T") || record.payload.empty())
        return std::nullopt;
    const std::uint8_t status = record.payload[0];
    const std::size_t languageLength = status & kTextLanguageLength;
    if (languageLength + 1 > record.payload.size())
        return std::nullopt;
    const std::span<const std::uint8_t> payload(record.payload);
    const std::span<const std::uint8_t> language = payload.subspan(1, languageLength);
    const std::span<const std::uint8_t> body = payload.subspan(1 + languageLength);
    if (!isLanguage(language))
        return std::nullopt;
    Text text{textOfBytes(language), TextEncoding::Utf8, {}};
    if (status & kTextUtf16) {
        std::optional<std::string> converted = utf16ToUtf8(body);
        if (!converted)
            return std::nullopt;
        text.encoding = TextEncoding::Utf16;
        text.text = std::move(*converted);
    } else {
        if (!isUtf8(body))
            return std::nullopt;
        text.text = textOfBytes(body);
    }
    return text;
}

Expected<Record, std::string> textRecord(std::string_view language, std::string_view text)
{
    if (!isLanguage(bytesIn(language)))
        return unexpected("the language '" + std::string(language) +
                          "' is not 1 to 63 printable ASCII characters");
    if (!isUtf8(bytesIn(text)))
        return unexpected(std::string("the text is not UTF-8"));
    Bytes payload{static_cast<std::uint8_t>(language.size())};
    payload.insert(payload.end(), language.begin(), language.end());
    payload.insert(payload.end(), text.begin(), text.end());
    return Record{Tnf::WellKnown, bytesOf("T"), {}, std::move(payload), {}};
}

bool isSmartPoster(const Record& record)
{
    return isWellKnown(record, "Sp");
}

Expected<Record, std::string> mimeRecord(std::string_view type, Bytes payload)
{
    if (type.empty() || type.size() > 255)
        return unexpected("the media type '" + std::string(type) + "' is not 1 to 255 bytes");
    return Record{Tnf::Mime, bytesOf(type), {}, std::move(payload), {}};
}

bool isUtf8(std::span<const std::uint8_t> bytes)
{
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::optional<Sequence> sequence = sequenceOf(bytes[i]);
        if (!sequence || bytes.size() - i <= sequence->follow)
            return false;
        std::uint32_t codePoint = sequence->leadBits;
        for (std::size_t k = 1; k <= sequence->follow; ++k) {
            if ((bytes[i + k] & 0xC0) != 0x80)
                return false;
            codePoint = (codePoint << 6) | (bytes[i + k] & 0x3F);
        }
        if (codePoint < sequence->least || codePoint > 0x10FFFF ||
            (codePoint >= 0xD800 && codePoint <= 0xDFFF))
            return false;
        i += sequence->follow + 1;
    }
    return true;
}

} // namespace tagops
