// The "Number" and "Others" pages with the real reader library against the
// emulator over a pseudo-terminal, the tag selected and written on the
// "Read" page. Message boxes are scripted. The port is opened with the
// library directly, as "Open" on the "Setting" page leaves it.
#include "pages/Cpage2.h"
#include "pages/Cpage3.h"
#include "pages/Cpage4.h"
#include "reader/Velmar_dll.h"
#include "resources/ControlIds.h"
#include "shared/ReaderState.h"
#include "tests/support/EmulatorProcess.h"
#include "tests/support/PageHarness.h"
#include "tests/support/ScriptedModalUi.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kNumberTab = 0;
constexpr int kReadTab = 1;
constexpr int kOthersTab = 2;

using namespace ids;

const QString kNoCard = "No card in magnetic field!";

// The emulator's default tag, type "B" (maker 04), AFI and DSFID 00.
const char* const kSlixUid = "78563412500104E0";

class Page24E2eTest : public testing::Test {
protected:
    void SetUp() override
    {
        ResetReaderState();
        ASSERT_TRUE(m_emulator.running());
        // As "Open" on the "Setting" page leaves it, for the reader at address 00.
        g_hPort = OpenCom(4);
        ASSERT_NE(g_hPort, -1);
        ASSERT_EQ(m_emulator.waitForLine("port opened"), "port opened");
        g_readerAddr = 0;
        m_harness = std::make_unique<PageHarness>(
            std::initializer_list<CPropertyPage*>{&m_number, &m_read, &m_others});
    }

    void TearDown() override { CloseCom(); }

    void onNumberPage(int button)
    {
        ASSERT_TRUE(m_harness->sheet().SetActivePage(kNumberTab));
        click(m_number, button);
    }

    void onOthersPage(int button, int box = 0, const QString& typed = {})
    {
        ASSERT_TRUE(m_harness->sheet().SetActivePage(kOthersTab));
        if (box) {
            setTextOf(m_others, box, "");
            typeInto(m_others, box, typed);
        }
        click(m_others, button);
    }

    void onReadPage(int button)
    {
        ASSERT_TRUE(m_harness->sheet().SetActivePage(kReadTab));
        click(m_read, button);
    }

    // "Card Info" on the "Read" page for the tag inventoried last.
    void selectInventoriedTag()
    {
        onReadPage(read::kCardInfoButton);
        ASSERT_TRUE(isEnabled(m_read, read::kWriteButton));
    }

    // The security status and data of a block, as "Read" shows them.
    QString readBlock(int block)
    {
        EXPECT_TRUE(m_harness->sheet().SetActivePage(kReadTab));
        choose(m_read, read::kBlockBox, block);
        click(m_read, read::kReadButton);
        return textOf(m_read, read::kReadResultBox);
    }

    // The AFI and DSFID bytes of the selected tag's system information.
    std::string afiAndDsfid()
    {
        char ans[reader::kAnswerSize];
        GetSystemInformation(g_readerAddr, 0, g_uid, ans);
        // Status 00 and the full layout: flags, UID, DSFID (24-25), AFI (26-27).
        EXPECT_EQ(std::string(ans, 6), "120000");
        return std::string(ans + 26, 2) + "/" + std::string(ans + 24, 2);
    }

    // Frames traced, for tests that look at what reached the reader.
    EmulatorProcess m_emulator{EmulatorProcess::Options().withTrace()};
    ScriptedModalUi m_ui;
    Cpage2 m_number;
    Cpage3 m_read;
    Cpage4 m_others;
    std::unique_ptr<PageHarness> m_harness;
};

TEST_F(Page24E2eTest, InventoryFindsTheTagOnlyForTheAfiEnteredLast)
{
    onNumberPage(number::kInventoryButton);
    ASSERT_STREQ(g_uidText, kSlixUid);
    selectInventoriedTag();

    onOthersPage(others::kWriteAfiButton, others::kAfiBox, "c3");
    onOthersPage(others::kLockAfiButton);
    EXPECT_EQ(m_ui.messageTexts(), QStringList{"Are you sure to lock AFI?"});
    EXPECT_EQ(afiAndDsfid(), "C3/00");

    m_ui.clear();
    onNumberPage(number::kInventoryButton);
    EXPECT_TRUE(m_ui.messages().empty());
    EXPECT_EQ(textOf(m_number, number::kResultBox), QString("00   ") + kSlixUid);

    // The tag keeps C3, but the page keeps the AFI entered.
    onOthersPage(others::kWriteAfiButton, others::kAfiBox, "42");
    EXPECT_EQ(m_ui.messageTexts(), QStringList{"AFI have been locked!"});
    EXPECT_EQ(afiAndDsfid(), "C3/00");
    EXPECT_EQ(g_afi, 0x42);

    m_ui.clear();
    onNumberPage(number::kInventoryButton);
    EXPECT_EQ(m_ui.messageTexts(), QStringList{kNoCard});
    EXPECT_EQ(textOf(m_number, number::kResultBox), "");
    EXPECT_STREQ(g_uidText, "");

    m_ui.clear();
    onNumberPage(number::kNewInventoryButton);
    EXPECT_TRUE(m_ui.messages().empty());
    EXPECT_STREQ(g_uidText, kSlixUid);
}

