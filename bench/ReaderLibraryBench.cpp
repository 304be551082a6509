// Round trips to the reader emulator over a pseudo-terminal: through the
// reader library, and as raw write/read on the same device for comparison;
// and opening a port on a silent reader up to the failed identification.
#include "protocol/Frame.h"
#include "reader/Velmar_dll.h"
#include "tests/support/EmulatorProcess.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

const char* const kFujitsuTag = "tag mb89r118\n";
const int kFujitsuUid[8] = {0x06, 0x05, 0x04, 0x03, 0x02, 0x01, 0x08, 0xE0};
constexpr int kBlocks = 14;

protocol::Bytes inventoryCommand()
{
    return protocol::encodeFrame({0x00, 0x01, {0x00, 0x00}});
}

protocol::Bytes readMultipleCommand()
{
    protocol::Bytes data{0x04};
    for (const int byte : kFujitsuUid)
        data.push_back(static_cast<std::uint8_t>(byte));
    data.insert(data.end(), {0x00, kBlocks});
    return protocol::encodeFrame({0x00, 0x23, data});
}

// A plain program on the device: raw mode, write the command, read the
// answer by its length byte.
class RawPeer {
public:
    explicit RawPeer(const std::string& device) : m_fd(::open(device.c_str(), O_RDWR | O_NOCTTY))
    {
        termios settings{};
        ::tcgetattr(m_fd, &settings);
        ::cfmakeraw(&settings);
        ::tcsetattr(m_fd, TCSANOW, &settings);
    }
    ~RawPeer() { ::close(m_fd); }

    // Returns the answer's size, 0 when it did not come whole.
    std::size_t roundTrip(const protocol::Bytes& command)
    {
        if (::write(m_fd, command.data(), command.size()) != static_cast<ssize_t>(command.size()))
            return 0;
        std::uint8_t answer[256];
        std::size_t size = 0;
        while (size == 0 || size < std::size_t{answer[0]} + 1) {
            pollfd ready{m_fd, POLLIN, 0};
            if (::poll(&ready, 1, 1000) != 1)
                return 0;
            const ssize_t got = ::read(m_fd, answer + size, sizeof answer - size);
            if (got <= 0)
                return 0;
            size += static_cast<std::size_t>(got);
        }
        return size;
    }

private:
    int m_fd;
};

void rawRoundTrip(benchmark::State& state, const char* script, const protocol::Bytes& command,
                  std::size_t answerSize)
{
    EmulatorProcess emulator(EmulatorProcess::Options().withScript(script));
    RawPeer peer(emulator.devicePath());
    for (auto _ : state) {
        if (peer.roundTrip(command) != answerSize) {
            state.SkipWithError("no whole answer");
            break;
        }
    }
}

template <int Size, typename Call>
void libraryRoundTrip(benchmark::State& state, const char* script, Call call, std::size_t textSize)
{
    EmulatorProcess emulator(EmulatorProcess::Options().withScript(script));
    if (OpenCom(4) < 0) {
        state.SkipWithError("OpenCom failed");
        return;
    }
    char answer[Size];
    for (auto _ : state) {
        call(answer);
        if (std::strlen(answer) != textSize) {
            state.SkipWithError("unexpected answer");
            break;
        }
    }
    CloseCom();
}

void Raw_Inventory(benchmark::State& state)
{
    rawRoundTrip(state, kFujitsuTag, inventoryCommand(), 14);
}

void Library_Inventory(benchmark::State& state)
{
    libraryRoundTrip<reader::kAnswerSize>(
        state, kFujitsuTag, [](char* answer) { Inventory(0, 0, 0, answer); }, 28);
}

void Raw_ReadMultipleBlocks14x8(benchmark::State& state)
{
    rawRoundTrip(state, kFujitsuTag, readMultipleCommand(), 5 + 9 * kBlocks);
}

void Library_ReadMultipleBlocks14x8(benchmark::State& state)
{
    libraryRoundTrip<reader::kMultipleAnswerSize>(
        state, kFujitsuTag,
        [](char* answer) { ReadMultipeBlock(0, 4, kFujitsuUid, 0, kBlocks, answer); },
        2 * (5 + 9 * kBlocks));
}

// From OpenCom to the end of GetReaderInformation with a reader that stays
// silent: the time the program takes to report a port without a reader.
void Library_OpenAndIdentifySilentReader(benchmark::State& state)
{
    EmulatorProcess emulator(EmulatorProcess::Options().withScript("silent\n"));
    char answer[reader::kAnswerSize];
    for (auto _ : state) {
        if (OpenCom(4) < 0) {
            state.SkipWithError("OpenCom failed");
            break;
        }
        GetReaderInformation(255, answer);
        state.PauseTiming();
        CloseCom();
        emulator.takeLines(); // the port events, so the pipe never fills
        state.ResumeTiming();
    }
}

BENCHMARK(Raw_Inventory)->Unit(benchmark::kMicrosecond);
BENCHMARK(Library_Inventory)->Unit(benchmark::kMicrosecond);
BENCHMARK(Raw_ReadMultipleBlocks14x8)->Unit(benchmark::kMicrosecond);
BENCHMARK(Library_ReadMultipleBlocks14x8)->Unit(benchmark::kMicrosecond);
BENCHMARK(Library_OpenAndIdentifySilentReader)->Unit(benchmark::kMillisecond)->Iterations(8);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
