// The block listing window: one line per block of the last multiple-block
// read, with the block number, its security status and its data.
#pragma once

#include "platform/dialogs/Dialog.h"

#include <QString>

class CDisplayNumberDlg : public CDialog {
public:
    CDisplayNumberDlg();
    ~CDisplayNumberDlg() override = default;

    QString m_listText;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    bool OnInitDialog() override;
};
