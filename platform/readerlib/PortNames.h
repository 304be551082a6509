// Port naming: which device port n (1 to 9) means.
//
// The environment variable ONDRIK_COM<n> names the device when it is set and
// not empty (ONDRIK_COM4=/dev/ttyUSB0); otherwise port n is /dev/ttyS<n-1>,
// as Linux names the legacy serial ports (COM1 is ttyS0).
#pragma once

#include <optional>
#include <string>

namespace readerlib {

inline constexpr int kFirstPort = 1;
inline constexpr int kLastPort = 9;

// The device path of port `port`; nothing for a port outside 1 to 9.
std::optional<std::string> devicePathOfPort(int port);

} // namespace readerlib
