// How ondrik-cli writes values for people and scripts: bytes as two
// upper-case hex digits, and results as rows of a label and a value.
#pragma once

#include "cli/ExitCode.h"

#include "protocol/HexText.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace cli {

// "0A"; "0A", or "none" for a tag without the item.
using protocol::byteText;
using protocol::byteTextOrNone;
// "0A", or null.
Json byteJson(const std::optional<std::uint8_t>& byte);

// Rows of a label and a value, the values in one column, without the last
// line's end.
std::string table(const std::vector<std::pair<std::string, std::string>>& rows);

} // namespace cli
