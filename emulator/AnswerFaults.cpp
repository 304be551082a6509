#include "emulator/AnswerFaults.h"

#include "protocol/Protocol.h"

namespace emulator {

protocol::Bytes AnswerFaults::bytesFor(const protocol::Frame& answer)
{
    const Damage damage = m_damage;
    m_damage = Damage::None;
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
