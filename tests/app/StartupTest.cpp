// What the start-up gives the reader library (the settings file where Qt
// keeps the program's settings, the command line before it, the trace), and
// the device of each port as the tool tips of the "Setting" page's port list.
#include "app/Startup.h"
#include "app/PortToolTips.h"
#include "app/SheetSize.h"
#include "pages/Cpage1.h"
#include "platform/readerlib/PortNames.h"
#include "platform/readerlib/ProgramSetup.h"
#include "platform/readerlib/SerialLog.h"
#include "platform/readerlib/Session.h"
#include "tests/support/PageHarness.h"

#include <QComboBox>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

constexpr int kPortList = 1000;

class Startup : public ::testing::Test {
protected:
    void SetUp() override
    {
        char directory[] = "/tmp/ondrik-config-XXXXXX";
        ASSERT_TRUE(::mkdtemp(directory));
        m_configHome = directory;
        ::setenv("XDG_CONFIG_HOME", directory, 1);
        ::unsetenv("ONDRIK_COM4");
        ::unsetenv("ONDRIK_COM5");
        setApplicationIdentity();
    }
    void TearDown() override
    {
        readerlib::setSerialTrace(false);
        readerlib::currentSession().setPorts(readerlib::PortMap::standard());
        ::unsetenv("XDG_CONFIG_HOME");
        std::filesystem::remove_all(m_configHome);
    }

    std::string m_configHome;
};

TEST_F(Startup, ReadsTheSettingsFileWhereQtKeepsTheProgramsSettings)
{
    const std::string path = m_configHome + "/Ondrik/Ondrik.conf";
    EXPECT_EQ(readerlib::settingsFilePath(), path);
    std::filesystem::create_directories(m_configHome + "/Ondrik");
    std::ofstream(path) << "[ports]\nCOM4=/dev/ttyUSB0\nCOM5=/dev/ttyUSB1\n";

    configureReaderLibrary({{{5, "/dev/ttyACM0"}}, false});
    const readerlib::PortMap& ports = readerlib::currentSession().ports();
    EXPECT_EQ(ports.devicePath(4), "/dev/ttyUSB0");
    EXPECT_EQ(ports.devicePath(5), "/dev/ttyACM0");
    EXPECT_EQ(ports.devicePath(6), "/dev/ttyS5");
}

std::vector<QtMsgType> g_serialMessages;

void recordSerialMessage(QtMsgType type, const QMessageLogContext& context, const QString&)
{
    if (context.category && QByteArray(context.category) == readerlib::kSerialCategory)
        g_serialMessages.push_back(type);
}

// The types of the messages that the library's log gives for a closing (a
// trace line) and a failed opening (a warning).
std::vector<QtMsgType> serialMessagesOfACloseAndAFailedOpening()
{
    readerlib::LogEvent close;
    close.kind = readerlib::LogEvent::Kind::Close;
    readerlib::LogEvent open;
    open.kind = readerlib::LogEvent::Kind::Open;
    open.openResult = readerlib::OpenResult::Busy;
    g_serialMessages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(recordSerialMessage);
    readerlib::serialLog()(close);
    readerlib::serialLog()(open);
    qInstallMessageHandler(previous);
    return std::exchange(g_serialMessages, {});
}

TEST_F(Startup, TurnsTheTraceOnWithTheOption)
{
    configureReaderLibrary({});
    EXPECT_EQ(serialMessagesOfACloseAndAFailedOpening(), std::vector{QtWarningMsg});
    configureReaderLibrary({{}, true});
    EXPECT_EQ(serialMessagesOfACloseAndAFailedOpening(), (std::vector{QtDebugMsg, QtWarningMsg}));
}

TEST(PortToolTips, ShowEachPortsDeviceAndTheSelectedOne)
{
    Cpage1 page;
    page.setPortDescriber(portDevices(readerlib::PortMap().addSource(
        readerlib::fixedPorts({{4, "/dev/serial/by-id/usb-reader"}}))));
    PageHarness harness(page);
    auto* list = qobject_cast<QComboBox*>(control(page, kPortList));
    ASSERT_TRUE(list);

    QStringList tips;
    for (int item = 0; item < list->count(); ++item)
        tips << list->itemData(item, Qt::ToolTipRole).toString();
    EXPECT_EQ(tips,
              QStringList({"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyS2", "/dev/serial/by-id/usb-reader",
                           "/dev/ttyS4", "/dev/ttyS5", "/dev/ttyS6", "/dev/ttyS7", "/dev/ttyS8"}));

    EXPECT_EQ(list->toolTip(), "/dev/serial/by-id/usb-reader"); // COM4, selected at start
    choose(page, kPortList, 0);
    EXPECT_EQ(list->toolTip(), "/dev/ttyS0");
    typeInto(page, kPortList, "COM");
    EXPECT_EQ(list->toolTip(), ""); // no item selected
}

TEST_F(Startup, TheSheetsSizeIsKeptInTheSettingsFileBesideItsPortsWithoutAWarning)
{
    EXPECT_FALSE(app::keptSheetSize().isValid()); // none kept yet
    std::filesystem::create_directories(m_configHome + "/Ondrik");
    std::ofstream(m_configHome + "/Ondrik/Ondrik.conf") << "[ports]\nCOM4=/dev/ttyUSB0\n";
    QWidget sheet;
    app::keepSizeOf(&sheet);
    sheet.show();
    sheet.resize(640, 480);
    EXPECT_EQ(app::keptSheetSize(), QSize(640, 480));

    g_serialMessages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(recordSerialMessage);
    configureReaderLibrary({{}, false});
    qInstallMessageHandler(previous);
    EXPECT_EQ(g_serialMessages, std::vector<QtMsgType>{}); // the window group is known
    EXPECT_EQ(readerlib::currentSession().ports().devicePath(4), "/dev/ttyUSB0");
}

TEST_F(Startup, TheSheetOpenedAtItsKeptSizeLeavesTheSettingsFileAsItIs)
{
    std::filesystem::create_directories(m_configHome + "/Ondrik");
    const std::string path = m_configHome + "/Ondrik/Ondrik.conf";
    const std::string written = "; kept by hand\n[ports]\nCOM4=/dev/ttyUSB0\n\n"
                                "[window]\nsize=@Size(700 500)\n";
    std::ofstream(path) << written;
    const auto fileText = [&path] {
        std::ifstream file(path);
        return std::string(std::istreambuf_iterator<char>(file), {});
    };
    QWidget sheet;
    sheet.resize(app::keptSheetSize());
    app::keepSizeOf(&sheet);
    sheet.show();
    EXPECT_EQ(fileText(), written);

    sheet.resize(720, 520);
    EXPECT_EQ(app::keptSheetSize(), QSize(720, 520));
}

} // namespace
