// The tag rules as tables: the maker's code to the tag type, the size byte
// to the block size, the command flags, and how many blocks one read asks.
#include "reader/TagModel.h"

#include "reader/Velmar_dll.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

namespace {

using reader::TagType;

TEST(TagModel, TagTypeOfEachMaker)
{
    const struct {
        std::uint8_t code;
        std::optional<TagType> type;
    } cases[] = {
        {0x02, TagType::B},   {0x04, TagType::B},   {0x05, TagType::B},   {0x16, TagType::B},
        {0x07, TagType::A},   {0x08, TagType::A},   {0x00, std::nullopt}, {0x01, std::nullopt},
        {0x03, std::nullopt}, {0x06, std::nullopt}, {0x09, std::nullopt}, {0x15, std::nullopt},
        {0x17, std::nullopt}, {0xE0, std::nullopt}, {0xFF, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(reader::tagTypeOf(c.code), c.type) << "code " << int{c.code};
}

TEST(TagModel, BlockSizeOfEachSizeByte)
{
    const struct {
        std::uint8_t sizeByte;
        std::optional<int> blockSize;
    } cases[] = {
        {3, 4},
        {4, 4},
        {7, 8},
        {8, 8},
        {0, std::nullopt},
        {1, std::nullopt},
        {2, std::nullopt},
        {5, std::nullopt},
        {6, std::nullopt},
        {9, std::nullopt},
        {255, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(reader::blockSizeOf(c.sizeByte), c.blockSize) << "size byte " << int{c.sizeByte};
}

TEST(TagModel, CommandFlags)
{
    EXPECT_EQ(reader::blockSizeFlag(4), 0x00);
    EXPECT_EQ(reader::blockSizeFlag(8), 0x04);
    EXPECT_EQ(reader::tagTypeFlag(TagType::A), 0x00);
    EXPECT_EQ(reader::tagTypeFlag(TagType::B), 0x08);
    EXPECT_EQ(reader::commandFlags(TagType::A, 4), 0x00);
    EXPECT_EQ(reader::commandFlags(TagType::A, 8), 0x04);
    EXPECT_EQ(reader::commandFlags(TagType::B, 4), 0x08);
    EXPECT_EQ(reader::commandFlags(TagType::B, 8), 0x0C);
}

TEST(TagModel, MostBlocksOneReadAsks)
{
    EXPECT_EQ(reader::maxBlocksPerFrame(4), 50);
    EXPECT_EQ(reader::maxBlocksPerFrame(8), 27);
    EXPECT_EQ(reader::maxBlocksPerPageRead(4), 18);
    EXPECT_EQ(reader::maxBlocksPerPageRead(8), 14);
    // A page's read fits its buffer: Len, Adr, Status, the records and the
    // CRC as digit pairs, and the NUL.
    for (const int blockSize : {4, 8}) {
        const int frameBytes = 5 + reader::maxBlocksPerPageRead(blockSize) * (1 + blockSize);
        EXPECT_LE(2 * frameBytes + 1, reader::kMultipleAnswerSize) << blockSize;
    }
}

} // namespace
