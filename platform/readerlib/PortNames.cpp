#include "platform/readerlib/PortNames.h"

#include <cstdlib>

namespace readerlib {

std::optional<std::string> devicePathOfPort(int port)
{
    if (port < kFirstPort || port > kLastPort)
        return std::nullopt;
    const std::string variable = "ONDRIK_COM" + std::to_string(port);
    if (const char* value = std::getenv(variable.c_str()); value && *value)
        return std::string(value);
    return "/dev/ttyS" + std::to_string(port - 1);
}

} // namespace readerlib
