// The tool tips of the "Setting" page's port list: each item, and the list
// itself while an item is selected, show the device that the port opens.
#pragma once

class CPropertySheet;

namespace readerlib {
class PortMap;
}

// Sets them on the sheet's "Setting" page, whose window must exist.
void showPortDevices(const CPropertySheet& sheet, const readerlib::PortMap& ports);
