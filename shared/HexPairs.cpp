#include "shared/HexPairs.h"

#include "protocol/HexText.h"

int HexDigitValue(char c)
{
    return protocol::hexDigitValue(c);
}

void HexPairsToBytes(char* text, int length)
{
    unsigned value = 0;
    int pairs = 0;
    for (int k = 0; 2 * k < length; ++k) {
        const int high = HexDigitValue(text[2 * k]);
        if (high >= 0)
            value = static_cast<unsigned>(high) * 16;
        const int low = HexDigitValue(text[2 * k + 1]);
        if (low >= 0)
            value += static_cast<unsigned>(low);
        text[k] = static_cast<char>(value & 0xFF);
        pairs = k + 1;
    }
    text[length >= 1 ? pairs : 1] = '\0';
}
