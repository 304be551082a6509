#include "platform/readerlib/PortNames.h"

#include <cstdlib>
#include <utility>

namespace readerlib {

PortSource environmentPorts()
{
    return [](int port) -> std::optional<std::string> {
        const std::string variable = "ONDRIK_COM" + std::to_string(port);
        if (const char* value = std::getenv(variable.c_str()); value && *value)
            return std::string(value);
        return std::nullopt;
    };
}

PortSource fixedPorts(std::map<int, std::string> devices)
{
    return [devices = std::move(devices)](int port) -> std::optional<std::string> {
        const auto entry = devices.find(port);
        if (entry == devices.end())
            return std::nullopt;
        return entry->second;
    };
}

PortMap PortMap::standard()
{
    PortMap map;
    map.addSource(environmentPorts());
    return map;
}

PortMap& PortMap::addSource(PortSource source)
{
    m_sources.push_back(std::move(source));
    return *this;
}

std::optional<std::string> PortMap::devicePath(int port) const
{
    if (port < kFirstPort || port > kLastPort)
        return std::nullopt;
    for (const PortSource& source : m_sources)
        if (std::optional<std::string> device = source(port))
            return device;
    return "/dev/ttyS" + std::to_string(port - 1);
}

} // namespace readerlib
