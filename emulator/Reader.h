// The emulated reader: its settings, its RF field and the commands of the
// reader protocol (docs/protocol.md). It answers a sound command frame for
// its own address or the broadcast address, and keeps silent otherwise.
#pragma once

#include "emulator/Field.h"
#include "protocol/Frame.h"

#include <cstdint>
#include <optional>

namespace emulator {

struct ReaderSettings {
    std::uint8_t address = 0x00;
    std::uint8_t versionMajor = 0x01;
    std::uint8_t versionMinor = 0x0C; // version 01.12
    std::uint8_t hardwareRevision = 0x02;
    std::uint8_t type = 0x48;
    std::uint8_t protocol = 0x08; // ISO/IEC 15693
    std::uint8_t scanTime = 0x0A; // in 100 ms
};

class Reader {
public:
    explicit Reader(Field& field) : m_field(field) {}

    ReaderSettings& settings() { return m_settings; }
    void setRf(bool on) { m_rfOn = on; }

    // The answer to a command frame, nothing when the reader keeps silent.
    std::optional<protocol::Frame> handle(const protocol::Frame& command);

private:
    using Bytes = protocol::Bytes;
    struct Answer {
        std::uint8_t status;
        Bytes data;
    };

    Answer readerCommand(const protocol::Frame& command);
    Answer inventory(const Bytes& data) const;
    Answer tagCommand(std::uint8_t code, const Bytes& data);
    static bool wellFormed(std::uint8_t code, std::uint8_t options, const Bytes& parameters);
    static TagAnswer forTag(Tag& tag, std::uint8_t code, std::uint8_t options,
                            const Bytes& parameters);

    Field& m_field;
    ReaderSettings m_settings;
    bool m_rfOn = true;
};

} // namespace emulator
