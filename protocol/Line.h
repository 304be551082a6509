// The serial line to the reader and the ports it is found on.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace protocol {

// 57600 baud, 8 data bits, no parity, 1 stop bit: a start bit, 8 data bits
// and a stop bit per byte, about 173.6 µs.
inline constexpr int kBaudRate = 57600;
inline constexpr int kBitsPerByte = 10;

// The time `bytes` bytes take on the line, rounded up to a whole nanosecond.
constexpr std::chrono::nanoseconds lineTime(std::size_t bytes)
{
    constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;
    const auto bits = static_cast<std::int64_t>(bytes) * kBitsPerByte * kNanosecondsPerSecond;
    return std::chrono::nanoseconds{(bits + kBaudRate - 1) / kBaudRate};
}

// The same, rounded up to a whole millisecond.
constexpr std::chrono::milliseconds wireTime(std::size_t bytes)
{
    return std::chrono::ceil<std::chrono::milliseconds>(lineTime(bytes));
}

// The ports a user chooses from: COM1 to COM9.
inline constexpr int kFirstPort = 1;
inline constexpr int kLastPort = 9;

} // namespace protocol
