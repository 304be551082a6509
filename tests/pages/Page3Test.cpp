// The "Read" page on the real dialog layer against the scripted reader
// library and scripted message boxes: card information, single-block read
// and write, the paint refresh, the multiple-block read and its listing.
#include "pages/Cpage3.h"
#include "resources/ControlIds.h"
#include "shared/ReaderState.h"
#include "tests/support/PageFixture.h"
#include "tests/support/PageHarness.h"
#include "tests/support/ScriptedModalUi.h"
#include "tests/support/ScriptedReader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace ids::read;

const std::vector<int> kBlockLists{kMaxBlockBox, kBlockBox, kFromBlockBox, kToBlockBox};

constexpr int kAddress = 3;
constexpr char kUidText[] = "78563412000104E0";
const std::vector<int> kUid{0x78, 0x56, 0x34, 0x12, 0x00, 0x01, 0x04, -32};
constexpr char kOtherUidText[] = "F0DEBC9A000104E0";
const std::vector<int> kOtherUid{-16, -34, -68, -102, 0x00, 0x01, 0x04, -32};

const QString kTagGone = "The Selected Card have leaved magnetic field!";
const QString kUnknownSize = "Unknow the size of card!";
const char kNoTag[] = "04000E2CB3";

// A system information answer with DSFID and AFI (first byte 0x12).
std::string fullInfo(const std::string& countByte = "1B", const std::string& sizeByte = "03",
                     const std::string& dsfidAfi = "0000", const std::string& icReference = "01")
{
    return "1200000F" + std::string(kUidText) + dsfidAfi + countByte + sizeByte + icReference +
           "5A5A";
}

// One with a single identifier byte (first byte 0x11).
std::string shortInfo(const std::string& infoFlags, const std::string& identifier,
                      const std::string& countByte, const std::string& sizeByte,
                      const std::string& icReference)
{
    return "110000" + infoFlags + std::string(kUidText) + identifier + countByte + sizeByte +
           icReference + "5A5A";
}

std::string hexByte(int value)
{
    char text[3];
    std::snprintf(text, sizeof text, "%02X", value & 0xFF);
    return text;
}

// A multiple-block answer for blocks first .. first + count - 1: status 00
// for even blocks and 01 for odd ones, and every data byte the block number.
std::string blocksAnswer(int first, int count, int blockSize, const std::string& status = "00")
{
    std::string text = hexByte(4 + count * (blockSize + 1)) + "00" + status;
    for (int block = first; block < first + count; ++block) {
        text += block % 2 ? "01" : "00";
        for (int i = 0; i < blockSize; ++i)
            text += hexByte(block);
    }
    return text + "C3C3";
}

