/*
 * Converts a UID between its 64-bit number and its printed hexadecimal digits, most significant
 * byte first in both directions.
 */
#include "emulator/UidText.h"

#include "protocol/HexText.h"

#include <array>

namespace emulator {
namespace {

constexpr std::size_t kUidBytes = 8;
constexpr std::uint8_t kIso15693Prefix = 0xE0;

} // namespace

std::string uidText(std::uint64_t uid)
{
    std::array<std::uint8_t, kUidBytes> bytes{};
    // Byte 0 takes the top 8 bits, a shift of 56, and byte 7 the lowest, a shift of 0.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(uid >> (8 * (kUidBytes - 1 - i)));
    return protocol::hexText(bytes);
}

std::optional<std::uint64_t> parseUid(std::string_view text)
{
    const std::optional<protocol::Bytes> bytes = protocol::parseHex(text);
    if (!bytes || bytes->size() != kUidBytes || bytes->front() != kIso15693Prefix)
        return std::nullopt;
    std::uint64_t uid = 0;
    for (const std::uint8_t byte : *bytes)
        uid = uid << 8 | byte;
    return uid;
}

} // namespace emulator
