// A soak of the reader library against the emulator (unpaced, over a
// pseudo-terminal): many mixed operations on the default tag ("slix", 28
// blocks of 4 bytes, block 27 locked), with a fault injected through the
// emulator's control channel about one command in fifty. Every answer text
// must be the tag's true answer, from a model of the tag kept beside it, or
// the library's failure frame for the fault; the buffer NUL-filled behind
// it. Resident memory and open descriptors are taken after the first 1000
// operations and at the end.
//
//   readerlib_soak [--ops N] [--seed N]
//
// Prints the figures; exits 1 on any mismatch or growth.
#include "NumberOptions.h"

#include "protocol/Frame.h"
#include "protocol/Protocol.h"
#include "reader/Velmar_dll.h"
#include "tests/support/EmulatorProcess.h"

#include <QCoreApplication>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using protocol::Bytes;

constexpr int kAddress = 0x00;
constexpr int kTypeBFlags = protocol::options::kTypeB; // the tag is type "B"
constexpr int kUid[8] = {0x78, 0x56, 0x34, 0x12, 0x50, 0x01, 0x04, 0xE0};
constexpr int kBlocks = 28;
constexpr int kBlockSize = 4;
constexpr int kLockedBlock = 27;
constexpr int kFaultOneIn = 50;

// The tag as the soak has written it.
struct TagModel {
    std::array<std::array<std::uint8_t, kBlockSize>, kBlocks> blocks{};
    std::uint8_t afi = 0;
    std::uint8_t dsfid = 0;

    TagModel()
    {
        for (int block = 0; block < kBlocks; ++block)
            for (int i = 0; i < kBlockSize; ++i)
                blocks[block][i] = static_cast<std::uint8_t>(block * kBlockSize + i);
    }

    Bytes uid() const { return Bytes(std::begin(kUid), std::end(kUid)); }
    Bytes record(int block) const
    {
        Bytes bytes{static_cast<std::uint8_t>(block == kLockedBlock ? 1 : 0)};
        bytes.insert(bytes.end(), blocks[block].begin(), blocks[block].end());
        return bytes;
    }
};

std::string textOf(std::uint8_t status, Bytes data)
{
    const Bytes frame = protocol::encodeFrame({kAddress, status, std::move(data)});
    std::string text;
    for (const std::uint8_t byte : frame) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02X", byte);
        text += digits;
    }
    return text;
}

std::string success(Bytes data = {})
{
    return textOf(protocol::status::kSuccess, std::move(data));
}

enum class Fault { None, Silent, CutShort, BadCrc, OtherAddress, Noise, TooLong };

struct FaultKind {
    Fault fault;
    const char* name;
    const char* control; // the emulator command that makes it
};

const FaultKind kFaultKinds[] = {
    {Fault::Silent, "silent", "silent"},
    {Fault::CutShort, "cut short", "damage short"},
    {Fault::BadCrc, "bad CRC", "damage crc"},
    {Fault::OtherAddress, "another address", "damage address"},
    {Fault::Noise, "noise", "damage noise"},
    {Fault::TooLong, "too long", "damage long"},
};

// One operation: its name, the call, and the true answer it must give; it
// updates the model with what it writes.
struct Operation {
    const char* name;
    int bufferSize;
    std::function<void(char*)> call;
    std::string expected;
};

