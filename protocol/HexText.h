// Hexadecimal text of bytes, as the reader library's answers and HexTo2Str
// write it: upper-case digits, high digit first.
#pragma once

#include <cstddef>

namespace protocol {

// Rewrites the first `n` bytes of `buffer` in place as 2n digits (nothing
// for n <= 0); writes nothing past index 2n - 1.
void renderHexInPlace(unsigned char* buffer, int n);

// Writes the 2 * size digits of `bytes` to `out` (no terminating NUL).
void renderHex(const unsigned char* bytes, std::size_t size, char* out);

} // namespace protocol
