#include "app/PortToolTips.h"

#include "platform/readerlib/PortNames.h"

Cpage1::PortDescriber portDevices(const readerlib::PortMap& ports)
{
    return [ports](int port) {
        const std::optional<std::string> device = ports.devicePath(port);
        return device ? QString::fromStdString(*device) : QString();
    };
}
