// The frame check of the reader protocol: CRC-16 with the reflected
// polynomial 0x8408, initial value 0xFFFF and no final XOR. On the wire the
// low byte goes first. The check value of "123456789" is 0x6F91.
#pragma once

#include <cstdint>
#include <span>

namespace protocol {

std::uint16_t crc16(std::span<const std::uint8_t> bytes);

} // namespace protocol
