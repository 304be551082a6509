// The reader emulator's clocked core as the reader library's transport, in
// the same process and on a fake clock. What the library writes reaches the
// core at the fake clock's time; a read takes the core's output, moving the
// fake clock on to each next output, and at most to the read's deadline: a
// wait passes at once. So what is built on the reader library is tested
// against the independent emulator without a pseudo-terminal, and nothing
// sleeps.
//
// EmulatedReader puts a session and a reader client on it, with the port
// open.
#pragma once

#include "emulator/Core.h"
#include "platform/readerlib/Session.h"
#include "platform/readerlib/Transport.h"
#include "protocol/Frame.h"
#include "reader/ReaderClient.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace support {

class CoreTransport : public readerlib::Transport {
public:
    // Sees each sound command frame before the core receives it, numbered
    // from 0 in the order they came. It may change the command, or run
    // control lines on the core: a tag taken away, the next answer damaged.
    using CommandHook = std::function<void(protocol::Frame& command, int number)>;

    emulator::Core& core() { return m_core; }
    // Runs a control line on the core at the fake clock's time; returns its
    // acknowledgement. Timed lines ("at MS ...") run as the fake clock passes
    // their time, while the library waits for an answer.
    std::string control(std::string_view line);
    // The fake clock's time: it starts at the clock's epoch.
    emulator::TimePoint now() const { return m_now; }
    // Lets `duration` pass on the fake clock, running what falls due in it.
    void wait(emulator::Clock::duration duration);
    void setCommandHook(CommandHook hook) { m_hook = std::move(hook); }
    // The commands the core has received, as it received them.
    const std::vector<protocol::Frame>& commands() const { return m_commands; }

    readerlib::OpenResult open(const std::string& path) override;
    void close() override;
    bool isOpen() const override { return m_open; }
    int handle() const override { return m_open ? kHandle : -1; }
    void discardInput() override;
    readerlib::IoResult write(std::span<const std::uint8_t> bytes) override;
    readerlib::IoResult readExactly(std::size_t count, readerlib::Clock::time_point deadline,
                                    std::vector<std::uint8_t>& out) override;

private:
    static constexpr int kHandle = 3;

    // Moves what the core has sent by now onto the line.
    void collect();

    emulator::Core m_core;
    emulator::TimePoint m_now{};
    bool m_open = false;
    std::deque<std::uint8_t> m_line; // sent by the core, not yet read
    CommandHook m_hook;
    std::vector<protocol::Frame> m_commands;
};

// A reader client on a session whose port 1 is open on a CoreTransport.
class EmulatedReader {
public:
    EmulatedReader();

    CoreTransport& transport() { return *m_transport; }
    emulator::Core& core() { return m_transport->core(); }
    readerlib::Session& session() { return m_session; }
    reader::ReaderClient& client() { return m_client; }

private:
    CoreTransport* m_transport; // owned by the session
    readerlib::Session m_session;
    reader::ReaderClient m_client;
};

} // namespace support
