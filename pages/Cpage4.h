// The "Others" page: writes and locks the selected tag's AFI and DSFID.
#pragma once

#include "platform/dialogs/Dialog.h"

#include <QString>

class Cpage4 : public CPropertyPage {
public:
    Cpage4();

    QString m_afi;   // the AFI box (1006): two hexadecimal digits
    QString m_dsfid; // the DSFID box (1007): two hexadecimal digits

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    bool OnInitDialog() override;

private:
    void OnWriteAfi();
    void OnLockAfi();
    void OnWriteDsfid();
    void OnLockDsfid();

    struct WriteCommand;
    // The steps of both write buttons: the port, the typed value and the
    // card information are checked in this order before the command, whose
    // lost or damaged answer is checked against the item read back.
    void writeItem(const WriteCommand& command);

    struct LockCommand;
    // The steps of both lock buttons: the port, the user's confirmation and
    // the card information are checked in this order before the command.
    void lockItem(const LockCommand& command);

    // Reports the outcome of a tag command: `failed` when the tag or the
    // reader refused it, `locked` when the item is locked, the reader's own
    // fault when it gave no usable answer, nothing on success.
    void reportAnswer(const char* ans, const QString& failed, const QString& locked);
};
