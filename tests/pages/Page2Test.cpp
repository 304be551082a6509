// The "Number" page against the scripted reader library and message boxes.
#include "pages/Cpage2.h"
#include "platform/dialogs/App.h"
#include "reader/Answer.h"
#include "resources/ControlIds.h"
#include "shared/ReaderState.h"
#include "tests/support/AnswerTexts.h"
#include "tests/support/PageFixture.h"
#include "tests/support/PageHarness.h"
#include "tests/support/ScriptedModalUi.h"
#include "tests/support/ScriptedReader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace ids::number;
using namespace reader::status;
using support::answerText;
using support::hexBytes;
using support::successText;

// A successful inventory: DSFID 00, UID 78 56 34 12 00 01 04 E0 (least
// significant byte first, manufacturer code 04).
const std::string kTagAnswer = successText(0x00, hexBytes("0078563412000104E0"));
const std::string kNoTagAnswer = answerText(0x00, kNoTag);
const QString kNoCard = "No card in magnetic field!";
const QString kNoValidAnswer = "No valid answer from the reader!";

// Each test starts with an emptied reader script and a port handle of 3. The page takes -1 as "no
// port", so 3 stands for an open one, and a test that needs a closed port sets -1 itself.
class Page2Test : public PageFixture<Cpage2> {
protected:
    void SetUp() override
    {
        ScriptedReader::instance().reset();
        PageFixture::SetUp();
        g_hPort = 3;
    }
    void TearDown() override { ScriptedReader::instance().reset(); }

    // What an earlier inventory left behind.
    void showPreviousTag()
    {
        // Setting the member alone does not change the window. UpdateData(false) copies it into
        // the result box, which the tests read through textOf.
        m_page.m_result = "01   0123456789ABCDEF";
        m_page.UpdateData(false);
        std::strcpy(g_uidText, "0123456789ABCDEF");
        // 7 differs from every maker code the tests expect from a tag (4, -102, -1), so a value
        // left untouched can be told from one newly recorded.
        g_icMfgCode = 7;
    }

    void expectOnlyMessage(const QString& text)
    {
        // ASSERT_EQ leaves this helper when the list is not exactly this one text, so
        // messages()[0] below is read only when it exists.
        ASSERT_EQ(m_ui.messageTexts(), QStringList{text});
        EXPECT_EQ(m_ui.messages()[0].caption, applicationTitle());
        EXPECT_EQ(m_ui.messages()[0].type, MB_OK);
    }

    const std::vector<ReaderCall>& calls() { return ScriptedReader::instance().calls(); }
};

// Without a port the old result stays visible while the message is up and is emptied once it is
// dismissed. The recorded UID and maker code survive, unlike after an inventory that was sent and
// failed.
TEST_F(Page2Test, WithoutPortEachInventoryAsksForItAndEmptiesTheResultAfterwards)
{
    struct Case {
        int button;
        QString message;
    };
    // The two handlers spell the text differently, "Port" and "port", so each case carries its own
    // wording.
    for (const Case& c : {Case{kInventoryButton, "Please Open Port!"},
                          Case{kNewInventoryButton, "Please Open port!"}}) {
        SCOPED_TRACE(c.button);
        m_ui.clear();
        g_hPort = -1;
        showPreviousTag();
        QString shownUnderTheBox;
        // The hook runs while the message is up, the only moment at which the order of message and
        // clearing can be seen. It is set anew each round because it writes to that round's local
        // variable.
        m_ui.whileShown = [&](const ShownMessage&) {
            shownUnderTheBox = textOf(m_page, kResultBox);
        };

        click(m_page, c.button);

        expectOnlyMessage(c.message);
        EXPECT_EQ(shownUnderTheBox, "01   0123456789ABCDEF");
        EXPECT_EQ(textOf(m_page, kResultBox), "");
        EXPECT_STREQ(g_uidText, "0123456789ABCDEF");
        EXPECT_EQ(g_icMfgCode, 7);
        EXPECT_TRUE(calls().empty());
    }
}

TEST_F(Page2Test, MultipleTagButtonsOnlyAnswerWithAMessage)
{
    for (const int button :
         {kMultipleInventoryButton, kMultipleAfiInventoryButton, kScanButton, kAfiScanButton}) {
        for (const int port : {-1, 3}) {
            SCOPED_TRACE(testing::Message() << button << " port " << port);
            m_ui.clear();
            g_hPort = port;
            showPreviousTag();

            click(m_page, button);

            // The port check comes first: with a closed port the user is asked to open it, and
            // only with an open one is the command called unsupported.
            expectOnlyMessage(port == -1 ? "Please Open port!" : "nonsupport the command!");
            EXPECT_EQ(textOf(m_page, kResultBox), "01   0123456789ABCDEF");
            EXPECT_STREQ(g_uidText, "0123456789ABCDEF");
            EXPECT_EQ(g_icMfgCode, 7);
            EXPECT_TRUE(calls().empty());
        }
    }
}

