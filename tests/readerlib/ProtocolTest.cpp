/*
 * Checks the wire format by itself, without emulator or port: the CRC, the encoding and decoding
 * of frames, and the hex text handed to callers. Frames are written as hex strings and turned into
 * bytes by one helper, so they can be compared with traces directly. The buffer tests place a
 * marker byte just past the size they pass, to show that nothing is written beyond it.
 */
#include "protocol/AnswerText.h"
#include "protocol/Crc16.h"
#include "protocol/Frame.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string_view>

namespace {

using protocol::Bytes;

// Takes two digits at a time, so "04FF" gives 0x04 and 0xFF. An odd last digit is dropped without
// notice, and text that is not hex makes stoi throw.
Bytes bytesOf(std::string_view hex)
{
    Bytes bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(
            static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return bytes;
}

TEST(Crc16, ChecksTheStandardText)
{
    const std::string_view text = "123456789";
    EXPECT_EQ(protocol::crc16(Bytes(text.begin(), text.end())), 0x6F91);
}

// The frames that docs/protocol.md shows, and the inventory answer with the
// UID E0 04 01 00 12 34 56 78.
TEST(Frame, EncodesTheDocumentedExamples)
{
    // Len is derived from the payload: nine bytes plus address, status and two CRC bytes make 13,
    // or 0D. With no payload it is 04, the smallest value.
    EXPECT_EQ(protocol::encodeFrame({0x00, 0x00, bytesOf("0078563412500104E0")}),
              bytesOf("0D00000078563412500104E039E0"));
    EXPECT_EQ(protocol::encodeFrame({0x00, 0x00, bytesOf("0078563412000104E0")}),
              bytesOf("0D00000078563412000104E02F35"));
    EXPECT_EQ(protocol::encodeFrame({0x00, 0x0E, {}}), bytesOf("04000E2CB3"));
    EXPECT_EQ(protocol::encodeFrame({0xFF, 0x70, {}}), bytesOf("04FF7015D6"));
}

TEST(Frame, DecodesASoundFrame)
{
    protocol::Frame frame;
    ASSERT_EQ(protocol::decodeFrame(bytesOf("0D00000078563412000104E02F35"), frame),
              protocol::FrameCheck::Ok);
    EXPECT_EQ(frame, (protocol::Frame{0x00, 0x00, bytesOf("0078563412000104E0")}));
}

// The length is judged by itself first: too few bytes, too small a Len, or a Len that disagrees
// with the bytes present. In the last case only the address byte differs from a sound frame, so
// the CRC must cover the address.
TEST(Frame, RefusesDamagedFrames)
{
    const struct {
        const char* hex;
        protocol::FrameCheck check;
    } cases[] = {
        {"04000E2C", protocol::FrameCheck::BadLength},     // shorter than any frame
        {"03000E2CB3", protocol::FrameCheck::BadLength},   // Len below 4
        {"05000E2CB3", protocol::FrameCheck::BadLength},   // Len beyond the bytes
        {"04000E2CB300", protocol::FrameCheck::BadLength}, // bytes beyond Len
        {"04000E2CB4", protocol::FrameCheck::BadCrc},
        {"04010E2CB3", protocol::FrameCheck::BadCrc},
    };
    for (const auto& c : cases) {
        protocol::Frame frame;
        EXPECT_EQ(protocol::decodeFrame(bytesOf(c.hex), frame), c.check) << c.hex;
    }
}

TEST(AnswerText, FillsTheRestOfTheBufferWithNuls)
{
    char buffer[12];
    // Filled with a visible character, so a position that should have become NUL but was not
    // written stands out.
    std::memset(buffer, 'S', sizeof buffer);
    // Five bytes give ten digits, so 11 is the smallest size that holds them and their NUL.
    ASSERT_TRUE(protocol::writeAnswerText(bytesOf("04000E2CB3"), buffer, 11));
    EXPECT_EQ(std::string(buffer, 11), std::string("04000E2CB3\0", 11));
    EXPECT_EQ(buffer[11], 'S');
}

// Ten characters would hold the digits but not the NUL. The buffer is cleared even so, leaving no
// half-written or earlier text for the caller.
TEST(AnswerText, RefusesATextThatWouldNotFitWithItsNul)
{
    char buffer[11];
    std::memset(buffer, 'S', sizeof buffer);
    EXPECT_FALSE(protocol::writeAnswerText(bytesOf("04000E2CB3"), buffer, 10));
    EXPECT_EQ(std::string(buffer, 10), std::string(10, '\0'));
    EXPECT_EQ(buffer[10], 'S');
}

TEST(AnswerText, WritesFailureFramesWithTheirCrc)
{
    char buffer[60];
    protocol::writeStatusText(0xFF, 0x2E, buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "04FF2EEE6D");
    protocol::writeStatusText(0x00, 0x4E, buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "04004E28F1");
}

} // namespace
