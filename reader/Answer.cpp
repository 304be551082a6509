#include "reader/Answer.h"

#include <cstring>

namespace reader {
namespace {

int digitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace

Answer decodeAnswer(const char* text, std::size_t capacity)
{
    const std::size_t digits = strnlen(text, capacity);
    if (digits % 2 != 0 || digits < 10)
        return {};
    std::vector<std::uint8_t> bytes;
    bytes.reserve(digits / 2);
    for (std::size_t i = 0; i < digits; i += 2) {
        const int high = digitValue(text[i]);
        const int low = digitValue(text[i + 1]);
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
