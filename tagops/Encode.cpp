#include "tagops/Encode.h"

#include "tagops/ChangeEngine.h"
#include "tagops/ImageOnTag.h"

namespace tagops {
namespace {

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

// The encoding's plan: the blocks, verified by one read-back; the AFI and
// the DSFID, by one system information; the locks of the blocks not locked
// yet, by one read-back; then the AFI's lock and the DSFID's.
Plan encodingPlan(const EncodeOrder& order, const ImageOnTag& planned)
{
    Plan plan;
    plan.lockedBeforeCounts = true;
    ChangeGroup blocks;
    ChangeGroup identifiers;
    for (Change& change : changesOf(planned.plan, order.image))
        (change.item.kind == Item::Kind::Block ? blocks : identifiers).push_back(std::move(change));
    ChangeGroup blockLocks;
    for (int number : order.lockBlocks)
        if (!planned.tag.block(number).locked)
            blockLocks.push_back(Change::lockOf(Item::blockAt(number)));
    for (ChangeGroup* group : {&blocks, &identifiers, &blockLocks})
        if (!group->empty())
            plan.groups.push_back(std::move(*group));
    if (order.lockAfi)
        plan.groups.push_back({Change::lockOf(Item::afi())});
    if (order.lockDsfid)
        plan.groups.push_back({Change::lockOf(Item::dsfid())});
    return plan;
}

constexpr RestoreOptions kEncoding{.anyUid = true, .skipLocked = false};
constexpr const char* kDone = "written";

// The encoding of the tag as planned; the plan's refusal, or the read's
// failure, when there is no plan.
EncodeOutcome encodePlanned(reader::ReaderClient& client,
                            const protocol::Expected<ImageOnTag, ImageRefused>& planned,
                            const EncodeOrder& order, const EngineControl& control)
{
    EncodeOutcome outcome;
    if (!planned) {
        outcome.failure = planned.error().failure;
        return outcome;
    }
    if ((outcome.failure = lockRefusal(order, planned->tag)))
        return outcome;
    const Applied applied =
        applyChanges(client, planned->target, encodingPlan(order, *planned), control);
    // A change the tag acknowledged counts as done, though no read-back has
    // told yet.
    for (const std::vector<Change>* done : {&applied.verified, &applied.acknowledged})
        for (const Change& change : *done)
            (change.isLock() ? outcome.report.locksSet : outcome.report.written)
                .insert(change.item);
    outcome.report.unverified = applied.unverified;
    outcome.failure = applied.stop;
    return outcome;
}

} // namespace

EncodeOutcome encodeTag(reader::ReaderClient& client, const reader::Uid& uid,
                        const EncodeOrder& order, const EngineControl& control)
{
    const long long before = client.exchanges();
    EncodeOutcome outcome =
        encodePlanned(client, planImageOnTag(client, uid, order.image, kEncoding, kDone, control),
                      order, control);
    outcome.exchanges = client.exchanges() - before;
    return outcome;
}

EncodeOutcome encodeReadTag(reader::ReaderClient& client, const reader::Uid& uid,
                            const TagImage& onTag, const EncodeOrder& order,
                            const EngineControl& control)
{
    const long long before = client.exchanges();
    EncodeOutcome outcome = encodePlanned(
        client, planImageOnRead(uid, order.image, onTag, kEncoding, kDone), order, control);
    outcome.exchanges = client.exchanges() - before;
    return outcome;
}

} // namespace tagops
