#include "shared/HexPairs.h"
#include "shared/ReaderState.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace {

struct HexCase {
    const char* text; // the buffer's content, its terminating zero included
    int length;
    std::vector<unsigned char> bytes; // expected bytes from index 0
    int zeroAt;                       // where the codec writes its zero
};

class HexPairsToBytesTest : public testing::TestWithParam<HexCase> {};

TEST_P(HexPairsToBytesTest, DecodesInPlace)
{
    const HexCase& c = GetParam();
    std::array<char, 64> buffer{};
    buffer.fill('#');
    std::copy(c.text, c.text + std::char_traits<char>::length(c.text) + 1, buffer.begin());

    HexPairsToBytes(buffer.data(), c.length);

    for (std::size_t i = 0; i < c.bytes.size(); ++i)
        EXPECT_EQ(static_cast<unsigned char>(buffer[i]), c.bytes[i]) << "byte " << i;
    EXPECT_EQ(buffer[static_cast<std::size_t>(c.zeroAt)], '\0');
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HexPairsToBytesTest,
    testing::Values(HexCase{"0A1b", 4, {0x0A, 0x1B}, 2},        // mixed letter case
                    HexCase{"C0", 2, {0xC0}, 1},                //
                    HexCase{"7", 1, {0x70}, 1},                 // odd length reads the zero
                    HexCase{"1A2B3", 5, {0x1A, 0x2B, 0x30}, 3}, //
                    HexCase{"4G", 2, {0x40}, 1},                // no low digit
                    HexCase{"41G5", 4, {0x41, 0x46}, 2},        // no high digit keeps 0x41
                    HexCase{"G5", 2, {0x05}, 1},                // no high digit first: from 0
                    HexCase{"Z", 0, {'Z'}, 1},                  // length 0 keeps index 0
                    HexCase{
                        "0D00000078563412000104E0",
                        24,
                        {0x0D, 0x00, 0x00, 0x00, 0x78, 0x56, 0x34, 0x12, 0x00, 0x01, 0x04, 0xE0},
                        12}));

TEST(SignedByteTest, WidensAsASignedEightBitValue)
{
    char text[] = "C0";
    HexPairsToBytes(text, 2);
    EXPECT_EQ(SignedByte(static_cast<unsigned char>(text[0])), -64);
    EXPECT_EQ(SignedByte(0x7F), 127);
    EXPECT_EQ(SignedByte(0xFF), -1);
}

TEST(ReaderStateTest, StartsWithNoPortAndTheBroadcastAddress)
{
    ResetReaderState();
    EXPECT_EQ(g_hPort, -1);
    EXPECT_EQ(g_readerAddr, 255);
    EXPECT_EQ(g_tagType, -1);
    EXPECT_EQ(g_blockSize, 4);
    EXPECT_EQ(g_uidText[0], '\0');
}

} // namespace
