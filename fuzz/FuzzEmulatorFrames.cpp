// The emulator's receiving side with whatever arrives on its line: the input
// is a sequence of byte chunks, each after a pause of its own, with now and
// then a control line that changes the reader, or the port closing. The
// frame assembler must account for every byte, in order, as whole frames,
// bytes that cannot start one, or frames cut off by the gap; the core must
// hand out its answers in time order, none before it is due, each a sound
// frame unless damage was asked for.
#include "ByteStream.h"
#include "FuzzCheck.h"

#include "emulator/Clock.h"
#include "emulator/Core.h"
#include "emulator/FrameAssembler.h"
#include "protocol/Frame.h"
#include "protocol/Protocol.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace {

using emulator::FrameAssembler;
using emulator::TimePoint;
using protocol::Bytes;

// Control lines that put the reader into the situations its answers depend
// on, timed ones among them.
constexpr std::array<std::string_view, 16> kControlLines{
    "tag slix",
    "tag tagit",
    "tag lri64",
    "tag myd",
    "remove all",
    "rf off",
    "rf on",
    "silent",
    "speak",
    "damage crc",
    "damage long",
    "damage noise",
    "address 05",
    "damage address",
    "at 30 remove all",
    "serial slix E004000000000001 3 10 25",
};

void checkPiece(const FrameAssembler::Piece& piece)
{
    using Kind = FrameAssembler::Piece::Kind;
    FUZZ_CHECK(!piece.bytes.empty());
    switch (piece.kind) {
    case Kind::Frame:
        FUZZ_CHECK(piece.bytes[0] >= protocol::kMinLength);
        FUZZ_CHECK(piece.bytes.size() == piece.bytes[0] + 1u);
        break;
    case Kind::Incomplete:
        FUZZ_CHECK(piece.bytes[0] >= protocol::kMinLength);
        FUZZ_CHECK(piece.bytes.size() < piece.bytes[0] + 1u);
        break;
    case Kind::NoFrame:
        for (std::uint8_t byte : piece.bytes)
            FUZZ_CHECK(byte < protocol::kMinLength);
        break;
    }
}

class AssemblerCheck {
public:
    void feed(const Bytes& bytes, TimePoint now)
    {
        m_fed.insert(m_fed.end(), bytes.begin(), bytes.end());
        // A chunk without bytes is no byte: the gap still runs from the last one.
        if (!bytes.empty())
            m_lastByte = now;
        for (const FrameAssembler::Piece& piece : m_assembler.feed(bytes, now))
            take(piece);
        if (const std::optional<TimePoint> deadline = m_assembler.deadline())
            FUZZ_CHECK(*deadline == m_lastByte + emulator::kFrameGap);
    }
    void expire(TimePoint now)
    {
        if (std::optional<FrameAssembler::Piece> piece = m_assembler.expire(now))
            take(*piece);
    }
    // After the last byte's gap every byte has come out, in order.
    void finish(TimePoint now)
    {
        expire(now + emulator::kFrameGap);
        FUZZ_CHECK(!m_assembler.deadline());
        FUZZ_CHECK(m_taken == m_fed);
    }

private:
    void take(const FrameAssembler::Piece& piece)
    {
        checkPiece(piece);
        m_taken.insert(m_taken.end(), piece.bytes.begin(), piece.bytes.end());
    }

    FrameAssembler m_assembler;
    Bytes m_fed;
    Bytes m_taken;
    TimePoint m_lastByte{};
};

class CoreCheck {
public:
    void receive(const Bytes& bytes, TimePoint now)
    {
        m_core.receive(bytes, now);
        take(now);
    }
    void control(std::string_view line, TimePoint now)
    {
        m_damageAsked = m_damageAsked || line.starts_with("damage");
        m_core.control(line, now);
        m_core.takeReports();
    }
    void portClosed() { m_core.portClosed(); }
    void take(TimePoint now)
    {
        for (const emulator::ScheduledOutput& output : m_core.takeDue(now)) {
            FUZZ_CHECK(output.at <= now);
            FUZZ_CHECK(output.at >= m_lastOutput);
            m_lastOutput = output.at;
            protocol::Frame frame;
            if (!m_damageAsked)
                FUZZ_CHECK(protocol::decodeFrame(output.bytes, frame) == protocol::FrameCheck::Ok);
        }
        if (const std::optional<TimePoint> next = m_core.nextDeadline())
            FUZZ_CHECK(*next > now);
        m_core.takeReports();
    }

private:
    emulator::Core m_core;
    TimePoint m_lastOutput{};
    bool m_damageAsked = false;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::ByteReader in({data, size});
    AssemblerCheck assembler;
    CoreCheck core;
    TimePoint now{std::chrono::hours{1}};
    core.control("tag slix", now);
    while (!in.empty()) {
        now += std::chrono::milliseconds{in.inRange(0, 40)};
        const std::uint8_t step = in.byte();
        if (step < kControlLines.size()) {
            core.control(kControlLines[step], now);
        } else if (step == kControlLines.size()) {
            core.portClosed();
        } else if (step < 32) {
            // A sound command, so that the reader gets to answer.
            protocol::Frame command;
            command.address = in.flag() ? protocol::kBroadcastAddress : 0x00;
            command.code = in.byte();
            command.data = in.sizedBytes(12);
            const Bytes bytes = protocol::encodeFrame(command);
            assembler.feed(bytes, now);
            core.receive(bytes, now);
        } else {
            const Bytes bytes = in.sizedBytes(64);
            assembler.feed(bytes, now);
            core.receive(bytes, now);
        }
        if (in.flag())
            assembler.expire(now);
        core.take(now);
    }
    assembler.finish(now);
    core.take(now + std::chrono::seconds{1});
    return 0;
}
