// The reader library's log, the Qt logging category "ondrik.serial".
//
// A port that fails to open is a warning, shown by default, with the port,
// its device and the reason. Everything else is the line trace, debug
// output that is off unless QT_LOGGING_RULES="ondrik.serial.debug=true" or
// setSerialTrace(true) turns it on: every port opened and closed, every
// frame sent ("tx HEX") and received ("rx HEX"), and every operation without
// a usable answer, each with the time of day and the milliseconds since its
// command:
//
//   14:03:07.512 opened COM4 (/dev/ttyUSB0)
//   14:03:07.530 +0 ms tx 0600010000CC51
//   14:03:07.546 +16 ms rx 0D00000078563412500104E039E0
//   14:03:09.100 +0 ms tx 0400715C38
//   14:03:09.345 +245 ms no answer in time
//   14:03:09.990 +0 ms tx 0400715C38
//   14:03:09.991 +1 ms rx 0400 (damaged answer: cut short)
//   14:03:10.001 cannot open COM5 (/dev/ttyUSB1): busy (open in another program)
#pragma once

#include "platform/readerlib/Session.h"

#include <chrono>
#include <string>

namespace readerlib {

inline constexpr const char* kSerialCategory = "ondrik.serial";

// The line for `event`, which happened at `wallTime`.
std::string formatLogEvent(const LogEvent& event, std::chrono::system_clock::time_point wallTime);

// Why port `port` did not open as `device` (empty when the port names
// none), and what to do about it, as the log gives it: for example
// "/dev/ttyUSB0: busy (open in another program)", or for a port outside the
// range "port 12: no such port (the ports are COM1 to COM9)".
std::string describeOpenFailure(int port, const std::string& device, OpenResult result);

// Whether `event` is a warning (a failed opening) rather than trace.
bool isWarning(const LogEvent& event);

// A log sink that writes each event to the category.
LogSink serialLog();
// The same for the trace alone, without the warning of a failed opening: for
// a program that reports that failure itself.
LogSink serialTrace();

// Writes `text` to the category as a warning line with the time of day; it
// is shown by default, on standard error.
void logWarning(const std::string& text);

// Turns the trace on or off, whatever QT_LOGGING_RULES does not decide.
void setSerialTrace(bool on);

} // namespace readerlib