std::vector<int> withUid(std::vector<int> head, const std::vector<int>& uid,
                         const std::vector<int>& tail = {})
{
    head.insert(head.end(), uid.begin(), uid.end());
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

QStringList numbers(int count)
{
    QStringList texts;
    for (int n = 0; n < count; ++n)
        texts << QString::number(n);
    return texts;
}

// The card information, read result and data boxes: as a test fills them, and emptied.
const QStringList kFilledBoxes{"123", "00   11223344", "01020304"};
const QStringList kEmptyBoxes{"", "", ""};

const std::vector<bool> kAllEnabled{true, true, true};
const std::vector<bool> kAllDisabled{false, false, false};

class Page3Test : public PageFixture<Cpage3> {
protected:
    void SetUp() override
    {
        reader().reset();
        PageFixture::SetUp();
    }

    static ScriptedReader& reader() { return ScriptedReader::instance(); }

    // The state the other pages leave: a port open on a reader and the
    // tag that the inventory found last, offered by the next paint.
    void openWithTag(int icMfgCode = 4, const char* uidText = kUidText)
    {
        g_hPort = 7;
        g_readerAddr = kAddress;
        std::strcpy(g_uidText, uidText);
        g_icMfgCode = icMfgCode;
        m_page.requestPaint();
    }

    void cardInfo(const std::string& answer)
    {
        reader().queueAnswer(answer);
        click(m_page, kCardInfoButton);
    }

    // A tag whose information has been read; forgets what that recorded.
    void afterCardInfo(const std::string& answer = fullInfo())
    {
        openWithTag();
        cardInfo(answer);
        m_ui.clear();
        reader().reset();
    }

    void fillBoxes() { setBoxes(kFilledBoxes); }
    void setBoxes(const QStringList& texts)
    {
        setTextOf(m_page, kCardInfoBox, texts[0]);
        setTextOf(m_page, kReadResultBox, texts[1]);
        setTextOf(m_page, kWriteDataBox, texts[2]);
    }

    QStringList boxes() const
    {
        return {textOf(m_page, kCardInfoBox), textOf(m_page, kReadResultBox),
                textOf(m_page, kWriteDataBox)};
    }

    std::vector<bool> blockButtonsEnabled() const
    {
        return {isEnabled(m_page, kReadButton), isEnabled(m_page, kWriteButton),
                isEnabled(m_page, kReadMultipleButton)};
    }

    void readMultiple(int from, int to)
    {
        choose(m_page, kFromBlockBox, from);
        choose(m_page, kToBlockBox, to);
        click(m_page, kReadMultipleButton);
    }
};

TEST_F(Page3Test, StartsWithTypeAAndFourByteBlocksAndTheBlockButtonsDisabled)
{
    EXPECT_EQ(itemsOf(m_page, kTagTypeBox), (QStringList{"A", "B"}));
    EXPECT_EQ(textOf(m_page, kTagTypeBox), "A");
    EXPECT_EQ(itemsOf(m_page, kBlockSizeBox), (QStringList{"4", "8"}));
    EXPECT_EQ(textOf(m_page, kBlockSizeBox), "4");
    EXPECT_EQ(blockButtonsEnabled(), kAllDisabled);
    EXPECT_FALSE(isEnabled(m_page, kMaxBlockBox));
    EXPECT_FALSE(isEnabled(m_page, kBlockSizeBox));
    for (int id : {kUidBox, kCardInfoButton, kTagTypeBox, kBlockBox, kFromBlockBox, kToBlockBox,
                   kCardInfoBox, kReadResultBox, kWriteDataBox})
        EXPECT_TRUE(isEnabled(m_page, id)) << id;

    typeInto(m_page, kWriteDataBox, "0123456789ABCDEF0");
    EXPECT_EQ(textOf(m_page, kWriteDataBox), "0123456789ABCDEF");
}

TEST_F(Page3Test, WithNoPortOpenEachButtonSaysSoAndSendsNothing)
{
    struct Case {
        int button;
        QString message;
        bool clearsResults;
        std::vector<bool> buttonsAfter;
    };
    const Case cases[] = {
        {kCardInfoButton, "Please Open port", true, kAllDisabled},
        {kReadButton, "Please Open the port!", true, kAllEnabled},
        {kWriteButton, "Please Open the port!", true, kAllEnabled},
        {kReadMultipleButton, "Please Open the port!", false, kAllEnabled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        afterCardInfo();
        g_hPort = -1;
        fillBoxes();
        std::memcpy(g_readData, "0E0000", 6);
        g_readData[6] = '0';
        g_readFirst = 9;
        // Uncovering the page after the message offers the newest UID.
        std::strcpy(g_uidText, kOtherUidText);

        click(m_page, c.button);

        EXPECT_EQ(m_ui.messageTexts(), QStringList{c.message});
        EXPECT_TRUE(reader().calls().empty());
        EXPECT_EQ(boxes(), c.clearsResults ? kEmptyBoxes : kFilledBoxes);
        EXPECT_EQ(g_readData[6], c.clearsResults ? '\0' : '0');
        EXPECT_EQ(g_readFirst, 9);
        EXPECT_EQ(blockButtonsEnabled(), c.buttonsAfter);
        EXPECT_EQ(itemsOf(m_page, kUidBox), QStringList{kOtherUidText});
    }
}

TEST_F(Page3Test, CardInfoNeedsASixteenDigitUid)
{
    openWithTag();
    for (const QString uid : {"78563412000104E", "78563412000104E00"}) {
        m_ui.clear();
        setTextOf(m_page, kUidBox, uid);
        setTextOf(m_page, kCardInfoBox, "123");

        click(m_page, kCardInfoButton);

        EXPECT_EQ(m_ui.messageTexts(), QStringList{"Please Select Card!"});
        EXPECT_TRUE(reader().calls().empty());
        EXPECT_EQ(std::vector<int>(g_uid, g_uid + 8), std::vector<int>(8, 0));
        EXPECT_EQ(textOf(m_page, kCardInfoBox), "");
    }
}

TEST_F(Page3Test, CardInfoShowsTheFullLayoutAndStoresTheUidAsSignedBytes)
{
    openWithTag();
    cardInfo(fullInfo("1B", "03", "0000", "01"));

    EXPECT_TRUE(m_ui.messages().empty());
    EXPECT_EQ(reader().calls(),
              (std::vector<ReaderCall>{{"GetSystemInformation", withUid({kAddress, 0}, kUid)}}));
    EXPECT_EQ(std::vector<int>(g_uid, g_uid + 8), kUid);
    EXPECT_EQ(textOf(m_page, kCardInfoBox),
              "DSFID=00   AFI=00\r\nMemorySize=1B03   ICReference=01");
    EXPECT_EQ(blockButtonsEnabled(), kAllEnabled);
}

TEST_F(Page3Test, ShortLayoutPutsTheIdentifierUnderTheLabelItsFlagsName)
{
    struct Case {
        std::string infoFlags;
        QString firstLine;
    };
    const Case cases[] = {
        {"0D", "DSFID=2A   AFI="}, // DSFID, no AFI
        {"0E", "DSFID=   AFI=2A"}, // AFI, no DSFID
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.infoFlags);
        openWithTag();
        cardInfo(shortInfo(c.infoFlags, "2A", "3F", "03", "02"));

        EXPECT_EQ(textOf(m_page, kCardInfoBox),
                  c.firstLine + "\r\nMemorySize=3F03   ICReference=02");
        EXPECT_EQ(textOf(m_page, kMaxBlockBox), "63");
        EXPECT_EQ(textOf(m_page, kBlockSizeBox), "4");
        EXPECT_EQ(blockButtonsEnabled(), (std::vector<bool>{false, true, true}));
    }
}

TEST_F(Page3Test, TagTypeFollowsTheManufacturerCode)
{
    struct Case {
        int code;
        QString shown;
        int tagType;
    };
    for (const Case& c : {Case{2, "B", 1}, Case{4, "B", 1}, Case{5, "B", 1}, Case{22, "B", 1},
                          Case{7, "A", 0}, Case{8, "A", 0}}) {
        SCOPED_TRACE(c.code);
        choose(m_page, kTagTypeBox, c.tagType == 1 ? 0 : 1);
        g_tagType = -1;
        openWithTag(c.code);
        cardInfo(fullInfo());

        EXPECT_TRUE(m_ui.messages().empty());
        EXPECT_EQ(textOf(m_page, kTagTypeBox), c.shown);
        EXPECT_EQ(g_tagType, c.tagType);
    }
}

TEST_F(Page3Test, UnknownManufacturerLeavesThePageAsItWas)
{
    afterCardInfo(fullInfo("1B", "03", "0000", "01"));
    const QString information = textOf(m_page, kCardInfoBox);
    openWithTag(3, kOtherUidText);

    cardInfo(fullInfo("05", "07", "1122", "09"));

    EXPECT_EQ(m_ui.messageTexts(), QStringList{"Unknow CardFirm!"});
    EXPECT_EQ(std::vector<int>(g_uid, g_uid + 8), kOtherUid);
    EXPECT_EQ(textOf(m_page, kCardInfoBox), information);
    EXPECT_EQ(textOf(m_page, kTagTypeBox), "B");
    EXPECT_EQ(textOf(m_page, kBlockSizeBox), "4");
    for (int id : kBlockLists)
        EXPECT_EQ(itemsOf(m_page, id), numbers(28)) << id;
    EXPECT_EQ(blockButtonsEnabled(), kAllEnabled);
    EXPECT_EQ(g_tagType, 1);
    EXPECT_EQ(g_blockSize, 4);
}

TEST_F(Page3Test, BlockListsHoldOneEntryPerBlockHoweverOftenCardInfoRuns)
{
    struct Case {
        std::string countByte;
        int count;
    };
    openWithTag();
    for (const Case& c : {Case{"1B", 28}, Case{"1B", 28}, Case{"FF", 256}, Case{"00", 1}}) {
        SCOPED_TRACE(c.countByte);
        if (itemsOf(m_page, kBlockBox).size() > 1)
            for (int id : {kBlockBox, kFromBlockBox, kToBlockBox})
                choose(m_page, id, 1);

        cardInfo(fullInfo(c.countByte));

        for (int id : kBlockLists)
            EXPECT_EQ(itemsOf(m_page, id), numbers(c.count)) << id;
        EXPECT_EQ(textOf(m_page, kMaxBlockBox), QString::number(c.count - 1));
        for (int id : {kBlockBox, kFromBlockBox, kToBlockBox}) {
            EXPECT_EQ(textOf(m_page, id), "0") << id;
            EXPECT_EQ(selectionOf(m_page, id), 0) << id;
        }
    }
}

TEST_F(Page3Test, BlockSizeComesFromTheSizeByte)
{
    struct Case {
        std::string sizeByte;
        QString shown;
        int blockSize;
        QStringList messages;
    };
    const Case cases[] = {
        {"03", "4", 4, {}},
        {"07", "8", 8, {}},
        {"04", "4", 4, {}},
        {"08", "8", 8, {}},
        // An unknown size keeps the box as it was and still offers the blocks.
        {"1F", "8", 32, {kUnknownSize}},
    };
    openWithTag();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sizeByte);
        m_ui.clear();
        cardInfo(fullInfo("1B", c.sizeByte));

        EXPECT_EQ(m_ui.messageTexts(), c.messages);
        EXPECT_EQ(textOf(m_page, kBlockSizeBox), c.shown);
        EXPECT_EQ(g_blockSize, c.blockSize);
        EXPECT_EQ(itemsOf(m_page, kBlockBox), numbers(28));
        EXPECT_EQ(blockButtonsEnabled(), kAllEnabled);
    }
}

