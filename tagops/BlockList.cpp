#include "tagops/BlockList.h"

#include "tagops/TagImage.h"

#include <algorithm>
#include <charconv>

namespace tagops {
namespace {

std::variant<int, std::string> blockNumber(std::string_view text, std::string_view item)
{
    int value = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size())
        return "'" + std::string(item) + "': not a block number";
    if (value < 0 || value >= kMaxBlocks)
        return "'" + std::string(item) + "': blocks go from 0 to " + std::to_string(kMaxBlocks - 1);
    return value;
}

} // namespace

std::variant<std::vector<int>, std::string> parseBlockList(std::string_view text)
{
    std::vector<int> blocks;
    if (text.empty())
        return std::string("no blocks named");
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        const std::string_view item = text.substr(start, comma - start);
        const std::size_t dash = item.find('-');
        const auto first = blockNumber(item.substr(0, dash), item);
        if (const auto* error = std::get_if<std::string>(&first))
            return *error;
        int last = std::get<int>(first);
        if (dash != std::string_view::npos) {
            const auto end = blockNumber(item.substr(dash + 1), item);
            if (const auto* error = std::get_if<std::string>(&end))
                return *error;
            last = std::get<int>(end);
            if (last < std::get<int>(first))
                return "'" + std::string(item) + "': a range must go upwards";
        }
        for (int block = std::get<int>(first); block <= last; ++block)
            blocks.push_back(block);
        start = comma + 1;
    }
    std::sort(blocks.begin(), blocks.end());
    blocks.erase(std::unique(blocks.begin(), blocks.end()), blocks.end());
    return blocks;
}

std::string blockListText(const std::vector<int>& blocks)
{
    std::string text;
    for (std::size_t i = 0; i < blocks.size();) {
        std::size_t end = i;
        while (end + 1 < blocks.size() && blocks[end + 1] == blocks[end] + 1)
            ++end;
        if (!text.empty())
            text += ',';
        text += std::to_string(blocks[i]);
        if (end > i)
            text += '-' + std::to_string(blocks[end]);
        i = end + 1;
    }
    return text;
}

} // namespace tagops
