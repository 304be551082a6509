// What the reader library logs in its category "ondrik.serial": why a port
// failed to open, with its device, as a warning that shows by default; and,
// with the trace on, the openings and closings, every frame on the line and
// every failure, in the emulator's trace format ("tx HEX", "rx HEX").
#include "platform/readerlib/SerialLog.h"
#include "platform/readerlib/SerialTransport.h"
#include "platform/readerlib/Session.h"
#include "reader/Velmar_dll.h"
#include "tests/readerlib/AnswerBuffer.h"
#include "tests/readerlib/LogCapture.h"
#include "tests/support/EmulatorProcess.h"
#include "tests/support/Unprivileged.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using readerlib::PortMap;
using readerlib::Session;

constexpr int kPort = 4;
// A user and group id that owns nothing here: "nobody".

std::unique_ptr<Session> serialSession(const std::string& device)
{
    // The map has one fixed source with a single port, so neither ONDRIK_COM variables nor a
    // settings file can influence these tests.
    return std::make_unique<Session>(std::make_unique<readerlib::SerialTransport>(),
                                     PortMap().addSource(readerlib::fixedPorts({{kPort, device}})),
                                     readerlib::serialLog());
}

// The warnings logged while port `port` fails to open as `device`.
std::vector<std::string> openingWarnings(const std::string& device, int port = kPort)
{
    // Started before the session opens, so that the reason for the failure is caught.
    LogCapture log;
    const std::unique_ptr<Session> session = serialSession(device);
    EXPECT_EQ(session->open(port), -1) << device;
    return log.take(QtWarningMsg);
}

