// Answer texts for tests, built as the reader library builds them: the frame
// through the protocol code (protocol::encodeFrame, with its CRC), its text
// through protocol::writeAnswerText.
#pragma once

#include "protocol/Frame.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace support {

// The bytes that a text of hexadecimal digit pairs names ("0104E0").
protocol::Bytes hexBytes(std::string_view hex);

// The text of the answer frame from `address` with `status` and `data`.
std::string answerText(std::uint8_t address, std::uint8_t status, const protocol::Bytes& data = {});

// A successful answer from `address` carrying `data`.
inline std::string successText(std::uint8_t address, const protocol::Bytes& data = {})
{
    return answerText(address, 0x00, data);
}

} // namespace support
