/*
 * Renders answer frames as hexadecimal text in a caller's buffer, encoding a bare status as a full
 * frame first.
 */
#include "protocol/AnswerText.h"

#include "protocol/HexText.h"

#include <cstring>

namespace protocol {

bool writeAnswerText(std::span<const std::uint8_t> frame, char* buffer, std::size_t size)
{
    // Clearing first supplies the terminator and the padding, since renderHex() writes digits
    // only.
    std::memset(buffer, 0, size);
    const std::size_t digits = 2 * frame.size();
    // A 6-byte frame needs 13 characters: 12 digits and the NUL.
    if (digits + 1 > size)
        return false;
    protocol::renderHex(frame.data(), frame.size(), buffer);
    return true;
}

void writeStatusText(std::uint8_t address, std::uint8_t status, char* buffer, std::size_t size)
{
    writeAnswerText(encodeFrame(Frame{address, status, {}}), buffer, size);
}

} // namespace protocol
