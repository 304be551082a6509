// The Memory page as a user feels it: the page offscreen on the program's
// context, on the real reader library, against the emulator paced at the
// line's speed (its answers in random chunks at the bare line speed, without
// gaps), with mb89r118 (256 x 8) and slix in the field.
//
// - Tag chosen to grid filled: from choosing mb89r118 in the page's list of
//   tags until the grid holds its 256 blocks and the window has nothing more
//   to do. Beside it stands the floor the line sets for that read: every
//   byte of its exchanges (the system information, then the Read Multiple
//   exchanges), both ways, at 173.6 µs (57600 baud, 8N1), plus the emulator's
//   answer delay for each answer; taken from the emulator's trace of it. The
//   goal is at most 1.10 times the floor plus 100 ms, in the fewest Read
//   Multiple exchanges one answer frame allows.
// - The longest stall of the window's event loop while the page restores 256
//   blocks (a file in which every block differs, through "Restore…" with its
//   question answered, up to its status line): a 0 ms timer on the
//   user-interface thread, and the longest time between two of its runs. The
//   goal is at most 50 ms.
//
//   memory_page_bench [--answer-delay MS] [--repeat N] [--restores N]
//
// Prints a table; exits 1 when the work fails or a goal is missed.
#include "NumberOptions.h"

#include "views/MemoryPage.h"

#include "app/context/ProgramContext.h"
#include "platform/dialogs/Window.h"
#include "platform/readerlib/SerialTransport.h"
#include "protocol/Frame.h"
#include "protocol/Line.h"
#include "protocol/Protocol.h"
#include "reader/TagModel.h"
#include "reader/Velmar_dll.h"
#include "shared/ReaderState.h"
#include "tagops/AnyImageFile.h"
#include "tagops/ImageFile.h"
#include "tests/support/EmulatorProcess.h"
#include "tests/support/ScriptedModalUi.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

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

constexpr int kPort = 4;
constexpr double kFillRatio = 1.10;
constexpr Millis kFillMargin{100.0};
constexpr Millis kStallGoal{50.0};
constexpr Millis kWorkLimit{120'000.0};

// The tag whose grid is filled and restored, and the one beside it in the
// field, so that the first is chosen in the list.
const std::string kTag = "mb89r118";
const std::string kOtherTag = "slix";
constexpr int kBlocks = 256;

Millis median(std::vector<Millis> times)
{
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// The exchanges of the emulator's trace since it was last taken.
struct Wire {
    int answers = 0;
    std::size_t bytes = 0;
    int readMultiple = 0;

    Millis floor(std::chrono::milliseconds delay) const
    {
        return Millis(protocol::lineTime(bytes)) + Millis(delay) * answers;
    }
};

Wire wireOf(const std::vector<std::string>& lines)
{
    Wire wire;
    for (const std::string& line : lines) {
        const bool received = line.starts_with("rx ");
        if (!received && !line.starts_with("tx "))
            continue;
        const std::string hex = line.substr(3, line.find(' ', 3) - 3);
        wire.answers += received ? 0 : 1;
        wire.bytes += hex.size() / 2;
        if (!received)
            continue;
        protocol::Bytes bytes;
        for (std::size_t at = 0; at + 1 < hex.size(); at += 2)
            bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(at, 2), nullptr, 16)));
        protocol::Frame frame;
        if (protocol::decodeFrame(bytes, frame) == protocol::FrameCheck::Ok &&
            frame.code == protocol::command::kReadMultipleBlocks)
            ++wire.readMultiple;
    }
    return wire;
}

// What one piece of the page's work took, as the window's event loop saw it.
struct Watched {
    Millis time{};
    Millis longestStall{}; // the longest time between two runs of a 0 ms timer
    bool ended = false;    // false: it did not end within kWorkLimit
};

