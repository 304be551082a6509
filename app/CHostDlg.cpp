#include "app/CHostDlg.h"

#include "app/PortToolTips.h"
#include "app/SheetSize.h"
#include "platform/readerlib/Session.h"

#include "platform/dialogs/App.h"
#include "resources/Templates.h"

namespace {
constexpr int kSheetTimer = 1;
constexpr int kSheetDelayMs = 50;
} // namespace

CHostDlg::CHostDlg(ProgramContext& context, CWnd* parent)
    : CDialog(resources::kHostDialog, parent),
      m_sheet(context, portDevices(readerlib::currentSession().ports()))
{
    m_icon = AfxGetApp()->LoadIcon(resources::kAppIcon);
}

bool CHostDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetIcon(m_icon, true);
    SetIcon(m_icon, false);
    CenterWindow();
    SetTimer(kSheetTimer, kSheetDelayMs);
    m_paintCount = 0;
    return true;
}

void CHostDlg::OnTimer(int id)
{
    const QSize kept = app::keptSheetSize();
    m_sheet.SetOpeningSize(kept);
    m_sheet.Create(nullptr);
    app::keepSizeOf(m_sheet.widget(), kept);
    m_sheet.ShowWindow(SW_SHOWNORMAL);
    m_sheetOpened = true;
    KillTimer(kSheetTimer);
    CDialog::OnTimer(id);
}

void CHostDlg::OnPaint()
{
    // Everything the window system asks before the sheet is open belongs to
    // the host's first showing. Once the sheet covers the host, the only
    // paint that reaches it is the sheet's going away: time to end.
    if (!m_sheetOpened) {
        m_paintCount = 1;
        return;
    }
    ++m_paintCount;
    if (m_paintCount > 1)
        PostQuitMessage(0);
}
