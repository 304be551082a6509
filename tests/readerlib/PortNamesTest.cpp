#include "platform/readerlib/PortNames.h"

#include <gtest/gtest.h>

#include <cstdlib>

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

} // namespace
