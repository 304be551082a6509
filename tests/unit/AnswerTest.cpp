#include "reader/Answer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(Answer, DecodesAWellFormedText)
{
    const char text[] = "0D00000078563412500104E039E0";
    const reader::Answer answer = reader::decodeAnswer(text, sizeof text);
    EXPECT_TRUE(answer.wellFormed);
    EXPECT_TRUE(answer.succeeded());
    EXPECT_EQ(answer.length, 0x0D);
    EXPECT_EQ(answer.address, 0x00);
    EXPECT_EQ(answer.status, reader::status::kSuccess);
    EXPECT_EQ(answer.data, (Bytes{0x00, 0x78, 0x56, 0x34, 0x12, 0x50, 0x01, 0x04, 0xE0}));

    const char locked[] = "05FF0F12ABCD";
    const reader::Answer refusal = reader::decodeAnswer(locked, sizeof locked);
    EXPECT_TRUE(refusal.wellFormed);
    EXPECT_FALSE(refusal.succeeded());
    EXPECT_EQ(refusal.address, 0xFF);
    EXPECT_EQ(refusal.status, reader::status::kLocked);
    EXPECT_EQ(refusal.data, Bytes{0x12});
}

TEST(Answer, RefusesTextsThatAreNoWholeFrame)
{
    const char* const texts[] = {
        "",             // nothing
        "04000E2C",     // shorter than any frame
        "04000E2CB",    // an odd digit
        "03000E2CB3",   // Len below 4
        "05000E2CB3",   // Len beyond the bytes
        "04000E2CB300", // bytes beyond Len
        "04000G2CB3",   // not a digit
        "04 00 0E 2C",  // blanks
    };
    for (const char* text : texts) {
        const reader::Answer answer = reader::decodeAnswer(text, std::strlen(text) + 1);
        EXPECT_FALSE(answer.wellFormed) << '"' << text << '"';
        EXPECT_FALSE(answer.succeeded()) << '"' << text << '"';
    }
}

TEST(Answer, ReadsNothingPastTheBuffer)
{
    // A buffer full of digits without its NUL: the decoder stops at its end.
    // The bytes after it would make a whole frame, but are never looked at.
    const char buffer[] = "04000E2CB3";
    EXPECT_TRUE(reader::decodeAnswer(buffer, 10).wellFormed);
    EXPECT_FALSE(reader::decodeAnswer(buffer, 8).wellFormed);
    EXPECT_FALSE(reader::decodeAnswer(buffer, 0).wellFormed);
}

} // namespace
