#include "tagops/Restore.h"

#include "tagops/Exchanges.h"
#include "tagops/ReadTag.h"

#include "protocol/HexText.h"
#include "reader/TagModel.h"

#include <variant>

namespace tagops {
namespace {

using protocol::byteTextOrNone;
using reader::Result;
using reader::SystemInfo;

std::string hexText(std::span<const std::uint8_t> bytes)
{
    return protocol::hexText(bytes);
}

EngineFailure differs(const RestoreItem& item, const std::string& read, const std::string& written)
{
    return {EngineFailure::Kind::Differs,
            describe(item) + " reads back " + read + ", written " + written, std::nullopt};
}

// Carries a plan out on one tag, recording each item in the report as it is
// verified.
class RestoreRun {
public:
    RestoreRun(reader::ReaderClient& client, const reader::Uid& uid, reader::TagType type,
               int blockSize, const EngineControl& control, RestoreReport& report)
        : m_client(client), m_uid(uid), m_type(type),
          m_flags(reader::commandFlags(type, blockSize)), m_control(control), m_report(report)
    {
    }

    // Nothing when the tag holds the plan's blocks, AFI and DSFID; else why
    // the restore stopped.
    std::optional<EngineFailure> carryOut(const RestorePlan& plan, const TagImage& image)
    {
        const int total = static_cast<int>(plan.write.size());
        m_control.report(Step::WriteBlocks, 0, total);
        for (int number : plan.write) {
            if (std::optional<EngineFailure> failure = writeBlock(number, image.block(number).data))
                return failure;
            m_control.report(Step::WriteBlocks, static_cast<int>(m_report.written.size()), total);
        }
        if (plan.afi)
            if (std::optional<EngineFailure> failure =
                    writeIdentifier(Step::WriteAfi, {RestoreItem::Kind::Afi}, *plan.afi))
                return failure;
        if (plan.dsfid)
            if (std::optional<EngineFailure> failure =
                    writeIdentifier(Step::WriteDsfid, {RestoreItem::Kind::Dsfid}, *plan.dsfid))
                return failure;
        return std::nullopt;
    }

private:
    std::optional<EngineFailure> writeBlock(int number, const protocol::Bytes& data)
    {
        const RestoreItem item{RestoreItem::Kind::Block, number};
        const auto block = static_cast<std::uint8_t>(number);
        std::optional<EngineFailure> failure = writeVerified(
            item, [&] { return m_client.writeBlock(m_uid, m_flags, block, data); },
            [&]() -> std::optional<EngineFailure> {
                std::variant<reader::BlockRecord, EngineFailure> read =
                    readBack<reader::BlockRecord>(
                        item, [&] { return m_client.readBlock(m_uid, m_flags, block); });
                if (auto* unread = std::get_if<EngineFailure>(&read))
                    return *unread;
                const protocol::Bytes& now = std::get<reader::BlockRecord>(read).data;
                if (now != data)
                    return differs(item, hexText(now), hexText(data));
                return std::nullopt;
            });
        if (!failure)
            m_report.written.push_back(number);
        return failure;
    }

    // The AFI or the DSFID, verified by the system information.
    std::optional<EngineFailure> writeIdentifier(Step step, const RestoreItem& item,
                                                 std::uint8_t value)
    {
        const bool afi = item.kind == RestoreItem::Kind::Afi;
        const std::optional<std::uint8_t> SystemInfo::*held =
            afi ? &SystemInfo::afi : &SystemInfo::dsfid;
        m_control.report(step, 0, 1);
        std::optional<EngineFailure> failure = writeVerified(
            item,
            [&] {
                return afi ? m_client.writeAfi(m_uid, m_flags, value)
                           : m_client.writeDsfid(m_uid, m_flags, value);
            },
            [&]() -> std::optional<EngineFailure> {
                std::variant<SystemInfo, EngineFailure> read = readBack<SystemInfo>(
                    item, [&] { return systemInformationOf(m_client, m_uid, m_type); });
                if (auto* unread = std::get_if<EngineFailure>(&read))
                    return *unread;
                const std::optional<std::uint8_t> now = std::get<SystemInfo>(read).*held;
                if (now != value)
                    return differs(item, byteTextOrNone(now), byteTextOrNone(value));
                return std::nullopt;
            });
        if (failure)
            return failure;
        (afi ? m_report.afiWritten : m_report.dsfidWritten) = value;
        m_control.report(step, 1, 1);
        return std::nullopt;
    }

    // Sends `write`, then runs `check`, which reads the item back and says
    // why it does not hold what was written. A write whose answer is not
    // usable may have worked: its read-back tells.
    template <class Write, class Check>
    std::optional<EngineFailure> writeVerified(const RestoreItem& item, Write write, Check check)
    {
        const std::string doing = "writing " + describe(item);
        if (m_control.stopRequested())
            return stoppedBefore(doing);
        const Result<reader::Done> written = write();
        if (!written && !mayHaveWritten(written.failure()))
            return failureOf(written.failure(), doing);
        m_report.unverified = item;
        if (!written && !worthAskingAgain(written.failure()))
            return failureOf(written.failure(), doing);
        if (std::optional<EngineFailure> failure = check())
            return failure;
        m_report.unverified.reset();
        return std::nullopt;
    }

    // A read-back, asked again while its answer is not usable. A stop
    // request waits for it, so that no write is left unverified.
    template <class T, class Ask>
    std::variant<T, EngineFailure> readBack(const RestoreItem& item, Ask ask)
    {
        int retries = 0;
        return askWithRetries<T>(ask, "reading " + describe(item) + " back", EngineControl{},
                                 retries);
    }

    reader::ReaderClient& m_client;
    const reader::Uid& m_uid;
    reader::TagType m_type;
    std::uint8_t m_flags;
    const EngineControl& m_control;
    RestoreReport& m_report;
};

} // namespace

std::string describe(const RestoreItem& item)
{
    switch (item.kind) {
    case RestoreItem::Kind::Block:
        break;
    case RestoreItem::Kind::Afi:
        return "the AFI";
    case RestoreItem::Kind::Dsfid:
        return "the DSFID";
    }
    return "block " + std::to_string(item.block);
}

RestoreOutcome restore(reader::ReaderClient& client, const reader::Uid& uid, const TagImage& image,
                       const RestoreOptions& options, const EngineControl& control)
{
    RestoreOutcome outcome;
    if (std::optional<std::string> fault = imageFault(image)) {
        outcome.failure = EngineFailure{EngineFailure::Kind::Refused,
                                        "the image cannot be restored: " + *fault, std::nullopt};
        return outcome;
    }
    const TagReading tag = readTag(client, uid, control);
    if (!tag) {
        outcome.failure = tag.failure();
        return outcome;
    }
    const std::variant<RestorePlan, RestoreRefusal> planned =
        planRestore(image, tag.image(), options);
    if (const auto* refusal = std::get_if<RestoreRefusal>(&planned)) {
        outcome.failure =
            EngineFailure{EngineFailure::Kind::Refused, refusal->message, std::nullopt};
        outcome.refusal = *refusal;
        return outcome;
    }
    const RestorePlan& plan = std::get<RestorePlan>(planned);
    outcome.report.equal = plan.equal;
    outcome.report.skipped = plan.skipped;
    // The read has found the tag's type, or it would have refused the tag.
    RestoreRun run(client, uid, *reader::tagTypeOf(uid.manufacturerCode()), tag.image().blockSize,
                   control, outcome.report);
    outcome.failure = run.carryOut(plan, image);
    return outcome;
}

} // namespace tagops
