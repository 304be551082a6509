// Faults on the line end in the library's own failure frame: 0x2E when no
// answer came, 0x3E when the answer was damaged or too long. The buffer then
// holds that frame and NULs, nothing of an earlier answer, and no wait goes
// past the library's bound.
#include "platform/readerlib/Exchange.h"
#include "tests/readerlib/ReaderFixture.h"
#include "tests/support/NamedCases.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <unistd.h>

namespace {

using support::PrintTo;

using Clock = std::chrono::steady_clock;

// The longest an operation may take: the library's bound on one exchange.
constexpr auto kOperationBound = readerlib::kExchangeBound;

// Takes the buffer as a template so that answers of differing sizes can be timed, needing only
// data(). The steady clock is unaffected by changes to the system time, and the interval covers
// the call alone, not the checks that follow it.
template <typename Buffer>
Clock::duration timed(const std::function<void(char*)>& call, Buffer& answer)
{
    const Clock::time_point start = Clock::now();
    call(answer.data());
    return Clock::now() - start;
}

// One fault to provoke and the text it must end in. In 04FF2EEE6D, 04 is the count of bytes after
// it, FF the address called, 2E the status, and EE6D the CRC.
struct FaultCase {
    const char* name;
    const char* control; // the emulator command that makes the fault
    const char* failure; // the failure frame the caller gets
};

const FaultCase kFaults[] = {
    {"ReaderSilent", "silent", "04FF2EEE6D"},
    {"AnswerCutShort", "damage short", "04FF3E6F7D"},
    {"BadCrc", "damage crc", "04FF3E6F7D"},
    {"NoiseBeforeTheFrame", "damage noise", "04FF3E6F7D"},
    {"AnswerTooLongForTheBuffer", "damage long", "04FF3E6F7D"},
};

// Each case runs with an emulator and an open port of its own, so a fault set in one case cannot
// reach the next.
class Faults : public ReaderFixture, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(Faults, EndInTheFailureFrameWithinTheBound)
{
    ASSERT_EQ(m_emulator.command(GetParam().control), std::string("ok ") + GetParam().control);
    Answer answer; // holds an earlier identification
    // The broadcast address 255 returns in the failure frame as FF. The buffer starts out filled,
    // so digits left behind by a call that wrote only the frame would fail the nulFilled check.
    const Clock::duration elapsed = timed([](char* a) { GetReaderInformation(255, a); }, answer);
    EXPECT_EQ(answer.text(), GetParam().failure);
    EXPECT_TRUE(answer.nulFilled());
    EXPECT_LT(elapsed, kOperationBound);