Operation pick(std::mt19937& random, TagModel& tag)
{
    std::uniform_int_distribution<int> anyByte(0, 255);
    std::uniform_int_distribution<int> anyBlock(0, kBlocks - 1);
    switch (std::uniform_int_distribution<int>(0, 7)(random)) {
    case 0:
        return {"GetReaderInformation", reader::kAnswerSize,
                [](char* ans) { GetReaderInformation(kAddress, ans); },
                success({0x01, 0x0C, 0x02, 0x00, 0x48, 0x00, 0x08, 0x0A})};
    case 1: {
        Bytes data{tag.dsfid};
        const Bytes uid = tag.uid();
        data.insert(data.end(), uid.begin(), uid.end());
        return {"Inventory", reader::kAnswerSize, [](char* ans) { Inventory(kAddress, 0, 0, ans); },
                success(data)};
    }
    case 2: {
        Bytes data{0x0F};
        const Bytes uid = tag.uid();
        data.insert(data.end(), uid.begin(), uid.end());
        data.insert(data.end(), {tag.dsfid, tag.afi, kBlocks - 1, kBlockSize - 1, 0x01});
        return {"GetSystemInformation", reader::kAnswerSize,
                [](char* ans) { GetSystemInformation(kAddress, 0, kUid, ans); }, success(data)};
    }
    case 3: {
        const int block = anyBlock(random);
        return {"ReadSingleBlock", reader::kAnswerSize,
                [block](char* ans) { ReadSingleBlock(kAddress, 0, kUid, block, ans); },
                success(tag.record(block))};
    }
    case 4: {
        const int block = anyBlock(random);
        std::array<int, kBlockSize> data{};
        for (int& byte : data)
            byte = anyByte(random);
        std::string expected;
        if (block == kLockedBlock) {
            expected = textOf(protocol::status::kLocked, {0x12});
        } else {
            for (int i = 0; i < kBlockSize; ++i)
                tag.blocks[block][i] = static_cast<std::uint8_t>(data[i]);
            expected = success();
        }
        return {"WriteSingleBlock", reader::kAnswerSize,
                [block, data](char* ans) {
                    WriteSingleBlock(kAddress, kTypeBFlags, kUid, block, data.data(), ans);
                },
                expected};
    }
    case 5: {
        const int first = anyBlock(random);
        const int count = std::uniform_int_distribution<int>(1, kBlocks - first)(random);
        Bytes data;
        for (int block = first; block < first + count; ++block) {
            const Bytes record = tag.record(block);
            data.insert(data.end(), record.begin(), record.end());
        }
        return {
            "ReadMultipeBlock", reader::kMultipleAnswerSize,
            [first, count](char* ans) { ReadMultipeBlock(kAddress, 0, kUid, first, count, ans); },
            success(data)};
    }
    case 6: {
        const int afi = anyByte(random);
        tag.afi = static_cast<std::uint8_t>(afi);
        return {"WriteAFI", reader::kAnswerSize,
                [afi](char* ans) { WriteAFI(kAddress, kTypeBFlags, kUid, afi, ans); }, success()};
    }
    default: {
        const int dsfid = anyByte(random);
        tag.dsfid = static_cast<std::uint8_t>(dsfid);
        return {"WriteDSFID", reader::kAnswerSize,
                [dsfid](char* ans) { WriteDSFID(kAddress, kTypeBFlags, kUid, dsfid, ans); },
                success()};
    }
    }
}

// The failure frame the library writes for `fault` on a command to
// kAddress. The emulator carries out the command whatever happens to its
// answer, so a write under a fault still changes the tag.
std::string failureFor(Fault fault)
{
    return textOf(fault == Fault::Silent ? protocol::status::kNoAnswer : protocol::status::kDamaged,
                  {});
}

long residentKilobytes()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmRSS:"))
            return std::stol(line.substr(6));
    return -1;
}

long openDescriptors()
{
    long count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count - 1; // the directory iterator's own
}

struct Figures {
    long operations = 0;
    long mismatches = 0;
    std::map<std::string, long> faults;
    std::map<std::string, long> byOperation;
    long rssAt1000 = 0, fdsAt1000 = 0;
    std::vector<std::pair<long, long>> rssSamples; // operations, kB: the trend between
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    long operations = 100000;
    long seedNumber = 1;
    if (!readNumberOptions(argc, argv, {{"--ops", &operations, 1}, {"--seed", &seedNumber, 0}}))
        return 2;
    const auto seed = static_cast<unsigned>(seedNumber);

