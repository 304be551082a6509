// A tag's state as the words of a `show` line give it (afi=, dsfid=,
// afi-locked=, dsfid-locked=, blocks=, locks=), so that a tag that left one
// reader can be placed in another holding what was written to it.
#pragma once

#include "emulator/Tag.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace emulator {

// What the words name; an item the words leave out stays as it is.
struct TagState {
    std::optional<std::uint8_t> afi;
    std::optional<std::uint8_t> dsfid;
    std::optional<bool> afiLocked;
    std::optional<bool> dsfidLocked;
    std::optional<std::vector<std::uint8_t>> memory; // every block, block 0 first
    std::optional<std::vector<bool>> blockLocked;    // one flag a block
};

// The state that `words` give a tag of `model`, each key at most once, or
// why they give none (a key unknown or repeated, a value that is not one,
// blocks of another count or size, a locked block past the memory, a value
// for an item the model lacks).
std::variant<TagState, std::string> parseTagState(const TagProfile& model,
                                                  const std::vector<std::string>& words);

} // namespace emulator