// Runs the event loop from `start` until `ended` holds and the loop has
// nothing more to do, with a 0 ms timer beside it.
Watched watch(const std::function<void()>& start, const std::function<bool()>& ended)
{
    Watched watched;
    QEventLoop loop;
    QTimer beat;
    beat.setInterval(0);
    const Clock::time_point began = Clock::now();
    Clock::time_point last = began;
    QObject::connect(&beat, &QTimer::timeout, &loop, [&] {
        const Clock::time_point now = Clock::now();
        watched.longestStall = std::max(watched.longestStall, Millis(now - last));
        last = now;
        if (ended()) {
            watched.ended = true;
            loop.quit();
        } else if (Millis(now - began) > kWorkLimit) {
            loop.quit();
        }
    });
    beat.start();
    QTimer::singleShot(0, &loop, start);
    loop.exec();
    QApplication::processEvents();
    watched.time = Clock::now() - began;
    return watched;
}

class PageBench {
public:
    explicit PageBench(std::chrono::milliseconds delay)
        : m_emulator(EmulatorProcess::Options()
                         .withScript("tag " + kTag + "\ntag " + kOtherTag + "\n")
                         .withTrace()
                         .paced(delay)
                         .withMaxGap(std::chrono::milliseconds{0})
                         .onPort(kPort)),
          m_context(std::make_unique<readerlib::SerialTransport>(), readerlib::PortMap::standard(),
                    {})
    {
        ResetReaderState();
        m_page = std::make_unique<views::MemoryPage>(m_context);
        m_page->resize(900, 600);
        m_page->show();
    }

    ~PageBench()
    {
        m_page.reset();
        if (g_hPort != -1)
            CloseCom();
    }

    // Opens the port and scans: both tags listed, none chosen. Empty, or
    // what went wrong.
    std::string open()
    {
        if (!m_emulator.running())
            return "the emulator did not start";
        if (OpenCom(kPort) < 0 || m_emulator.waitForLine("port opened").empty())
            return "the port did not open";
        const Watched scanned =
            watch([this] { button("Scan")->click(); }, [this] { return idle(); });
        if (!scanned.ended || tags()->count() != 2)
            return "the scan did not list both tags: " + status();
        return {};
    }

    // Chooses the tag, then the other, and times the first until its grid is
    // filled: its time, and the floor of its read.
    std::string fill(std::vector<Millis>& times, Wire& wire)
    {
        m_emulator.takeLines();
        const Watched filled = watch(
            [this] { tags()->setCurrentIndex(0); },
            [this] {
                return idle() && m_page->findChild<QTableView*>()->model()->rowCount() == kBlocks;
            });
        if (!filled.ended)
            return "the grid was not filled: " + status();
        wire = wireOf(m_emulator.takeLines());
        times.push_back(filled.time);
        const Watched other = watch(
            [this] { tags()->setCurrentIndex(1); },
            [this] {
                return idle() && m_page->findChild<QTableView*>()->model()->rowCount() != kBlocks;
            });
        return other.ended ? std::string() : "the other tag was not read: " + status();
    }

    // Chooses the tag, saves it, and restores a file of it in which every
    // byte is turned over: the longest stall of the event loop meanwhile.
    std::string restore(std::vector<Millis>& stalls, std::vector<Millis>& times)
    {
        const Watched chosen = watch([this] { tags()->setCurrentIndex(0); },
                                     [this] { return idle() && status() == "256 blocks read"; });
        if (!chosen.ended)
            return "the tag was not read: " + status();
        const QString name = m_folder.filePath(QStringLiteral("restored.json"));
        m_ui.queueSaveName(name);
        button("Save…")->click();
        auto saved = tagops::readAnyImageFile(name.toStdString());
        if (!saved)
            return "the tag was not saved: " + status();
        tagops::TagImage image = saved->imported.image;
        for (tagops::Block& block : image.blocks)
            for (std::uint8_t& byte : block.data)
                byte ^= 0xFF;
        if (tagops::writeFormatFile(name.toStdString(), image, tagops::ImageFormat::Ondrik))
            return "the file to restore was not written";
        m_ui.queueOpenName(name);
        m_ui.queueAnswer(IDOK);
        const Watched restored = watch(
            [this] { button("Restore…")->click(); },
            [this] { return idle() && status().starts_with(std::to_string(kBlocks) + " blocks"); });
        if (!restored.ended)
            return "the restore did not end: " + status();
        if (status() != std::to_string(kBlocks) + " blocks written and verified")
            return "the restore did not write every block: " + status();
        stalls.push_back(restored.longestStall);
        times.push_back(restored.time);
        // The other tag, so that the next run chooses this one again.
        const Watched other = watch(
            [this] { tags()->setCurrentIndex(1); },
            [this] {
                return idle() && m_page->findChild<QTableView*>()->model()->rowCount() != kBlocks;
            });
        return other.ended ? std::string() : "the other tag was not read: " + status();
    }

private:
    QPushButton* button(const char* text) const
    {
        for (QPushButton* found : m_page->findChildren<QPushButton*>())
            if (found->text() == QString::fromUtf8(text))
                return found;
        std::fprintf(stderr, "the page has no button %s\n", text);
        std::abort();
    }
    QComboBox* tags() const { return m_page->findChild<QComboBox*>(); }
    std::string status() const
    {
        for (QLabel* label : m_page->findChildren<QLabel*>())
            if (label->accessibleName() == QStringLiteral("Status"))
                return label->text().toStdString();
        return {};
    }
    bool idle() const { return !m_context.jobRunning() && button("Scan")->isEnabled(); }

