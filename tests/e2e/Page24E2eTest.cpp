// The "Number" and "Others" pages with the real reader library against the
// emulator over a pseudo-terminal, the tag selected and written on the
// "Read" page. Message boxes are scripted. The port is opened with the
// library directly, as "Open" on the "Setting" page leaves it.
#include "pages/Cpage2.h"
#include "pages/Cpage3.h"
#include "pages/Cpage4.h"
#include "reader/Velmar_dll.h"
#include "shared/ReaderState.h"
#include "tests/support/EmulatorProcess.h"
#include "tests/support/PageHarness.h"
#include "tests/support/ScriptedModalUi.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

constexpr int kNumberTab = 0;
constexpr int kReadTab = 1;
constexpr int kOthersTab = 2;

// "Number" page controls.
constexpr int kInventory = 1031;
constexpr int kNewInventory = 1032;
constexpr int kResultBox = 1006;
// "Read" page controls.
constexpr int kCardInfo = 1031;
constexpr int kReadBlock = 1032;
constexpr int kWriteBlock = 1033;
constexpr int kTagTypeBox = 1043;
constexpr int kBlockBox = 1045;
constexpr int kReadResultBox = 1007;
constexpr int kWriteDataBox = 1008;
// "Others" page controls.
constexpr int kAfiBox = 1006;
constexpr int kDsfidBox = 1007;
constexpr int kWriteAfi = 1031;
constexpr int kLockAfi = 1032;
constexpr int kWriteDsfid = 1033;
constexpr int kLockDsfid = 1022;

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
        onReadPage(kCardInfo);
        ASSERT_TRUE(isEnabled(m_read, kWriteBlock));
    }

    // The security status and data of a block, as "Read" shows them.
    QString readBlock(int block)
    {
        EXPECT_TRUE(m_harness->sheet().SetActivePage(kReadTab));
        choose(m_read, kBlockBox, block);
        click(m_read, kReadBlock);
        return textOf(m_read, kReadResultBox);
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

    EmulatorProcess m_emulator;
    ScriptedModalUi m_ui;
    Cpage2 m_number;
    Cpage3 m_read;
    Cpage4 m_others;
    std::unique_ptr<PageHarness> m_harness;
};

TEST_F(Page24E2eTest, InventoryFindsTheTagOnlyForTheAfiEnteredLast)
{
    onNumberPage(kInventory);
    ASSERT_STREQ(g_uidText, kSlixUid);
    selectInventoriedTag();

    onOthersPage(kWriteAfi, kAfiBox, "c3");
    onOthersPage(kLockAfi);
    EXPECT_EQ(m_ui.messageTexts(), QStringList{"Are you sure to lock AFI?"});
    EXPECT_EQ(afiAndDsfid(), "C3/00");

    m_ui.clear();
    onNumberPage(kInventory);
    EXPECT_TRUE(m_ui.messages().empty());
    EXPECT_EQ(textOf(m_number, kResultBox), QString("00   ") + kSlixUid);

    // The tag keeps C3, but the page keeps the AFI entered.
    onOthersPage(kWriteAfi, kAfiBox, "42");
    EXPECT_EQ(m_ui.messageTexts(), QStringList{"AFI have been locked!"});
    EXPECT_EQ(afiAndDsfid(), "C3/00");
    EXPECT_EQ(g_afi, 0x42);

    m_ui.clear();
    onNumberPage(kInventory);
    EXPECT_EQ(m_ui.messageTexts(), QStringList{kNoCard});
    EXPECT_EQ(textOf(m_number, kResultBox), "");
    EXPECT_STREQ(g_uidText, "");

    m_ui.clear();
    onNumberPage(kNewInventory);
    EXPECT_TRUE(m_ui.messages().empty());
    EXPECT_STREQ(g_uidText, kSlixUid);
}

TEST_F(Page24E2eTest, AfiEnteredBeforeCardInformationAlreadyFiltersTheInventory)
{
    onOthersPage(kWriteAfi, kAfiBox, "31");
    EXPECT_EQ(m_ui.messageTexts(), QStringList{"Please get the card information at first!"});

    m_ui.clear();
    onNumberPage(kInventory);
    EXPECT_EQ(m_ui.messageTexts(), QStringList{kNoCard});

    m_ui.clear();
    onNumberPage(kNewInventory);
    EXPECT_TRUE(m_ui.messages().empty());
    EXPECT_STREQ(g_uidText, kSlixUid);
}

TEST_F(Page24E2eTest, LockedDsfidRefusesTheNextWrite)
{
    onNumberPage(kInventory);
    selectInventoriedTag();

    onOthersPage(kWriteDsfid, kDsfidBox, "5A");
    onOthersPage(kLockDsfid);
    EXPECT_EQ(m_ui.messageTexts(), QStringList{"Are you sure to lock DSFID?"});

    m_ui.clear();
    onOthersPage(kWriteDsfid, kDsfidBox, "A5");
    EXPECT_EQ(m_ui.messageTexts(), QStringList{"DSFID have been locked!"});
    m_ui.clear();
    onOthersPage(kLockDsfid);
    EXPECT_EQ(m_ui.messageTexts(),
              (QStringList{"Are you sure to lock DSFID?", "DSFID have been locked!"}));
    EXPECT_EQ(afiAndDsfid(), "00/5A");

    // The inventory answer carries the DSFID before the UID.
    onNumberPage(kNewInventory);
    EXPECT_EQ(textOf(m_number, kResultBox), QString("5A   ") + kSlixUid);
}

TEST_F(Page24E2eTest, TheOtherTagTypeWritesNothingAndFailsAsTheTagDoes)
{
    struct Case {
        const char* tag;
        int otherType;
        QString failed;
    };
    const Case cases[] = {
        {"slix", 0, "Operate failed!"}, // type "B" told to wait: no answer
        {"tagit", 1, "Operate failed"}, // type "A" without the option flag: an error
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        m_ui.clear();
        ASSERT_EQ(m_emulator.command("remove all"), "ok remove all");
        ASSERT_TRUE(m_emulator.command(std::string("tag ") + c.tag).starts_with("ok tag"));
        onNumberPage(kNewInventory);
        selectInventoriedTag();
        const int ownType = g_tagType;
        ASSERT_NE(ownType, c.otherType);

        // "Write" with the other type chosen sets the type.
        const QString before = readBlock(2);
        choose(m_read, kTagTypeBox, c.otherType);
        setTextOf(m_read, kWriteDataBox, "11223344");
        onReadPage(kWriteBlock);
        EXPECT_EQ(g_tagType, c.otherType);
        EXPECT_EQ(readBlock(2), before);
        EXPECT_TRUE(m_ui.messages().empty());

        onOthersPage(kWriteAfi, kAfiBox, "07");
        EXPECT_EQ(m_ui.messageTexts(), QStringList{c.failed});
        EXPECT_EQ(afiAndDsfid(), "00/00");

        // The same write with the tag's own type goes through.
        choose(m_read, kTagTypeBox, ownType);
        onReadPage(kWriteBlock);
        EXPECT_EQ(readBlock(2), "00   11223344");
    }
}

} // namespace
