// The emulator's control language with whatever a script or its standard
// input holds: every line is acknowledged with "ok ..." or "error ...", or
// not at all when it holds no command; every timed line that runs is
// reported with "at " or "serial " and its acknowledgement; and whatever the
// lines did to the reader and its field, it still answers commands with
// sound frames on time (unless a line asked for damage, silence or random
// faults).
#include "FuzzCheck.h"

#include "emulator/Core.h"
#include "protocol/Frame.h"
#include "protocol/Protocol.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

bool acknowledged(std::string_view ack)
{
    return ack.empty() || ack.starts_with("ok ") || ack == "ok" || ack.starts_with("error ");
}

bool asksForAFault(std::string_view ack)
{
    return ack.starts_with("ok damage") || ack.starts_with("ok silent") ||
           (ack.starts_with("ok faults") && !ack.starts_with("ok faults off"));
}

// Checks the reports of the timed lines that ran; true when one of them
// asked for a fault.
bool checkReports(emulator::Core& core)
{
    bool faultAsked = false;
    for (const std::string& report : core.takeReports()) {
        std::string_view ack = report;
        const bool at = ack.starts_with("at ");
        FUZZ_CHECK(at || ack.starts_with("serial error "));
        ack.remove_prefix(at ? 3 : 7);
        FUZZ_CHECK(!ack.empty() && acknowledged(ack));
        FUZZ_CHECK(ack.find('\n') == std::string_view::npos);
        faultAsked = faultAsked || asksForAFault(ack);
    }
    return faultAsked;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    emulator::Core core;
    emulator::TimePoint now{std::chrono::hours{1}};
    bool faultAsked = false;
    std::string_view script(reinterpret_cast<const char*>(data), size);
    while (!script.empty()) {
        const std::size_t end = script.find('\n');
        const std::string_view line = script.substr(0, end);
        script = end == std::string_view::npos ? std::string_view{} : script.substr(end + 1);
        const std::string ack = core.control(line, now);
        FUZZ_CHECK(acknowledged(ack));
        FUZZ_CHECK(ack.find('\n') == std::string::npos);
        faultAsked = checkReports(core) || faultAsked || asksForAFault(ack);
    }

    // An inventory and a reader information request to any address.
    for (std::uint8_t code :
         {protocol::command::kInventory, protocol::command::kGetReaderInformation}) {
        protocol::Frame command{protocol::kBroadcastAddress, code, {}};
        if (code == protocol::command::kInventory)
            command.data = {0x00, 0x00};
        core.receive(protocol::encodeFrame(command), now);
        faultAsked = checkReports(core) || faultAsked;
        now += std::chrono::seconds{1};
        const std::vector<emulator::ScheduledOutput> due = core.takeDue(now);
        faultAsked = checkReports(core) || faultAsked;
        if (const std::optional<emulator::TimePoint> next = core.nextDeadline())
            FUZZ_CHECK(*next > now);
        for (const emulator::ScheduledOutput& output : due) {
            FUZZ_CHECK(output.at <= now);
            protocol::Frame answer;
            if (!faultAsked)
                FUZZ_CHECK(protocol::decodeFrame(output.bytes, answer) == protocol::FrameCheck::Ok);
        }
    }
    return 0;
}
