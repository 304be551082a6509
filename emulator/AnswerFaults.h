// The faults a control script can put on the emulated reader's answers:
// silence, and damage to the next answer sent.
#pragma once

#include "protocol/Frame.h"

namespace emulator {

enum class Damage {
    None,
    BadCrc,       // the CRC's high byte is wrong
    CutShort,     // only the first half of the frame is sent
    TooLong,      // padded to the largest frame (Len 255), CRC correct
    Noise,        // three stray bytes come first
    OtherAddress, // from the next address up, CRC correct
};

class AnswerFaults {
public:
    void setSilent(bool silent) { m_silent = silent; }
    bool silent() const { return m_silent; }
    void damageNextAnswer(Damage damage) { m_damage = damage; }

    // The bytes that go on the wire for `answer`; a pending damage applies to
    // them and is used up.
    protocol::Bytes bytesFor(const protocol::Frame& answer);

private:
    bool m_silent = false;
    Damage m_damage = Damage::None;
};

} // namespace emulator
