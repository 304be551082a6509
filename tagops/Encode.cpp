#include "tagops/Encode.h"

#include "tagops/Exchanges.h"
#include "tagops/ReadTag.h"
#include "tagops/RestorePlan.h"

#include "protocol/HexText.h"
#include "protocol/Protocol.h"
#include "reader/TagModel.h"

#include <algorithm>
#include <map>
#include <variant>

namespace tagops {
namespace {

using protocol::byteTextOrNone;
using reader::Failure;

// The tag's answer to a lock of an item that is locked already.
constexpr std::uint8_t kAlreadyLocked = 0x11;

// One change that an encoding makes to the tag.
struct Change {
    enum class Kind { Block, Afi, Dsfid, LockBlock, LockAfi, LockDsfid };
    Kind kind = Kind::Block;
    int block = 0; // with Block and LockBlock
};

std::string describe(const Change& change)
{
    const std::string block = "block " + std::to_string(change.block);
    switch (change.kind) {
    case Change::Kind::Block:
        return block;
    case Change::Kind::Afi:
        return "the AFI";
    case Change::Kind::Dsfid:
        return "the DSFID";
    case Change::Kind::LockBlock:
        return "the lock of " + block;
    case Change::Kind::LockAfi:
        return "the lock of the AFI";
    case Change::Kind::LockDsfid:
        return "the lock of the DSFID";
    }
    return block;
}

bool isLock(const Change& change)
{
    return change.kind == Change::Kind::LockBlock || change.kind == Change::Kind::LockAfi ||
           change.kind == Change::Kind::LockDsfid;
}

// "writing block 5", "locking the AFI".
std::string doing(const Change& change)
{
    if (!isLock(change))
        return "writing " + describe(change);
    const std::string item = describe(change);
    return "locking " + item.substr(std::string("the lock of ").size());
}

EngineFailure refused(std::string message)
{
    return {EngineFailure::Kind::Refused, std::move(message), std::nullopt};
}

// Why the tag, as read, cannot take the locks asked for; nothing when it can.
std::optional<EngineFailure> lockRefusal(const EncodeOrder& order, const TagImage& tag)
{
    for (int block : order.lockBlocks)
        if (block >= tag.endBlock())
            return refused("block " + std::to_string(block) + " cannot be locked: the tag has " +
                           std::to_string(tag.blockCount()) + " blocks");
    if (order.lockAfi && !tag.afi)
        return refused("the AFI cannot be locked: the tag has none");
    if (order.lockDsfid && !tag.dsfid)
        return refused("the DSFID cannot be locked: the tag has none");
    return std::nullopt;
}

// The blocks as a read-back found them.
using BlockState = std::map<int, reader::BlockRecord>;

// Carries an order out on one tag, recording in the report what it did.
class EncodeRun {
public:
    // `tag`: the tag as read before the plan.
    EncodeRun(reader::ReaderClient& client, const reader::Uid& uid, const TagImage& tag,
              const EncodeOrder& order, EncodeReport& report)
        : m_client(client), m_uid(uid), m_type(*reader::tagTypeOf(uid.manufacturerCode())),
          m_flags(reader::commandFlags(m_type, tag.blockSize)), m_tag(tag), m_order(order),
          m_report(report)
    {
    }

    std::optional<EngineFailure> carryOut(const RestorePlan& plan)
    {
        std::vector<Change> blocks;
        for (int number : plan.write)
            blocks.push_back({Change::Kind::Block, number});
        if (auto failure = settleBlocks(blocks))
            return failure;

        std::vector<Change> identifiers;
        if (plan.afi)
            identifiers.push_back({Change::Kind::Afi});
        if (plan.dsfid)
            identifiers.push_back({Change::Kind::Dsfid});
        if (auto failure = settle(identifiers, &EncodeRun::readIdentifiers))
            return failure;

        std::vector<Change> locks;
        for (int number : m_order.lockBlocks)
            if (!m_tag.block(number).locked)
                locks.push_back({Change::Kind::LockBlock, number});
        if (auto failure = settleBlocks(locks))
            return failure;
        if (m_order.lockAfi)
            if (auto failure = lockItem({Change::Kind::LockAfi}))
                return failure;
        if (m_order.lockDsfid)
            if (auto failure = lockItem({Change::Kind::LockDsfid}))
                return failure;
        return std::nullopt;
    }

private:
    // What the tag holds of the changes, as a read-back found it.
    struct State {
        BlockState blocks;
        reader::SystemInfo info;
    };
    using ReadState =
        std::variant<State, EngineFailure> (EncodeRun::*)(const std::vector<Change>& changes);

    std::optional<EngineFailure> settleBlocks(const std::vector<Change>& changes)
    {
        return settle(changes, &EncodeRun::readBlocks);
    }

