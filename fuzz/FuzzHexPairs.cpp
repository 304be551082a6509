// The hex-pair codec with any text and length, in a buffer of exactly the
// size its contract asks for (on the heap, so that a byte past it is a
// finding): the bytes it writes, its terminating zero, and nothing changed
// past them.
#include "ByteStream.h"
#include "FuzzCheck.h"

#include "shared/HexPairs.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::ByteReader in({data, size});
    const int length = in.inRange(-3, 512);
    const int pairs = length > 0 ? (length + 1) / 2 : 0;
    // Indexes 0 to max(length, ceil(length / 2), 1).
    const std::size_t room = static_cast<std::size_t>(std::max({length, pairs, 1})) + 1;
    const std::vector<std::uint8_t> given = in.bytes(room);
    std::vector<char> original(given.begin(), given.end());
    original.resize(room, '0');

    auto text = std::make_unique<char[]>(room);
    std::memcpy(text.get(), original.data(), room);
    HexPairsToBytes(text.get(), length);

    const std::size_t zeroAt = length >= 1 ? static_cast<std::size_t>(pairs) : 1;
    FUZZ_CHECK(text[zeroAt] == '\0');
    for (std::size_t i = zeroAt + 1; i < room; ++i)
        FUZZ_CHECK(text[i] == original[i]);
    if (length < 1)
        FUZZ_CHECK(text[0] == original[0]);

    // A pair of two digits is that byte, whatever came before it.
    for (int k = 0; k < pairs; ++k) {
        const int high = HexDigitValue(original[2 * k]);
        const int low = HexDigitValue(original[2 * k + 1]);
        if (high >= 0 && low >= 0)
            FUZZ_CHECK(static_cast<unsigned char>(text[k]) == high * 16 + low);
    }
    return 0;
}
