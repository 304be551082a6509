// The block listing window: one line per block of the last multiple-block
// read, with the block number, its security status and its data. "Save As…"
// (its context menu, Ctrl+S) saves the listed blocks as a tag image file.
#pragma once

#include "platform/dialogs/Dialog.h"
#include "reader/Values.h"

#include <QString>

#include <optional>
#include <vector>

class CDisplayNumberDlg : public CDialog {
public:
    // `tag`: the system information of the tag read, for its image; none
    // when the card information has been emptied since.
    explicit CDisplayNumberDlg(std::optional<reader::SystemInfo> tag = std::nullopt);
    ~CDisplayNumberDlg() override = default;

    QString m_listText;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    bool OnInitDialog() override;

private:
    void saveAs();

    std::optional<reader::SystemInfo> m_tag;
    std::vector<reader::BlockRecord> m_records; // as listed, from g_readFirst on
};
