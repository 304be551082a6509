// The "Number" page: inventories the one tag in the reader's field, shows its
// UID and records it with its IC manufacturer code for the other pages.
#pragma once

#include "platform/dialogs/Dialog.h"

#include <QString>

class Cpage2 : public CPropertyPage {
public:
    Cpage2();

    QString m_result; // the result box (1006)

protected:
    void DoDataExchange(CDataExchange* pDX) override;

private:
    void OnInventory();
    void OnNewInventory();
    void OnMultipleTag();

    // False (after `noPortMessage`, with the result emptied) when no port is open.
    bool portIsOpen(const QString& noPortMessage);
    // Shows the tag that an inventory answer names and records it, or
    // reports why none is shown.
    void showInventoryAnswer(const char* ans);
    // Empties the result, shows `message`, then forgets the last UID.
    void showNoTag(const QString& message);
    void clearResult();
};