    EmulatorProcess emulator(EmulatorProcess::Options().unpaced());
    if (!emulator.running() || OpenCom(4) < 0) {
        std::fprintf(stderr, "readerlib_soak: cannot start the emulator or open its port\n");
        return 1;
    }
    emulator.waitForLine("port opened");

    std::mt19937 random(seed);
    std::uniform_int_distribution<int> faultDraw(0, kFaultOneIn - 1);
    std::uniform_int_distribution<std::size_t> kindDraw(0, std::size(kFaultKinds) - 1);
    TagModel tag;
    Figures figures;
    std::vector<char> buffer(reader::kMultipleAnswerSize, 'X');
    const auto start = std::chrono::steady_clock::now();

    for (long n = 1; n <= operations; ++n) {
        Operation operation = pick(random, tag);
        const FaultKind* fault = nullptr;
        if (faultDraw(random) == 0) {
            fault = &kFaultKinds[kindDraw(random)];
            if (emulator.command(fault->control).rfind("ok ", 0) != 0) {
                std::fprintf(stderr, "readerlib_soak: the emulator refused \"%s\"\n",
                             fault->control);
                return 1;
            }
            ++figures.faults[fault->name];
        }
        operation.call(buffer.data());
        if (fault && fault->fault == Fault::Silent)
            emulator.command("speak");

        const std::string expected = fault ? failureFor(fault->fault) : operation.expected;
        const std::size_t length = strnlen(buffer.data(), operation.bufferSize);
        const bool nulFilled =
            std::all_of(buffer.begin() + static_cast<std::ptrdiff_t>(length),
                        buffer.begin() + operation.bufferSize, [](char c) { return c == 0; });
        if (std::string(buffer.data(), length) != expected || !nulFilled) {
            if (++figures.mismatches <= 10)
                std::printf("mismatch at %ld: %s%s%s\n  got      %.*s\n  expected %s\n", n,
                            operation.name, fault ? " with " : "", fault ? fault->name : "",
                            static_cast<int>(length), buffer.data(), expected.c_str());
        }
        ++figures.byOperation[operation.name];
        if (n == 1000) {
            // Descriptors first: the first walk of the descriptor directory
            // itself adds to the resident memory, and must not count as growth.
            figures.fdsAt1000 = openDescriptors();
            figures.rssAt1000 = residentKilobytes();
        }
        if (operations >= 10 && n % (operations / 10) == 0)
            figures.rssSamples.emplace_back(n, residentKilobytes());
        figures.operations = n;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long rssAtEnd = residentKilobytes();
    const long fdsAtEnd = openDescriptors();
    CloseCom();

    long faultTotal = 0;
    for (const auto& [name, count] : figures.faults)
        faultTotal += count;
    std::printf("operations: %ld in %.1f s (seed %u, emulator unpaced)\n", figures.operations,
                seconds, seed);
    for (const auto& [name, count] : figures.byOperation)
        std::printf("  %-22s %ld\n", name.c_str(), count);
    std::printf("faults injected: %ld (one command in %.1f)\n", faultTotal,
                faultTotal ? static_cast<double>(figures.operations) / faultTotal : 0.0);
    for (const FaultKind& kind : kFaultKinds)
        std::printf("  %-22s %ld\n", kind.name, figures.faults[kind.name]);
    std::printf("mismatches: %ld\n", figures.mismatches);
    std::printf("resident memory: %ld kB after 1000, %ld kB at the end\n", figures.rssAt1000,
                rssAtEnd);
    std::printf("resident memory along the way:");
    for (const auto& [n, kilobytes] : figures.rssSamples)
        std::printf(" %ld: %ld kB;", n, kilobytes);
    std::printf("\n");
    std::printf("open descriptors: %ld after 1000, %ld at the end\n", figures.fdsAt1000, fdsAtEnd);
    const bool held =
        figures.mismatches == 0 && rssAtEnd <= figures.rssAt1000 && fdsAtEnd == figures.fdsAt1000;
    std::printf("%s\n", held ? "held" : "FAILED");
    return held ? 0 : 1;
}
