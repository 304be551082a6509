// The "Setting" page through the real reader library against the reader
// emulator on a pseudo-terminal mapped to COM4: identification, its failures
// and closing the port.
#include "pages/Cpage1.h"
#include "platform/readerlib/Exchange.h"
#include "platform/readerlib/SerialTransport.h"
#include "reader/Velmar_dll.h"
#include "resources/ControlIds.h"
#include "shared/ReaderState.h"
#include "tests/support/EmulatorProcess.h"
#include "tests/support/NamedCases.h"
#include "tests/support/PageHarness.h"
#include "tests/support/ScriptedModalUi.h"
#include "tests/support/SettingPageFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace {

using support::PrintTo;

using Clock = std::chrono::steady_clock;

using namespace ids::setting;

// The one command "Open" sends: reader information, to the broadcast address.
const std::string kReaderInformationCommand = "04FF7015D6";

// How long "Open" may take with a silent reader until its message shows: one
// exchange at most (writing the command and the answer wait), and as much
// again for opening the port.
constexpr auto kSilentReaderBound = 2 * (readerlib::kAnswerTimeout + readerlib::kWriteTimeout);

class Page1E2eTest : public SettingPageFixture {
protected:
    void TearDown() override { CloseCom(); }

    // Starts the emulator with `script` (empty: the default reader) on COM4.
    void startEmulator(const std::string& script)
    {
        m_emulator.emplace(EmulatorProcess::Options().withScript(script).withTrace());
        ASSERT_TRUE(m_emulator->running());
    }

    std::optional<EmulatorProcess> m_emulator;
};

// A reader as the emulator is set up, and what the page shows of it.
struct ReaderCase {
    const char* name;
    std::string script;
    QString version;
    QString address;
    QString scanTime;
    int readerAddr;
};

class Page1E2eReaderTest : public Page1E2eTest, public testing::WithParamInterface<ReaderCase> {};

TEST_P(Page1E2eReaderTest, OpenShowsTheReaderAsItReportsItself)
{
    const ReaderCase& c = GetParam();
    startEmulator(c.script);

    click(m_page, kOpenCloseButton);

    EXPECT_TRUE(m_ui.messages().empty());
    EXPECT_EQ(readerBoxes(), QStringList({"Velmar", c.version, "ISO/IEC 15693", c.address}));
    EXPECT_EQ(textOf(m_page, kScanTimeBox), c.scanTime);
    EXPECT_EQ(textOf(m_page, kOpenCloseButton), "Close");
    EXPECT_EQ(configurationButtonStates(), std::vector<bool>(4, true));
    EXPECT_NE(g_hPort, -1);
    EXPECT_EQ(g_readerAddr, c.readerAddr);
    EXPECT_EQ(m_emulator->waitForLine("rx "), "rx " + kReaderInformationCommand);
    EXPECT_TRUE(m_emulator->takeReceivedFrames().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Emulator, Page1E2eReaderTest,
    testing::Values(ReaderCase{"DefaultReader", "", "01.12", "00", "10", 0},
                    ReaderCase{"ConfiguredReader", "address FE\nversion 02 05\nscantime C8\n",
                               "02.05", "FE", "200", -2},
                    ReaderCase{"MinorVersionAbove99", "version 01 64\naddress 80\n", "01.100", "80",
                               "10", -128}),
    support::CaseName());

// A reader that does not identify itself as one the program works with.
struct FailureCase {
    const char* name;
    const char* fault;  // the emulator command that makes it fail
    const char* repair; // the one that puts it right again
    QString message;
};

class Page1E2eFailureTest : public Page1E2eTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(Page1E2eFailureTest, FailedIdentificationClosesThePort)
{
    const FailureCase& c = GetParam();
    startEmulator("");
    ASSERT_EQ(m_emulator->command(c.fault), std::string("ok ") + c.fault);
    Clock::duration untilShown{};
    const Clock::time_point start = Clock::now();
    m_ui.whileShown = [&](const ShownMessage&) { untilShown = Clock::now() - start; };

    click(m_page, kOpenCloseButton);

    EXPECT_EQ(m_ui.messageTexts(), QStringList{c.message});
    EXPECT_LT(untilShown, kSilentReaderBound);
    EXPECT_EQ(m_emulator->waitForLine("port closed"), "port closed");
    expectClosedPage();
    EXPECT_EQ(g_readerAddr, 255);

    // Put right, the reader is found by a further "Open".
    ASSERT_EQ(m_emulator->command(c.repair), std::string("ok ") + c.repair);
    click(m_page, kOpenCloseButton);
    EXPECT_EQ(m_ui.messageTexts(), QStringList{c.message});
    EXPECT_EQ(textOf(m_page, kOpenCloseButton), "Close");
    EXPECT_EQ(g_readerAddr, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Emulator, Page1E2eFailureTest,
    testing::Values(FailureCase{"SilentReader", "silent", "speak", "Please Open Right Port"},
                    FailureCase{"AnotherType", "type 47", "type 48", "Please Open Right Port"},
                    FailureCase{"AnotherProtocol", "protocol 09", "protocol 08",
                                "Please Select Right Port"}),
    support::CaseName());

TEST_F(Page1E2eTest, WriteAddrFFIsRefusedByTheReader)
{
    startEmulator("");
    click(m_page, kOpenCloseButton);
    ASSERT_EQ(textOf(m_page, kOpenCloseButton), "Close");
    m_emulator->takeLines();

    // The new-address box starts with "FF", which no reader takes.
    click(m_page, kWriteAddrButton);

    EXPECT_EQ(m_ui.messageTexts(), QStringList{"Operate failed!"});
    EXPECT_EQ(textOf(m_page, kAddressBox), "00");
    EXPECT_EQ(g_readerAddr, 0);
    EXPECT_EQ(configurationButtonStates(), std::vector<bool>(4, true));
}

TEST_F(Page1E2eTest, CloseClosesThePort)
{
    startEmulator("");
    click(m_page, kOpenCloseButton);
    ASSERT_EQ(m_emulator->waitForLine("port opened"), "port opened");

    click(m_page, kOpenCloseButton);

    EXPECT_EQ(m_emulator->waitForLine("port closed"), "port closed");
    EXPECT_EQ(g_hPort, -1);
    EXPECT_EQ(g_readerAddr, 0);
    EXPECT_EQ(textOf(m_page, kOpenCloseButton), "Open");
    EXPECT_EQ(readerBoxes(), QStringList({"", "", "", ""}));
    EXPECT_TRUE(m_ui.messages().empty());
}

TEST_F(Page1E2eTest, NoPortWhereNoEntryIsSelected)
{
    startEmulator("");
    typeInto(m_page, kPortList, "4");

    click(m_page, kOpenCloseButton);

    EXPECT_EQ(
        m_ui.messageTexts(),
        QStringList{"Failed When Open Port !\nport 0: no such port (the ports are COM1 to COM9)"});
    EXPECT_EQ(g_hPort, -1);
    EXPECT_TRUE(m_emulator->takeReceivedFrames().empty());
}

} // namespace
