// Timed control on the fake clock: `at` lines and `serial` runs come due
// through the core's deadlines, run in order before anything later happens,
// and report what they did.
#include "CoreFixture.h"

#include "protocol/Protocol.h"

#include <cstdint>
#include <optional>
#include <utility>

namespace {

using protocol::Bytes;
using Timed = CoreOnFakeClock;

// The UIDs (the last byte as printed) of the tags an inventory of every tag
// finds.
class TimedField : public CoreOnFakeClock {
protected:
    std::vector<int> tagsInField(ms time)
    {
        const Bytes wire =
            exchange(protocol::command::kInventory, {protocol::inventory::kEveryTag, 0x00}, time);
        protocol::Frame frame;
        EXPECT_EQ(protocol::decodeFrame(wire, frame), protocol::FrameCheck::Ok);
        std::vector<int> tags;
        if (frame.code != protocol::status::kSuccess)
            return tags;
        for (std::size_t i = 0; i < frame.data[0]; ++i)
            tags.push_back(frame.data[2 + 9 * i]); // the UID's least significant byte
        return tags;
    }

    // From one deadline to the next until none is left: each time (from
    // `start`) and the tags in the field then.
    std::vector<std::pair<ms, std::vector<int>>> followDeadlines(ms start)
    {
        std::vector<std::pair<ms, std::vector<int>>> seen;
        while (const std::optional<emulator::TimePoint> deadline = m_core.nextDeadline()) {
            const ms time = std::chrono::duration_cast<ms>(*deadline - at(ms{0}));
            seen.emplace_back(time - start, tagsInField(time));
        }
        return seen;
    }
};

using Steps = std::vector<std::pair<std::chrono::milliseconds, std::vector<int>>>;

TEST_F(Timed, AtRunsItsCommandAtItsTimeAndReportsIt)
{
    EXPECT_EQ(control("tag slix"), "ok tag slix E004015012345678");
    EXPECT_EQ(control("at 100 remove slix"), "ok at 100 remove slix");
    // Counted from the time the outer line ran: due at 100, after the lines
    // timed for 100 before it ran. Lines due at the same time run in the
    // order they were timed.
    EXPECT_EQ(control("at 50 at 50 tag tagit"), "ok at 50 at 50 tag tagit");
    EXPECT_EQ(control("at 100 field", ms{0}), "ok at 100 field");
    EXPECT_EQ(control("at 70 remove hitachi", ms{30}), "ok at 70 remove hitachi");
    EXPECT_TRUE(m_core.takeReports().empty());

    const struct {
        ms time;
        std::vector<std::string> reports;
        std::optional<ms> next;
    } steps[] = {
        {ms{49}, {}, ms{50}},
        {ms{50}, {"at ok at 50 tag tagit"}, ms{100}},
        {ms{100},
         {"at ok remove slix", "at ok field", "at error not in the field: remove hitachi",
          "at ok tag tagit E007801234ABCDEF"},
         std::nullopt},
    };
    for (const auto& step : steps) {
        EXPECT_TRUE(m_core.takeDue(at(step.time)).empty());
        EXPECT_EQ(m_core.takeReports(), step.reports) << step.time.count();
        const std::optional<emulator::TimePoint> next = m_core.nextDeadline();
        EXPECT_EQ(next, step.next ? std::optional(at(*step.next)) : std::nullopt)
            << step.time.count();
    }
    EXPECT_EQ(control("field", ms{100}), "ok field tagit");
}

// Whatever the core is asked next, the lines due before it run first.
TEST_F(TimedField, LinesDueRunBeforeACommandOrAControlLine)
{
    ASSERT_EQ(control("tag slix"), "ok tag slix E004015012345678");
    ASSERT_EQ(control("at 10 remove slix"), "ok at 10 remove slix");
    ASSERT_EQ(control("at 20 tag slix"), "ok at 20 tag slix");
    EXPECT_EQ(tagsInField(ms{10}), std::vector<int>{});
    EXPECT_EQ(control("field", ms{25}), "ok field slix");
    EXPECT_EQ(m_core.takeReports(),
              (std::vector<std::string>{"at ok remove slix", "at ok tag slix E004015012345678"}));
}

TEST_F(TimedField, SerialPresentsEachTagInTurnForItsTime)
{
    const struct {
        const char* line;
        Steps steps;
    } cases[] = {
        {"serial slix E004000000000001 3 100 150",
         {{ms{0}, {1}},
          {ms{100}, {1, 2}},
          {ms{150}, {2}},
          {ms{200}, {2, 3}},
          {ms{250}, {3}},
          {ms{350}, {}}}},
        // A tag leaves before the next one comes at the same time.
        {"serial slix E004000000000001 3 100 100",
         {{ms{0}, {1}}, {ms{100}, {2}}, {ms{200}, {3}}, {ms{300}, {}}}},
        {"serial slix E004000000000001 3 0 40", {{ms{0}, {1, 2, 3}}, {ms{40}, {}}}},
    };
    ms start{0};
    for (const auto& c : cases) {
        EXPECT_EQ(control(c.line, start), std::string("ok ") + c.line);
        EXPECT_EQ(followDeadlines(start), c.steps) << c.line;
        EXPECT_TRUE(m_core.takeReports().empty()) << c.line;
        start += ms{1000};
    }
}

// A tag that cannot come (its UID is in the field already) or go (it has
// left already) is reported; the run goes on.
TEST_F(TimedField, SerialReportsTheTagsThatCannotComeOrGo)
{
    ASSERT_EQ(control("tag slix E004000000000002"), "ok tag slix E004000000000002");
    ASSERT_EQ(control("serial slix E004000000000001 3 100 150"),
              "ok serial slix E004000000000001 3 100 150");
    ASSERT_EQ(control("at 120 remove E004000000000001"), "ok at 120 remove E004000000000001");
    // The control line ran the first arrival, due at 0.
    EXPECT_EQ(followDeadlines(ms{0}), (Steps{{ms{100}, {2, 1}},
                                             {ms{120}, {2}},
                                             {ms{150}, {2}},
                                             {ms{200}, {2, 3}},
                                             {ms{250}, {3}},
                                             {ms{350}, {}}}));
    EXPECT_EQ(m_core.takeReports(),
              (std::vector<std::string>{
                  "serial error already in the field: tag slix E004000000000002",
                  "at ok remove E004000000000001",
                  "serial error not in the field: remove E004000000000001",
              }));
}

// The inventory of every tag lists the first 27 of a crowded field.
TEST_F(TimedField, InventoryListsTheFirst27Tags)
{
    ASSERT_EQ(control("serial slix E004000000000001 30 0 1000"),
              "ok serial slix E004000000000001 30 0 1000");
    Bytes listed = {27};
    for (std::uint8_t serial = 1; serial <= 27; ++serial)
        listed.insert(listed.end(), {0x00, serial, 0, 0, 0, 0, 0, 0x04, 0xE0});
    EXPECT_EQ(exchange(protocol::command::kInventory, {protocol::inventory::kEveryTag, 0x00}),
              answer(protocol::status::kSuccess, listed));
    // The 30th is in the field too.
    const Bytes thirtieth = {0x00, 30, 0, 0, 0, 0, 0, 0x04, 0xE0, 0x01};
    EXPECT_EQ(exchange(protocol::command::kReadSingleBlock, thirtieth),
              answer(protocol::status::kSuccess, {0x00, 0x04, 0x05, 0x06, 0x07}));
}

} // namespace