TEST_F(Page24E2eTest, AfiEnteredBeforeCardInformationAlreadyFiltersTheInventory)
{
    onOthersPage(others::kWriteAfiButton, others::kAfiBox, "31");
    EXPECT_EQ(m_ui.messageTexts(), QStringList{"Please get the card information at first!"});

    m_ui.clear();
    onNumberPage(number::kInventoryButton);
    EXPECT_EQ(m_ui.messageTexts(), QStringList{kNoCard});

    m_ui.clear();
    onNumberPage(number::kNewInventoryButton);
    EXPECT_TRUE(m_ui.messages().empty());
    EXPECT_STREQ(g_uidText, kSlixUid);
}

TEST_F(Page24E2eTest, DamagedInventoryAnswerIsTheReadersFault)
{
    onNumberPage(number::kInventoryButton);
    ASSERT_STREQ(g_uidText, kSlixUid);
    ASSERT_EQ(m_emulator.command("damage crc"), "ok damage crc");

    onNumberPage(number::kInventoryButton);

    EXPECT_EQ(m_ui.messageTexts(), QStringList{"No valid answer from the reader!"});
    EXPECT_EQ(textOf(m_number, number::kResultBox), "");
    EXPECT_STREQ(g_uidText, "");

    // The damage was for one answer only.
    m_ui.clear();
    onNumberPage(number::kInventoryButton);
    EXPECT_TRUE(m_ui.messages().empty());
    EXPECT_STREQ(g_uidText, kSlixUid);
}

TEST_F(Page24E2eTest, LockedDsfidRefusesTheNextWrite)
{
    onNumberPage(number::kInventoryButton);
    selectInventoriedTag();

    onOthersPage(others::kWriteDsfidButton, others::kDsfidBox, "5A");
    onOthersPage(others::kLockDsfidButton);
    EXPECT_EQ(m_ui.messageTexts(), QStringList{"Are you sure to lock DSFID?"});

    m_ui.clear();
    onOthersPage(others::kWriteDsfidButton, others::kDsfidBox, "A5");
    EXPECT_EQ(m_ui.messageTexts(), QStringList{"DSFID have been locked!"});
    m_ui.clear();
    onOthersPage(others::kLockDsfidButton);
    EXPECT_EQ(m_ui.messageTexts(),
              (QStringList{"Are you sure to lock DSFID?", "DSFID have been locked!"}));
    EXPECT_EQ(afiAndDsfid(), "00/5A");

    // The inventory answer carries the DSFID before the UID.
    onNumberPage(number::kNewInventoryButton);
    EXPECT_EQ(textOf(m_number, number::kResultBox), QString("5A   ") + kSlixUid);
}

// A write of the AFI or DSFID whose answer is damaged on the way is checked
// against the tag's system information, which holds what was typed.
TEST_F(Page24E2eTest, AWriteWhoseAnswerIsDamagedIsCheckedAgainstTheSystemInformation)
{
    onNumberPage(number::kInventoryButton);
    selectInventoriedTag();

    ASSERT_EQ(m_emulator.command("damage crc"), "ok damage crc");
    onOthersPage(others::kWriteAfiButton, others::kAfiBox, "C3");
    ASSERT_EQ(m_emulator.command("damage noise"), "ok damage noise");
    onOthersPage(others::kWriteDsfidButton, others::kDsfidBox, "5A");

    EXPECT_TRUE(m_ui.messages().empty());
    EXPECT_EQ(afiAndDsfid(), "C3/5A");
}

// Enter or Escape in a lock question locks nothing: the AFI and DSFID are
// written again afterwards.
TEST_F(Page24E2eTest, EnterInTheLockQuestionsLocksNothing)
{
    onNumberPage(number::kInventoryButton);
    selectInventoriedTag();

    m_ui.queueEnter();
    onOthersPage(others::kLockAfiButton);
    m_ui.queueEscape();
    onOthersPage(others::kLockAfiButton);
    m_ui.queueEnter();
    onOthersPage(others::kLockDsfidButton);
    m_ui.queueEscape();
    onOthersPage(others::kLockDsfidButton);
    onOthersPage(others::kWriteAfiButton, others::kAfiBox, "42");
    onOthersPage(others::kWriteDsfidButton, others::kDsfidBox, "24");

    EXPECT_EQ(m_ui.messageTexts(),
              (QStringList{"Are you sure to lock AFI?", "Are you sure to lock AFI?",
                           "Are you sure to lock DSFID?", "Are you sure to lock DSFID?"}));
    EXPECT_EQ(afiAndDsfid(), "42/24");
}

