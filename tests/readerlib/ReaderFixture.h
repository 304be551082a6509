// A test with the emulator running (its frames traced) and the reader
// library's port 4 open on it.
#pragma once

#include "reader/Velmar_dll.h"
#include "tests/readerlib/AnswerBuffer.h"
#include "tests/support/EmulatorProcess.h"

#include <gtest/gtest.h>

// The UID of the emulator's default tag ("slix", E0 04 01 50 12 34 56 78) as
// the pages hold it: least significant byte first, bytes widened as signed.
inline constexpr int kSlixUid[8] = {0x78, 0x56, 0x34, 0x12, 0x50, 0x01, 0x04, -32};

class ReaderFixture : public ::testing::Test {
protected:
    ReaderFixture() : m_emulator(EmulatorProcess::Options().withTrace()) {}

    void SetUp() override
    {
        ASSERT_TRUE(m_emulator.running());
        ASSERT_GE(OpenCom(4), 0);
        ASSERT_EQ(m_emulator.waitForLine("port opened"), "port opened");
    }
    void TearDown() override { CloseCom(); }

    // The last frame the emulator has received since its output was last taken.
    std::string lastReceived()
    {
        const std::vector<std::string> frames = m_emulator.takeReceivedFrames();
        return frames.empty() ? std::string{} : frames.back();
    }

    EmulatorProcess m_emulator;
};