TEST_F(Page3Test, CardInfoTreatsAGoneTagAndAnAnswerTooShortToDecodeAlike)
{
    const std::string answers[] = {
        kNoTag,
        "05001E0F9D27",           // the tag refused the command
        fullInfo().substr(0, 33), // one character short of the information
        "",                       // nothing written at all
        // Neither layout but long enough: no message, and the numbers are
        // taken where the short layout has them.
        "13" + shortInfo("0F", "00", "1B", "07", "01").substr(2)};
    for (const std::string& answer : answers) {
        SCOPED_TRACE(answer);
        const bool fails = answer.size() < 34;
        afterCardInfo(fullInfo("1B", "07"));
        fillBoxes();
        g_readData[6] = '0';

        cardInfo(answer);

        EXPECT_EQ(m_ui.messageTexts(), fails ? QStringList{kTagGone} : QStringList{});
        EXPECT_EQ(boxes(), fails ? kEmptyBoxes : kFilledBoxes);
        EXPECT_EQ(g_readData[6], fails ? '\0' : '0');
        EXPECT_EQ(blockButtonsEnabled(), fails ? kAllDisabled : kAllEnabled);
        EXPECT_EQ(itemsOf(m_page, kBlockBox), numbers(28));
        EXPECT_EQ(textOf(m_page, kTagTypeBox), "B");
        EXPECT_EQ(g_blockSize, 8);
    }
}

