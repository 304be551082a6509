#include "reader/Answer.h"

#include "protocol/HexText.h"

#include <cstring>

namespace reader {
Answer decodeAnswer(const char* text, std::size_t capacity)
{
    const std::size_t digits = strnlen(text, capacity);
    if (digits % 2 != 0 || digits < 10)
        return {};
    std::vector<std::uint8_t> bytes;
    bytes.reserve(digits / 2);
    for (std::size_t i = 0; i < digits; i += 2) {
        const int high = protocol::hexDigitValue(text[i]);
        const int low = protocol::hexDigitValue(text[i + 1]);
        if (high < 0 || low < 0)
            return {};
        bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
    if (bytes[0] < 4 || bytes[0] != bytes.size() - 1)
        return {};
    Answer answer;
    answer.wellFormed = true;
    answer.length = bytes[0];
    answer.address = bytes[1];
    answer.status = bytes[2];
    answer.data.assign(bytes.begin() + 3, bytes.end() - 2);
    return answer;
}

} // namespace reader