    // Sends every change, then reads back what they changed: a change the
    // tag acknowledged must be there; one whose answer was lost is sent
    // again while the read-back lacks it.
    std::optional<EngineFailure> settle(const std::vector<Change>& changes, ReadState read)
    {
        std::vector<Change> toSend = changes;
        for (int round = 0; !toSend.empty(); ++round) {
            std::vector<Change> acknowledged;
            std::vector<Change> lost;
            for (const Change& change : toSend) {
                const reader::Result<reader::Done> sent = send(change);
                if (sent || alreadyLocked(change, sent, round)) {
                    acknowledged.push_back(change);
                    record(change);
                    continue;
                }
                if (mayHaveWritten(sent.failure()))
                    m_report.unverified.push_back(describe(change));
                if (!worthAskingAgain(sent.failure()))
                    return failureOf(sent.failure(), doing(change));
                lost.push_back(change);
            }
            std::variant<State, EngineFailure> state = (this->*read)(toSend);
            if (auto* unread = std::get_if<EngineFailure>(&state))
                return *unread;
            for (const Change& change : acknowledged)
                if (auto differs = difference(change, std::get<State>(state)))
                    return differs;
            toSend.clear();
            for (const Change& change : lost) {
                std::erase(m_report.unverified, describe(change));
                if (difference(change, std::get<State>(state)))
                    toSend.push_back(change);
                else
                    record(change);
            }
            if (!toSend.empty() && round == kReadRetries)
                return EngineFailure{EngineFailure::Kind::NoValidAnswer,
                                     doing(toSend.front()) + ": no usable answer, " +
                                         std::to_string(round + 1) + " tries",
                                     std::nullopt};
        }
        return std::nullopt;
    }

    // The lock of the AFI or the DSFID, which no read shows: a lock whose
    // answer was lost is sent again, and the tag then says whether it is
    // locked already.
    std::optional<EngineFailure> lockItem(const Change& change)
    {
        for (int tries = 1;; ++tries) {
            const reader::Result<reader::Done> sent = send(change);
            if (sent || alreadyLocked(change, sent, tries - 1)) {
                std::erase(m_report.unverified, describe(change));
                record(change);
                return std::nullopt;
            }
            if (isAlreadyLocked(sent))
                return std::nullopt; // locked before: as asked, set by someone else
            if (mayHaveWritten(sent.failure()) && tries == 1)
                m_report.unverified.push_back(describe(change));
            if (!worthAskingAgain(sent.failure()) || tries > kReadRetries)
                return failureOf(sent.failure(), doing(change), tries);
        }
    }

    reader::Result<reader::Done> send(const Change& change)
    {
        const auto block = static_cast<std::uint8_t>(change.block);
        switch (change.kind) {
        case Change::Kind::Block:
            return m_client.writeBlock(m_uid, m_flags, block,
                                       m_order.image.block(change.block).data);
        case Change::Kind::Afi:
            return m_client.writeAfi(m_uid, m_flags, *m_order.image.afi);
        case Change::Kind::Dsfid:
            return m_client.writeDsfid(m_uid, m_flags, *m_order.image.dsfid);
        case Change::Kind::LockBlock:
            return m_client.lockBlock(m_uid, m_flags, block);
        case Change::Kind::LockAfi:
            return m_client.lockAfi(m_uid, m_flags);
        case Change::Kind::LockDsfid:
            break;
        }
        return m_client.lockDsfid(m_uid, m_flags);
    }

    static bool isAlreadyLocked(const reader::Result<reader::Done>& sent)
    {
        return !sent && sent.failure().kind() == Failure::Kind::Locked &&
               sent.failure().tagError == kAlreadyLocked;
    }

    // A lock sent again after its answer was lost, which finds the item
    // locked: the lost one has done it.
    static bool alreadyLocked(const Change& change, const reader::Result<reader::Done>& sent,
                              int round)
    {
        return round > 0 && isLock(change) && isAlreadyLocked(sent);
    }

    // The change done: among the items written, or the locks set.
    void record(const Change& change)
    {
        TagItems& items = isLock(change) ? m_report.locksSet : m_report.written;
        switch (change.kind) {
        case Change::Kind::Block:
        case Change::Kind::LockBlock:
            items.blocks.insert(
                std::upper_bound(items.blocks.begin(), items.blocks.end(), change.block),
                change.block);
            break;
        case Change::Kind::Afi:
        case Change::Kind::LockAfi:
            items.afi = true;
            break;
        case Change::Kind::Dsfid:
        case Change::Kind::LockDsfid:
            items.dsfid = true;
            break;
        }
    }

