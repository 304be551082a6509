// A core on a fake clock that records its trace lines.
#pragma once

#include "emulator/Core.h"
#include "protocol/Frame.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

class CoreOnFakeClock : public ::testing::Test {
protected:
    using ms = std::chrono::milliseconds;

    CoreOnFakeClock()
    {
        m_core.setTraceSink([this](const std::string& line) { m_trace.push_back(line); });
    }

    // The time `offset` after the fake clock's start.
    static emulator::TimePoint at(ms offset) { return emulator::TimePoint{} + ms{1000} + offset; }

    // Runs a control line given at `time`.
    std::string control(std::string_view line, ms time = ms{0})
    {
        return m_core.control(line, at(time));
    }

    // What goes on the wire, at once, for a command to the reader at address
    // 00 that arrives at `time`.
    protocol::Bytes exchange(std::uint8_t code, const protocol::Bytes& data, ms time = ms{0})
    {
        m_core.receive(protocol::encodeFrame({0x00, code, data}), at(time));
        protocol::Bytes wire;
        for (const emulator::ScheduledOutput& output : m_core.takeDue(at(time)))
            wire.insert(wire.end(), output.bytes.begin(), output.bytes.end());
        return wire;
    }

    // The answer frame of the reader at address 00.
    static protocol::Bytes answer(std::uint8_t status, const protocol::Bytes& data = {})
    {
        return protocol::encodeFrame({0x00, status, data});
    }

    emulator::Core m_core;
    std::vector<std::string> m_trace;
};
