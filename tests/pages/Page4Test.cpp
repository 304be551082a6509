// The "Others" page against the scripted reader library and message boxes.
#include "pages/Cpage4.h"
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

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace ids::others;
using namespace reader::status;
using support::answerText;

// Clicks the page's AFI and DSFID buttons and compares the messages shown, the reader calls
// recorded and the AFI kept in g_afi. SetUp puts the shared globals into a state in which a
// command can go out: open port, reader address, and one tag known to both the inventory and the
// card information. A test then spoils one of these conditions or queues the reader's answers,
// clicks, and looks at the two records. Answers must be queued before the click, because the
// handler runs to its end within it. The command table lets one loop check four handlers that
// differ in wording.
const int kUid[8] = {0x78, 0x56, 0x34, 0x12, 0x00, 0x01, 0x04, -32};
// The same bytes as kUid in the same order. The last one is -32 there because the arguments are
// compared as signed bytes: E0 is 224, and 224 - 256 = -32.
const char kUidText[] = "78563412000104E0";
const QString kNoCardInfo = "Please get the card information at first!";

// Answer texts of the tag commands, from the reader at address 2A.
const std::string kDone = support::successText(0x2A);

// The selected tag's system information from the reader at address 2A:
// its information flags, then `items` (DSFID and AFI as the flags say),
// the memory size and the IC reference.
std::string systemInformation(const std::string& infoFlags, const std::string& items)
{
    // The UID sits between the flags and the items, so "0F" with "3A00" gives the data 0F, the
    // eight UID bytes, 3A, 00, 1B, 03, 01.
    return support::successText(0x2A,
                                support::hexBytes(infoFlags + kUidText + items + "1B03" + "01"));
}

// One button of the page and what tells its handler apart.
struct Command {
    int button;
    // The name under which the scripted reader records the call; it is compared with the recorded
    // calls and also labels the failures of a loop.
    const char* call;
    // Its presence is what tells a lock command from a write: the tests derive from it whether a
    // value byte is expected and whether a lost answer is followed by a read-back.
    std::optional<QString> confirmation; // text; lock commands ask first
    QString confirmationCaption;
    QString portMessage;
    // Expected when the command went out with flags 0, which is the case for tag type 0; the next
    // field is for flags 8.
    QString failedFlags0;
    QString failedFlags8;
    QString locked;
    // The default lets the rows of the table leave this text out, since the four commands share
    // it.
    QString noValidAnswer = "No valid answer from the reader!";
};

// The texts are compared character for character. They differ between buttons in case, punctuation
// and spelling, so a change of wording on the page has to be repeated in the row of that button.
const Command kCommands[] = {
    {kWriteAfiButton, "WriteAFI", std::nullopt, "", "Please Open port!", "Operate failed!",
     "Operate failed", "AFI have been locked!"},
    {kLockAfiButton, "LockAFI", "Are you sure to lock AFI?", "Warning", "Please Open port!",
     "Operate failed!", "Operate failed", "AFI have been locked!"},
    {kWriteDsfidButton, "WriteDSFID", std::nullopt, "", "Please open port!", "Operate failed",
     "Operate failed", "DSFID have been locked!"},
    {kLockDsfidButton, "LockDSFID", "Are you sure to lock DSFID?", "Waring",
     "please open the port!", "Operate failed!", "Operate failed!", "DSFID have been locked!"},
};

// The starting state passes the checks of the handlers, so a message in a test comes from the
// condition which that test has changed.
class Page4Test : public PageFixture<Cpage4> {
protected:
    void SetUp() override
    {
        // The scripted reader is one shared instance, so answers and calls left by an earlier test
        // would otherwise count in this one.
        ScriptedReader::instance().reset();
        PageFixture::SetUp();
        // Stands for an open port; the test without a port sets -1.
        g_hPort = 3;
        g_readerAddr = 0x2A;
        // As Card Info leaves it for the tag that the inventory found last.
        std::copy(std::begin(kUid), std::end(kUid), g_uid);
        // The UID from the inventory and the one from the card information have to be equal, or
        // the commands stop with the card information message.
        std::strcpy(g_uidText, kUidText);
        std::strcpy(g_cardInfoUid, kUidText);
        // Type 0 makes the commands go out with flags 0. Types 1 and 7 give flags 8, and -1 counts
        // as no card information.
        g_tagType = 0;
    }
    void TearDown() override { ScriptedReader::instance().reset(); }

