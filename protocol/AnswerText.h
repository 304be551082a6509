// The answer text that the reader library hands its callers: every byte of
// the answer frame as two upper-case hexadecimal digits, a terminating NUL,
// and NULs up to the end of the caller's buffer.
#pragma once

#include "protocol/Frame.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace protocol {

// Writes the text of `frame` into `buffer` of `size` characters and fills
// the rest with NULs. Returns false, and leaves the buffer all NULs, when the
// text and its NUL would not fit. Never writes past buffer[size - 1].
bool writeAnswerText(std::span<const std::uint8_t> frame, char* buffer, std::size_t size);

// Writes the text of a data-less answer frame with `status` from `address`:
// the failure frames that the library writes in place of a usable answer.
void writeStatusText(std::uint8_t address, std::uint8_t status, char* buffer, std::size_t size);

} // namespace protocol
