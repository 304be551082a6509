// A core on a fake clock that records its trace lines.
#pragma once

#include "emulator/Core.h"

#include <gtest/gtest.h>

#include <string>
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

    emulator::Core m_core;
    std::vector<std::string> m_trace;
};