    // Starts the next case of a loop with empty records. The boxes and the g_ globals keep their
    // values, so a loop that changes one of them has to set it again itself.
    void restart()
    {
        m_ui.clear();
        ScriptedReader::instance().reset();
    }

    // The messages shown after the confirmation, which must come first for
    // a lock command and be an OK/Cancel box with an exclamation icon.
    QStringList messagesAfterConfirmation(const Command& command)
    {
        QStringList texts = m_ui.messageTexts();
        if (!command.confirmation)
            return texts;
        // An ASSERT macro returns without a value and so cannot stand in a function that returns a
        // list. The failure is recorded here, and the test below it keeps messages()[0] from being
        // read on an empty list.
        EXPECT_FALSE(m_ui.messages().empty());
        if (m_ui.messages().empty())
            return texts;
        const ShownMessage& first = m_ui.messages()[0];
        EXPECT_EQ(first.text, *command.confirmation);
        EXPECT_EQ(first.caption, command.confirmationCaption);
        // Cancel is the default button: a lock cannot be undone.
        EXPECT_EQ(first.type, MB_OKCANCEL | MB_ICONEXCLAMATION | MB_DEFBUTTON2);
        // Without the confirmation, the list of a lock command can be compared in the same way as
        // that of a write.
        texts.removeFirst();
        return texts;
    }

    // The arguments expected for a command: reader address, flags, the eight UID bytes and, for a
    // write, the value. tagArgs(8, 0x3A) has 11 entries and ends in -32, 0x3A; tagArgs(8) has 10.
    static std::vector<int> tagArgs(int flags, std::optional<int> value = std::nullopt)
    {
        // The braces matter: they give the two entries 0x2A and flags, where parentheses would
        // give 42 copies of flags.
        std::vector<int> args{0x2A, flags};
        args.insert(args.end(), std::begin(kUid), std::end(kUid));
        if (value)
            args.push_back(*value);
        return args;
    }

    const std::vector<ReaderCall>& calls() { return ScriptedReader::instance().calls(); }
};

TEST_F(Page4Test, BoxesStartWith00AndTakeTwoCharactersAndUnofferedButtonsAreDisabled)
{
    EXPECT_EQ(textOf(m_page, kAfiBox), "00");
    EXPECT_EQ(textOf(m_page, kDsfidBox), "00");
    for (const int button : {kSetOutputButton, kGetOutputButton, kGetAnfButton})
        EXPECT_FALSE(isEnabled(m_page, button)) << button;
    for (const Command& command : kCommands)
        EXPECT_TRUE(isEnabled(m_page, command.button)) << command.button;

    for (const int box : {kAfiBox, kDsfidBox}) {
        // Emptied first, because the 00 already in the box would use up the two characters it
        // takes.
        setTextOf(m_page, box, "");
        // The third character is dropped: C0F leaves C0.
        typeInto(m_page, box, "C0F");
        EXPECT_EQ(textOf(m_page, box), "C0") << box;
    }
}

TEST_F(Page4Test, WithoutPortEachCommandSaysSoBeforeAnythingElse)
{
    g_hPort = -1;
    // Differs from the C0 in the box, which would turn it into -64, so the check below shows that
    // the port is looked at before the AFI is kept.
    g_afi = 5;
    setTextOf(m_page, kAfiBox, "C0");
    for (const Command& command : kCommands) {
        SCOPED_TRACE(command.call);
        restart();

        click(m_page, command.button);

        // One message in the list also means that a lock command does not ask for confirmation
        // when the port is closed. It is an ASSERT because the next lines read messages()[0].
        ASSERT_EQ(m_ui.messageTexts(), QStringList{command.portMessage});
        EXPECT_EQ(m_ui.messages()[0].caption, applicationTitle());
        EXPECT_EQ(m_ui.messages()[0].type, MB_OK);
        EXPECT_TRUE(calls().empty());
        EXPECT_EQ(g_afi, 5);
    }
}

