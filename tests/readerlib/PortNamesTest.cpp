/*
 * Checks how a port number becomes a device path and which source wins when several name one. The
 * tests set and unset ONDRIK_COM variables in their own process, so each clears what it set before
 * the next runs. Settings files are real files in temporary directories, and the map is built from
 * their path. The warnings about a file's contents are collected through LogCapture while the map
 * is being built.
 */
#include "platform/readerlib/PortNames.h"
#include "tests/readerlib/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Without a variable, port n is /dev/ttyS(n-1), so 4 gives /dev/ttyS3. An empty variable counts as
// unset, and numbers outside 1 to 9 have no device.
TEST(PortNames, MapsPortNumbersToDevices)
{
    const struct {
        int port;
        const char* variable; // the value of ONDRIK_COM<port>, nullptr for unset
        std::optional<std::string> device;
    } cases[] = {
        {1, nullptr, "/dev/ttyS0"},  {4, nullptr, "/dev/ttyS3"},
        {9, nullptr, "/dev/ttyS8"},  {4, "/dev/ttyUSB0", "/dev/ttyUSB0"},
        {4, "", "/dev/ttyS3"},       {9, "/tmp/reader", "/tmp/reader"},
        {0, nullptr, std::nullopt},  {10, nullptr, std::nullopt},
        {-1, nullptr, std::nullopt},
    };
    for (const auto& c : cases) {
        const std::string name = "ONDRIK_COM" + std::to_string(c.port);
        // The variable is set or removed explicitly, so one already present in the tester's
        // environment cannot change the result.
        if (c.variable)
            ::setenv(name.c_str(), c.variable, 1);
        else
            ::unsetenv(name.c_str());
        EXPECT_EQ(readerlib::PortMap::standard().devicePath(c.port), c.device)
            << "port " << c.port << ", " << name << "=" << (c.variable ? c.variable : "(unset)");
        ::unsetenv(name.c_str());
    }
}

TEST(PortNames, IgnoresTheVariablesOfOtherPorts)
{
    ::setenv("ONDRIK_COM3", "/dev/ttyUSB0", 1);
    EXPECT_EQ(readerlib::PortMap::standard().devicePath(4), "/dev/ttyS3");
    ::unsetenv("ONDRIK_COM3");
}

// A settings file in a directory of its own, removed with it.
class SettingsFile {
public:
    // The text is written exactly as given, so a case can hold malformed settings too.
    explicit SettingsFile(const std::string& text)
    {
        // mkdtemp fills in the X's in this local array and returns a pointer to it. The member is
        // a std::string and so keeps its own copy once the array is gone.
        char directory[] = "/tmp/ondrik-settings-XXXXXX";
        m_directory = ::mkdtemp(directory);
        // The stream is a temporary, closed at the end of this statement, so the text is in the
        // file before a map reads it.
        std::ofstream(path()) << text;
    }
    ~SettingsFile() { std::filesystem::remove_all(m_directory); }

    std::string path() const { return m_directory + "/Ondrik.conf"; }

private:
    std::string m_directory;
};

// The cases take the sources away one at a time from the strongest down, so each shows which one
// is asked next.
TEST(PortNames, TheCommandLineThenTheEnvironmentThenTheSettingsFileThenTheDefault)
{
    const struct {
        const char* commandLine; // the --port device for COM4, nullptr for none
        const char* variable;    // ONDRIK_COM4, nullptr for unset
        const char* setting;     // the settings file's COM4, nullptr for none
        const char* device;
    } cases[] = {
        {"/dev/cmd", "/dev/env", "/dev/ini", "/dev/cmd"},
        {"/dev/cmd", nullptr, "/dev/ini", "/dev/cmd"},
        {nullptr, "/dev/env", "/dev/ini", "/dev/env"},
        {nullptr, "", "/dev/ini", "/dev/ini"}, // an empty variable names nothing
        {nullptr, nullptr, "/dev/ini", "/dev/ini"},
        {nullptr, nullptr, "", "/dev/ttyS3"}, // nor does an empty setting
        {nullptr, nullptr, nullptr, "/dev/ttyS3"},
    };
    for (const auto& c : cases) {
        // Left empty when the case has no command line device, so that source has nothing to say
        // about port 4.
        std::map<int, std::string> commandLine;
        if (c.commandLine)
            commandLine[4] = c.commandLine;
        if (c.variable)
            ::setenv("ONDRIK_COM4", c.variable, 1);
        else
            ::unsetenv("ONDRIK_COM4");
        // The COM4 under [other] is a decoy: finding /dev/wrong-group would mean that the group
        // was not checked. COM3 is set in the file alone.
        const SettingsFile settings(
            "[other]\nCOM4=/dev/wrong-group\n[ports]\nCOM3=/dev/port3\n" +
            (c.setting ? "COM4=" + std::string(c.setting) + "\n" : std::string()));

        const readerlib::PortMap map = readerlib::PortMap::configured(commandLine, settings.path());
        EXPECT_EQ(map.devicePath(4), c.device)
            << "--port " << (c.commandLine ? c.commandLine : "(none)")
            << ", ONDRIK_COM4=" << (c.variable ? c.variable : "(unset)")
            << ", setting COM4=" << (c.setting ? c.setting : "(none)");
        // Precedence is settled port by port: a command line device for port 4 does not hide the
        // file's entry for port 3.
        EXPECT_EQ(map.devicePath(3), "/dev/port3");
        // Port 10 stays without a device whatever the sources hold.
        EXPECT_EQ(map.devicePath(10), std::nullopt);
        ::unsetenv("ONDRIK_COM4");
    }
}

