// The "Setting" page: opens the chosen serial port, identifies the reader and
// records the open port and the reader's address for the other pages; sends
// the reader's configuration commands (RF field, address, scan time).
#pragma once

#include "platform/dialogs/Dialog.h"

#include <QString>

#include <functional>

class Cpage1 : public CPropertyPage {
public:
    // What port n (1 to 9) opens, for the port list's tips.
    using PortDescriber = std::function<QString(int port)>;

    Cpage1();

    // Before the page's window exists: each port of the list then shows
    // what `describePort` says of it.
    void setPortDescriber(PortDescriber describePort);

    CComboBox m_portList;   // port list (1000), "COM1" to "COM9"
    QString m_type;         // reader type (1006)
    QString m_version;      // reader version (1007)
    QString m_address;      // reader address, two hexadecimal digits (1009)
    QString m_protocol;     // protocol (1011)
    QString m_newAddress;   // "Change Addr:" (1027)
    int m_addressMode = -1; // radio group 1028 to 1030
    int m_scanTime = 0;     // "Max Time:" (1061), in units of 100 ms

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    bool OnInitDialog() override;
    void OnPaint() override;

private:
    void OnOpenClose();
    void OnOpenRf();
    void OnCloseRf();
    void OnWriteAddr();
    void OnWriteTime();
    void OnAddressingMode();

    // OpenRF or CloseRF of the reader library.
    using RfCommand = void (*)(int address, char* ans);
    // Sends an RF field command to the reader that the address box names,
    // once a port is open.
    void sendRfCommand(RfCommand command);
    // Says when a configuration command failed; success shows nothing.
    // Whether it succeeded.
    bool reportConfigurationAnswer(const char* ans);
    // False (after saying so) when an address box does not begin with two
    // hexadecimal digits; nothing is sent then.
    bool namesAddress(const QString& boxText);

    void openPort();
    void closePort();
    // Takes the reader's address, version, type, protocol and scan time from
    // its reader-information answer and records its address; returns the
    // failure message when the answer names no reader this program works
    // with, else an empty text.
    QString identifyReader(const char* ans);
    void failIdentification(const QString& message);
    void clearReaderBoxes();
    void enableConfigurationButtons(bool enable);

    PortDescriber m_describePort;
};
