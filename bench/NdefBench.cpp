// The NDEF commands' speed on the real reader library against the emulator
// paced at the line's speed (its answers in random chunks at the bare line
// speed, without gaps):
// - `ndef read` of a full 2 KB area: mb89r118 (256 x 8) formatted and filled
//   with one message to its last byte, read whole. Its floor is the line's
//   for the blocks it needs read in the fewest exchanges one answer frame
//   allows (the system information, then the blocks from block 0 on in one
//   range through the block reader), taken from the emulator's trace of such
//   a read: every byte both ways at 173.6 µs (57600 baud, 8N1), plus the
//   emulator's answer delay for each answer. The goal is at most 1.10 times
//   the floor.
// - `ndef write` of a 100-byte URI on slix2-ndef (80 x 4), two such URIs in
//   turn so that each run changes the tag: its exchanges (the reads that plan
//   it, the writes of the blocks that change, their read-backs) from the
//   trace, and its time against their floor. The goal is at most 1.20 times.
//
//   ndef_bench [--answer-delay MS] [--repeat N]
//
// Prints a table; exits 1 when a command fails or a goal is missed.
#include "NumberOptions.h"

#include "protocol/Line.h"
#include "reader/ReaderClient.h"
#include "tagops/BlockReader.h"
#include "tagops/ChangeEngine.h"
#include "tagops/NdefMessage.h"
#include "tagops/NdefOnTag.h"
#include "tagops/NdefRecords.h"
#include "tagops/ReadTag.h"
#include "tests/support/EmulatorProcess.h"

#include "platform/readerlib/Session.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Millis = std::chrono::duration<double, std::milli>;

constexpr int kPort = 4;

struct Row {
    std::string command;
    std::string exchanges; // what the trace counts, by command
    int answers = 0;
    std::size_t bytes = 0;
    Millis floor{};
    Millis time{};
    double goal = 0;
    std::string failure; // empty when every run worked
};

