// The faults a control script can put on the emulated reader's answers:
// silence, damage to the next answer sent, and faults on answers drawn at
// random.
#pragma once

#include "protocol/Frame.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <random>

namespace emulator {

enum class Damage {
    None,
    BadCrc,       // the CRC's high byte is wrong
    CutShort,     // only the first half of the frame is sent
    TooLong,      // padded to the largest frame (Len 255), CRC correct
    Noise,        // three stray bytes come first
    OtherAddress, // from the next address up, CRC correct
};

// Every kind of damage, in the order the control language lists them.
inline constexpr std::array kDamages = {Damage::BadCrc, Damage::CutShort, Damage::TooLong,
                                        Damage::Noise, Damage::OtherAddress};

// What the random faults did while they were on.
struct RandomFaultCounts {
    std::uint64_t answers = 0;  // the answers they drew for
    std::uint64_t silenced = 0; // answers not sent
    std::map<Damage, std::uint64_t> damaged;
};

class AnswerFaults {
public:
    // Answers no command at all while set.
    void setSilent(bool silent) { m_silent = silent; }
    void damageNextAnswer(Damage damage) { m_damage = damage; }

    // From now on each answer, with a chance of 1 in `oneIn`, is not sent or
    // is damaged, the silence and each kind of damage as likely; the draws
    // come from a generator seeded with `seed`, so a seed repeats them.
    void startRandomFaults(std::uint32_t oneIn, std::uint32_t seed);
    bool randomFaultsOn() const { return m_random.has_value(); }
    // Stops the random faults and tells what they did; all nought when they
    // were off.
    RandomFaultCounts stopRandomFaults();

    // The bytes that go on the wire for `answer`; nothing when it is not
    // sent. A pending damage applies to them and is used up; that answer
    // draws no random fault.
    std::optional<protocol::Bytes> wireFor(const protocol::Frame& answer);

private:
    struct RandomFaults {
        std::uint32_t oneIn;
        std::mt19937 generator;
        RandomFaultCounts counts;
    };
    // One answer's random fault, counted: none, silence or a damage.
    struct Fault {
        bool silence = false;
        Damage damage = Damage::None;
    };
    static Fault draw(RandomFaults& random);
    static protocol::Bytes damaged(const protocol::Frame& answer, Damage damage);

    bool m_silent = false;
    Damage m_damage = Damage::None;
    std::optional<RandomFaults> m_random;
};

} // namespace emulator
