// Every reader operation against the emulator over a pseudo-terminal: the
// bytes each command puts on the wire and the answer text the caller gets.
#include "tests/readerlib/ReaderFixture.h"
#include "tests/support/NamedCases.h"

#include <functional>

namespace {

using support::PrintTo;

// One call with the frame it must send and the text it must write, both as upper-case hex digits
// with the CRC included.
struct OperationCase {
    const char* name;
    std::function<void(char*)> call;
    const char* wire;
    const char* answer;
};

// The -1 checks that a negative int is sent as its low eight bits: the write below carries
// 112233FF.
const int kData[4] = {0x11, 0x22, 0x33, -1};

// Len, the first byte, counts the bytes after it. The WriteSingleBlock frame starts with 12, which
// is 18: address, command 21, flags 08, eight UID bytes, block 02, four data bytes and two CRC
// bytes. The UID's -32 travels as E0, and the AFI of -64 as C0.
const OperationCase kOperations[] = {
    {"GetReaderInformation", [](char* a) { GetReaderInformation(255, a); }, "04FF7015D6",
     "0C0000010C02004800080A52B8"},
    {"OpenRF", [](char* a) { OpenRF(0, a); }, "0400715C38", "040000525A"},
    {"CloseRF", [](char* a) { CloseRF(0, a); }, "040072C70A", "040000525A"},
    {"WriteCom_adr", [](char* a) { WriteCom_adr(0, 5, a); }, "0500730577E0", "040000525A"},
    {"WriteInventoryScanTime", [](char* a) { WriteInventoryScanTime(0, 30, a); }, "0500741E2D03",
     "040000525A"},
    {"Inventory", [](char* a) { Inventory(0, 0, 0, a); }, "0600010000CC51",
     "0D00000078563412500104E039E0"},
    {"GetSystemInformation", [](char* a) { GetSystemInformation(0, 0, kSlixUid, a); },
     "0D002B0078563412500104E0CC51", "1200000F78563412500104E000001B0301BDC1"},
    {"ReadSingleBlock", [](char* a) { ReadSingleBlock(0, 0, kSlixUid, 1, a); },
     "0E00200078563412500104E0015651", "0900000004050607B1BB"},
    {"WriteSingleBlock", [](char* a) { WriteSingleBlock(0, 8, kSlixUid, 2, kData, a); },
     "1200210878563412500104E002112233FFB8CF", "040000525A"},
    {"WriteAFI", [](char* a) { WriteAFI(0, 8, kSlixUid, -64, a); },
     "0E00270878563412500104E0C01C4F", "040000525A"},
    {"LockAFI", [](char* a) { LockAFI(0, 8, kSlixUid, a); }, "0D00280878563412500104E06F5A",
     "040000525A"},
    {"WriteDSFID", [](char* a) { WriteDSFID(0, 8, kSlixUid, 0x12, a); },
     "0E00290878563412500104E0125EF3", "040000525A"},
    {"LockDSFID", [](char* a) { LockDSFID(0, 8, kSlixUid, a); }, "0D002A0878563412500104E02102",
     "040000525A"},
};

class Operations : public ReaderFixture, public ::testing::WithParamInterface<OperationCase> {};

// Comparing the whole list of received frames shows that the call sent its frame exactly once and
// nothing besides.
TEST_P(Operations, SendTheirFrameAndWriteTheAnswerText)
{
    Answer answer;
    GetParam().call(answer.data());
    EXPECT_EQ(answer.text(), GetParam().answer);
    EXPECT_TRUE(answer.nulFilled());
    EXPECT_EQ(m_emulator.takeReceivedFrames(), std::vector<std::string>{GetParam().wire});
}

INSTANTIATE_TEST_SUITE_P(ReaderLibrary, Operations, ::testing::ValuesIn(kOperations),
                         support::CaseName());

using ReadMultiple = ReaderFixture;

TEST_F(ReadMultiple, SendsFirstBlockAndCountAndListsTheRecords)
{
    MultipleAnswer answer;
    ReadMultipeBlock(0, 0, kSlixUid, 0, 3, answer.data());
    // Len 13 is 19 bytes: address, status, three records of five bytes and the CRC. Each record is
    // a 00 followed by the block's four bytes, so block 1 reads 0004050607.
    EXPECT_EQ(answer.text(), "130000000001020300040506070008090A0B4D0D");
    EXPECT_TRUE(answer.nulFilled());
    // The two bytes before the CRC are the first block, 00, and the count, 03. The count is sent
    // as given, not less one.
    EXPECT_EQ(lastReceived(), "0F00230078563412500104E00003A5E5");
}

TEST_F(ReadMultiple, ReadsFourteenEightByteBlocksIntoTheLargeBuffer)
{
    ASSERT_EQ(m_emulator.command("remove all"), "ok remove all");
    ASSERT_EQ(m_emulator.command("tag mb89r118"), "ok tag mb89r118 E008010203040506");
    // The tag's UID E008010203040506 with its bytes reversed, as the calls expect them. The last
    // byte is given as -32 here and as 0xE0 in later tests; both are sent as E0.
    const int uid[8] = {0x06, 0x05, 0x04, 0x03, 0x02, 0x01, 0x08, -32};
    MultipleAnswer answer;
    ReadMultipeBlock(0, 4, uid, 2, 14, answer.data());
    // Len 0x82: address, status, 14 records of 9 bytes, CRC.
    ASSERT_EQ(answer.text().size(), 2u * 0x83);
    EXPECT_EQ(answer.at(0, 6), "820000");
    for (int i = 0; i < 14; ++i) {
        // Six digits of Len, address and status come first, then 18 digits a record: record 0
        // starts at 6, record 1 at 24.
        const std::size_t record = 6 + 18 * static_cast<std::size_t>(i);
        char expected[19];
        // The emulated tag's bytes count upwards from block 0, so block 2 starts at 16 (0x10) and
        // the last one read, block 15, at 120 (0x78).
        const int first = 8 * (2 + i);
        // Nine bytes make 18 digits, and the array's 19th character holds the NUL.
        std::snprintf(expected, sizeof expected, "00%02X%02X%02X%02X%02X%02X%02X%02X", first & 0xFF,
                      (first + 1) & 0xFF, (first + 2) & 0xFF, (first + 3) & 0xFF,
                      (first + 4) & 0xFF, (first + 5) & 0xFF, (first + 6) & 0xFF,
                      (first + 7) & 0xFF);
        EXPECT_EQ(answer.at(record, 18), expected) << "block " << 2 + i;
    }
    EXPECT_TRUE(answer.nulFilled());
}

TEST_F(ReadMultiple, RefusesReadsTooLargeForAFrameOrTheBuffer)
{
    ASSERT_EQ(m_emulator.command("tag mb89r118"), "ok tag mb89r118 E008010203040506");
    const int uid[8] = {0x06, 0x05, 0x04, 0x03, 0x02, 0x01, 0x08, 0xE0};
    MultipleAnswer answer;
    // 28 records of 9 bytes do not fit one frame: the reader refuses.
    ReadMultipeBlock(0, 4, uid, 0, 28, answer.data());
    // 28 records take 252 bytes, and with address, status and CRC Len would be 256, one more than
    // its byte can hold.
    EXPECT_EQ(answer.text(), "04004E28F1");
    // 27 records fit a frame, but their text does not fit 400 characters.
    ReadMultipeBlock(0, 4, uid, 0, 27, answer.data());
    // 27 records give Len 247, so 248 bytes or 496 digits. The frame itself is sound, but the
    // library reports it as 3E because the text does not fit.
    EXPECT_EQ(answer.text(), "04003EAF82");
    EXPECT_TRUE(answer.nulFilled());
}

// The digits grow over the bytes they come from, so the buffer needs twice the byte count. Here
// two bytes become four digits, overwriting 0x07 and 'x'. The surviving 'y' shows that no NUL is
// appended.
TEST(HexTo2Str, RendersBytesInPlaceAsUpperCaseDigits)
{
    unsigned char buffer[6] = {0x1F, 0xA0, 0x07, 'x', 'y', 'z'};
    EXPECT_EQ(HexTo2Str(buffer, 2), 4);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 6), "1FA0yz");
    EXPECT_EQ(HexTo2Str(buffer, 0), 0);
}

