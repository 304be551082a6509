#include "tagops/LineWords.h"

#include "tagops/DumpFields.h"

#include <algorithm>

namespace tagops {

std::string quotedText(std::string_view text)
{
    return '"' + dumpfields::quotable(text) + '"';
}

std::string blockRangeText(int first, int count)
{
    return count == 1
               ? "block " + std::to_string(first)
               : "blocks " + std::to_string(first) + " to " + std::to_string(first + count - 1);
}

std::string byteCountText(std::size_t count)
{
    return std::to_string(count) + (count == 1 ? " byte" : " bytes");
}

std::size_t characterNumber(std::string_view text, std::size_t at)
{
    return 1 + static_cast<std::size_t>(std::count_if(text.begin(), text.begin() + at, [](char c) {
               return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
           }));
}

} // namespace tagops
