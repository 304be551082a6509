/*
 * Turns each answer of the emulated reader into the bytes to send, or into nothing. A standing
 * silence wins, then a damage asked for, then the random draw, so an answer suffers at most one
 * fault. Asked and drawn damage are applied by the same function.
 */
#include "emulator/AnswerFaults.h"

#include "protocol/Protocol.h"

#include <utility>

namespace emulator {

void AnswerFaults::startRandomFaults(std::uint32_t oneIn, std::uint32_t seed)
{
    m_random.emplace(RandomFaults{oneIn, std::mt19937(seed), {}});
}

RandomFaultCounts AnswerFaults::stopRandomFaults()
{
    // Moved out before the reset, which destroys the counts together with the generator.
    RandomFaultCounts counts = m_random ? std::move(m_random->counts) : RandomFaultCounts{};
    m_random.reset();
    return counts;
}

std::optional<protocol::Bytes> AnswerFaults::wireFor(const protocol::Frame& answer)
{
    // Returning here leaves a pending damage unused and draws nothing, so silent answers are not
    // counted.
    if (m_silent)
        return std::nullopt;
    if (const Damage asked = std::exchange(m_damage, Damage::None); asked != Damage::None)
        return damaged(answer, asked);
    const Fault fault = m_random ? draw(*m_random) : Fault{};
    if (fault.silence)
        return std::nullopt;
    return damaged(answer, fault.damage);
}

AnswerFaults::Fault AnswerFaults::draw(RandomFaults& random)
{
    // Counted before the draw, so that unharmed answers are in the total too.
    ++random.counts.answers;
    if (std::uniform_int_distribution<std::uint32_t>(1, random.oneIn)(random.generator) != 1)
        return {};
    // The silence is choice 0; damage i is choice i + 1.
    const std::size_t choice =
        std::uniform_int_distribution<std::size_t>(0, kDamages.size())(random.generator);
    if (choice == 0) {
        ++random.counts.silenced;
        return {true, Damage::None};
    }
    const Damage damage = kDamages[choice - 1];
    ++random.counts.damaged[damage];
    return {false, damage};
}

protocol::Bytes AnswerFaults::damaged(const protocol::Frame& answer, Damage damage)
{
    // Changes made before encoding get a matching CRC; those made to the encoded bytes spoil the
    // frame.
    protocol::Frame frame = answer;
    switch (damage) {
    case Damage::TooLong:
        frame.data.resize(protocol::kMaxData);
        break;
    case Damage::OtherAddress:
        ++frame.address;
        break;
    default:
        break;
    }
    protocol::Bytes bytes = protocol::encodeFrame(frame);
    switch (damage) {
    case Damage::BadCrc:
        bytes.back() ^= 0xFF;
        break;
    case Damage::CutShort:
        bytes.resize(bytes.size() / 2);
        break;
    case Damage::Noise:
        bytes.insert(bytes.begin(), {0x00, 0x55, 0xAA});
        break;
    default:
        break;
    }
    return bytes;
}

} // namespace emulator
