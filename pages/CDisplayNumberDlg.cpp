#include "pages/CDisplayNumberDlg.h"

#include "pages/PageText.h"
#include "reader/Answer.h"
#include "reader/Replies.h"
#include "resources/ControlIds.h"
#include "resources/Templates.h"
#include "shared/ReaderState.h"

#include <optional>
#include <vector>

namespace {

// One listing line for a block.
QString blockLine(int blockNumber, const reader::BlockRecord& record)
{
    return QString::asprintf("Blk%d", blockNumber) + QStringLiteral("  sec=") +
           hexText(record.security) + QStringLiteral("  Data=") + hexText(record.data) +
           QStringLiteral("\r\n");
}

} // namespace

CDisplayNumberDlg::CDisplayNumberDlg() : CDialog(resources::kDisplayNumberDialog) {}

void CDisplayNumberDlg::DoDataExchange(CDataExchange* pDX)
{
    DDX_Text(pDX, ids::listing::kListBox, m_listText);
}

bool CDisplayNumberDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_listText.clear();
    // The records of the answer the "Read" page left in g_readData.
    const reader::Answer answer =
        reader::decodeAnswer(g_readData, readDataLength(g_blockSize, g_readCount));
    const std::optional<std::vector<reader::BlockRecord>> records =
        answer.succeeded() ? reader::parseBlocks(answer.data, g_blockSize, g_readCount)
                           : std::nullopt;
    for (std::size_t i = 0; records && i < records->size(); ++i)
        m_listText += blockLine(g_readFirst + static_cast<int>(i), (*records)[i]);
    // The text ends here; the box shows it up to this zero.
    m_listText += QChar(0);
    UpdateData(false);
    return true;
}
