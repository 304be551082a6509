// What the "Setting" page's port list tells of each port: the device it opens.
#pragma once

#include "pages/Cpage1.h"

namespace readerlib {
class PortMap;
}

// Port n's device under `ports`, empty for a port that names none. The map
// is copied: the tips show the map as the program was started with it.
Cpage1::PortDescriber portDevices(const readerlib::PortMap& ports);
