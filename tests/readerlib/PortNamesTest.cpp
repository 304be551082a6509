#include "platform/readerlib/PortNames.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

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
    explicit SettingsFile(const std::string& text)
    {
        char directory[] = "/tmp/ondrik-settings-XXXXXX";
        m_directory = ::mkdtemp(directory);
        std::ofstream(path()) << text;
    }
    ~SettingsFile() { std::filesystem::remove_all(m_directory); }

    std::string path() const { return m_directory + "/Ondrik.conf"; }

private:
    std::string m_directory;
};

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
        std::map<int, std::string> commandLine;
        if (c.commandLine)
            commandLine[4] = c.commandLine;
        if (c.variable)
            ::setenv("ONDRIK_COM4", c.variable, 1);
        else
            ::unsetenv("ONDRIK_COM4");
        const SettingsFile settings(
            "[other]\nCOM4=/dev/wrong-group\n[ports]\nCOM3=/dev/port3\n" +
            (c.setting ? "COM4=" + std::string(c.setting) + "\n" : std::string()));

        const readerlib::PortMap map = readerlib::PortMap::configured(commandLine, settings.path());
        EXPECT_EQ(map.devicePath(4), c.device)
            << "--port " << (c.commandLine ? c.commandLine : "(none)")
            << ", ONDRIK_COM4=" << (c.variable ? c.variable : "(unset)")
            << ", setting COM4=" << (c.setting ? c.setting : "(none)");
        EXPECT_EQ(map.devicePath(3), "/dev/port3");
        EXPECT_EQ(map.devicePath(10), std::nullopt);
        ::unsetenv("ONDRIK_COM4");
    }
}

TEST(PortNames, AMissingSettingsFileNamesNothing)
{
    const readerlib::PortMap map =
        readerlib::PortMap::configured({}, "/tmp/ondrik-no-such-dir/Ondrik.conf");
    EXPECT_EQ(map.devicePath(4), "/dev/ttyS3");
    EXPECT_FALSE(std::filesystem::exists("/tmp/ondrik-no-such-dir"));
}

} // namespace
