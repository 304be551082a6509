// The latency a user feels: each page's main handlers, from the click to the
// result shown, with the pages offscreen on the real dialog layer and the
// real reader library, against the emulator paced at the line's speed (its
// answers in random chunks at the bare line speed, without gaps), for a tag
// of 4-byte blocks ("slix") and one of 8-byte blocks ("mb89r118").
//
// Beside each time stands the floor the line sets: every byte of the
// handler's exchanges, both ways, at 173.6 µs (57600 baud, 8N1), plus the
// emulator's answer delay for each answer; taken from the emulator's trace
// of that click. The goal is the floor plus 5 ms.
//
//   page_latency_bench [--answer-delay MS] [--repeat N]
//
// Prints a table; exits 1 when a handler fails or a median misses its goal.
#include "NumberOptions.h"

#include "emulator/Pacing.h"
#include "pages/Cpage1.h"
#include "pages/Cpage2.h"
#include "pages/Cpage3.h"
#include "pages/Cpage4.h"
#include "reader/Velmar_dll.h"
#include "resources/ControlIds.h"
#include "shared/ReaderState.h"
#include "tests/support/EmulatorProcess.h"
#include "tests/support/PageHarness.h"
#include "tests/support/ScriptedModalUi.h"

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Millis = std::chrono::duration<double, std::milli>;

constexpr Millis kGoalMargin{5.0};

enum Tab { kSettingTab, kNumberTab, kReadTab, kOthersTab };

struct TagSetup {
    const char* name;
    int block;           // read and written
    const char* written; // the data typed for the write
    int from, to;        // the range read at once
};

const TagSetup kTags[] = {
    {"slix", 5, "A1B2C3D4", 0, 17},
    {"mb89r118", 250, "0011223344556677", 242, 255},
};

struct Row {
    std::string tag;
    std::string handler;
    int answers = 0;
    std::size_t bytes = 0;
    Millis floor{};
    Millis median{};
    Millis worst{};
    bool failed = false;
};

class Bench {
public:
    Bench(const TagSetup& tag, std::chrono::milliseconds delay, int repeat)
        : m_tag(tag), m_delay(delay), m_repeat(repeat),
          m_emulator(EmulatorProcess::Options()
                         .withScript(std::string("tag ") + tag.name + "\n")
                         .withTrace()
                         .paced(delay)
                         .withMaxGap(std::chrono::milliseconds{0}))
    {
        ResetReaderState();
        m_harness = std::make_unique<PageHarness>(
            std::initializer_list<CPropertyPage*>{&m_setting, &m_number, &m_read, &m_others});
    }

    ~Bench()
    {
        m_harness.reset();
        if (g_hPort != -1)
            CloseCom();
    }