TEST_F(Page24E2eTest, TheOtherTagTypeWritesNothingAndFailsAsTheTagDoes)
{
    struct Case {
        const char* tag;
        int otherType;
        QString writeFailed;
        QString failed;
    };
    const Case cases[] = {
        // Type "B" told to wait: no answer.
        {"slix", 0, "The Selected Card have leaved magnetic field!", "Operate failed!"},
        // Type "A" without the option flag: an error.
        {"tagit", 1, "Write failed!", "Operate failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        m_ui.clear();
        ASSERT_EQ(m_emulator.command("remove all"), "ok remove all");
        ASSERT_TRUE(m_emulator.command(std::string("tag ") + c.tag).starts_with("ok tag"));
        onNumberPage(number::kNewInventoryButton);
        selectInventoriedTag();
        const int ownType = g_tagType;
        ASSERT_NE(ownType, c.otherType);

        // "Write" with the other type chosen sets the type, and fails.
        const QString before = readBlock(2);
        choose(m_read, read::kTagTypeBox, c.otherType);
        setTextOf(m_read, read::kWriteDataBox, "11223344");
        onReadPage(read::kWriteButton);
        EXPECT_EQ(g_tagType, c.otherType);
        EXPECT_EQ(m_ui.messageTexts(), QStringList{c.writeFailed});
        EXPECT_EQ(textOf(m_read, read::kWriteDataBox), "11223344");
        EXPECT_EQ(readBlock(2), before);
        m_ui.clear();

        onOthersPage(others::kWriteAfiButton, others::kAfiBox, "07");
        EXPECT_EQ(m_ui.messageTexts(), QStringList{c.failed});
        EXPECT_EQ(afiAndDsfid(), "00/00");

        // The same write with the tag's own type goes through.
        choose(m_read, read::kTagTypeBox, ownType);
        onReadPage(read::kWriteButton);
        EXPECT_EQ(readBlock(2), "00   11223344");
    }
}

TEST_F(Page24E2eTest, AfterAnotherTagsInventoryNothingGoesToTheOldTagUntilCardInfo)
{
    onNumberPage(number::kInventoryButton);
    ASSERT_STREQ(g_uidText, kSlixUid);
    selectInventoriedTag();
    // A second tag enters, and the first leaves and comes back: both are in
    // the field, and the inventory reports the one that entered first.
    ASSERT_TRUE(m_emulator.command("tag tagit").starts_with("ok tag tagit"));
    ASSERT_EQ(m_emulator.command("remove slix"), "ok remove slix");
    ASSERT_TRUE(m_emulator.command("tag slix").starts_with("ok tag slix"));
    ASSERT_EQ(m_emulator.command("field"), "ok field tagit slix");

    m_emulator.takeLines(); // what came before the acknowledgements
    onNumberPage(number::kInventoryButton);
    const std::string tagitUid = g_uidText;
    ASSERT_EQ(tagitUid.size(), 16u);
    ASSERT_NE(tagitUid, kSlixUid);

    // The "Read" page shows the new UID without the old tag's information.
    ASSERT_TRUE(m_harness->sheet().SetActivePage(kReadTab));
    EXPECT_EQ(textOf(m_read, read::kUidBox), QString::fromStdString(tagitUid));
    EXPECT_EQ(textOf(m_read, read::kCardInfoBox), "");
    for (const int button : {read::kReadButton, read::kWriteButton, read::kReadMultipleButton})
        EXPECT_FALSE(isEnabled(m_read, button)) << button;
    setTextOf(m_read, read::kWriteDataBox, "11223344");
    click(m_read, read::kWriteButton);

    const QString noCardInfo = "Please get the card information at first!";
    onOthersPage(others::kWriteAfiButton, others::kAfiBox, "07");
    onOthersPage(others::kLockAfiButton);
    onOthersPage(others::kWriteDsfidButton, others::kDsfidBox, "07");
    onOthersPage(others::kLockDsfidButton);
    EXPECT_EQ(m_ui.messageTexts(),
              (QStringList{noCardInfo, "Are you sure to lock AFI?", noCardInfo, noCardInfo,
                           "Are you sure to lock DSFID?", noCardInfo}));

    // Card Info for the new tag selects it; its commands carry its UID.
    m_ui.clear();
    selectInventoriedTag();
    onOthersPage(others::kWriteAfiButton, others::kAfiBox, "07");
    EXPECT_TRUE(m_ui.messages().empty());
    // The frames in the order they came: the inventory, then nothing but
    // Get System Information (2B) and Write AFI (27) for the new tag.
    std::vector<std::string> frames;
    for (int i = 0; i < 3; ++i)
        frames.push_back(m_emulator.waitForLine("rx ").substr(std::string("rx ").size()));
    const char* const codes[] = {"01", "2B", "27"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(frames[i]);
        EXPECT_EQ(frames[i].substr(4, 2), codes[i]);
        EXPECT_EQ(frames[i].find(kSlixUid), std::string::npos);
        EXPECT_EQ(frames[i].find(tagitUid) != std::string::npos, i > 0);
    }
    EXPECT_EQ(afiAndDsfid(), "07/00");
}

} // namespace
