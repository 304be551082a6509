#include "protocol/HexText.h"

namespace protocol {
namespace {
constexpr char kDigits[] = "0123456789ABCDEF";
}

void renderHexInPlace(unsigned char* buffer, int n)
{
    // From the last byte down, so that no byte is overwritten before it is read.
    for (int i = n - 1; i >= 0; --i) {
        const unsigned char byte = buffer[i];
        buffer[2 * i] = static_cast<unsigned char>(kDigits[byte >> 4]);
        buffer[2 * i + 1] = static_cast<unsigned char>(kDigits[byte & 0x0F]);
    }
}

void renderHex(const unsigned char* bytes, std::size_t size, char* out)
{
    for (std::size_t i = 0; i < size; ++i) {
        out[2 * i] = kDigits[bytes[i] >> 4];
        out[2 * i + 1] = kDigits[bytes[i] & 0x0F];
    }
}

} // namespace protocol