// Values that do not fit their byte are answered 0x4E by the library itself,
// and nothing reaches the wire: the next frame the emulator sees is the
// OpenRF sent after them.
using Parameters = ReaderFixture;

// Covers values just outside a byte, -1 and 256, and a count of 0, which would fit its byte but
// asks for no blocks.
TEST_F(Parameters, ThatDoNotFitTheirByteAreNotSent)
{
    const int data[8] = {};
    const struct {
        const char* name;
        std::function<void(char*)> call;
    } cases[] = {
        {"scan time 256", [](char* a) { WriteInventoryScanTime(0, 256, a); }},
        {"scan time -1", [](char* a) { WriteInventoryScanTime(0, -1, a); }},
        {"inventory mode -1", [](char* a) { Inventory(0, -1, 0, a); }},
        {"block -1", [](char* a) { ReadSingleBlock(0, 0, kSlixUid, -1, a); }},
        {"block 256", [](char* a) { ReadSingleBlock(0, 0, kSlixUid, 256, a); }},
        {"write block -1", [&](char* a) { WriteSingleBlock(0, 8, kSlixUid, -1, data, a); }},
        {"flags -1", [](char* a) { GetSystemInformation(0, -1, kSlixUid, a); }},
        {"flags 256", [](char* a) { LockAFI(0, 256, kSlixUid, a); }},
        {"first block -1", [](char* a) { ReadMultipeBlock(0, 0, kSlixUid, -1, 1, a); }},
        {"count 0", [](char* a) { ReadMultipeBlock(0, 0, kSlixUid, 0, 0, a); }},
        {"count 256", [](char* a) { ReadMultipeBlock(0, 0, kSlixUid, 0, 256, a); }},
    };
    for (const auto& c : cases) {
        // A fresh buffer for each case, of the size ReadMultipeBlock needs, since the cases share
        // one call type.
        MultipleAnswer answer;
        c.call(answer.data());
        EXPECT_EQ(answer.text(), "04004E28F1") << c.name;
    }
    Answer answer;
    OpenRF(0, answer.data());
    // The list holds all frames since the emulator started, so one sent by a case above would
    // stand before the OpenRF frame.
    EXPECT_EQ(m_emulator.takeReceivedFrames(), std::vector<std::string>{"0400715C38"});
}