    // The next command gets a sound answer again.
    ASSERT_EQ(m_emulator.command("speak"), "ok speak");
    // Sent over the same open port: a fault must neither close it nor leave damaged bytes behind
    // that would be read as the start of this answer.
    GetReaderInformation(255, answer.data());
    EXPECT_EQ(answer.text(), "0C0000010C02004800080A52B8");
}

INSTANTIATE_TEST_SUITE_P(ReaderLibrary, Faults, ::testing::ValuesIn(kFaults), support::CaseName());

using Fault = ReaderFixture;

// Address 0 is asked here, so an answer bearing another address counts as damaged. The failure
// frame carries the address asked, 00, not the one that answered.
TEST_F(Fault, AnswerFromAnotherAddressIsDamaged)
{
    ASSERT_EQ(m_emulator.command("damage address"), "ok damage address");
    Answer answer;
    // An earlier sound inventory answer, longer than the failure frame, so leftovers would show.
    answer.fill("0D00000078563412500104E039E0");
    Inventory(0, 0, 0, answer.data());
    EXPECT_EQ(answer.text(), "04003EAF82");
    EXPECT_TRUE(answer.nulFilled());
}

// The counterpart of the test above: with 255 there is no single address to compare, so the same
// altered answer is accepted. The first six digits are Len 0C, address 01 and status 00.
TEST_F(Fault, BroadcastTakesTheAnswerFromAnyAddress)
{
    ASSERT_EQ(m_emulator.command("damage address"), "ok damage address");
    Answer answer;
    GetReaderInformation(255, answer.data());
    EXPECT_EQ(answer.at(0, 6), "0C0100");
}

// Runs the overlong answer against the larger buffer that multiple-block reads use, which has its
// own limit.
TEST_F(Fault, TooLongForTheMultipleBlockBufferIsDamaged)
{
    ASSERT_EQ(m_emulator.command("damage long"), "ok damage long");
    MultipleAnswer answer;
    ReadMultipeBlock(0, 0, kSlixUid, 0, 1, answer.data());
    EXPECT_EQ(answer.text(), "04003EAF82");
    EXPECT_TRUE(answer.nulFilled());
}

// SetUp has already opened the port, so the device vanishes under an open descriptor. That counts
// as no answer, 2E, rather than as a damaged one, 3E.
TEST_F(Fault, EmulatorKilledWhileThePortIsOpen)
{
    m_emulator.kill();
    Answer answer;
    const Clock::duration elapsed = timed([](char* a) { Inventory(0, 0, 0, a); }, answer);
    EXPECT_EQ(answer.text(), "04002E2E92");
    EXPECT_TRUE(answer.nulFilled());
    EXPECT_LT(elapsed, kOperationBound);
}

// Uses no fixture, so nothing opens a port. It relies on earlier tests having closed theirs.
TEST(NoPortOpen, AnswersAtOnceWithNoAnswer)
{
    Answer answer;
    const Clock::duration elapsed = timed([](char* a) { GetReaderInformation(255, a); }, answer);
    EXPECT_EQ(answer.text(), "04FF2EEE6D");
    EXPECT_TRUE(answer.nulFilled());
    // Staying below the timeout for one answer shows that the call did not wait for a reader at
    // all.
    EXPECT_LT(elapsed, readerlib::kAnswerTimeout);

    MultipleAnswer multiple;
    ReadMultipeBlock(0, 0, kSlixUid, 0, 1, multiple.data());
    EXPECT_EQ(multiple.text(), "04002E2E92");
    EXPECT_TRUE(multiple.nulFilled());
}

TEST(OpenCom, FailsOnPortsThatCannotBeOpened)
{
    // mkstemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char regularFile[] = "/tmp/ondrik-regular-XXXXXX";
    const int fd = ::mkstemp(regularFile);
    ASSERT_GE(fd, 0);
    ::close(fd);
    // A null device leaves the variable unset: ports 0 and 10 must fail by their number, being
    // outside 1 to 9.
    const struct {
        const char* name;
        int port;
        const char* device;
    } cases[] = {
        {"missing device", 4, "/dev/ondrik-no-such-device"},
        {"regular file", 4, regularFile},
        {"not a terminal", 4, "/dev/null"},
        {"port 0", 0, nullptr},
        {"port 10", 10, nullptr},
    };
    for (const auto& c : cases) {
        // The variable points the port at the device under test. It is unset after the check, so
        // later cases and tests do not inherit it.
        if (c.device)
            ::setenv(("ONDRIK_COM" + std::to_string(c.port)).c_str(), c.device, 1);
        EXPECT_EQ(OpenCom(c.port), -1) << c.name;
        ::unsetenv(("ONDRIK_COM" + std::to_string(c.port)).c_str());
    }
    ::unlink(regularFile);
}

TEST(OpenCom, FailsOnAPortAlreadyOpen)
{
    EmulatorProcess emulator;
    ASSERT_TRUE(emulator.running());
    ASSERT_GE(OpenCom(4), 0);
    // The refused second opening must leave the first untouched, which the identification below
    // proves.
    EXPECT_EQ(OpenCom(4), -1);

    // The first opening still works.
    Answer answer;
    GetReaderInformation(255, answer.data());
    EXPECT_EQ(answer.text(), "0C0000010C02004800080A52B8");
    CloseCom();
}

TEST(OpenCom, FailsOnADeviceLockedByAnotherProgram)
{
    EmulatorProcess emulator;
    ASSERT_TRUE(emulator.running());
    // O_NOCTTY keeps the pseudo-terminal from becoming the test's controlling terminal.
    const int other = ::open(emulator.devicePath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(other, 0);
    // A flock lock belongs to the open file description, not to the process, so this one conflicts
    // with OpenCom's own opening just as another program's would.
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(OpenCom(4), -1);
    ::close(other);
    // Closing the only descriptor released the lock, so the same device opens now.
    EXPECT_GE(OpenCom(4), 0);
    CloseCom();
}

} // namespace
