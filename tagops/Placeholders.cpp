/*
 * Splits a text into literal pieces and placeholders in braces, and fills the placeholders with a
 * tag's UID, a record's number and its columns. parsePlaceholders does the only scan;
 * placeholderColumns and expandPlaceholders both work on its pieces, so they agree on what counts
 * as a placeholder. Whether a column exists is found out only on expanding.
 */
#include "tagops/Placeholders.h"

#include "tagops/DumpFields.h"
#include "tagops/LineWords.h"

#include <algorithm>
#include <cstdio>

namespace tagops {
namespace {

using protocol::unexpected;

constexpr std::string_view kUid = "uid";
constexpr std::string_view kNumber = "n";

protocol::Unexpected<PlaceholderFault> fault(std::string message)
{
    return unexpected(PlaceholderFault{std::move(message)});
}

std::string where(std::string_view text, std::size_t at)
{
    return "character " + std::to_string(characterNumber(text, at));
}

// The width of {n:0W}: "0" and then W, from 1 to kMostNumberWidth, without
// a leading zero of its own.
std::optional<int> numberWidth(std::string_view form)
{
    // "06" gives 6 and "012" gives 12, while "6", "0" and "006" are refused. With two digits at
    // most after the 0, the sum below cannot overflow.
    if (form.size() < 2 || form.size() > 3 || form[0] != '0' || form[1] == '0')
        return std::nullopt;
    int width = 0;
    for (char c : form.substr(1)) {
        if (c < '0' || c > '9')
            return std::nullopt;
        width = width * 10 + (c - '0');
    }
    if (width > kMostNumberWidth)
        return std::nullopt;
    return width;
}

// The placeholder between a pair of braces; `at` is the opening brace's byte.
protocol::Expected<Placeholder, PlaceholderFault>
placeholderOf(std::string_view inside, std::string_view text, std::size_t at)
{
    const std::string shown = '{' + dumpfields::quotable(inside) + '}';
    if (inside.empty())
        return fault("the placeholder {} at " + where(text, at) + " names nothing");
    const std::size_t colon = inside.find(':');
    const std::string_view name = inside.substr(0, colon);
    if (colon != std::string_view::npos) {
        // Also catches {uid:04} and {:06}. Since the first colon ends the name, a column with a
        // colon in its name cannot be reached.
        if (name != kNumber)
            return fault(shown + " at " + where(text, at) + ": only {n} takes a width, as {n:06}");
        const std::optional<int> width = numberWidth(inside.substr(colon + 1));
        if (!width)
            return fault(shown + " at " + where(text, at) +
                         ": a width is written {n:0W}, W from 1 to " +
                         std::to_string(kMostNumberWidth));
        return Placeholder{Placeholder::Kind::Number, {}, *width};
    }
    if (name == kUid)
        return Placeholder{Placeholder::Kind::Uid, {}, 0};
    if (name == kNumber)
        return Placeholder{Placeholder::Kind::Number, {}, 0};
    // Any other name is a column, taken exactly as written: {N} and { n } are columns, not the
    // number.
    return Placeholder{Placeholder::Kind::Column, std::string(name), 0};
}

// Pads with zeros up to the width but never shortens: 42 at width 6 gives 000042, 1234567 stays
// whole, and width 0 pads nothing. A long long takes 20 characters at most; the buffer asks that
// kMostNumberWidth stays below 64.
std::string numberText(long long number, int width)
{
    char text[64];
    std::snprintf(text, sizeof text, "%0*lld", width, number);
    return text;
}

} // namespace

// Goes through the text once, gathering literal characters until a placeholder or the end closes
// them off. "A{n:03}{{" gives the literal A, the number with width 3 and the literal {.
protocol::Expected<std::vector<TextPiece>, PlaceholderFault>
parsePlaceholders(std::string_view text)
{
    std::vector<TextPiece> pieces;
    std::string literal;
    // Skips an empty literal, so placeholders side by side have no piece between them; the
    // exchange leaves `literal` empty for the next run.
    const auto endLiteral = [&] {
        if (!literal.empty())
            pieces.push_back({std::exchange(literal, {}), std::nullopt});
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Pairs are taken from the left: in {{{n}}} the first two braces are a literal {, the
        // third opens the placeholder, and the last two are a literal }.
        const bool doubled = i + 1 < text.size() && text[i + 1] == c;
        if (c == '}') {
            if (!doubled)
                return fault("the } at " + where(text, i) +
                             " closes no placeholder (a brace of the text is written }})");
            literal += c;
            ++i;
        } else if (c == '{' && doubled) {
            literal += c;
            ++i;
        } else if (c == '{') {
            // Stops at either brace, so another { before the closing one is a fault and no name
            // can contain a brace.
            const std::size_t close = text.find_first_of("{}", i + 1);
            if (close == std::string_view::npos || text[close] == '{')
                return fault("the { at " + where(text, i) +
                             " is not closed (a brace of the text is written {{)");
            protocol::Expected<Placeholder, PlaceholderFault> placeholder =
                placeholderOf(text.substr(i + 1, close - i - 1), text, i);
            if (!placeholder)
                return unexpected(placeholder.error());
            endLiteral();
            pieces.push_back({{}, std::move(*placeholder)});
            // Set to the closing brace, which the loop's own step then passes.
            i = close;
        } else {
            literal += c;
        }
    }
    endLiteral();
    return pieces;
}

// Lists each column once, in the order of first use, without {uid} and {n}. A faulty text gives an
// empty list and no fault, so an empty result does not prove the text valid.
std::vector<std::string> placeholderColumns(std::string_view text)
{
    std::vector<std::string> columns;
    const protocol::Expected<std::vector<TextPiece>, PlaceholderFault> pieces =
        parsePlaceholders(text);
    if (!pieces)
        return columns;
    for (const TextPiece& piece : *pieces)
        if (piece.placeholder && piece.placeholder->kind == Placeholder::Kind::Column &&
            std::find(columns.begin(), columns.end(), piece.placeholder->column) == columns.end())
            columns.push_back(piece.placeholder->column);
    return columns;
}

// Values go in as they are and are not scanned again: a column holding {n} puts those three
// characters into the result. A fault returns no partial text.
protocol::Expected<std::string, PlaceholderFault>
expandPlaceholders(std::string_view text, const PlaceholderValues& values)
{
    const protocol::Expected<std::vector<TextPiece>, PlaceholderFault> pieces =
        parsePlaceholders(text);
    if (!pieces)
        return unexpected(pieces.error());
    std::string expanded;
    for (const TextPiece& piece : *pieces) {
        if (!piece.placeholder) {
            expanded += piece.literal;
            continue;
        }
        const Placeholder& placeholder = *piece.placeholder;
        switch (placeholder.kind) {
        case Placeholder::Kind::Uid:
            expanded += reader::isoText(values.uid);
            break;
        case Placeholder::Kind::Number:
            expanded += numberText(values.number, placeholder.width);
            break;
        case Placeholder::Kind::Column: {
            const auto value = values.columns.find(placeholder.column);
            if (value == values.columns.end())
                return fault("no column " + quotedText(placeholder.column));
            expanded += value->second;
            break;
        }
        }
    }
    return expanded;
}

} // namespace tagops