TEST_F(Page3Test, ReadShowsTheStatusThreeBlanksAndTheBlocksData)
{
    struct Case {
        std::string sizeByte;
        int flags;
        std::string answer;
        QString shown;
    };
    const Case cases[] = {
        {"03", 0, "090000001122334471C2", "00   11223344"},
        {"07", 4, "0D000001112233445566778871C2", "01   1122334455667788"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sizeByte);
        afterCardInfo(fullInfo("1B", c.sizeByte));
        choose(m_page, kBlockBox, 5);
        reader().queueAnswer(c.answer);

        click(m_page, kReadButton);

        EXPECT_TRUE(m_ui.messages().empty());
        EXPECT_EQ(reader().calls(),
                  (std::vector<ReaderCall>{
                      {"ReadSingleBlock", withUid({kAddress, c.flags}, kUid, {5})}}));
        EXPECT_EQ(textOf(m_page, kReadResultBox), c.shown);
    }
}

TEST_F(Page3Test, ReadTreatsAGoneTagAndAnAnswerTooShortForTheBlockAlike)
{
    struct Case {
        std::string sizeByte;
        std::string answer;
    };
    const Case cases[] = {
        {"03", kNoTag},
        {"03", "05001E0F9D27"},
        {"07", "090000001122334471C2"}, // four data bytes where eight are due
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        afterCardInfo(fullInfo("1B", c.sizeByte));
        fillBoxes();
        g_readData[6] = '0';
        reader().queueAnswer(c.answer);

        click(m_page, kReadButton);

        EXPECT_EQ(m_ui.messageTexts(), QStringList{kTagGone});
        EXPECT_EQ(boxes(), kEmptyBoxes);
        EXPECT_EQ(g_readData[6], '\0');
        EXPECT_EQ(blockButtonsEnabled(), kAllEnabled);
    }
}