TEST(PortNames, AMissingSettingsFileNamesNothing)
{
    const readerlib::PortMap map =
        readerlib::PortMap::configured({}, "/tmp/ondrik-no-such-dir/Ondrik.conf");
    EXPECT_EQ(map.devicePath(4), "/dev/ttyS3");
    // Reading the settings must not create the missing directory as a side effect.
    EXPECT_FALSE(std::filesystem::exists("/tmp/ondrik-no-such-dir"));
}

// What the settings file holds besides the ports' devices is ignored, each
// with one warning that names the file, the group or key, and the form the
// program expects; the ports it does name keep their devices.
TEST(PortNames, TheSettingsFileWarnsOfWhatItHoldsThatNamesNoPort)
{
    const std::string expected =
        "ports are set in the group [ports] as COM1 to COM9, e.g. COM4=/dev/ttyUSB0";
    // Each case gives the file's text, the warnings due and the device port 4 ends up with. An
    // ignored entry falls back to /dev/ttyS3 unless a valid COM4 stands beside it, as in the COM10
    // case, which still yields /dev/ttyUSB1.
    const struct {
        const char* what;
        std::string text;
        std::vector<std::string> warnings; // after "settings file PATH: "
        std::string com4;
    } cases[] = {
        {"the ports alone", "[ports]\nCOM4=/dev/ttyUSB0\nCOM9=/dev/ttyACM0\n", {}, "/dev/ttyUSB0"},
        {"a group in capitals",
         "[Ports]\nCOM4=/dev/ttyUSB0\n",
         {"group [Ports] is not known and is ignored; " + expected},
         "/dev/ttyS3"},
        {"no group line",
         "COM4=/dev/ttyUSB0\n",
         {"key COM4 outside a group is ignored; " + expected},
         "/dev/ttyS3"},
        {"a key in small letters",
         "[ports]\ncom4=/dev/ttyUSB0\n",
         {"key com4 in [ports] is not known and is ignored; the keys are COM1 to COM9, e.g. "
          "COM4=/dev/ttyUSB0"},
         "/dev/ttyS3"},
        {"a port beyond COM9",
         "[ports]\nCOM10=/dev/ttyUSB0\nCOM4=/dev/ttyUSB1\n",
         {"key COM10 in [ports] is not known and is ignored; the keys are COM1 to COM9, e.g. "
          "COM4=/dev/ttyUSB0"},
         "/dev/ttyUSB1"},
        {"a port without a device",
         "[ports]\nCOM4=\n",
         {"COM4 in [ports] names no device and is ignored; give the device's path, e.g. "
          "COM4=/dev/ttyUSB0"},
         "/dev/ttyS3"},
        {"another group beside the ports",
         "[ports]\nCOM4=/dev/ttyUSB0\n[other]\nCOM4=/dev/x\n",
         {"group [other] is not known and is ignored; " + expected},
         "/dev/ttyUSB0"},
    };
    ::unsetenv("ONDRIK_COM4");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const SettingsFile settings(c.text);
        // Must exist before the map is built, because the warnings are written while the file is
        // read.
        LogCapture log;

        const readerlib::PortMap map = readerlib::PortMap::configured({}, settings.path());

        std::vector<std::string> warnings;
        // The directory's name differs on each run, so the path can only be put in front of the
        // expected text here.
        for (const std::string& warning : c.warnings)
            warnings.push_back("settings file " + settings.path() + ": " + warning);
        // Compares the whole list, so a repeated or additional warning fails as well. Taking the
        // lines also empties the capture for the check after the lookup.
        EXPECT_EQ(log.take(QtWarningMsg), warnings);
        EXPECT_EQ(map.devicePath(4), c.com4);
        EXPECT_TRUE(log.take().empty()); // looking a port up warns no more
    }
}

} // namespace
