// Each answer's data parsed into its value: sound data, data a byte short,
// bytes after it, and data that claims more than it holds.
#include "reader/Replies.h"

#include "protocol/HexText.h"
#include "tests/support/ReaderValuePrinters.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using protocol::Bytes;
using reader::BlockRecord;
using reader::ReaderInfo;
using reader::SystemInfo;
using reader::TagSighting;
using reader::Uid;

// The bytes that digit pairs name; blanks between them only guide the eye.
Bytes hex(std::string_view text)
{
    std::string digits(text);
    std::erase(digits, ' ');
    return protocol::parseHex(digits).value();
}

const Uid kUid{{0x78, 0x56, 0x34, 0x12, 0x00, 0x01, 0x04, 0xE0}};
const Uid kOtherUid{{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x07, 0xE0}};

template <class T> struct Case {
    const char* name;
    Bytes data;
    std::optional<T> value;
};

TEST(Replies, ReaderInformation)
{
    const ReaderInfo info{.address = 0x05,
                          .versionMajor = 0x01,
                          .versionMinor = 0x0C,
                          .hardware = 0x02,
                          .type = 0x48,
                          .protocol = 0x08,
                          .scanTime = 0x0A};
    const Case<ReaderInfo> cases[] = {
        {"sound", hex("010C02004800080A"), info},
        {"a byte short", hex("010C0200480008"), std::nullopt},
        {"a byte more", hex("010C02004800080AFF"), info},
        {"nothing", {}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(reader::parseReaderInfo(0x05, c.data), c.value) << c.name;
}

TEST(Replies, Inventory)
{
    const Case<TagSighting> cases[] = {
        {"sound", hex("0178563412000104E0"), TagSighting{0x01, kUid}},
        {"a byte short", hex("0178563412000104"), std::nullopt},
        {"a byte more", hex("0178563412000104E0FF"), TagSighting{0x01, kUid}},
        {"nothing", {}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(reader::parseInventory(c.data), c.value) << c.name;
}

TEST(Replies, InventoryOfEveryTag)
{
    using Tags = std::vector<TagSighting>;
    const Tags two{{0x01, kUid}, {0x00, kOtherUid}};
    const Case<Tags> cases[] = {
        {"no tag", hex("00"), Tags{}},
        {"one tag", hex("01 0178563412000104E0"), Tags{{0x01, kUid}}},
        {"two tags", hex("02 0178563412000104E0 0011223344556607E0"), two},
        {"two tags and a byte more", hex("02 0178563412000104E0 0011223344556607E0 FF"), two},
        {"two tags, a byte short", hex("02 0178563412000104E0 0011223344556607"), std::nullopt},
        {"three tags claimed, two sent", hex("03 0178563412000104E0 0011223344556607E0"),
         std::nullopt},
        {"255 tags claimed, none sent", hex("FF"), std::nullopt},
        {"no count", {}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(reader::parseInventoryAll(c.data), c.value) << c.name;
}

TEST(Replies, SystemInformation)
{
    // InfoFlags, UID, DSFID and AFI or one of them, Blocks-1, BlockSize-1, ICRef.
    const Case<SystemInfo> cases[] = {
        {"full layout", hex("0F 78563412000104E0 0102 1B0301"),
         SystemInfo{0x0F, kUid, 0x01, 0x02, 28, 0x03, 0x01}},
        {"short layout with the DSFID", hex("0D 78563412000104E0 01 FF0702"),
         SystemInfo{0x0D, kUid, 0x01, std::nullopt, 256, 0x07, 0x02}},
        {"short layout with the AFI alone", hex("0E 78563412000104E0 02 000301"),
         SystemInfo{0x0E, kUid, std::nullopt, 0x02, 1, 0x03, 0x01}},
        {"short layout, a byte short", hex("0D 78563412000104E0 01 1B03"), std::nullopt},
        {"full layout and a byte more", hex("0F 78563412000104E0 0102 1B0301 FF"), std::nullopt},
        {"nothing", {}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(reader::parseSystemInfo(c.data), c.value) << c.name;
}

TEST(Replies, Block)
{
    const struct {
        const char* name;
        Bytes data;
        int blockSize;
        std::optional<BlockRecord> value;
    } cases[] = {
        {"4 bytes", hex("0011223344"), 4, BlockRecord{0x00, hex("11223344")}},
        {"8 bytes, locked", hex("011122334455667788"), 8,
         BlockRecord{0x01, hex("1122334455667788")}},
        {"4 bytes, a byte short", hex("00112233"), 4, std::nullopt},
        {"4 bytes asked, 8 came", hex("001122334455667788"), 4, std::nullopt},
        {"8 bytes asked, 4 came", hex("0011223344"), 8, std::nullopt},
        {"no block size", hex("00"), 0, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(reader::parseBlock(c.data, c.blockSize), c.value) << c.name;
}

TEST(Replies, Blocks)
{
    const std::vector<BlockRecord> three{
        {0x00, hex("01020304")}, {0x01, hex("05060708")}, {0x00, hex("090A0B0C")}};
    const struct {
        const char* name;
        Bytes data;
        int blockSize;
        int count;
        std::optional<std::vector<BlockRecord>> value;
    } cases[] = {
        {"three of 4 bytes", hex("0001020304 0105060708 00090A0B0C"), 4, 3, three},
        {"two of 8 bytes", hex("000102030405060708 01090A0B0C0D0E0F10"), 8, 2,
         std::vector<BlockRecord>{{0x00, hex("0102030405060708")},
                                  {0x01, hex("090A0B0C0D0E0F10")}}},
        {"three asked, a byte short", hex("0001020304 0105060708 00090A0B"), 4, 3, std::nullopt},
        {"three asked, four came", hex("0001020304 0105060708 00090A0B0C 000D0E0F10"), 4, 3,
         std::nullopt},
        {"two of 4 bytes asked, two of 8 came", hex("000102030405060708 01090A0B0C0D0E0F10"), 4, 2,
         std::nullopt},
        {"none asked", {}, 4, 0, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(reader::parseBlocks(c.data, c.blockSize, c.count), c.value) << c.name;
}

TEST(Replies, TagErrorCode)
{
    EXPECT_EQ(reader::tagErrorCode(hex("10")), 0x10);
    EXPECT_EQ(reader::tagErrorCode({}), std::nullopt);
}

} // namespace
