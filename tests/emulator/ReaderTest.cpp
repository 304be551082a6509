// The reader's commands for whole-tag work through the core, with the exact
// bytes on the wire: the inventory of every tag in the field, Lock Block,
// Read Multiple up to a full answer frame, and the writes a tag received
// while it was not alone in the field.
#include "CoreFixture.h"

#include "protocol/Protocol.h"

#include <initializer_list>
#include <set>

namespace {

using protocol::Bytes;
namespace command = protocol::command;
namespace status = protocol::status;

// UIDs as they travel, least significant byte first.
const Bytes kSlix = {0x78, 0x56, 0x34, 0x12, 0x50, 0x01, 0x04, 0xE0};
const Bytes kTagit = {0xEF, 0xCD, 0xAB, 0x34, 0x12, 0x80, 0x07, 0xE0};
const Bytes kNoAfi = {0x0E, 0x0D, 0x0C, 0x0B, 0x0A, 0x01, 0x04, 0xE0};
const Bytes kFujitsu = {0x06, 0x05, 0x04, 0x03, 0x02, 0x01, 0x08, 0xE0};

constexpr std::uint8_t kTypeA = 0x00;
constexpr std::uint8_t kTypeB = protocol::options::kTypeB;
constexpr std::uint8_t kEightBytes = protocol::options::kEightByteBlocks;

Bytes join(std::initializer_list<Bytes> parts)
{
    Bytes bytes;
    for (const Bytes& part : parts)
        bytes.insert(bytes.end(), part.begin(), part.end());
    return bytes;
}

// A tag command's data: Options, UID, then its parameters.
Bytes tagCommand(std::uint8_t options, const Bytes& uid, const Bytes& parameters = {})
{
    return join({{options}, uid, parameters});
}

// Blocks as a read gives them, each with its security byte, from a tag whose
// bytes hold their own addresses.
Bytes blocks(int first, int count, int size, const std::set<int>& locked = {})
{
    Bytes bytes;
    for (int block = first; block < first + count; ++block) {
        bytes.push_back(locked.contains(block) ? 0x01 : 0x00);
        for (int i = 0; i < size; ++i)
            bytes.push_back(static_cast<std::uint8_t>(block * size + i));
    }
    return bytes;
}

// One step of a session: a control line (or none), then a command and the
// answer it must get.
struct Step {
    const char* control;
    std::uint8_t code;
    Bytes data;
    Bytes answer;
};

class ReaderCommands : public CoreOnFakeClock {
protected:
    void run(std::initializer_list<Step> steps)
    {
        int number = 0;
        for (const Step& step : steps) {
            ++number;
            if (*step.control) {
                ASSERT_TRUE(control(step.control).starts_with("ok")) << step.control;
            }
            EXPECT_EQ(exchange(step.code, step.data), step.answer) << "step " << number;
        }
    }
};

TEST_F(ReaderCommands, InventoryOfEveryTagListsThemInTheOrderTheyEntered)
{
    const Bytes all = {protocol::inventory::kEveryTag, 0x00};
    run({
        {"", command::kInventory, all, answer(status::kNoTag)},
        {"tag tagit", command::kInventory, all, answer(status::kSuccess, join({{1, 0}, kTagit}))},
        {"tag slix", command::kInventory, all,
         answer(status::kSuccess, join({{2, 0}, kTagit, {0}, kSlix}))},
        // The single-slot inventory still gives the first tag alone.
        {"",
         command::kInventory,
         {protocol::inventory::kSingleSlot, 0x00},
         answer(status::kSuccess, join({{0}, kTagit}))},
        // A tag that leaves and comes back enters last.
        {"remove tagit", command::kInventory, all, answer(status::kSuccess, join({{1, 0}, kSlix}))},
        {"tag tagit", command::kInventory, all,
         answer(status::kSuccess, join({{2, 0}, kSlix, {0}, kTagit}))},
        // The AFI rules: a tag without AFI answers AFI 00 only.
        {"tag noafi", command::kInventory, all,
         answer(status::kSuccess, join({{3, 0}, kSlix, {0}, kTagit, {0}, kNoAfi}))},
        {"", command::kWriteAfi, tagCommand(kTypeB, kSlix, {0x12}), answer(status::kSuccess)},
        {"", command::kInventory, {0x01, 0x10}, answer(status::kSuccess, join({{1, 0}, kSlix}))},
        {"", command::kInventory, {0x01, 0x20}, answer(status::kNoTag)},
        {"rf off", command::kInventory, all, answer(status::kNoTag)},
        // Another mode, or another length, is refused, whatever the field.
        {"", command::kInventory, {0x02, 0x00}, answer(status::kRejected)},
        {"rf on", command::kInventory, {0x02, 0x00}, answer(status::kRejected)},
        {"", command::kInventory, {0x01}, answer(status::kRejected)},
        {"", command::kInventory, {0x01, 0x00, 0x00}, answer(status::kRejected)},
    });
}

TEST_F(ReaderCommands, LockBlockLocksOnceUnderTheOptionFlagRule)
{
    ASSERT_EQ(control("tag slix"), "ok tag slix E004015012345678");
    ASSERT_EQ(control("tag tagit"), "ok tag tagit E007801234ABCDEF");
    const Bytes lockedAgain = answer(status::kLocked, {0x11});
    run({
        {"", command::kLockBlock, tagCommand(kTypeB, kSlix, {5}), answer(status::kSuccess)},
        {"", command::kReadSingleBlock, tagCommand(kTypeB, kSlix, {5}),
         answer(status::kSuccess, blocks(5, 1, 4, {5}))},
        {"", command::kLockBlock, tagCommand(kTypeB, kSlix, {5}), lockedAgain},
        {"", command::kWriteSingleBlock, tagCommand(kTypeB, kSlix, {5, 1, 2, 3, 4}),
         answer(status::kLocked, {0x12})},
        // A type "B" tag told to wait never answers; a type "A" tag without
        // the option flag gives up. Neither locks.
        {"", command::kLockBlock, tagCommand(kTypeA, kSlix, {6}), answer(status::kNoTag)},
        {"", command::kReadSingleBlock, tagCommand(kTypeB, kSlix, {6}),
         answer(status::kSuccess, blocks(6, 1, 4))},
        {"", command::kLockBlock, tagCommand(kTypeB, kTagit, {5}),
         answer(status::kTagError, {0x0F})},
        {"", command::kLockBlock, tagCommand(kTypeA, kTagit, {5}), answer(status::kSuccess)},
        {"", command::kLockBlock, tagCommand(kTypeA, kTagit, {0}), lockedAgain}, // from the factory
        {"", command::kLockBlock, tagCommand(kTypeB, kSlix, {28}),
         answer(status::kTagError, {0x10})},
        {"", command::kLockBlock, tagCommand(kTypeB, kSlix), answer(status::kRejected)},
        {"", command::kLockBlock, tagCommand(kTypeB, kSlix, {1, 2}), answer(status::kRejected)},
        {"", command::kLockBlock, tagCommand(kTypeB, kNoAfi, {1}), answer(status::kNoTag)},
    });
}

// One answer frame carries 251 data bytes: 50 blocks of 4 bytes or 27 of 8,
// each with its security byte. The count is checked before any tag is asked.
TEST_F(ReaderCommands, ReadMultipleAsksUpToAFullAnswerFrame)
{
    ASSERT_TRUE(control("tag tagit").starts_with("ok"));
    ASSERT_TRUE(control("tag mb89r118").starts_with("ok"));
    const Bytes rejected = answer(status::kRejected);
    run({
        {"", command::kReadMultipleBlocks, tagCommand(kTypeA, kTagit, {0, 50}),
         answer(status::kSuccess, blocks(0, 50, 4, {0, 1}))},
        {"", command::kReadMultipleBlocks, tagCommand(kTypeA, kTagit, {14, 50}),
         answer(status::kSuccess, blocks(14, 50, 4))},
        {"", command::kReadMultipleBlocks, tagCommand(kTypeA, kTagit, {0, 51}), rejected},
        {"", command::kReadMultipleBlocks, tagCommand(kEightBytes, kFujitsu, {200, 27}),
         answer(status::kSuccess, blocks(200, 27, 8))},
        {"", command::kReadMultipleBlocks, tagCommand(kEightBytes, kFujitsu, {0, 28}), rejected},
        // Options that name 4-byte blocks of a tag with 8-byte ones: 28 of
        // them would not fit the frame.
        {"", command::kReadMultipleBlocks, tagCommand(kTypeA, kFujitsu, {0, 28}), rejected},
        {"", command::kReadMultipleBlocks, tagCommand(kTypeA, kTagit, {0, 0}), rejected},
        {"", command::kReadMultipleBlocks, tagCommand(kTypeA, kTagit, {15, 50}),
         answer(status::kTagError, {0x10})},
        {"", command::kReadMultipleBlocks, tagCommand(kTypeB, kSlix, {0, 51}), rejected},
        {"", command::kReadMultipleBlocks, tagCommand(kTypeB, kSlix, {0, 50}),
         answer(status::kNoTag)},
    });
}

// A tag counts the writes and locks it received while another tag was in the
// field, carried out, refused (a locked block) or left unanswered (a type "B"
// tag told to wait); reads never count. Each case has a slix tag of its own,
// E00400000000000N with N the case's number.
TEST_F(ReaderCommands, CountsTheWritesATagReceivedWithAnotherInTheField)
{
    constexpr std::uint8_t kWrite = command::kWriteSingleBlock;
    constexpr std::uint8_t kRead = command::kReadSingleBlock;
    constexpr std::uint8_t kLockDsfid = command::kLockDsfid;
    const Bytes ok = answer(status::kSuccess);
    const Bytes block3 = answer(status::kSuccess, blocks(3, 1, 4));
    const Bytes lockedBlock = answer(status::kLocked, {0x12});
    const Bytes noAnswer = answer(status::kNoTag);
    const struct {
        const char* name;
        bool withAnother; // tagit in the field as well
        std::uint8_t code;
        std::uint8_t options;
        Bytes parameters;
        Bytes answer;
        const char* crowdedWrites;
    } cases[] = {
        {"write alone", false, kWrite, kTypeB, {3, 1, 2, 3, 4}, ok, "0"},
        {"write with another", true, kWrite, kTypeB, {3, 1, 2, 3, 4}, ok, "1"},
        {"read with another", true, kRead, kTypeB, {3}, block3, "0"},
        {"locked block, another", true, kWrite, kTypeB, {27, 1, 2, 3, 4}, lockedBlock, "1"},
        {"unanswered lock, another", true, kLockDsfid, kTypeA, {}, noAnswer, "1"},
    };
    std::uint8_t number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ++number;
        const std::string uid = "E00400000000000" + std::to_string(number);
        ASSERT_EQ(control("remove all"), "ok remove all");
        ASSERT_EQ(control("tag slix " + uid), "ok tag slix " + uid);
        if (c.withAnother) {
            ASSERT_EQ(control("tag tagit"), "ok tag tagit E007801234ABCDEF");
        }
        const Bytes uidBytes = {number, 0, 0, 0, 0, 0, 0x04, 0xE0};
        EXPECT_EQ(exchange(c.code, tagCommand(c.options, uidBytes, c.parameters)), c.answer);
        const std::string shown = control("show " + uid);
        EXPECT_TRUE(shown.ends_with(std::string(" crowded-writes=") + c.crowdedWrites)) << shown;
    }
}

} // namespace
