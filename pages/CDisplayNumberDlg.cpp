#include "pages/CDisplayNumberDlg.h"

#include "pages/PageText.h"
#include "resources/ControlIds.h"
#include "resources/Templates.h"
#include "shared/ReaderState.h"

namespace {

constexpr int kHeaderLength = 6;

// One listing line for the record at `recordStart` of g_readData.
QString blockLine(int blockNumber, int recordStart, int blockSize)
{
    QString line = QString::asprintf("Blk%d", blockNumber);
    line += QStringLiteral("  sec=");
    line += toWide(g_readData + recordStart, 2);
    line += QStringLiteral("  Data=");
    line += toWide(g_readData + recordStart + 2, static_cast<std::size_t>(2 * blockSize));
    line += QStringLiteral("\r\n");
    return line;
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
    const int recordLength = 2 * (g_blockSize + 1);
    for (int i = 0; i < g_readCount; ++i) {
        const int recordStart = kHeaderLength + recordLength * i;
        // Only records that lie wholly inside g_readData are listed.
        if (recordStart + recordLength > kReadDataSize)
            break;
        m_listText += blockLine(g_readFirst + i, recordStart, g_blockSize);
    }
    // The text ends here; the box shows it up to this zero.
    m_listText += QChar(0);
    UpdateData(false);
    return true;
}
