// The reader's port through the real reader library, as a user meets it:
// a reader that goes away while its port is open (its emulator ended, as a
// USB adapter pulled out), and ports that do not open, with their reasons.
#include "pages/AnswerJudgement.h"
#include "pages/Cpage1.h"
#include "pages/Cpage2.h"
#include "platform/readerlib/SerialTransport.h"
#include "reader/Velmar_dll.h"
#include "resources/ControlIds.h"
#include "shared/ReaderState.h"
#include "tests/support/EmulatorProcess.h"
#include "tests/support/NamedCases.h"
#include "tests/support/PageHarness.h"
#include "tests/support/ScriptedModalUi.h"
#include "tests/support/Unprivileged.h"

#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>

namespace {

using support::PrintTo;
using namespace ids;

constexpr int kSettingTab = 0;
constexpr int kNumberTab = 1;

// The environment variable that names COM4, set while the test runs.
class Com4 {
public:
    explicit Com4(const std::string& device) { ::setenv("ONDRIK_COM4", device.c_str(), 1); }
    ~Com4() { ::unsetenv("ONDRIK_COM4"); }
};

double processCpuSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Runs the event loop, as the program waits for the user, for `milliseconds`.
void idle(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

class ReaderPortE2eTest : public testing::Test {
protected:
    void SetUp() override
    {
        ResetReaderState();
        m_harness = std::make_unique<PageHarness>(
            std::initializer_list<CPropertyPage*>{&m_setting, &m_number});
    }
    void TearDown() override { CloseCom(); }

    // The emulator, on its own link: the environment of another port names
    // its device, COM4 names the link, which a new emulator takes over.
    void startEmulator(std::optional<EmulatorProcess>& emulator)
    {
        emulator.emplace(EmulatorProcess::Options().withLink(m_link).onPort(9));
        ASSERT_TRUE(emulator->running());
    }

    void click(int tab, CDialog& page, int button)
    {
        ASSERT_TRUE(m_harness->sheet().SetActivePage(tab));
        ::click(page, button);
    }

    const std::string m_link =
        testing::TempDir() + "ondrik-reader-gone-" + std::to_string(::getpid());
    Com4 m_com4{m_link};
    ScriptedModalUi m_ui;
    Cpage1 m_setting;
    Cpage2 m_number;
    std::unique_ptr<PageHarness> m_harness;
};

TEST_F(ReaderPortE2eTest, AReaderThatGoesAwayIsSaidAndLetGo)
{
    std::optional<EmulatorProcess> emulator;
    startEmulator(emulator);
    click(kSettingTab, m_setting, setting::kOpenCloseButton);
    ASSERT_EQ(textOf(m_setting, setting::kOpenCloseButton), "Close");

    emulator->kill();
    const double before = processCpuSeconds();
    idle(2000);
    EXPECT_LT(processCpuSeconds() - before, 0.1) << "CPU seconds while the reader is gone";

    click(kNumberTab, m_number, number::kInventoryButton);
    EXPECT_EQ(m_ui.messageTexts(), QStringList{kPortGone});
    EXPECT_EQ(g_hPort, -1);
    EXPECT_EQ(textOf(m_number, number::kResultBox), "");

    // The "Setting" page shows the port closed when it is shown again.
    ASSERT_TRUE(m_harness->sheet().SetActivePage(kSettingTab));
    EXPECT_EQ(textOf(m_setting, setting::kOpenCloseButton), "Open");
    EXPECT_EQ(textOf(m_setting, setting::kTypeBox), "");
    EXPECT_FALSE(isEnabled(m_setting, setting::kOpenRfButton));

    // The reader back on the same link: "Open" finds it as usual.
    emulator.reset();
    startEmulator(emulator);
    m_ui.clear();
    click(kSettingTab, m_setting, setting::kOpenCloseButton);
    EXPECT_TRUE(m_ui.messageTexts().isEmpty());
    EXPECT_EQ(textOf(m_setting, setting::kOpenCloseButton), "Close");
    EXPECT_EQ(textOf(m_setting, setting::kTypeBox), "Velmar");
    click(kNumberTab, m_number, number::kInventoryButton);
    EXPECT_TRUE(m_ui.messageTexts().isEmpty());
    EXPECT_EQ(textOf(m_number, number::kResultBox), "00   78563412500104E0");
}

// What keeps a device failing to open while a case runs.
struct Held {
    std::shared_ptr<EmulatorProcess> emulator;
    std::shared_ptr<readerlib::SerialTransport> otherProgram;
};

std::shared_ptr<EmulatorProcess> emulatorOnAnotherPort()
{
    auto emulator = std::make_shared<EmulatorProcess>(EmulatorProcess::Options().onPort(9));
    EXPECT_TRUE(emulator->running());
    return emulator;
}

// A port that does not open, and the reason the page gives under its text.
struct OpenFailureCase {
    const char* name;
    // Makes a device fail to open and returns it, keeping in `held` what it needs.
    std::function<std::string(Held& held)> arrange;
    std::string reason; // "%s": the device
    bool unprivileged = false;
};

class ReaderPortOpenFailureTest : public ReaderPortE2eTest,
                                  public testing::WithParamInterface<OpenFailureCase> {};

TEST_P(ReaderPortOpenFailureTest, SaysTheDeviceAndWhy)
{
    const OpenFailureCase& c = GetParam();
    Held held;
    const std::string device = c.arrange(held);
    Com4 com4(device);
    std::string reason = c.reason;
    reason.replace(reason.find("%s"), 2, device);

    const auto openAndSay = [this] {
        ::click(m_setting, setting::kOpenCloseButton);
        return m_ui.messageTexts().join("|").toStdString();
    };
    const std::string shown = c.unprivileged ? asUnprivilegedUser(openAndSay) : openAndSay();

    EXPECT_EQ(shown, "Failed When Open Port !\n" + reason);
    EXPECT_EQ(textOf(m_setting, setting::kOpenCloseButton), "Open");
}

INSTANTIATE_TEST_SUITE_P(
    Devices, ReaderPortOpenFailureTest,
    testing::Values(
        OpenFailureCase{"Missing", [](Held&) { return std::string("/dev/ondrik-no-such-tty"); },
                        "%s: no such device"},
        OpenFailureCase{"PermissionDenied",
                        [](Held& held) {
                            held.emulator = emulatorOnAnotherPort();
                            EXPECT_EQ(::chmod(held.emulator->devicePath().c_str(), 0), 0);
                            return held.emulator->devicePath();
                        },
                        "%s: permission denied (the user must be in the device's group, usually "
                        "dialout: sudo usermod -aG dialout \"$USER\", then log in again)",
                        true},
        OpenFailureCase{"Busy",
                        [](Held& held) {
                            held.emulator = emulatorOnAnotherPort();
                            held.otherProgram = std::make_shared<readerlib::SerialTransport>();
                            EXPECT_EQ(held.otherProgram->open(held.emulator->devicePath()),
                                      readerlib::OpenResult::Opened);
                            return held.emulator->devicePath();
                        },
                        "%s: busy (open in another program)"},
        OpenFailureCase{"NotASerialDevice",
                        [](Held&) {
                            const std::string file = testing::TempDir() + "ondrik-not-a-tty";
                            std::ofstream(file) << "text\n";
                            return file;
                        },
                        "%s: not a serial device"}),
    support::CaseName());

} // namespace
