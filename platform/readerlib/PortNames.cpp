#include "platform/readerlib/PortNames.h"

#include <QSettings>
#include <QString>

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

PortSource settingsFilePorts(const std::string& path)
{
    std::map<int, std::string> devices;
    QSettings settings(QString::fromStdString(path), QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("ports"));
    for (int port = kFirstPort; port <= kLastPort; ++port) {
        const QString device = settings.value(QStringLiteral("COM%1").arg(port)).toString();
        if (!device.isEmpty())
            devices.emplace(port, device.toStdString());
    }
    return fixedPorts(std::move(devices));
}

PortMap PortMap::standard()
{
    PortMap map;
    map.addSource(environmentPorts());
    return map;
}

PortMap PortMap::configured(std::map<int, std::string> commandLine, const std::string& settingsFile)
{
    PortMap map;
    map.addSource(fixedPorts(std::move(commandLine)));
    map.addSource(environmentPorts());
    if (!settingsFile.empty())
        map.addSource(settingsFilePorts(settingsFile));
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