Millis median(std::vector<Millis> times)
{
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// The exchanges of the emulator's trace since it was last taken.
struct Wire {
    int answers = 0;
    std::size_t bytes = 0;
    std::map<std::string, int> commands; // by command code, in hex

    Millis floor(std::chrono::milliseconds delay) const
    {
        return Millis(protocol::lineTime(bytes)) + Millis(delay) * answers;
    }
    std::string text() const
    {
        static const std::map<std::string, std::string> names{
            {"2B", "info"}, {"20", "read"}, {"23", "RM"}, {"21", "write"}};
        std::string text;
        for (const auto& [code, count] : commands) {
            const auto name = names.find(code);
            if (!text.empty())
                text += ' ';
            text += std::to_string(count) + ' ' + (name == names.end() ? code : name->second);
        }
        return text;
    }
};

class Bench {
public:
    Bench(const char* tag, std::chrono::milliseconds delay, int repeat)
        : m_delay(delay), m_repeat(repeat),
          m_emulator(EmulatorProcess::Options()
                         .withScript(std::string("tag ") + tag + "\n")
                         .withTrace()
                         .paced(delay)
                         .withMaxGap(std::chrono::milliseconds{0})
                         .onPort(kPort)),
          m_client(readerlib::currentSession())
    {
    }

    ~Bench() { m_client.close(); }

    // Opens the port and finds the tag; the failure, if any.
    std::string open()
    {
        if (!m_emulator.running())
            return "the emulator did not start";
        if (m_client.open(kPort) != readerlib::OpenResult::Opened ||
            m_emulator.waitForLine("port opened").empty())
            return "the port did not open";
        const reader::Expected<reader::TagSighting> sighting = m_client.inventory();
        if (!sighting)
            return "inventory: " + reader::describe(sighting.error());
        m_uid = sighting->uid;
        return {};
    }

    reader::ReaderClient& client() { return m_client; }
    const reader::Uid& uid() const { return m_uid; }

    Wire wire()
    {
        Wire wire;
        for (const std::string& line : m_emulator.takeLines()) {
            const bool received = line.starts_with("rx ");
            if (!received && !line.starts_with("tx "))
                continue;
            const std::string frame = line.substr(3, line.find(' ', 3) - 3);
            wire.answers += received ? 0 : 1;
            wire.bytes += frame.size() / 2;
            if (received)
                ++wire.commands[frame.substr(4, 2)];
        }
        return wire;
    }

    // The median time of `run` (which says why it failed, or nothing), and
    // the wire of its last run.
    Row timed(const std::string& command, double goal, const std::function<std::string(int)>& run)
    {
        Row row{command, {}, 0, 0, {}, {}, goal, {}};
        std::vector<Millis> times;
        Wire last;
        for (int i = 0; i < m_repeat; ++i) {
            wire();
            const Clock::time_point start = Clock::now();
            row.failure = run(i);
            times.push_back(Clock::now() - start);
            if (!row.failure.empty())
                return row;
            last = wire();
        }
        row.time = median(times);
        row.exchanges = last.text();
        row.answers = last.answers;
        row.bytes = last.bytes;
        row.floor = last.floor(m_delay);
        return row;
    }

    std::chrono::milliseconds delay() const { return m_delay; }

private:
    std::chrono::milliseconds m_delay;
    int m_repeat;
    EmulatorProcess m_emulator;
    reader::ReaderClient m_client;
    reader::Uid m_uid;
};

std::string applied(reader::ReaderClient& client,
                    const tagops::OrNdefRefused<tagops::NdefChange>& change)
{
    if (!change)
        return change.error().failure.message;
    const tagops::Applied done = tagops::applyChanges(client, change->target, change->plan);
    return done.ok() ? std::string() : done.stop->message;
}

// ndef read of mb89r118 filled to its last byte, against the fewest-exchange
// read of the same blocks.
Row readRow(std::chrono::milliseconds delay, int repeat)
{
    Bench bench("mb89r118", delay, repeat);
    Row row{"ndef read, 2 KB", {}, 0, 0, {}, {}, 1.10, bench.open()};
    if (!row.failure.empty())
        return row;
    reader::ReaderClient& client = bench.client();
    // 2040 bytes from byte 8: the TLV's head of 4 and a record of 2036.
    const tagops::Record filling{tagops::Tnf::Unknown, {}, {}, protocol::Bytes(2030, 0x6B), {}};
    for (const std::string& failure :
         {applied(client, tagops::planNdefFormatOnTag(client, bench.uid(), false)),
          applied(client, tagops::planNdefWriteOnTag(client, bench.uid(),
                                                     tagops::encodeMessage({filling})))})
        if (!failure.empty()) {
            row.failure = "setting up: " + failure;
            return row;
        }

    // The floor: the blocks it needs, in the fewest exchanges.
    std::size_t blocksNeeded = 0;
    bench.wire();
    {
        const auto reading = tagops::readNdef(client, bench.uid());
        if (!reading) {
            row.failure = reading.error().failure.message;
            return row;
        }
        blocksNeeded = reading->blocks.read.size();
    }
    bench.wire();
    int retries = 0;
    const auto layout = tagops::readLayout(client, bench.uid(), {}, retries);
    if (!layout) {
        row.failure = layout.error().message;
        return row;
    }
    tagops::BlockReader reader(client, bench.uid(), layout->type, layout->blockSize);
    if (const auto blocks = reader.readRange(0, static_cast<int>(blocksNeeded)); !blocks) {
        row.failure = blocks.error().message;
        return row;
    }
    const Wire fewest = bench.wire();

    Row timed = bench.timed(row.command, row.goal, [&](int) {
        const auto reading = tagops::readNdef(client, bench.uid());
        return reading ? std::string() : reading.error().failure.message;
    });
    timed.floor = fewest.floor(delay);
    timed.exchanges += " (fewest: " + fewest.text() + ")";
    return timed;
}

// ndef write of a 100-byte URI on slix2-ndef, two in turn.
Row writeRow(std::chrono::milliseconds delay, int repeat)
{
    Bench bench("slix2-ndef", delay, repeat);
    Row row{"ndef write, 100-byte URI", {}, 0, 0, {}, {}, 1.20, bench.open()};
    if (!row.failure.empty())
        return row;
    reader::ReaderClient& client = bench.client();
    const std::string uris[] = {"https://example.org/" + std::string(80, 'a'),
                                "https://example.org/" + std::string(80, 'b')};
    return bench.timed(row.command, row.goal, [&](int run) {
        const auto record = tagops::uriRecord(uris[run % 2]);
        return applied(client, tagops::planNdefWriteOnTag(client, bench.uid(),
                                                          tagops::encodeMessage({*record})));
    });
}

} // namespace

int main(int argc, char** argv)
{
    // The reader library does its I/O through Qt, which wants an application
    // object.
    QCoreApplication application(argc, argv);
    long delayMs = 10;
    long repeatNumber = 5;
    if (!readNumberOptions(argc, argv,
                           {{"--answer-delay", &delayMs, 0}, {"--repeat", &repeatNumber, 1}}))
        return 2;
    const std::chrono::milliseconds delay{delayMs};
    const int repeat = static_cast<int>(repeatNumber);

    std::printf("Emulator paced, answer delay %lld ms; median of %d runs; times in ms\n",
                static_cast<long long>(delay.count()), repeat);
    std::printf("%-25s %7s %6s %8s %8s %6s %5s  %s\n", "command", "answers", "bytes", "floor",
                "time", "ratio", "goal", "exchanges");
    bool held = true;
    for (const Row& row : {readRow(delay, repeat), writeRow(delay, repeat)}) {
        if (!row.failure.empty()) {
            std::printf("%-25s FAILED: %s\n", row.command.c_str(), row.failure.c_str());
            held = false;
            continue;
        }
        const double ratio = row.time / row.floor;
        const bool met = ratio <= row.goal;
        held = held && met;
        std::printf("%-25s %7d %6zu %8.1f %8.1f %5.2fx %4.2fx  %s  %s\n", row.command.c_str(),
                    row.answers, row.bytes, row.floor.count(), row.time.count(), ratio, row.goal,
                    row.exchanges.c_str(), met ? "ok" : "over the goal");
    }
    return held ? 0 : 1;
}
