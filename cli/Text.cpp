#include "cli/Text.h"

#include <algorithm>

namespace cli {

Json byteJson(const std::optional<std::uint8_t>& byte)
{
    return byte ? Json(byteText(*byte)) : Json(nullptr);
}

std::string table(const std::vector<std::pair<std::string, std::string>>& rows)
{
    std::size_t width = 0;
    for (const auto& row : rows)
        width = std::max(width, row.first.size());
    std::string text;
    for (const auto& [label, value] : rows) {
        if (!text.empty())
            text += "\n";
        text += label + std::string(width + 2 - label.size(), ' ') + value;
    }
    return text;
}

} // namespace cli
