// The command line: the ports and the trace it gives, what --help and
// --version print, and each mistake with its message and exit code 2.
#include "app/CommandLine.h"

#include <gtest/gtest.h>

namespace {

CommandLineOutcome parse(QStringList arguments)
{
    arguments.prepend(QStringLiteral("/usr/bin/ondrik"));
    return parseCommandLine(arguments);
}

TEST(CommandLine, GivesThePortsAndTheTrace)
{
    const struct {
        QStringList arguments;
        std::map<int, std::string> ports;
        bool trace;
    } cases[] = {
        {{}, {}, false},
        {{"--trace"}, {}, true},
        {{"--port", "COM4=/dev/ttyUSB0"}, {{4, "/dev/ttyUSB0"}}, false},
        {{"--port=COM1=/dev/serial/by-id/usb-FTDI=x", "--port", "COM9=/tmp/r", "--trace"},
         {{1, "/dev/serial/by-id/usb-FTDI=x"}, {9, "/tmp/r"}},
         true},
    };
    for (const auto& c : cases) {
        const CommandLineOutcome outcome = parse(c.arguments);
        ASSERT_TRUE(outcome.options) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(outcome.options->ports, c.ports);
        EXPECT_EQ(outcome.options->trace, c.trace);
        EXPECT_EQ(outcome.output, "");
    }
}

TEST(CommandLine, HelpAndVersionPrintAndEndTheProgram)
{
    const CommandLineOutcome version = parse({"--version"});
    EXPECT_FALSE(version.options);
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.output, "ondrik " ONDRIK_VERSION "\n");

    for (const char* option : {"--help", "-h"}) {
        const CommandLineOutcome help = parse({option});
        EXPECT_FALSE(help.options);
        EXPECT_EQ(help.exitCode, 0);
        EXPECT_TRUE(help.output.starts_with("Usage: ondrik [options]\n")) << help.output;
        for (const char* text : {"--port <COMn=DEVICE>", "--trace", "--help", "--version"})
            EXPECT_NE(help.output.find(text), std::string::npos) << text;
    }
}

TEST(CommandLine, RejectsMistakesOnStandardErrorWithExitCodeTwo)
{
    const struct {
        QStringList arguments;
        const char* message;
    } cases[] = {
        {{"--port", "COM0=/dev/ttyS0"},
         "--port 'COM0=/dev/ttyS0': expected COMn=DEVICE, with n from 1 to 9 and a device path"},
        {{"--port", "COM10=/dev/x"},
         "--port 'COM10=/dev/x': expected COMn=DEVICE, with n from 1 to 9 and a device path"},
        {{"--port", "COM4="},
         "--port 'COM4=': expected COMn=DEVICE, with n from 1 to 9 and a device path"},
        {{"--port", "/dev/ttyUSB0"},
         "--port '/dev/ttyUSB0': expected COMn=DEVICE, with n from 1 to 9 and a device path"},
        {{"--port", "COM4=/a", "--port", "COM4=/b"}, "--port COM4 given more than once"},
        {{"--port"}, "Missing value after '--port'."},
        {{"--verbose"}, "Unknown option 'verbose'."},
        {{"/dev/ttyUSB0"}, "unexpected argument '/dev/ttyUSB0'"},
    };
    for (const auto& c : cases) {
        const CommandLineOutcome outcome = parse(c.arguments);
        EXPECT_FALSE(outcome.options) << c.message;
        EXPECT_EQ(outcome.exitCode, 2) << c.message;
        EXPECT_EQ(outcome.output, std::string("ondrik: ") + c.message +
                                      "\nTry 'ondrik --help' for more information.\n");
    }
}

} // namespace
