// The placeholders of a line template's texts, and the one expansion of a
// text for a record and a tag:
//
//   {column}   the value of that column of the records' header row
//   {uid}      the tag's UID, E0 first, 16 upper-case hex digits
//   {n}        the record's number in decimal
//   {n:0W}     the same, zero padded to W digits at least ({n:06}: 000042)
//   {{ and }}  a brace of the text itself
//
// {uid} and {n} always mean the tag and the number: a column named "uid" or
// "n", or one whose name holds a brace or a colon, is named by no
// placeholder.
#pragma once

#include "protocol/Expected.h"
#include "reader/Uid.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tagops {

// The widest {n:0W}.
inline constexpr int kMostNumberWidth = 32;

struct Placeholder {
    enum class Kind { Column, Uid, Number };
    Kind kind = Kind::Column;
    std::string column; // Column: its name
    int width = 0;      // Number: the least digits, zero padded; 0: as many as it has

    bool operator==(const Placeholder&) const = default;
};

// Why a text is no text of placeholders, or cannot be expanded, for people.
struct PlaceholderFault {
    std::string message;

    bool operator==(const PlaceholderFault&) const = default;
};

// A text as literal pieces and placeholders, in order: each piece is one or
// the other.
struct TextPiece {
    std::string literal; // braces undoubled
    std::optional<Placeholder> placeholder;

    bool operator==(const TextPiece&) const = default;
};

// The pieces of `text`, or why it is no text of placeholders, for people:
// "the { at character 12 is not closed".
protocol::Expected<std::vector<TextPiece>, PlaceholderFault>
parsePlaceholders(std::string_view text);

// The columns that the placeholders of `text` name, in order, each once;
// none for a text that parsePlaceholders refuses.
std::vector<std::string> placeholderColumns(std::string_view text);

// What the placeholders stand for.
struct PlaceholderValues {
    const std::map<std::string, std::string>& columns;
    const reader::Uid& uid;
    long long number = 0;
};

// `text` with each placeholder replaced by its value; or why it cannot be:
// a fault of the text (parsePlaceholders), or a column `values` lacks
// ("no column \"lot\"").
protocol::Expected<std::string, PlaceholderFault>
expandPlaceholders(std::string_view text, const PlaceholderValues& values);

} // namespace tagops
