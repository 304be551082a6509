// The change engine against the emulator: for each plan, the exact frames
// the tag received and what the engine reports it did: block data read back
// alone or a group in one Read Multiple, the AFI and the DSFID verified by
// the system information, locks by the security status or their answer;
// lost answers that did and did not take; a lock met; a tag gone mid-plan;
// a stop request.
#include "EngineFixture.h"

#include "tagops/ChangeEngine.h"

#include "tests/support/NamedCases.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace tagops {

void PrintTo(const Change& change, std::ostream* out)
{
    *out << describe(change);
    if (!change.isLock())
        *out << ' ' << protocol::hexText(change.data);
}

} // namespace tagops

namespace {

using fixtures::CatalogTag;
using fixtures::kMb89r118;
using fixtures::kSlix;
using support::PrintTo;
using tagops::Change;
using tagops::EngineFailure;
using tagops::Item;
namespace command = protocol::command;

// A frame the tag receives: its code, options byte and the parameters after
// the UID.
struct Sent {
    std::uint8_t code;
    std::uint8_t options;
    protocol::Bytes parameters;
};

// What the engine reports.
struct Report {
    std::vector<Change> verified;
    std::vector<Change> acknowledged = {};
    std::vector<Change> unverified = {};
    std::vector<Change> lockedBefore = {};
    std::optional<EngineFailure::Kind> stop = std::nullopt;
    std::string message = "";
};

// A write that reaches the tag with its last byte inverted.
struct Garbled {
    int nth;         // among the writes, from 0
    bool answerLost; // and its answer lost
};

struct PlanCase {
    const char* name;
    CatalogTag tag;
    tagops::Plan plan;
    std::vector<std::tuple<std::uint8_t, int, const char*>> lines; // whenSent
    std::optional<Garbled> garbled;
    std::optional<int> stopWhenVerified; // a stop request once this many blocks are
    std::vector<Sent> frames;
    Report report;
};

const protocol::Bytes kData3{0xA0, 0xA1, 0xA2, 0xA3};
const protocol::Bytes kData5{0xB0, 0xB1, 0xB2, 0xB3};
const protocol::Bytes kData200{1, 2, 3, 4, 5, 6, 7, 8};

protocol::Bytes with(std::uint8_t block, const protocol::Bytes& data)
{
    protocol::Bytes parameters;
    parameters.reserve(1 + data.size());
    parameters.push_back(block);
    parameters.insert(parameters.end(), data.begin(), data.end());
    return parameters;
}

protocol::Bytes garbledData(protocol::Bytes data)
{
    data.back() = static_cast<std::uint8_t>(~data.back());
    return data;
}

const Change kWrite3 = Change::blockData(3, kData3);
const Change kWrite5 = Change::blockData(5, kData5);
const Change kAfi07 = Change::afi(0x07);
const Change kDsfid21 = Change::dsfid(0x21);
const Change kLock4 = Change::lockOf(Item::blockAt(4));
const Change kLock27 = Change::lockOf(Item::blockAt(27));
const Change kLockAfi = Change::lockOf(Item::afi());
const Change kLockDsfid = Change::lockOf(Item::dsfid());

constexpr std::uint8_t kB = 0x08; // slix's options: type "B"

class AppliesAPlan : public fixtures::EngineTest, public testing::WithParamInterface<PlanCase> {};

TEST_P(AppliesAPlan, SendingTheFramesAndReportingWhatItDid)
{
    const PlanCase& c = GetParam();
    place(c.tag);
    for (const auto& [code, nth, line] : c.lines)
        whenSent(code, nth, line);
    if (c.garbled)
        m_reader.transport().setCommandHook(
            [this, garbled = *c.garbled, writes = 0](protocol::Frame& frame, int) mutable {
                if (frame.code != command::kWriteSingleBlock || writes++ != garbled.nth)
                    return;
                frame.data.back() = static_cast<std::uint8_t>(~frame.data.back());
                if (garbled.answerLost)
                    control("damage noise");
            });
    std::atomic<bool> stop = false;
    const tagops::EngineControl control(
        [&](tagops::Step step, int done, int) {
            if (step == tagops::Step::WriteBlocks && done == c.stopWhenVerified)
                stop = true;
        },
        &stop);
    const reader::Uid uid = *reader::parseUid(c.tag.uid);
    const tagops::Target target{uid, *reader::tagTypeOf(uid.manufacturerCode()), c.tag.blockSize};

    const tagops::Applied applied =
        tagops::applyChanges(m_reader.client(), target, c.plan, control);

    std::vector<std::tuple<std::uint8_t, protocol::Bytes>> expected;
    for (const Sent& frame : c.frames) {
        protocol::Bytes data{frame.options};
        data.insert(data.end(), uid.bytes.begin(), uid.bytes.end());
        data.insert(data.end(), frame.parameters.begin(), frame.parameters.end());
        expected.emplace_back(frame.code, data);
    }
    std::vector<std::tuple<std::uint8_t, protocol::Bytes>> actual;
    for (const protocol::Frame& frame : commands())
        actual.emplace_back(frame.code, frame.data);
    EXPECT_EQ(actual, expected);
    EXPECT_EQ(applied.exchanges, static_cast<long long>(commands().size()));

    EXPECT_EQ(applied.verified, c.report.verified);
    EXPECT_EQ(applied.acknowledged, c.report.acknowledged);
    EXPECT_EQ(applied.unverified, c.report.unverified);
    EXPECT_EQ(applied.lockedBefore, c.report.lockedBefore);
    ASSERT_EQ(applied.stop.has_value(), c.report.stop.has_value());
    if (applied.stop) {
        EXPECT_EQ(applied.stop->kind, *c.report.stop);
        EXPECT_EQ(applied.stop->message, c.report.message);
    }
}

using Kind = EngineFailure::Kind;
constexpr std::uint8_t kWrite = command::kWriteSingleBlock;
constexpr std::uint8_t kReadOne = command::kReadSingleBlock;
constexpr std::uint8_t kReadMany = command::kReadMultipleBlocks;
constexpr std::uint8_t kInfo = command::kGetSystemInformation;

INSTANTIATE_TEST_SUITE_P(
    Plans, AppliesAPlan,
    testing::Values(
        // --- What each change is verified by ---------------------------------
        PlanCase{"ABlockReadBackAlone",
                 kSlix,
                 {{{kWrite3}}},
                 {},
                 {},
                 {},
                 {{kWrite, kB, with(3, kData3)}, {kReadOne, kB, {3}}},
                 {{kWrite3}}},
        PlanCase{
            "AGroupOfBlocksReadBackInOneReadMultiple",
            kSlix,
            {{{kWrite3, kWrite5}}},
            {},
            {},
            {},
            {{kWrite, kB, with(3, kData3)}, {kWrite, kB, with(5, kData5)}, {kReadMany, kB, {3, 3}}},
            {{kWrite3, kWrite5}}},
        PlanCase{"TheAfiAndTheDsfidByTheSystemInformation",
                 kSlix,
                 {{{kAfi07}, {kDsfid21}}},
                 {},
                 {},
                 {},
                 {{command::kWriteAfi, kB, {0x07}},
                  {kInfo, kB, {}},
                  {command::kWriteDsfid, kB, {0x21}},
                  {kInfo, kB, {}}},
                 {{kAfi07, kDsfid21}}},
        PlanCase{"ABlocksLockByItsSecurityStatusTheAfisAndDsfidsByTheirAnswers",
                 kSlix,
                 {{{kLock4}, {kLockAfi, kLockDsfid}}},
                 {},
                 {},
                 {},
                 {{command::kLockBlock, kB, {4}},
                  {kReadOne, kB, {4}},
                  {command::kLockAfi, kB, {}},
                  {command::kLockDsfid, kB, {}}},
                 {{kLock4, kLockAfi, kLockDsfid}}},
        PlanCase{"BlockFlagsOnBlocksOnlyOnATagOf8ByteBlocks",
                 kMb89r118,
                 {{{Change::blockData(200, kData200)}, {kAfi07}}},
                 {},
                 {},
                 {},
                 {{kWrite, 0x04, with(200, kData200)},
                  {kReadOne, 0x04, {200}},
                  {command::kWriteAfi, 0x00, {0x07}},
                  {kInfo, 0x00, {}}},
                 {{Change::blockData(200, kData200), kAfi07}}},
        // --- Lost answers ---------------------------------------------------
        PlanCase{
            "ALostAnswerToAWriteThatTookIsNotSentAgain",
            kSlix,
            {{{kWrite3, kWrite5}}},
            {{kWrite, 0, "damage crc"}},
            {},
            {},
            {{kWrite, kB, with(3, kData3)}, {kWrite, kB, with(5, kData5)}, {kReadMany, kB, {3, 3}}},
            {{kWrite3, kWrite5}}},
        PlanCase{"ALostAnswerToAWriteThatDidNotTakeIsSentAgain",
                 kSlix,
                 {{{kWrite3}}},
                 {},
                 Garbled{0, true},
                 {},
                 {{kWrite, kB, with(3, garbledData(kData3))},
                  {kReadOne, kB, {3}},
                  {kWrite, kB, with(3, kData3)},
                  {kReadOne, kB, {3}}},
                 {{kWrite3}}},
        PlanCase{"ALostAnswerToAnAfiLockIsSentAgainAndAlreadyLockedCounts",
                 kSlix,
                 {{{kLockAfi}}},
                 {{command::kLockAfi, 0, "damage short"}},
                 {},
                 {},
                 {{command::kLockAfi, kB, {}}, {command::kLockAfi, kB, {}}},
                 {{kLockAfi}}},
        PlanCase{"AnAfiLockWhoseAnswersAreAllLostStaysUnverified",
                 kSlix,
                 {{{kLockAfi}}},
                 {{command::kLockAfi, fixtures::EngineHarness::kEvery, "damage crc"}},
                 {},
                 {},
                 {{command::kLockAfi, kB, {}},
                  {command::kLockAfi, kB, {}},
                  {command::kLockAfi, kB, {}},
                  {command::kLockAfi, kB, {}}},
                 {{},
                  {},
                  {kLockAfi},
                  {},
                  Kind::NoValidAnswer,
                  "locking the AFI: no valid answer from the reader (damaged answer: bad CRC), 4 "
                  "tries"}},
        PlanCase{"AnAcknowledgedWriteThatReadsBackOtherwiseStopsIt",
                 kSlix,
                 {{{kWrite3}, {kWrite5}}},
                 {},
                 Garbled{0, false},
                 {},
                 {{kWrite, kB, with(3, garbledData(kData3))}, {kReadOne, kB, {3}}},
                 {{},
                  {kWrite3},
                  {},
                  {},
                  Kind::Differs,
                  "block 3 reads back A0A1A25C, written A0A1A2A3"}},
        // --- Locks met ------------------------------------------------------
        PlanCase{
            "ALockedBlockRefusesItsWrite",
            kSlix,
            {{{Change::blockData(27, kData3)}, {kWrite5}}},
            {},
            {},
            {},
            {{kWrite, kB, with(27, kData3)}},
            {{}, {}, {}, {}, Kind::Refused, "writing block 27: the item is locked (error 0x12)"}},
        PlanCase{
            "ALockSetAlreadyRefusesItsLock",
            kSlix,
            {{{kLock27}}},
            {},
            {},
            {},
            {{command::kLockBlock, kB, {27}}},
            {{}, {}, {}, {}, Kind::Refused, "locking block 27: the item is locked (error 0x11)"}},
        PlanCase{
            "ALockSetAlreadyCountsWhenThePlanAsksOnlyThatItEndLocked",
            kSlix,
            {{{kLock27}, {kLock4}}, true},
            {},
            {},
            {},
            {{command::kLockBlock, kB, {27}}, {command::kLockBlock, kB, {4}}, {kReadOne, kB, {4}}},
            {{kLock4}, {}, {}, {kLock27}}},
        // --- A tag gone, a stop request ---------------------------------------
        PlanCase{
            "ATagGoneMidPlanStopsAtTheWriteThatFoundNoTag",
            kSlix,
            {{{kWrite3}, {kWrite5}}},
            {{kWrite, 1, "remove slix"}},
            {},
            {},
            {{kWrite, kB, with(3, kData3)}, {kReadOne, kB, {3}}, {kWrite, kB, with(5, kData5)}},
            {{kWrite3}, {}, {kWrite5}, {}, Kind::TagGone, "writing block 5: no tag answered"}},
        PlanCase{
            "ATagGoneBeforeTheReadBackLeavesTheGroupAcknowledged",
            kSlix,
            {{{kWrite3, kWrite5}}},
            {{kReadMany, 0, "remove slix"}},
            {},
            {},
            {{kWrite, kB, with(3, kData3)}, {kWrite, kB, with(5, kData5)}, {kReadMany, kB, {3, 3}}},
            {{},
             {kWrite3, kWrite5},
             {},
             {},
             Kind::TagGone,
             "reading blocks 3 to 5 back: no tag answered"}},
        PlanCase{"AStopRequestEndsItBetweenTwoGroups",
                 kSlix,
                 {{{kWrite3}, {kWrite5}}},
                 {},
                 {},
                 1,
                 {{kWrite, kB, with(3, kData3)}, {kReadOne, kB, {3}}},
                 {{kWrite3}, {}, {}, {}, Kind::Stopped, "stopped before writing block 5"}}),
    support::CaseName());

} // namespace