    EmulatorProcess m_emulator;
    ProgramContext m_context;
    ScriptedModalUi m_ui;
    QTemporaryDir m_folder;
    std::unique_ptr<views::MemoryPage> m_page;
};

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    long delayMs = 10;
    long repeatNumber = 5;
    long restoreNumber = 3;
    if (!readNumberOptions(argc, argv,
                           {{"--answer-delay", &delayMs, 0},
                            {"--repeat", &repeatNumber, 1},
                            {"--restores", &restoreNumber, 1}}))
        return 2;
    const std::chrono::milliseconds delay{delayMs};

    PageBench bench(delay);
    if (const std::string failure = bench.open(); !failure.empty()) {
        std::printf("FAILED: %s\n", failure.c_str());
        return 1;
    }
    std::vector<Millis> fills;
    Wire wire;
    for (long run = 0; run < repeatNumber; ++run)
        if (const std::string failure = bench.fill(fills, wire); !failure.empty()) {
            std::printf("FAILED: %s\n", failure.c_str());
            return 1;
        }
    std::vector<Millis> stalls;
    std::vector<Millis> restores;
    for (long run = 0; run < restoreNumber; ++run)
        if (const std::string failure = bench.restore(stalls, restores); !failure.empty()) {
            std::printf("FAILED: %s\n", failure.c_str());
            return 1;
        }

    const Millis floor = wire.floor(delay);
    const Millis fillGoal = floor * kFillRatio + kFillMargin;
    const Millis fill = median(fills);
    const int fewest = (kBlocks + reader::maxBlocksPerFrame(8) - 1) / reader::maxBlocksPerFrame(8);
    const bool fillMet = fill <= fillGoal && wire.readMultiple == fewest;
    const Millis stall = *std::max_element(stalls.begin(), stalls.end());
    const bool stallMet = stall <= kStallGoal;

    std::printf("Emulator paced, answer delay %lld ms; times in ms\n",
                static_cast<long long>(delay.count()));
    std::printf("tag chosen -> grid filled, %s (%d x 8), median of %ld: %.1f; floor %.1f "
                "(%d answers, %zu bytes), goal %.1f (1.10 x floor + 100), ratio %.2fx; "
                "Read Multiple %d/%d  %s\n",
                kTag.c_str(), kBlocks, repeatNumber, fill.count(), floor.count(), wire.answers,
                wire.bytes, fillGoal.count(), fill / floor, wire.readMultiple, fewest,
                fillMet                       ? "ok"
                : wire.readMultiple != fewest ? "more Read Multiple exchanges than the fewest"
                                              : "over the goal");
    std::printf("restore of %d blocks, %ld runs: median %.1f; longest event-loop stall %.1f "
                "(median of the runs %.1f), goal %.1f  %s\n",
                kBlocks, restoreNumber, median(restores).count(), stall.count(),
                median(stalls).count(), kStallGoal.count(), stallMet ? "ok" : "over the goal");
    return fillMet && stallMet ? 0 : 1;
}