    // How the read-back differs from the change; nothing when it holds it.
    std::optional<EngineFailure> difference(const Change& change, const State& state) const
    {
        std::string found;
        switch (change.kind) {
        case Change::Kind::Block: {
            const protocol::Bytes& data = state.blocks.at(change.block).data;
            if (data == m_order.image.block(change.block).data)
                return std::nullopt;
            found = "reads back " + protocol::hexText(data);
            break;
        }
        case Change::Kind::LockBlock:
            if (state.blocks.at(change.block).locked())
                return std::nullopt;
            found = "reads back unlocked";
            break;
        case Change::Kind::Afi:
            if (state.info.afi == m_order.image.afi)
                return std::nullopt;
            found = "reads back " + byteTextOrNone(state.info.afi);
            break;
        case Change::Kind::Dsfid:
            if (state.info.dsfid == m_order.image.dsfid)
                return std::nullopt;
            found = "reads back " + byteTextOrNone(state.info.dsfid);
            break;
        case Change::Kind::LockAfi:
        case Change::Kind::LockDsfid:
            return std::nullopt;
        }
        return EngineFailure{EngineFailure::Kind::Differs, describe(change) + " " + found,
                             std::nullopt};
    }

    // The blocks that `changes` name, in the fewest Read Multiple exchanges.
    std::variant<State, EngineFailure> readBlocks(const std::vector<Change>& changes)
    {
        std::vector<int> numbers;
        for (const Change& change : changes)
            numbers.push_back(change.block);
        std::sort(numbers.begin(), numbers.end());
        State state;
        const int perFrame = reader::maxBlocksPerFrame(m_tag.blockSize);
        for (auto next = numbers.begin(); next != numbers.end();) {
            const int first = *next;
            const auto end = std::upper_bound(next, numbers.end(), first + perFrame - 1);
            const int count = *(end - 1) - first + 1;
            int retries = 0;
            std::variant<std::vector<reader::BlockRecord>, EngineFailure> chunk =
                askWithRetries<std::vector<reader::BlockRecord>>(
                    [&] {
                        return m_client.readBlocks(m_uid, m_flags, static_cast<std::uint8_t>(first),
                                                   count);
                    },
                    "reading blocks " + std::to_string(first) + " to " +
                        std::to_string(first + count - 1) + " back",
                    EngineControl{}, retries);
            if (auto* failure = std::get_if<EngineFailure>(&chunk))
                return *failure;
            const auto& records = std::get<std::vector<reader::BlockRecord>>(chunk);
            for (int i = 0; i < count; ++i)
                state.blocks[first + i] = records[static_cast<std::size_t>(i)];
            next = end;
        }
        return state;
    }

    std::variant<State, EngineFailure> readIdentifiers(const std::vector<Change>&)
    {
        int retries = 0;
        std::variant<reader::SystemInfo, EngineFailure> info = askWithRetries<reader::SystemInfo>(
            [&] { return systemInformationOf(m_client, m_uid, m_type); },
            "reading the system information back", EngineControl{}, retries);
        if (auto* failure = std::get_if<EngineFailure>(&info))
            return *failure;
        return State{{}, std::get<reader::SystemInfo>(info)};
    }

    reader::ReaderClient& m_client;
    const reader::Uid& m_uid;
    reader::TagType m_type;
    std::uint8_t m_flags;
    const TagImage& m_tag;
    const EncodeOrder& m_order;
    EncodeReport& m_report;
};

EncodeOutcome encodeWith(reader::ReaderClient& client, const reader::Uid& uid,
                         const EncodeOrder& order)
{
    EncodeOutcome outcome;
    if (std::optional<std::string> fault = imageFault(order.image)) {
        outcome.failure = refused("the image cannot be written: " + *fault);
        return outcome;
    }
    const TagReading tag = readTag(client, uid);
    if (!tag) {
        outcome.failure = tag.failure();
        return outcome;
    }
    const std::variant<RestorePlan, RestoreRefusal> planned =
        planRestore(order.image, tag.image(), {.anyUid = true, .skipLocked = false});
    if (const auto* refusal = std::get_if<RestoreRefusal>(&planned)) {
        outcome.failure = refused(refusal->message);
        return outcome;
    }
    if ((outcome.failure = lockRefusal(order, tag.image())))
        return outcome;
    EncodeRun run(client, uid, tag.image(), order, outcome.report);
    outcome.failure = run.carryOut(std::get<RestorePlan>(planned));
    return outcome;
}

} // namespace

EncodeOutcome encodeTag(reader::ReaderClient& client, const reader::Uid& uid,
                        const EncodeOrder& order)
{
    const long long before = client.exchanges();
    EncodeOutcome outcome = encodeWith(client, uid, order);
    outcome.exchanges = client.exchanges() - before;
    return outcome;
}

} // namespace tagops