TEST_F(Page4Test, InputThatIsNotTwoHexDigitsIsRefusedAndLeavesTheAfi)
{
    g_afi = 5;
    const QString inputs[] = {"7", "", "4G", "G4", " 5", "5 ", "0x", QString::fromUtf8("\u00e95")};
    for (const QString& input : inputs) {
        SCOPED_TRACE(input.toStdString());
        for (const auto& [box, button, message] :
             {std::tuple{kAfiBox, kWriteAfiButton, "Please input the right AFI"},
              std::tuple{kDsfidBox, kWriteDsfidButton, "Please input the right DSFID"}}) {
            SCOPED_TRACE(message);
            restart();
            setTextOf(m_page, box, input);

            click(m_page, button);

            EXPECT_EQ(m_ui.messageTexts(), QStringList{message});
            EXPECT_TRUE(calls().empty());
            // Holds for both boxes: a refused AFI is not kept, and the DSFID has no part in g_afi.
            EXPECT_EQ(g_afi, 5);
        }
    }
}

TEST_F(Page4Test, AfiIsKeptBeforeTheCardInformationCheck)
{
    // Stops the command at the card information check, which comes after the input has been read.
    g_tagType = -1;
    setTextOf(m_page, kAfiBox, "C0");

    click(m_page, kWriteAfiButton);

    EXPECT_EQ(m_ui.messageTexts(), QStringList{kNoCardInfo});
    // C0 is 192, and as a signed byte 192 - 256 = -64.
    EXPECT_EQ(g_afi, -64);
    EXPECT_TRUE(calls().empty());
}

