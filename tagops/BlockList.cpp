#include "tagops/BlockList.h"

#include "protocol/Decimal.h"
#include "protocol/Protocol.h"

#include <algorithm>

namespace tagops {
namespace {

using protocol::unexpected;

protocol::Expected<int, std::string> blockNumber(std::string_view text, std::string_view item)
{
    const protocol::Expected<int, protocol::DecimalFault> number =
        protocol::parseDecimal(text, 0, protocol::kLastBlock);
    if (number)
        return *number;
    if (number.error() == protocol::DecimalFault::NotANumber)
        return unexpected('\'' + std::string(item) + "': not a block number");
    return unexpected('\'' + std::string(item) + "': blocks go from 0 to " +
                      std::to_string(protocol::kLastBlock));
}

} // namespace

protocol::Expected<BlockRange, std::string> parseBlockRange(std::string_view item)
{
    const std::size_t dash = item.find('-');
    const protocol::Expected<int, std::string> first = blockNumber(item.substr(0, dash), item);
    if (!first)
        return unexpected(first.error());
    if (dash == std::string_view::npos)
        return BlockRange{*first, *first};
    const protocol::Expected<int, std::string> last = blockNumber(item.substr(dash + 1), item);
    if (!last)
        return unexpected(last.error());
    if (*last < *first)
        return unexpected('\'' + std::string(item) + "': a range must go upwards");
    return BlockRange{*first, *last};
}

protocol::Expected<std::vector<int>, std::string> parseBlockList(std::string_view text)
{
    std::vector<int> blocks;
    if (text.empty())
        return unexpected(std::string("no blocks named"));
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        const protocol::Expected<BlockRange, std::string> range =
            parseBlockRange(text.substr(start, comma - start));
        if (!range)
            return unexpected(range.error());
        for (int block = range->first; block <= range->last; ++block)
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
