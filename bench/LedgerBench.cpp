// The cost a tag of a production line's PostgreSQL ledger: for each tag, a
// record bound to its UID in one transaction (committed, as before the
// first write) and its ok line with the record's done in another, on a
// server of the bench's own that syncs every commit to the disk, over a
// Unix socket; with 1, 2 and 4 stations at once, each on its own
// connection, as stations on several machines are.
//
//   ledger_bench [--tags N]
//
// Prints, for each count of stations, the milliseconds a tag spends in the
// ledger (median and 95th percentile of the stations' tags) and the tags a
// second all stations together could bind and finish. A tag's own wire
// floor (the batch bench prints it) is some hundreds of milliseconds, so a
// few milliseconds here are a small share of it. Exits 1 when a tag is not
// bound or not finished.
#include "NumberOptions.h"

#include "tagops/PgLedger.h"
#include "tests/support/PgServer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Millis = std::chrono::duration<double, std::milli>;

reader::Uid uidOf(long n)
{
    reader::Uid uid{};
    uid.bytes[7] = 0xE0;
    uid.bytes[6] = 0x04;
    for (int i = 0; i < 4; ++i)
        uid.bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(n >> (8 * i));
    return uid;
}

tagops::LineRecords recordsOf(long count)
{
    tagops::LineRecords records{{"id", "serial"}, {}};
    for (long n = 1; n <= count; ++n)
        records.records.push_back(
            {n,
             "ID" + std::to_string(n),
             {{"id", "ID" + std::to_string(n)}, {"serial", "SN" + std::to_string(100000 + n)}}});
    return records;
}

double percentile(std::vector<double> values, double share)
{
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(share * static_cast<double>(values.size() - 1))];
}

// One round: `stations` at once, `tags` in all; false when a tag failed.
bool round(const PgServer& server, int stations, long tags)
{
    auto maker = tagops::PgLedger::open(server.connection());
    if (!maker || (*maker)->createLine({"{}", "line.json", std::nullopt, std::nullopt},
                                       recordsOf(tags), true)) {
        std::fprintf(stderr, "the line could not be made\n");
        return false;
    }
    const tagops::RecordFit fits = [](const tagops::LineRecord&) {
        return std::optional<tagops::RecordRefusal>();
    };
    std::vector<std::vector<double>> times(static_cast<std::size_t>(stations));
    std::atomic<bool> failed = false;
    std::atomic<long> next = 0;
    const Clock::time_point start = Clock::now();
    std::vector<std::thread> threads;
    for (int s = 0; s < stations; ++s)
        threads.emplace_back([&, s] {
            auto ledger = tagops::PgLedger::open(server.connection());
            if (!ledger) {
                failed = true;
                return;
            }
            const std::string name = "COM" + std::to_string(4 + s);
            for (long n; (n = next++) < tags;) {
                const Clock::time_point begun = Clock::now();
                const auto claim = (*ledger)->claim(uidOf(n), name, fits);
                if (!claim || claim->kind != tagops::Claim::Kind::Bound) {
                    failed = true;
                    return;
                }
                tagops::JournalEntry entry;
                entry.time =
                    std::chrono::floor<std::chrono::milliseconds>(std::chrono::system_clock::now());
                entry.uid = uidOf(n);
                entry.written.blocks = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
                entry.milliseconds = 400;
                entry.record = claim->record->key;
                if ((*ledger)->record(entry, name)) {
                    failed = true;
                    return;
                }
                times[static_cast<std::size_t>(s)].push_back(Millis(Clock::now() - begun).count());
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (failed) {
        std::fprintf(stderr, "%d stations: a tag was not bound or not finished\n", stations);
        return false;
    }
    std::vector<double> all;
    for (const auto& station : times)
        all.insert(all.end(), station.begin(), station.end());
    std::printf("%d station%s: %ld tags, %.2f ms a tag (median), %.2f ms (95th percentile), "
                "%.0f tags a second in all\n",
                stations, stations == 1 ? "" : "s", tags, percentile(all, 0.5),
                percentile(all, 0.95), static_cast<double>(tags) / seconds);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    long tags = 2000;
    if (!readNumberOptions(argc, argv, {{"--tags", &tags, 10}}))
        return 2;
    const PgServer server(true);
    if (!server.startFault().empty()) {
        std::fprintf(stderr, "%s\n", server.startFault().c_str());
        return 1;
    }
    for (const int stations : {1, 2, 4})
        if (!round(server, stations, tags))
            return 1;
    return 0;
}