TEST_F(Page4Test, TypedDigitsReachTheTagAsSignedBytes)
{
    struct Case {
        QString typed;
        int value;
    };
    // 7f and 80 lie on the two sides of the sign change: 127 stays as it is, while 128 becomes 128
    // - 256 = -128. C0 and c0 show that the case of the letters does not matter.
    const Case cases[] = {{"C0", -64}, {"c0", -64}, {"7f", 127}, {"80", -128}, {"00", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        restart();
        // No case has the value 1, so a write that failed to store the AFI would show.
        g_afi = 1;
        setTextOf(m_page, kAfiBox, c.typed);
        setTextOf(m_page, kDsfidBox, c.typed);
        // Two answers, one for each click below, taken in the order queued.
        ScriptedReader::instance().queueAnswer(kDone);
        ScriptedReader::instance().queueAnswer(kDone);

        click(m_page, kWriteAfiButton);
        EXPECT_EQ(g_afi, c.value);
        // Set back so that the last check on g_afi shows that writing the DSFID leaves it alone.
        g_afi = 1;
        click(m_page, kWriteDsfidButton);

        EXPECT_EQ(calls(), (std::vector<ReaderCall>{{"WriteAFI", tagArgs(0, c.value)},
                                                    {"WriteDSFID", tagArgs(0, c.value)}}));
        EXPECT_EQ(g_afi, 1);
        EXPECT_TRUE(m_ui.messages().empty());
    }
}

TEST_F(Page4Test, CommandsGoOnlyToTheTagWhoseCardInformationWasRead)
{
    struct Situation {
        const char* what;
        const char* lastInventoried;
        const char* cardInfoUid;
    };
    // A command needs the same UID in both texts. The first row has two different ones, the other
    // two leave one side empty.
    const Situation situations[] = {
        {"the inventory found another tag", "F0DEBC9A000104E0", kUidText},
        {"the inventory found no tag", "", kUidText},
        {"no card information read", kUidText, ""},
    };
    setTextOf(m_page, kAfiBox, "3A");
    setTextOf(m_page, kDsfidBox, "3A");
    for (const Situation& situation : situations) {
        for (const Command& command : kCommands) {
            SCOPED_TRACE(testing::Message() << command.call << ": " << situation.what);
            restart();
            g_afi = 5;
            std::strcpy(g_uidText, situation.lastInventoried);
            std::strcpy(g_cardInfoUid, situation.cardInfoUid);

            // No answer is queued for the confirmation of a lock. The message expected below can
            // appear only after OK, so the scripted box confirms when nothing else was queued.
            click(m_page, command.button);

            EXPECT_EQ(messagesAfterConfirmation(command), QStringList{kNoCardInfo});
            EXPECT_TRUE(calls().empty());
            // The AFI entered is kept all the same, for the next inventory.
            EXPECT_EQ(g_afi, command.button == kWriteAfiButton ? 0x3A : 5);
        }
    }
}

TEST_F(Page4Test, LocksAskFirstAndOnlyOkLocks)
{
    for (const Command& command : kCommands) {
        if (!command.confirmation)
            continue;
        SCOPED_TRACE(command.call);

        // Cancel, Enter and Escape end the handler silently.
        for (const auto& answer : {std::function<void()>([this] { m_ui.queueAnswer(IDCANCEL); }),
                                   std::function<void()>([this] { m_ui.queueEnter(); }),
                                   std::function<void()>([this] { m_ui.queueEscape(); })}) {
            restart();
            // Queued after restart(), which clears the scripted boxes.
            answer();
            click(m_page, command.button);
            EXPECT_EQ(messagesAfterConfirmation(command), QStringList{});
            EXPECT_TRUE(calls().empty());
        }

        restart();
        m_ui.queueAnswer(IDOK);
        ScriptedReader::instance().queueAnswer(kDone);
        click(m_page, command.button);
        // A lock that succeeds shows nothing beyond its confirmation.
        EXPECT_EQ(messagesAfterConfirmation(command), QStringList{});
        EXPECT_EQ(calls(), (std::vector<ReaderCall>{{command.call, tagArgs(0)}}));

        // The card information is checked only once the user has confirmed.
        restart();
        // The confirmation must still come first, which messagesAfterConfirmation() checks; the
        // card information message is the second one.
        g_tagType = -1;
        click(m_page, command.button);
        EXPECT_EQ(messagesAfterConfirmation(command), QStringList{kNoCardInfo});
        EXPECT_TRUE(calls().empty());
        // restart() does not touch this global, and the next lock command needs a known tag type
        // again.
        g_tagType = 0;
    }
}

TEST_F(Page4Test, AnswerDecidesTheMessageByFlags)
{
    struct Outcome {
        const char* what;
        std::string answer;
        int tagType;
        int flags;
        // A pointer to a member picks the text from the row of the command under test, so one
        // table of outcomes serves four commands with their own wording.
        QString Command::*message; // null: no message
    };
    // Flags follow the tag type: 0 for type 0, and 8 for 1 as well as for 7. The wording of a
    // refusal follows the flags, while the locked text and the one for an unusable answer are the
    // same for both.
    const Outcome outcomes[] = {
        {"success, type A", kDone, 0, 0, nullptr},
        {"success, type B", kDone, 1, 8, nullptr},
        {"refused, type A", answerText(0x2A, kTagError, {0x0F}), 0, 0, &Command::failedFlags0},
        {"refused, type B", answerText(0x2A, kTagError, {0x0F}), 1, 8, &Command::failedFlags8},
        {"refused, other type", answerText(0x2A, kTagError, {0x0F}), 7, 8, &Command::failedFlags8},
        {"no tag", answerText(0x2A, kNoTag), 0, 0, &Command::failedFlags0},
        {"not accepted", answerText(0x2A, kRejected), 1, 8, &Command::failedFlags8},
        {"locked, type A", answerText(0x2A, kLocked, {0x12}), 0, 0, &Command::locked},
        {"locked, type B", answerText(0x2A, kLocked, {0x11}), 1, 8, &Command::locked},
        {"silent", answerText(0x2A, kNoAnswer), 0, 0, &Command::noValidAnswer},
        {"damaged", answerText(0x2A, kDamaged), 1, 8, &Command::noValidAnswer},
        // Texts no library writes: none is a whole frame.
        {"text ends before character 5", "05000", 0, 0, &Command::noValidAnswer},
        {"text ends before character 1", "5", 0, 0, &Command::noValidAnswer},
    };
    setTextOf(m_page, kAfiBox, "3A");
    setTextOf(m_page, kDsfidBox, "3A");
    for (const Command& command : kCommands) {
        for (const Outcome& outcome : outcomes) {
            SCOPED_TRACE(testing::Message() << command.call << ": " << outcome.what);
            restart();
            g_tagType = outcome.tagType;
            ScriptedReader::instance().queueAnswer(outcome.answer);
            // A write without a usable answer reads the item back: here it
            // still holds 00.
            const bool writes = !command.confirmation;
            // A lock is not followed by a read-back, even when its answer is lost.
            const bool readsBack = writes && outcome.message == &Command::noValidAnswer;
            if (readsBack)
                ScriptedReader::instance().queueAnswer(systemInformation("0F", "0000"));

            click(m_page, command.button);

            std::vector<ReaderCall> expectedCalls{
                {command.call, writes ? tagArgs(outcome.flags, 0x3A) : tagArgs(outcome.flags)}};
            // The read-back goes out with flags 0 even where the write used 8, as in the damaged
            // row.
            if (readsBack)
                expectedCalls.push_back({"GetSystemInformation", tagArgs(0)});
            EXPECT_EQ(calls(), expectedCalls);
            const QStringList expected =
                outcome.message ? QStringList{command.*outcome.message} : QStringList{};
            EXPECT_EQ(messagesAfterConfirmation(command), expected);
            if (!expected.isEmpty()) {
                // The last message is the result; for a lock command the first one is the
                // confirmation.
                EXPECT_EQ(m_ui.messages().back().caption, applicationTitle());
                EXPECT_EQ(m_ui.messages().back().type, MB_OK);
            }
        }
    }
}

// A write of the AFI or DSFID whose answer was lost or damaged may have
// reached the tag: its system information is read once, and holding the
// value typed, the write succeeded.
TEST_F(Page4Test, WriteWhoseAnswerIsLostIsCheckedByReadingTheSystemInformation)
{
    struct Case {
        const char* what;
        std::string writeAnswer;
        std::string readBack;
        bool afiHolds;   // the read-back shows 3A as the AFI
        bool dsfidHolds; // and as the DSFID
    };
    // With flags 0F the DSFID comes before the AFI, so "3A00" means DSFID 3A and AFI 00. Flags 0E
    // carry the AFI alone and 0D the DSFID alone, which gives "3A" a different meaning in the two
    // short rows.
    const Case cases[] = {
        {"silent, both items hold 3A", answerText(0x2A, kNoAnswer), systemInformation("0F", "3A3A"),
         true, true},
        {"damaged, the DSFID holds 3A", answerText(0x2A, kDamaged), systemInformation("0F", "3A00"),
         false, true},
        {"not a frame, the AFI holds 3A", "0400", systemInformation("0F", "003A"), true, false},
        // The short layout: the flags say which one item it carries.
        {"an AFI only", answerText(0x2A, kDamaged), systemInformation("0E", "3A"), true, false},
        {"a DSFID only", answerText(0x2A, kDamaged), systemInformation("0D", "3A"), false, true},
        {"the read-back is silent too", answerText(0x2A, kNoAnswer), answerText(0x2A, kNoAnswer),
         false, false},
        {"the read-back is refused", answerText(0x2A, kDamaged),
         answerText(0x2A, kTagError, {0x0F}), false, false},
        {"the read-back is cut short", answerText(0x2A, kDamaged),
         systemInformation("0F", "").substr(0, 24), false, false},
    };
    setTextOf(m_page, kAfiBox, "3A");
    // Lower case on purpose: the value read back is compared as a number, not as the text typed.
    setTextOf(m_page, kDsfidBox, "3a");
    for (const Case& c : cases) {
        // The same read-back is judged for the item that was written. With "3A00" the DSFID write
        // ends silently, while the AFI write reports that no valid answer came.
        for (const bool afi : {true, false}) {
            SCOPED_TRACE(testing::Message() << c.what << (afi ? ": AFI" : ": DSFID"));
            restart();
            ScriptedReader::instance().queueAnswer(c.writeAnswer);
            // The order of the two answers counts: the first goes to the write, the second to the
            // read-back.
            ScriptedReader::instance().queueAnswer(c.readBack);

            click(m_page, afi ? kWriteAfiButton : kWriteDsfidButton);

            const bool holds = afi ? c.afiHolds : c.dsfidHolds;
            EXPECT_EQ(m_ui.messageTexts(),
                      holds ? QStringList{} : QStringList{"No valid answer from the reader!"});
            // The write is not sent again, and the system information is read once even if that
            // answer is unusable too.
            EXPECT_EQ(calls(),
                      (std::vector<ReaderCall>{{afi ? "WriteAFI" : "WriteDSFID", tagArgs(0, 0x3A)},
                                               {"GetSystemInformation", tagArgs(0)}}));
        }
    }
}

} // namespace
