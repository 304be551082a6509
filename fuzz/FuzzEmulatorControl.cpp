// The emulator's control language with whatever a script or its standard
// input holds: every line is acknowledged with "ok ..." or "error ...", or
// not at all when it holds no command, and whatever the lines did to the
// reader and its field, it still answers commands with sound frames on time
// (unless a line asked for damage or silence).
#include "FuzzCheck.h"

#include "emulator/Core.h"
#include "protocol/Frame.h"
#include "protocol/Protocol.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

bool acknowledged(const std::string& ack)
{
    return ack.empty() || ack.starts_with("ok ") || ack == "ok" || ack.starts_with("error ");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    emulator::Core core;
    bool faultAsked = false;
    std::string_view script(reinterpret_cast<const char*>(data), size);
    while (!script.empty()) {
        const std::size_t end = script.find('\n');
        const std::string_view line = script.substr(0, end);
        script = end == std::string_view::npos ? std::string_view{} : script.substr(end + 1);
        const std::string ack = core.control(line);
        FUZZ_CHECK(acknowledged(ack));
        FUZZ_CHECK(ack.find('\n') == std::string::npos);
        faultAsked = faultAsked || ack.starts_with("ok damage") || ack.starts_with("ok silent");
    }

    // An inventory and a reader information request to any address.
    emulator::TimePoint now{std::chrono::hours{1}};
    for (std::uint8_t code :
         {protocol::command::kInventory, protocol::command::kGetReaderInformation}) {
        protocol::Frame command{protocol::kBroadcastAddress, code, {}};
        if (code == protocol::command::kInventory)
            command.data = {0x00, 0x00};
        core.receive(protocol::encodeFrame(command), now);
        now += std::chrono::seconds{1};
        for (const emulator::ScheduledOutput& output : core.takeDue(now)) {
            FUZZ_CHECK(output.at <= now);
            protocol::Frame answer;
            if (!faultAsked)
                FUZZ_CHECK(protocol::decodeFrame(output.bytes, answer) == protocol::FrameCheck::Ok);
        }
    }
    return 0;
}