// The same, run by a user without any rights on `device`.
std::vector<std::string> openingWarningsWithoutRights(const std::string& device)
{
    // The lambda hands back one string, so the lines are joined with a newline after each and
    // split again below.
    const std::string text = asUnprivilegedUser([&device] {
        std::string lines;
        for (const std::string& line : openingWarnings(device))
            lines += line + "\n";
        return lines;
    });
    std::vector<std::string> lines;
    // Each newline ends a line, so "a\nb\n" gives a and b with no empty line after them. Text
    // after the last newline would be lost, which is why the lambda ends each line with one.
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
         start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

using Lines = std::vector<std::string>;

TEST(OpenFailure, LogsNoSuchDeviceANonSerialFileAndAPortOutsideTheList)
{
    // The process id in the name keeps test runs going on at the same time from using the same
    // file.
    const std::string file =
        std::filesystem::temp_directory_path() / ("ondrik-regular-" + std::to_string(::getpid()));
    std::FILE* created = std::fopen(file.c_str(), "w");
    ASSERT_TRUE(created);
    std::fclose(created);

    // Port 0 fails before its device matters, so that warning names the port alone and leaves
    // /dev/unused out.
    const struct {
        int port;
        std::string device;
        std::string warning;
    } cases[] = {
        {kPort, "/tmp/ondrik-no-such-device",
         "cannot open COM4 (/tmp/ondrik-no-such-device): no such device"},
        {kPort, file, "cannot open COM4 (" + file + "): not a serial device"},
        {kPort, "/dev/null", "cannot open COM4 (/dev/null): not a serial device"},
        {0, "/dev/unused", "cannot open port 0: no such port (the ports are COM1 to COM9)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(openingWarnings(c.device, c.port), Lines{c.warning});
    std::filesystem::remove(file);
}

TEST(OpenFailure, LogsABusyPort)
{
    EmulatorProcess emulator;
    ASSERT_TRUE(emulator.running());
    // Held until the end of the test, so the device is still in use when the second session tries
    // it. Both sessions belong to this process, yet the warning reads as it would for another
    // program.
    const std::unique_ptr<Session> first = serialSession(emulator.devicePath());
    ASSERT_GE(first->open(kPort), 0);

    EXPECT_EQ(
        openingWarnings(emulator.devicePath()),
        Lines{"cannot open COM4 (" + emulator.devicePath() + "): busy (open in another program)"});
}

TEST(OpenFailure, LogsADeviceWithoutAccessWithTheDialoutHint)
{
    EmulatorProcess emulator;
    ASSERT_TRUE(emulator.running());
    // Mode 0 does not stop root from opening the device, so the attempt has to be made as an
    // unprivileged user to fail in any test environment.
    ASSERT_EQ(::chmod(emulator.devicePath().c_str(), 0), 0);

    EXPECT_EQ(openingWarningsWithoutRights(emulator.devicePath()),
              Lines{"cannot open COM4 (" + emulator.devicePath() +
                    "): permission denied (the user must be in the device's group, usually "
                    "dialout: sudo usermod -aG dialout \"$USER\", then log in again)"});
}

// The trace lines, with each "+<ms> ms" made "+N ms".
Lines withoutMilliseconds(const std::vector<std::string>& lines)
{
    // Anchored to the start of the line: "+12 ms tx 06" becomes "+N ms tx 06", while the opened
    // and closed lines, which carry no time, pass unchanged.
    static const std::regex milliseconds(R"(^\+\d+ ms )");
    Lines result;
    for (const std::string& line : lines)
        result.push_back(std::regex_replace(line, milliseconds, "+N ms "));
    return result;
}

// stoi stops at the space, so "+12 ms rx" gives 12. A line without a time gives -1, which cannot
// be mistaken for a measured one.
int millisecondsOf(const std::string& line)
{
    return line.starts_with('+') ? std::stoi(line.substr(1)) : -1;
}

// Opens the port with the trace still off, so a test that wants to see the opening line must close
// the port and open it again.
class SerialTrace : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_emulator.running());
        ASSERT_GE(OpenCom(kPort), 0);
        ASSERT_EQ(m_emulator.waitForLine("port opened"), "port opened");
    }
    void TearDown() override
    {
        CloseCom();
        // The trace setting outlives the fixture, so it is switched off here for the next test,
        // and only after CloseCom.
        readerlib::setSerialTrace(false);
    }

    // The frames of the emulator's own trace lines since the last call:
    // those it received ("rx") and those it sent ("tx"). A control command
    // first makes sure it has printed those of the last exchange.
    std::pair<Lines, Lines> emulatorFrames()
    {
        EXPECT_EQ(m_emulator.command("field"), "ok field slix");
        std::pair<Lines, Lines> frames;
        for (const std::string& line : m_emulator.takeLines()) {
            // The directions are seen from the emulator: its "rx" is what the library logs as
            // "tx", and the other way round. Cutting three characters removes the prefix and the
            // space.
            if (line.starts_with("rx "))
                frames.first.push_back(line.substr(3));
            else if (line.starts_with("tx "))
                frames.second.push_back(line.substr(3));
        }
        return frames;
    }

    // The order of these members matters. The session needs the emulator's device path, and the
    // scoped session refers to the session. They are destroyed in reverse, so the capture ends
    // first and the emulator stops last.
    EmulatorProcess m_emulator{EmulatorProcess::Options().withTrace()};
    std::unique_ptr<Session> m_session = serialSession(m_emulator.devicePath());
    readerlib::ScopedSession m_current{*m_session};
    LogCapture m_log;
};

TEST_F(SerialTrace, IsOffByDefault)
{
    AnswerBuffer<60> answer;
    Inventory(0, 0, 0, answer.data());
    ASSERT_EQ(answer.at(0, 6), "0D0000");
    // Closed before the check, so that a closing line logged with the trace off would be found
    // too. TearDown then closes once more.
    CloseCom();
    EXPECT_TRUE(m_log.take().empty());
}