TEST_F(Page2Test, FailedInventoryEmptiesTheResultBeforeTheMessageAndTheUidAfterIt)
{
    struct Case {
        const char* what;
        std::string answer;
        QString message;
    };
    // Any refusal, and a success too short for DSFID plus eight UID bytes, counts as no card; a
    // text that is no whole frame counts as no valid answer. The full tag answer has 28
    // characters: length, address, status, nine data bytes and two CRC bytes. A length of 14 hex
    // claims 20 following bytes where 13 stand, and cutting at 24 characters drops the CRC.
    const Case cases[] = {
        {"no tag", kNoTagAnswer, kNoCard},
        {"refused with an error code", answerText(0x00, kTagError, {0x0F}), kNoCard},
        {"locked", answerText(0x00, kLocked, {0x12}), kNoCard},
        {"not accepted", answerText(0x00, kRejected), kNoCard},
        {"success without a whole UID", successText(0x00, hexBytes("0078563412000104")), kNoCard},
        {"silent", answerText(0x00, kNoAnswer), kNoValidAnswer},
        {"damaged", answerText(0x00, kDamaged), kNoValidAnswer},
        // Texts no library writes: none is a whole frame.
        {"'4' at character 1 of a long text", "14" + kTagAnswer.substr(2), kNoValidAnswer},
        {"24 characters, no CRC", kTagAnswer.substr(0, 24), kNoValidAnswer},
        {"text of one character", "0", kNoValidAnswer},
        {"empty text", "", kNoValidAnswer},
    };
    for (const int button : {kInventoryButton, kNewInventoryButton}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << button << ": " << c.what);
            m_ui.clear();
            ScriptedReader::instance().reset();
            showPreviousTag();
            // This button sends CloseRF and OpenRF before Inventory, and each call takes one
            // queued answer. Without two answers ahead of it, the case's own answer would go to
            // CloseRF.
            if (button == kNewInventoryButton) {
                // Only the inventory's answer counts.
                ScriptedReader::instance().queueAnswer(answerText(0x00, kNoAnswer));
                ScriptedReader::instance().queueAnswer(answerText(0x00, kRejected));
            }
            ScriptedReader::instance().queueAnswer(c.answer);
            QString shownUnderTheBox;
            std::string uidUnderTheBox;
            m_ui.whileShown = [&](const ShownMessage&) {
                shownUnderTheBox = textOf(m_page, kResultBox);
                // Copied into a string, because the handler empties the shared buffer once the
                // message is closed.
                uidUnderTheBox = g_uidText;
            };

            click(m_page, button);

            expectOnlyMessage(c.message);
            EXPECT_EQ(shownUnderTheBox, "");
            EXPECT_EQ(uidUnderTheBox, "0123456789ABCDEF");
            EXPECT_EQ(textOf(m_page, kResultBox), "");
            EXPECT_STREQ(g_uidText, "");
            // A failed inventory clears the UID but leaves the maker code of the earlier tag.
            EXPECT_EQ(g_icMfgCode, 7);
        }
    }
}

TEST_F(Page2Test, TagFoundShowsTwentyOneCharactersAndRecordsUidAndMaker)
{
    struct Case {
        const char* what;
        std::string answer;
        QString result;
        const char* uid;
        int mfgCode;
    };
    // The 21 characters are two for the DSFID, three blanks and sixteen for the UID in the order
    // received. The maker code is the seventh UID byte read as signed: 9A hex is 154, and 154 -
    // 256 gives -102.
    const Case cases[] = {
        {"whole frame, CRC not shown", kTagAnswer, "00   78563412000104E0", "78563412000104E0", 4},
        {"DSFID 2A, maker 0x9A", successText(0x00, hexBytes("2A1122334455669AE0")),
         "2A   1122334455669AE0", "1122334455669AE0", -102},
        {"maker 0xFF", successText(0x00, hexBytes("007856341200FFFFE0")), "00   7856341200FFFFE0",
         "7856341200FFFFE0", -1},
        {"data after the UID not shown", successText(0x00, hexBytes("0078563412000104E0AB")),
         "00   78563412000104E0", "78563412000104E0", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_ui.clear();
        // Old values are put in place first, so the checks below prove that each one was
        // overwritten.
        showPreviousTag();
        ScriptedReader::instance().queueAnswer(c.answer);

        click(m_page, kInventoryButton);

        EXPECT_TRUE(m_ui.messages().empty());
        EXPECT_EQ(textOf(m_page, kResultBox), c.result);
        EXPECT_EQ(textOf(m_page, kResultBox).size(), 21);
        EXPECT_STREQ(g_uidText, c.uid);
        EXPECT_EQ(g_icMfgCode, c.mfgCode);
    }
}

TEST_F(Page2Test, InventoryPassesTheLastAfiAndNewInventoryZeroAfterCyclingTheField)
{
    // Both values are signed bytes: -1 is address FF and -64 is AFI C0. New Inventory passes 0 as
    // its last argument even though g_afi still holds -64.
    g_readerAddr = -1;
    g_afi = -64;
    ScriptedReader::instance().queueAnswer(kTagAnswer);
    click(m_page, kInventoryButton);
    EXPECT_EQ(calls(), (std::vector<ReaderCall>{{"Inventory", {-1, 0, -64}}}));

    // The answers to switching the field are not looked at.
    ScriptedReader::instance().reset();
    ScriptedReader::instance().queueAnswer(kNoTagAnswer);
    ScriptedReader::instance().queueAnswer(kNoTagAnswer);
    ScriptedReader::instance().queueAnswer(kTagAnswer);
    click(m_page, kNewInventoryButton);
    EXPECT_EQ(calls(), (std::vector<ReaderCall>{
                           {"CloseRF", {-1}}, {"OpenRF", {-1}}, {"Inventory", {-1, 0, 0}}}));
    EXPECT_TRUE(m_ui.messages().empty());
    EXPECT_EQ(textOf(m_page, kResultBox), "00   78563412000104E0");
    EXPECT_EQ(g_icMfgCode, 4);
}

} // namespace
