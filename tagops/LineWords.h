// The words a production line's faults share, so that the template's reader,
// the records' reader and the records' checks say a thing the same way.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tagops {

// A text from a file in double quotes, as an error line may repeat it
// (dumpfields::quotable): "\"serial\"".
std::string quotedText(std::string_view text);

// "block 10", "blocks 10 to 11": `count` blocks from `first` on, `count` at
// least 1.
std::string blockRangeText(int first, int count);

// "1 byte", "16 bytes".
std::string byteCountText(std::size_t count);

// The number of the character (1 for the first) that starts at byte `at` of
// a UTF-8 text, as a fault names it.
std::size_t characterNumber(std::string_view text, std::size_t at);

} // namespace tagops
