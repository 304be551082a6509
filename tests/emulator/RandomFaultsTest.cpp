// Random faults on the fake clock: about one answer in N left out or
// damaged, each exactly as `faults off` counts it, the same for a seed with
// or without pacing, and giving way to `damage` and `silent`.
#include "emulator/Core.h"
#include "emulator/Pacing.h"
#include "protocol/Protocol.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using emulator::Core;
using emulator::TimePoint;
using protocol::Bytes;
using ms = std::chrono::milliseconds;

const Bytes kAskInformation =
    protocol::encodeFrame({0x00, protocol::command::kGetReaderInformation, {}});
const Bytes kInformation = {0x01, 0x0C, 0x02, 0x00, 0x48, 0x00, 0x08, 0x0A};

// What the reader's information answer looks like on the wire, sound, left
// out, or with each kind of damage (named as `damage` names them).
const std::map<Bytes, std::string>& answerForms()
{
    static const std::map<Bytes, std::string> forms = [] {
        const Bytes sound = protocol::encodeFrame({0x00, protocol::status::kSuccess, kInformation});
        Bytes badCrc = sound;
        badCrc.back() ^= 0xFF;
        Bytes padded = kInformation;
        padded.resize(protocol::kMaxData);
        Bytes noise = {0x00, 0x55, 0xAA};
        noise.insert(noise.end(), sound.begin(), sound.end());
        return std::map<Bytes, std::string>{
            {sound, "sound"},
            {{}, "silent"},
            {badCrc, "crc"},
            {Bytes(sound.begin(), sound.begin() + sound.size() / 2), "short"},
            {protocol::encodeFrame({0x00, protocol::status::kSuccess, padded}), "long"},
            {noise, "noise"},
            {protocol::encodeFrame({0x01, protocol::status::kSuccess, kInformation}), "address"},
        };
    }();
    return forms;
}

// Asks the reader for its information `count` times, one every 200 ms from
// `clock` on, and takes each answer whole, however it is paced; what each
// one was ("sound", "silent" or the damage), "unknown" for anything else.
std::vector<std::string> askRepeatedly(Core& core, int count, TimePoint& clock)
{
    std::vector<std::string> seen;
    for (int i = 0; i < count; ++i, clock += ms{200}) {
        core.receive(kAskInformation, clock);
        Bytes wire;
        while (const std::optional<TimePoint> deadline = core.nextDeadline())
            for (const emulator::ScheduledOutput& chunk : core.takeDue(*deadline))
                wire.insert(wire.end(), chunk.bytes.begin(), chunk.bytes.end());
        const auto form = answerForms().find(wire);
        seen.push_back(form == answerForms().end() ? "unknown" : form->second);
    }
    return seen;
}

// The acknowledgement of `faults off` after the answers `seen`.
std::string countsOf(const std::vector<std::string>& seen)
{
    std::map<std::string, int> count;
    for (const std::string& kind : seen)
        ++count[kind];
    std::string text = "ok faults off";
    for (const char* kind : {"silent", "crc", "short", "long", "noise", "address"})
        text += std::string(" ") + kind + "=" + std::to_string(count[kind]);
    return text + " answers=" + std::to_string(seen.size());
}

// The answers to `count` requests under `faults N SEED`, on a core paced or
// not; `faults off` counts them and stops the faults.
std::vector<std::string> underFaults(const std::string& faults, int count, bool paced)
{
    Core core;
    if (paced)
        core.pace(emulator::PacingOptions{ms{10}, 3});
    TimePoint clock = TimePoint{} + ms{1000};
    EXPECT_EQ(core.control(faults, clock), "ok " + faults);
    std::vector<std::string> seen = askRepeatedly(core, count, clock);
    EXPECT_EQ(core.control("faults off", clock), countsOf(seen));
    EXPECT_EQ(askRepeatedly(core, 100, clock), std::vector<std::string>(100, "sound"));
    EXPECT_EQ(core.control("faults off", clock), countsOf({}));
    return seen;
}

TEST(RandomFaults, StrikeAboutOneAnswerInNEachAsCounted)
{
    const struct {
        const char* name;
        int oneIn;
        int seed;
        bool paced;
    } cases[] = {
        {"every other answer", 2, 1, false},   {"1 in 5", 5, 42, false},
        {"1 in 5, paced", 5, 42, true},        {"1 in 50, paced", 50, 7, true},
        {"1 in 1000000", 1'000'000, 7, false},
    };
    constexpr int kAnswers = 600;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> seen = underFaults(
            "faults " + std::to_string(c.oneIn) + " " + std::to_string(c.seed), kAnswers, c.paced);
        std::map<std::string, int> count;
        for (const std::string& kind : seen)
            ++count[kind];
        EXPECT_EQ(count["unknown"], 0);
        // Within four standard deviations of 1 in N.
        const double chance = 1.0 / c.oneIn;
        const double expected = kAnswers * chance;
        EXPECT_LE(std::abs(kAnswers - count["sound"] - expected),
                  4 * std::sqrt(kAnswers * chance * (1 - chance)) + 1);
        if (c.oneIn <= 5) {
            for (const auto& [wire, kind] : answerForms())
                EXPECT_GT(count[kind], 0) << kind;
            // A left-out answer lasts for its own command only.
            bool answeredAfterSilence = false;
            for (std::size_t i = 1; i < seen.size(); ++i)
                answeredAfterSilence =
                    answeredAfterSilence || (seen[i - 1] == "silent" && seen[i] == "sound");
            EXPECT_TRUE(answeredAfterSilence);
        }
    }
}

// A seed repeats its faults, also when they start again on the same core,
// and pacing (with a generator of its own) does not change them.
TEST(RandomFaults, RepeatForASeedPacedOrNot)
{
    Core core;
    TimePoint clock = TimePoint{} + ms{1000};
    ASSERT_EQ(core.control("faults 4 42", clock), "ok faults 4 42");
    const std::vector<std::string> first = askRepeatedly(core, 300, clock);
    EXPECT_EQ(core.control("faults off", clock), countsOf(first));
    ASSERT_EQ(core.control("faults 4 42", clock), "ok faults 4 42");
    EXPECT_EQ(askRepeatedly(core, 300, clock), first);

    EXPECT_EQ(underFaults("faults 4 42", 300, true), first);
    EXPECT_NE(underFaults("faults 4 43", 300, false), first);
}

// An answer that `damage` names keeps that damage, and `silent` keeps every
// answer back: neither draws a random fault, so the counts leave them out.
TEST(RandomFaults, GiveWayToDamageAndSilence)
{
    Core core;
    TimePoint clock = TimePoint{} + ms{1000};
    ASSERT_EQ(core.control("faults 2 5", clock), "ok faults 2 5");
    EXPECT_EQ(core.control("faults 3 5", clock),
              "error random faults already on, faults off first: faults 3 5");
    for (const char* kind : {"crc", "short", "long", "noise", "address"}) {
        ASSERT_EQ(core.control(std::string("damage ") + kind, clock),
                  std::string("ok damage ") + kind);
        EXPECT_EQ(askRepeatedly(core, 1, clock), std::vector<std::string>{kind});
    }
    ASSERT_EQ(core.control("silent", clock), "ok silent");
    EXPECT_EQ(askRepeatedly(core, 20, clock), std::vector<std::string>(20, "silent"));
    ASSERT_EQ(core.control("speak", clock), "ok speak");
    EXPECT_EQ(core.control("faults off", clock), countsOf({}));
}

} // namespace
