// The pseudo-terminal the emulator serves: the program under test opens its
// device side like a serial port, the emulator reads and answers on the
// other side. The device is in raw mode and readable and writable by its
// owner only (0600). The emulator learns when a program opens or closes the
// device from inotify events on it.
#pragma once

#include <string>

namespace emulator {

class PseudoTerminal {
public:
    PseudoTerminal() = default;
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    // Both return an error message, empty on success.
    std::string open();
    // Makes `linkPath` a symbolic link to the device (replacing an earlier
    // symbolic link there, never another kind of file); removed again when
    // the emulator ends.
    std::string link(const std::string& linkPath);

    const std::string& devicePath() const { return m_devicePath; }
    int controller() const { return m_controller; }
    int watch() const { return m_watch; }

    enum class PeerChange { None, Opened, Closed };
    // Reads the pending open and close events of the device.
    PeerChange readWatch();
    // The controller side saw a hang-up: nobody has the device open.
    PeerChange hungUp();
    bool peerOpen() const { return m_peerOpens > 0; }

private:
    PeerChange countChange(int before) const;

    int m_controller = -1;
    int m_watch = -1;
    int m_peerOpens = 0;
    std::string m_devicePath;
    std::string m_linkPath;
};

} // namespace emulator
