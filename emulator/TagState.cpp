/*
 * Turns key=value words into a TagState, checked against a tag's model. parseTagState() splits
 * each word and hands the value to the reader for its key, which fills one optional of the state
 * and returns an empty string, or returns the reason it cannot. The first reason ends the parse
 * and is returned instead of the state, so a caller never gets a half-read one. Tag::restore()
 * relies on the sizes enforced here.
 */
#include "emulator/TagState.h"

#include "protocol/HexText.h"

#include <charconv>
#include <set>
#include <sstream>
#include <string_view>

namespace emulator {
namespace {

using Parsed = std::variant<TagState, std::string>;

std::vector<std::string> splitAtCommas(const std::string& text)
{
    std::vector<std::string> parts;
    std::istringstream stream(text);
    for (std::string part; std::getline(stream, part, ',');)
        parts.push_back(part);
    // std::getline() yields no empty last part after a final comma, so it is added here: "1,2,"
    // gives "1", "2" and "", and the empty part can then be refused. Empty text gives no parts at
    // all.
    if (!text.empty() && text.back() == ',')
        parts.emplace_back();
    return parts;
}

std::optional<bool> flagOf(const std::string& value)
{
    if (value == "0" || value == "1")
        return value == "1";
    return std::nullopt;
}

// An item's byte; "none" only for an item the model lacks, which takes no
// other value.
std::string readItem(const std::string& key, const std::string& value,
                     const std::optional<std::uint8_t>& ofModel, std::optional<std::uint8_t>& item)
{
    // On "none" `item` stays empty, which Tag::restore() takes as no change.
    if (!ofModel)
        return value == "none" ? std::string{} : "the tag has no " + key + ": " + value;
    // The length test comes first so that a longer run of digits, which could hold several bytes,
    // is refused rather than cut to its first.
    const std::optional<protocol::Bytes> byte =
        value.size() == 2 ? protocol::parseHex(value) : std::nullopt;
    if (!byte)
        return "not a byte (two hexadecimal digits): " + key + "=" + value;
    item = byte->front();
    return {};
}

std::string readFlag(const std::string& key, const std::string& value, bool itemExists,
                     std::optional<bool>& flag)
{
    flag = flagOf(value);
    if (!flag)
        return "not 0 or 1: " + key + "=" + value;
    // A 0 is accepted for an item the model lacks, as it locks nothing; only a 1 is refused.
    if (*flag && !itemExists)
        return "the tag has no item to lock: " + key + "=" + value;
    return {};
}

// The value must give the whole memory, one hexadecimal part for each block: a model of 2 blocks
// of 4 bytes takes "00010203,04050607". `memory` is set only once the last block has passed.
std::string readBlocks(const TagProfile& model, const std::string& value,
                       std::optional<std::vector<std::uint8_t>>& memory)
{
    const std::vector<std::string> blocks = splitAtCommas(value);
    if (blocks.size() != static_cast<std::size_t>(model.blockCount))
        return std::to_string(blocks.size()) + " blocks, a " + model.name + " has " +
               std::to_string(model.blockCount);
    std::vector<std::uint8_t> bytes;
    for (std::size_t block = 0; block < blocks.size(); ++block) {
        const std::optional<protocol::Bytes> data = protocol::parseHex(blocks[block]);
        if (!data || data->size() != static_cast<std::size_t>(model.blockSize))
            return "block " + std::to_string(block) + " is not " + std::to_string(model.blockSize) +
                   " bytes: " + blocks[block];
        bytes.insert(bytes.end(), data->begin(), data->end());
    }
    memory = std::move(bytes);
    return {};
}

std::string readLocks(const TagProfile& model, const std::string& value,
                      std::optional<std::vector<bool>>& blockLocked)
{
    // Starts with no block locked, so the value is the complete list: a block it leaves out ends
    // up unlocked, even one the model's profile locks. Leaving out the key instead keeps the tag's
    // locks.
    std::vector<bool> locked(static_cast<std::size_t>(model.blockCount));
    if (value != "none") {
        for (const std::string& number : splitAtCommas(value)) {
            int block = -1;
            const auto [end, error] =
                std::from_chars(number.data(), number.data() + number.size(), block);
            // std::from_chars() stops at the first character that is no digit and still reports
            // success, so "3x" is caught only by comparing `end` with the end of the text. The
            // range test must come before the number is used as an index; a block named twice does
            // no harm.
            if (number.empty() || error != std::errc{} || end != number.data() + number.size() ||
                block < 0 || block >= model.blockCount)
                return "not a block of a " + model.name + ": " + number;
            locked[static_cast<std::size_t>(block)] = true;
        }
    }
    blockLocked = std::move(locked);
    return {};
}

} // namespace

std::variant<TagState, std::string> parseTagState(const TagProfile& model,
                                                  const std::vector<std::string>& words)
{
    TagState state;
    std::set<std::string> seen;
    for (const std::string& word : words) {
        // Splits at the first equals sign, so a later one stays in the value. A word without one
        // is all key, with an empty value.
        const std::size_t equals = word.find('=');
        const std::string key = word.substr(0, equals);
        const std::string value = equals == std::string::npos ? "" : word.substr(equals + 1);
        // The key is recorded before it is known to be valid, so an unknown key is reported at its
        // first use.
        if (!seen.insert(key).second)
            return "given twice: " + key;
        std::string why;
        if (key == "afi")
            why = readItem(key, value, model.afi, state.afi);
        else if (key == "dsfid")
            why = readItem(key, value, model.dsfid, state.dsfid);
        else if (key == "afi-locked")
            why = readFlag(key, value, model.afi.has_value(), state.afiLocked);
        else if (key == "dsfid-locked")
            why = readFlag(key, value, model.dsfid.has_value(), state.dsfidLocked);
        else if (key == "blocks")
            why = readBlocks(model, value, state.memory);
        else if (key == "locks")
            why = readLocks(model, value, state.blockLocked);
        else
            why = "not a state of a tag: " + word;
        if (!why.empty())
            return why;
    }
    // With no words the state is empty, and restoring it changes nothing.
    return state;
}

} // namespace emulator