    std::vector<Row> run()
    {
        if (!m_emulator.running())
            return {{m_tag.name, "(emulator did not start)", 0, 0, {}, {}, {}, true}};
        using namespace ids;
        time("Setting: Open", kSettingTab, m_setting, setting::kOpenCloseButton, [this] {
            if (g_hPort != -1)
                click(m_setting, ids::setting::kOpenCloseButton); // Close, untimed
        });
        time("Number: Inventory", kNumberTab, m_number, number::kInventoryButton);
        time("Read: Card Info", kReadTab, m_read, read::kCardInfoButton);
        time("Read: Read", kReadTab, m_read, read::kReadButton,
             [this] { choose(m_read, ids::read::kBlockBox, m_tag.block); });
        time("Read: Write", kReadTab, m_read, read::kWriteButton, [this] {
            setTextOf(m_read, ids::read::kWriteDataBox, "");
            typeInto(m_read, ids::read::kWriteDataBox, m_tag.written);
        });
        time("Read: Read Multiple", kReadTab, m_read, read::kReadMultipleButton, [this] {
            choose(m_read, ids::read::kFromBlockBox, m_tag.from);
            choose(m_read, ids::read::kToBlockBox, m_tag.to);
        });
        time("Others: Write AFI", kOthersTab, m_others, others::kWriteAfiButton, [this] {
            setTextOf(m_others, ids::others::kAfiBox, "");
            typeInto(m_others, ids::others::kAfiBox, "00");
        });
        time("Others: Write DSFID", kOthersTab, m_others, others::kWriteDsfidButton, [this] {
            setTextOf(m_others, ids::others::kDsfidBox, "");
            typeInto(m_others, ids::others::kDsfidBox, "00");
        });
        return m_rows;
    }

private:
    // Clicks `button` m_repeat times, each after `prepare`, and times each
    // click until the application has nothing more to do.
    void time(const char* handler, Tab tab, CDialog& page, int button,
              const std::function<void()>& prepare = {})
    {
        Row row{m_tag.name, handler};
        m_harness->sheet().SetActivePage(tab);
        std::vector<Millis> times;
        for (int i = 0; i < m_repeat; ++i) {
            if (prepare)
                prepare();
            QApplication::processEvents();
            m_ui.clear();
            m_emulator.takeLines();
            const Clock::time_point start = Clock::now();
            click(page, button);
            QApplication::processEvents();
            times.push_back(Clock::now() - start);
            row.failed = row.failed || !m_ui.messages().empty();
            count(row);
        }
        std::sort(times.begin(), times.end());
        row.median = times[times.size() / 2];
        row.worst = times.back();
        row.floor = Millis(emulator::lineTime(row.bytes)) + Millis(m_delay) * row.answers;
        m_rows.push_back(row);
    }

    // The exchanges of the last click, from the emulator's trace.
    void count(Row& row)
    {
        row.answers = 0;
        row.bytes = 0;
        for (const std::string& line : m_emulator.takeLines()) {
            const bool received = line.starts_with("rx ");
            if (!received && !line.starts_with("tx "))
                continue;
            row.answers += received ? 0 : 1;
            row.bytes += line.substr(3, line.find(' ', 3) - 3).size() / 2;
        }
    }

    const TagSetup& m_tag;
    std::chrono::milliseconds m_delay;
    int m_repeat;
    EmulatorProcess m_emulator;
    ScriptedModalUi m_ui;
    Cpage1 m_setting;
    Cpage2 m_number;
    Cpage3 m_read;
    Cpage4 m_others;
    std::unique_ptr<PageHarness> m_harness;
    std::vector<Row> m_rows;
};

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    long delayMs = 10;
    long repeatNumber = 15;
    if (!readNumberOptions(argc, argv,
                           {{"--answer-delay", &delayMs, 0}, {"--repeat", &repeatNumber, 1}}))
        return 2;
    const std::chrono::milliseconds delay{delayMs};
    const int repeat = static_cast<int>(repeatNumber);

    std::printf("Emulator paced, answer delay %lld ms; %d clicks each; times in ms\n",
                static_cast<long long>(delay.count()), repeat);
    std::printf("%-9s %-21s %7s %6s %7s %7s %7s %7s  %s\n", "tag", "handler", "answers", "bytes",
                "floor", "goal", "median", "worst", "");
    bool held = true;
    for (const TagSetup& tag : kTags) {
        Bench bench(tag, delay, repeat);
        for (const Row& row : bench.run()) {
            const Millis goal = row.floor + kGoalMargin;
            const bool met = !row.failed && row.median <= goal;
            held = held && met;
            std::printf("%-9s %-21s %7d %6zu %7.2f %7.2f %7.2f %7.2f  %s\n", row.tag.c_str(),
                        row.handler.c_str(), row.answers, row.bytes, row.floor.count(),
                        goal.count(), row.median.count(), row.worst.count(),
                        row.failed ? "FAILED (a message showed)"
                        : met      ? "ok"
                                   : "over the goal");
        }
    }
    return held ? 0 : 1;
}
