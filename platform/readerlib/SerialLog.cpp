#include "platform/readerlib/SerialLog.h"

#include "protocol/HexText.h"

#include <QLoggingCategory>
#include <QString>

#include <cstdio>
#include <ctime>
#include <string_view>

namespace readerlib {
namespace {

Q_LOGGING_CATEGORY(lcSerial, kSerialCategory, QtWarningMsg)

using SystemClock = std::chrono::system_clock;

// "14:03:07.512", local time.
std::string timeOfDay(SystemClock::time_point wallTime)
{
    const auto sinceEpoch =
        std::chrono::duration_cast<std::chrono::milliseconds>(wallTime.time_since_epoch());
    const std::time_t seconds = SystemClock::to_time_t(
        SystemClock::time_point(std::chrono::duration_cast<SystemClock::duration>(
            std::chrono::floor<std::chrono::seconds>(sinceEpoch))));
    std::tm local{};
    ::localtime_r(&seconds, &local);
    char text[16];
    const auto milliseconds = static_cast<int>((sinceEpoch.count() % 1000 + 1000) % 1000);
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min,
                  local.tm_sec, milliseconds);
    return text;
}

// What to do about a port that failed to open, after its reason.
std::string_view advice(OpenResult result)
{
    switch (result) {
    case OpenResult::PermissionDenied:
        return " (the user must be in the device's group, usually dialout: "
               "sudo usermod -aG dialout \"$USER\", then log in again)";
    case OpenResult::Busy:
        return " (open in another program)";
    default:
        return {};
    }
}

std::string hexOf(const protocol::Bytes& bytes)
{
    std::string text(bytes.size() * 2, '\0');
    protocol::renderHex(bytes.data(), bytes.size(), text.data());
    return text;
}

std::string portName(int port)
{
    if (port >= kFirstPort && port <= kLastPort)
        return "COM" + std::to_string(port);
    return "port " + std::to_string(port);
}

constexpr std::string_view kNoSuchPort = ": no such port (the ports are COM1 to COM9)";

std::string reasonWithAdvice(OpenResult result)
{
    return describe(result) + std::string(advice(result));
}

std::string describeOpening(const LogEvent& event)
{
    const std::string port = portName(event.port);
    if (event.device.empty())
        return "cannot open " + port + std::string(kNoSuchPort);
    const std::string where = port + " (" + event.device + ")";
    if (event.openResult == OpenResult::Opened)
        return "opened " + where;
    return "cannot open " + where + ": " + reasonWithAdvice(event.openResult);
}

std::string describeFailure(const LogEvent& event)
{
    if (event.frame.empty())
        return describe(event.cause);
    return "rx " + hexOf(event.frame) + " (" + describe(event.cause) + ")";
}

std::string sinceCommand(const LogEvent& event)
{
    // Appended piece by piece: GCC 12 at -O2 warns falsely (-Wrestrict) on
    // a string literal joined to a temporary string.
    std::string text = "+";
    text += std::to_string(event.sinceCommand().count());
    text += " ms ";
    return text;
}

} // namespace

std::string formatLogEvent(const LogEvent& event, SystemClock::time_point wallTime)
{
    std::string line = timeOfDay(wallTime) + " ";
    switch (event.kind) {
    case LogEvent::Kind::Open:
        return line + describeOpening(event);
    case LogEvent::Kind::Close:
        return line + "closed " + event.device;
    case LogEvent::Kind::CommandSent:
        return line + sinceCommand(event) + "tx " + hexOf(event.frame);
    case LogEvent::Kind::Answer:
        return line + sinceCommand(event) + "rx " + hexOf(event.frame);
    case LogEvent::Kind::Failure:
        return line + sinceCommand(event) + describeFailure(event);
    }
    return line;
}

std::string describeOpenFailure(int port, const std::string& device, OpenResult result)
{
    if (device.empty())
        return portName(port) + std::string(kNoSuchPort);
    return device + ": " + reasonWithAdvice(result);
}

bool isWarning(const LogEvent& event)
{
    return event.kind == LogEvent::Kind::Open && event.openResult != OpenResult::Opened;
}

LogSink serialLog()
{
    return [](const LogEvent& event) {
        const bool warning = isWarning(event);
        if (warning ? !lcSerial().isWarningEnabled() : !lcSerial().isDebugEnabled())
            return;
        // The event has just happened: its wall time is now, less the moments since.
        const SystemClock::time_point wallTime =
            SystemClock::now() -
            std::chrono::duration_cast<SystemClock::duration>(Clock::now() - event.time);
        const std::string line = formatLogEvent(event, wallTime);
        if (warning)
            qCWarning(lcSerial, "%s", line.c_str());
        else
            qCDebug(lcSerial, "%s", line.c_str());
    };
}

LogSink serialTrace()
{
    return [log = serialLog()](const LogEvent& event) {
        if (!isWarning(event))
            log(event);
    };
}

void logWarning(const std::string& text)
{
    qCWarning(lcSerial, "%s %s", timeOfDay(SystemClock::now()).c_str(), text.c_str());
}

void setSerialTrace(bool on)
{
    QLoggingCategory::setFilterRules(on ? QStringLiteral("ondrik.serial.debug=true") : QString());
}

} // namespace readerlib