TEST_F(SerialTrace, ShowsAnInventoryLineByLineAsTheEmulatorSawIt)
{
    // SetUp opened the port untraced; it is opened anew so that the trace starts with the opening
    // line.
    CloseCom();
    readerlib::setSerialTrace(true);
    ASSERT_GE(OpenCom(kPort), 0);
    AnswerBuffer<60> answer;
    Inventory(0, 0, 0, answer.data());
    const auto [received, sent] = emulatorFrames();
    // Closed before the lines are taken, because the closing line is part of the expected trace.
    CloseCom();

    const std::string device = m_emulator.devicePath();
    const Lines trace = m_log.take(QtDebugMsg);
    EXPECT_EQ(withoutMilliseconds(trace), (Lines{
                                              "opened COM4 (" + device + ")",
                                              "+N ms tx 0600010000CC51",
                                              "+N ms rx " + answer.text(),
                                              "closed " + device,
                                          }));
    EXPECT_EQ(answer.at(0, 24), "0D00000078563412500104E0");
    ASSERT_EQ(trace.size(), 4u);
    // Times count from the start of the exchange: the command goes out at 0 ms, and the answer
    // must come within the library's timeout.
    EXPECT_EQ(millisecondsOf(trace[1]), 0);
    EXPECT_LE(millisecondsOf(trace[2]), readerlib::kAnswerTimeout.count());

    // What the emulator received and sent, as it traced them itself.
    EXPECT_EQ(received, Lines{"0600010000CC51"});
    // The emulator's own record matches the answer text, so the logged frame is what really
    // crossed the line.
    EXPECT_EQ(sent, Lines{answer.text()});
}

TEST_F(SerialTrace, ShowsEachFailureWithTheBytesThatArrived)
{
    const struct {
        const char* control;
        std::string failure; // "%s": the frame the emulator sent
    } cases[] = {
        {"silent", "+N ms no answer in time"},
        {"damage crc", "+N ms rx %s (damaged answer: bad CRC)"},
        {"damage short", "+N ms rx %s (damaged answer: cut short)"},
        {"damage address", "+N ms rx %s (damaged answer: from another address)"},
    };
    // Switched on with the port already open, so each case logs just two lines: the command and
    // its failure.
    readerlib::setSerialTrace(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.control);
        ASSERT_EQ(m_emulator.command(c.control), std::string("ok ") + c.control);
        AnswerBuffer<60> answer;
        OpenRF(0, answer.data());
        const auto [received, sent] = emulatorFrames();
        // Ends the fault before the next case sets its own.
        ASSERT_EQ(m_emulator.command("speak"), "ok speak");

        ASSERT_EQ(received.size(), 1u);
        std::string failure = c.failure;
        // A silent reader sends no frame, so its text has no placeholder. For the others, the log
        // must show the damaged bytes exactly as the emulator sent them, not a repaired or
        // shortened form.
        if (const std::size_t at = failure.find("%s"); at != std::string::npos) {
            ASSERT_EQ(sent.size(), 1u);
            failure.replace(at, 2, sent.front());
        }
        // Taking the lines empties the capture, so each case sees its own lines alone.
        EXPECT_EQ(withoutMilliseconds(m_log.take(QtDebugMsg)),
                  (Lines{"+N ms tx " + received.front(), failure}));
    }
}

TEST_F(SerialTrace, ShowsTheDeviceGoneAndThePortClosed)
{
    readerlib::setSerialTrace(true);
    const std::string device = m_emulator.devicePath();
    m_emulator.kill();
    AnswerBuffer<60> answer;
    OpenRF(0, answer.data());
    const Lines trace = withoutMilliseconds(m_log.take(QtDebugMsg));
    // Only the last two lines are fixed. The test leaves open whether the command is still logged
    // as sent before the loss is noticed.
    ASSERT_GE(trace.size(), 2u);
    EXPECT_EQ(trace[trace.size() - 2], "+N ms the device has gone away");
    // The library closes the port by itself here, as the lines were taken before TearDown calls
    // CloseCom.
    EXPECT_EQ(trace.back(), "closed " + device);
}

} // namespace