TEST_F(Page3Test, ReadAndWriteWithNoBlockSelectedPassIndexMinusOne)
{
    afterCardInfo();
    typeInto(m_page, kBlockBox, "7");
    ASSERT_EQ(selectionOf(m_page, kBlockBox), -1);
    reader().queueAnswer("090000001122334471C2");

    click(m_page, kReadButton);
    setTextOf(m_page, kWriteDataBox, "01020304");
    reader().queueAnswer(kNoTag);
    click(m_page, kWriteButton);

    ASSERT_EQ(reader().calls().size(), 2u);
    EXPECT_EQ(reader().calls()[0].args.back(), -1);
    EXPECT_EQ(reader().calls()[1].args[2 + 8], -1);
}

TEST_F(Page3Test, WriteFlagsFollowTheChosenTagTypeAndTheBlockSize)
{
    struct Case {
        std::string sizeByte;
        int tagTypeIndex; // -1: the user typed into the box
        QString data;
        int flags;
        std::vector<int> sent;
    };
    const Case cases[] = {
        {"03", 0, "0123ABCD", 0, {0x01, 0x23, -85, -51}},
        {"03", 1, "0123ABCD", 8, {0x01, 0x23, -85, -51}},
        {"07", 0, "0123ABCDEF456789", 4, {0x01, 0x23, -85, -51, -17, 0x45, 0x67, -119}},
        {"07", 1, "0123ABCDEF456789", 12, {0x01, 0x23, -85, -51, -17, 0x45, 0x67, -119}},
        {"03", -1, "0123ABCD", 8, {0x01, 0x23, -85, -51}},
        // Sixteen digits on 4-byte blocks: the first eight are written.
        {"03", 0, "0123ABCDFFFFFFFF", 0, {0x01, 0x23, -85, -51}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        afterCardInfo(fullInfo("1B", c.sizeByte));
        choose(m_page, kBlockBox, 2);
        if (c.tagTypeIndex < 0)
            typeInto(m_page, kTagTypeBox, "x");
        else
            choose(m_page, kTagTypeBox, c.tagTypeIndex);
        setTextOf(m_page, kWriteDataBox, c.data);
        reader().queueAnswer(kNoTag); // a failed write is not reported

        click(m_page, kWriteButton);

        EXPECT_TRUE(m_ui.messages().empty());
        std::vector<int> tail{2};
        tail.insert(tail.end(), c.sent.begin(), c.sent.end());
        EXPECT_EQ(reader().calls(),
                  (std::vector<ReaderCall>{
                      {"WriteSingleBlock", withUid({kAddress, c.flags}, kUid, tail)}}));
        EXPECT_EQ(g_tagType, c.tagTypeIndex);
        EXPECT_EQ(textOf(m_page, kWriteDataBox), c.data);
    }
}

TEST_F(Page3Test, WriteRefusesDataOfTheWrongLengthBeforeTakingTheTagType)
{
    struct Case {
        std::string sizeByte;
        QString data;
        QString message;
    };
    const QString fourBytes = "Please input the data in right length(4 bytes)!";
    const QString eightBytes = "Please input the data in right length(8 bytes)!";
    const Case cases[] = {
        {"03", "0123456789", fourBytes},
        {"03", "", fourBytes},
        {"07", "01234567", eightBytes},
        {"07", "0123456789ABCDE", eightBytes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data.toStdString());
        afterCardInfo(fullInfo("1B", c.sizeByte));
        choose(m_page, kTagTypeBox, 0);
        setTextOf(m_page, kWriteDataBox, c.data);

        click(m_page, kWriteButton);

        EXPECT_EQ(m_ui.messageTexts(), QStringList{c.message});
        EXPECT_TRUE(reader().calls().empty());
        EXPECT_EQ(g_tagType, 1);
    }
}

TEST_F(Page3Test, WithAnUnknownBlockSizeNothingIsReadOrWritten)
{
    afterCardInfo(fullInfo("1B", "1F"));
    ASSERT_EQ(g_blockSize, 32);
    setBoxes({"123", "00   11223344", ""});
    std::memcpy(g_readData, "0E00000", 7);

    click(m_page, kReadButton);
    EXPECT_EQ(m_ui.messageTexts(), QStringList{kUnknownSize});
    EXPECT_EQ(textOf(m_page, kReadResultBox), "00   11223344");

    m_ui.clear();
    setTextOf(m_page, kWriteDataBox, "0123456789");
    click(m_page, kWriteButton); // neither 8 nor 16 digits: stops without a word
    EXPECT_TRUE(m_ui.messages().empty());

    setTextOf(m_page, kWriteDataBox, "01234567");
    choose(m_page, kTagTypeBox, 0);
    click(m_page, kWriteButton);
    EXPECT_EQ(m_ui.messageTexts(), QStringList{kUnknownSize});
    EXPECT_EQ(g_tagType, 1);

    m_ui.clear();
    readMultiple(2, 4);
    EXPECT_EQ(m_ui.messageTexts(), QStringList{kUnknownSize});
    EXPECT_EQ(g_readFirst, 2);
    EXPECT_EQ(g_readCount, 3);
    EXPECT_EQ(g_readData[6], '0');
    EXPECT_TRUE(m_ui.dialogs().empty());

    EXPECT_TRUE(reader().calls().empty());
}

TEST_F(Page3Test, PaintOffersTheLastInventoriedUidAndKeepsInformationOnlyForAFullOne)
{
    openWithTag();
    setTextOf(m_page, kCardInfoBox, "123");
    setTextOf(m_page, kUidBox, "typed");
    m_page.requestPaint();
    EXPECT_EQ(itemsOf(m_page, kUidBox), QStringList{kUidText});
    EXPECT_EQ(textOf(m_page, kUidBox), kUidText);
    EXPECT_EQ(textOf(m_page, kCardInfoBox), "123");

    g_uidText[0] = '\0';
    m_page.requestPaint();
    EXPECT_EQ(itemsOf(m_page, kUidBox), QStringList{""});
    EXPECT_EQ(textOf(m_page, kCardInfoBox), "");
}

TEST_F(Page3Test, ReadMultipleRefusesARangeItCannotReadInOneCommand)
{
    struct Case {
        std::string sizeByte;
        int from, to;
        QString message;
        int count;
    };
    const Case cases[] = {
        {"03", 5, 4, "Origination of block must be less than end of block!", 0},
        {"03", 0, 18, "Over 18 Blocks at once!", 19},
        {"07", 0, 14, "Over 14 Blocks at once!", 15},
        {"07", 3, 20, "Over 14 Blocks at once!", 18},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        afterCardInfo(fullInfo("1B", c.sizeByte));
        fillBoxes();
        g_readData[6] = '0';

        readMultiple(c.from, c.to);

        EXPECT_EQ(m_ui.messageTexts(), QStringList{c.message});
        EXPECT_TRUE(reader().calls().empty());
        EXPECT_EQ(g_readFirst, c.from);
        EXPECT_EQ(g_readCount, c.count);
        EXPECT_EQ(g_readData[6], '\0');
        EXPECT_EQ(boxes(), kFilledBoxes);
        EXPECT_TRUE(m_ui.dialogs().empty());
    }
}

TEST_F(Page3Test, ReadMultipleCopiesTheHeaderTheRecordsAndTheCharactersAfterThem)
{
    struct Case {
        std::string sizeByte;
        int blockSize, from, to, flags;
        std::size_t copied;
        std::string status;
    };
    const Case cases[] = {
        {"03", 4, 0, 0, 0, 20, "00"},
        {"03", 4, 0, 17, 0, 190, "00"},
        {"03", 4, 3, 17, 0, 160, "10"}, // character 4 plays no part
        {"07", 8, 0, 13, 4, 270, "00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.copied);
        afterCardInfo(fullInfo("1B", c.sizeByte)); // tag type "B": no flag for it here
        std::memset(g_readData, '#', sizeof g_readData);
        const int count = c.to - c.from + 1;
        const std::string answer = blocksAnswer(c.from, count, c.blockSize, c.status);
        reader().queueAnswer(answer);

        readMultiple(c.from, c.to);

        EXPECT_TRUE(m_ui.messages().empty());
        EXPECT_EQ(reader().calls(),
                  (std::vector<ReaderCall>{
                      {"ReadMultipeBlock", withUid({kAddress, c.flags}, kUid, {c.from, count})}}));
        EXPECT_EQ(g_readFirst, c.from);
        EXPECT_EQ(g_readCount, count);
        // What follows the answer text in the buffer is zeros.
        std::string expected = answer;
        expected.resize(c.copied, '\0');
        EXPECT_EQ(std::string(g_readData, c.copied), expected);
        EXPECT_EQ(g_readData[c.copied], '#');
        EXPECT_EQ(m_ui.dialogs().size(), 1u);
    }
}

TEST_F(Page3Test, ReadMultipleFailureEmptiesTheBoxesAndListsNothing)
{
    const std::string answers[] = {
        kNoTag, "05001E0F9D27", blocksAnswer(0, 3, 4, "01"),
        blocksAnswer(0, 2, 4), // two records where three are due
    };
    for (const std::string& answer : answers) {
        SCOPED_TRACE(answer);
        afterCardInfo();
        fillBoxes();
        g_readData[6] = '0';
        reader().queueAnswer(answer);

        readMultiple(0, 2);

        EXPECT_EQ(m_ui.messageTexts(), QStringList{kTagGone});
        EXPECT_EQ(reader().calls().size(), 1u);
        EXPECT_EQ(boxes(), kEmptyBoxes);
        EXPECT_EQ(g_readData[6], '\0');
        EXPECT_TRUE(m_ui.dialogs().empty());
        EXPECT_EQ(blockButtonsEnabled(), kAllEnabled);
    }
}

TEST_F(Page3Test, ListingShowsOneLinePerBlockOfTheRangeJustRead)
{
    struct Case {
        std::string sizeByte;
        int blockSize, from, to;
        QString listing;
    };
    const Case cases[] = {
        {"03", 4, 10, 12,
         "Blk10  sec=00  Data=0A0A0A0A\r\n"
         "Blk11  sec=01  Data=0B0B0B0B\r\n"
         "Blk12  sec=00  Data=0C0C0C0C\r\n"},
        // The second record's status is at characters 24 and 25.
        {"07", 8, 0, 1,
         "Blk0  sec=00  Data=0000000000000000\r\n"
         "Blk1  sec=01  Data=0101010101010101\r\n"},
    };
    afterCardInfo();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blockSize);
        cardInfo(fullInfo("1B", c.sizeByte));
        m_ui.clear();
        reader().queueAnswer(blocksAnswer(c.from, c.to - c.from + 1, c.blockSize));

        readMultiple(c.from, c.to);

        ASSERT_EQ(m_ui.dialogs().size(), 1u);
        EXPECT_EQ(m_ui.dialogs()[0].caption, "DisplayNumber");
        EXPECT_EQ(m_ui.dialogs()[0].controlTexts.at(ids::listing::kListBox), c.listing);
    }
}

} // namespace