// Addresses are cut to eight bits where block numbers, flags and counts are refused: -256 becomes
// 00 and 0x105 becomes 05.
TEST_F(Parameters, ByteValuesTravelAsTheirLowEightBits)
{
    Answer answer;
    WriteCom_adr(-256, 0x105, answer.data()); // address 0x00, new address 0x05
    EXPECT_EQ(answer.text(), "040000525A");
    EXPECT_EQ(lastReceived(), "0500730577E0");
    // -1 becomes FF, the broadcast address, so the reader answers although its address has just
    // changed. The answer's second byte shows the new one, 05.
    GetReaderInformation(-1, answer.data());
    EXPECT_EQ(answer.at(2, 2), "05");
}

TEST_F(Parameters, EightByteFlagsSendEightDataBytes)
{
    ASSERT_EQ(m_emulator.command("tag mb89r118"), "ok tag mb89r118 E008010203040506");
    const int uid[8] = {0x06, 0x05, 0x04, 0x03, 0x02, 0x01, 0x08, 0xE0};
    const int data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    Answer answer;
    WriteSingleBlock(0, 4, uid, 9, data, answer.data());
    EXPECT_EQ(answer.text(), "040000525A");
    // The data starts at byte 13, after Len, address, command, flags, eight UID bytes and the
    // block number. Each byte is two digits, hence the factors of 2.
    EXPECT_EQ(lastReceived().substr(2 * 13, 2 * 8), "0102030405060708");
    ReadSingleBlock(0, 4, uid, 9, answer.data());
    // Flags 4 make the record nine bytes long: a 00, then the eight bytes just written.
    EXPECT_EQ(answer.at(6, 18), "000102030405060708");
}

} // namespace
