#include "pages/Cpage2.h"

#include "pages/AnswerJudgement.h"
#include "pages/PageText.h"
#include "reader/Velmar_dll.h"
#include "resources/ControlIds.h"
#include "resources/Templates.h"
#include "shared/ReaderState.h"

#include <cstring>

namespace {

using namespace ids::number;

constexpr int kMultipleTagButtons[] = {kMultipleInventoryButton, kMultipleAfiInventoryButton,
                                       kScanButton, kAfiScanButton};

// A tag's inventory answer: length, address, status, DSFID (characters 0-7),
// then the 16 UID digits, least significant byte first.
constexpr int kUidStart = 8;
constexpr int kUidDigits = 16;
// Its data: the DSFID and the eight UID bytes.
constexpr std::size_t kInventoryData = 9;
constexpr std::size_t kMfgCodeData = 7; // the UID's second most significant byte

} // namespace

Cpage2::Cpage2() : CPropertyPage(resources::kNumberPage)
{
    BindClicked(kInventoryButton, &Cpage2::OnInventory);
    BindClicked(kNewInventoryButton, &Cpage2::OnNewInventory);
    for (const int button : kMultipleTagButtons)
        BindClicked(button, &Cpage2::OnMultipleTag);
}

void Cpage2::DoDataExchange(CDataExchange* pDX)
{
    CPropertyPage::DoDataExchange(pDX);
    DDX_Text(pDX, kResultBox, m_result);
}

void Cpage2::OnInventory()
{
    if (!portIsOpen("Please Open Port!"))
        return;
    char ans[reader::kAnswerSize];
    Inventory(g_readerAddr, 0, g_afi, ans);
    showInventoryAnswer(ans);
}

void Cpage2::OnNewInventory()
{
    if (!portIsOpen("Please Open port!"))
        return;
    // Switching the field off and on wakes a tag that an earlier command
    // left quiet; only the inventory's answer decides what is shown.
    char ans[reader::kAnswerSize];
    CloseRF(g_readerAddr, ans);
    OpenRF(g_readerAddr, ans);
    Inventory(g_readerAddr, 0, 0, ans);
    showInventoryAnswer(ans);
}

void Cpage2::OnMultipleTag()
{
    MessageBox(g_hPort == -1 ? "Please Open port!" : "nonsupport the command!");
}

bool Cpage2::portIsOpen(const QString& noPortMessage)
{
    if (g_hPort != -1)
        return true;
    MessageBox(noPortMessage);
    clearResult();
    return false;
}

void Cpage2::showInventoryAnswer(const char* ans)
{
    const JudgedAnswer judged = judgeAnswer(
        ans, reader::kAnswerSize, FailureTexts::same(QStringLiteral("No card in magnetic field!")),
        kInventoryData);
    if (!judged.succeeded()) {
        showNoTag(judged.failure);
        return;
    }
    // The DSFID's two digits, three blanks, the UID: 21 characters.
    m_result = toWide(ans + 6, 2) + QStringLiteral("   ") + toWide(ans + kUidStart, kUidDigits);

    std::memcpy(g_uidText, ans + kUidStart, kUidDigits);
    g_uidText[kUidDigits] = '\0';
    g_icMfgCode = SignedByte(judged.answer.data[kMfgCodeData]);

    UpdateData(false);
}

void Cpage2::showNoTag(const QString& message)
{
    clearResult();
    MessageBox(message);
    g_uidText[0] = '\0';
}

void Cpage2::clearResult()
{
    m_result.clear();
    UpdateData(false);
}
