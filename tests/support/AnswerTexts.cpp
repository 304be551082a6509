/*
 * Turns digit pairs into bytes and frame fields into answer text, using the protocol's own encoder
 * and checking the preconditions with assert.
 */
#include "tests/support/AnswerTexts.h"

#include "protocol/AnswerText.h"

#include <array>
#include <cassert>

namespace support {

protocol::Bytes hexBytes(std::string_view hex)
{
    assert(hex.size() % 2 == 0);
    protocol::Bytes bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(
            static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return bytes;
}

std::string answerText(std::uint8_t address, std::uint8_t status, const protocol::Bytes& data)
{
    // A one-byte length allows 256 bytes in all, at two digits each, plus the terminating zero.
    std::array<char, 2 * 256 + 1> text{};
    const bool fits = protocol::writeAnswerText(
        protocol::encodeFrame(protocol::Frame{address, status, data}), text.data(), text.size());
    assert(fits);
    (void)fits;
    return text.data();
}

} // namespace support
