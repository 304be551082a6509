// What the command-line tests share: a settings folder of the test's own,
// the frames the emulator received, and the tags they use.
#pragma once

#include "CliProcess.h"

#include "tests/support/EmulatorProcess.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

using Arguments = std::vector<std::string>;

// The emulator's default tag, an ICODE SLIX: 28 blocks of 4 bytes, each byte
// holding its own address, block 27 locked.
inline constexpr const char* kSlix = "E004015012345678";

// A settings folder of the test's own, with no settings file unless a test
// writes one, and no port named by this process's environment. The folder
// holds the test's other files too.
class Cli : public ::testing::Test {
protected:
    void SetUp() override
    {
        char folder[] = "/tmp/ondrik-cli-test-XXXXXX";
        ASSERT_TRUE(::mkdtemp(folder));
        m_folder = folder;
        ::setenv("XDG_CONFIG_HOME", folder, 1);
        for (int port = 1; port <= 9; ++port)
            ::unsetenv(("ONDRIK_COM" + std::to_string(port)).c_str());
    }
    void TearDown() override
    {
        ::unsetenv("XDG_CONFIG_HOME");
        std::filesystem::remove_all(m_folder);
    }

    std::string path(const std::string& name) const { return m_folder + "/" + name; }

    std::string m_folder;
};

// The frames the emulator has received since its lines were last taken,
// once it has dealt with everything sent before.
inline std::vector<std::string> framesReceived(EmulatorProcess& emulator)
{
    emulator.command("field");
    return emulator.takeReceivedFrames();
}

// A file's bytes; empty when it cannot be read.
inline std::string fileText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

inline void writeFile(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// The objects of --json output, one a line, in their members' order.
inline std::vector<nlohmann::ordered_json> jsonLines(const std::string& out)
{
    std::vector<nlohmann::ordered_json> objects;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        objects.push_back(nlohmann::ordered_json::parse(line));
    return objects;
}
