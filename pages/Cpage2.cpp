/*
 * Runs a single-tag inventory and shares its result with the other pages. Both inventory handlers
 * check the port, send the command and hand the answer to showInventoryAnswer, which either shows
 * and records the tag or, through showNoTag, empties the box and the shared UID. The multiple-tag
 * buttons only show a message.
 */
#include "pages/Cpage2.h"

#include "pages/AnswerJudgement.h"
#include "pages/PageText.h"
#include "reader/Replies.h"
#include "reader/Velmar_dll.h"
#include "resources/ControlIds.h"
#include "resources/Templates.h"
#include "shared/ReaderState.h"

#include <string>

namespace {

using namespace ids::number;

constexpr int kMultipleTagButtons[] = {kMultipleInventoryButton, kMultipleAfiInventoryButton,
                                       kScanButton, kAfiScanButton};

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
    // This inventory passes the shared g_afi, while OnNewInventory passes 0 in its place.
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
    // The order matters: the field must be on again before the inventory. All three calls share
    // one buffer, so the inventory's answer is the one left to judge.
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
    // Only the box is emptied; g_uidText keeps the last UID, unlike after a failed inventory.
    clearResult();
    return false;
}

void Cpage2::showInventoryAnswer(const char* ans)
{
    // Judging can also find the port gone and set g_hPort to -1; the next click then stops at
    // portIsOpen.
    const auto judged = judgeReply(ans, reader::kAnswerSize,
                                   FailureTexts::same(QStringLiteral("No card in magnetic field!")),
                                   reader::parseInventory);
    if (!judged.succeeded()) {
        showNoTag(judged.failure);
        return;
    }
    // The DSFID's two digits, three blanks, the UID in the reader's order:
    // 21 characters.
    const reader::TagSighting& tag = *judged.value;
    const std::string uid = reader::readerText(tag.uid);
    m_result = hexText(tag.dsfid) + QStringLiteral("   ") + toWide(uid);

    // std::string::copy adds no terminator, so the next line sets it. The UID's 16 digits put it
    // at index 16, which needs a kUidTextSize of at least 17.
    uid.copy(g_uidText, kUidTextSize - 1);
    g_uidText[uid.size()] = '\0';
    g_icMfgCode = SignedByte(tag.uid.manufacturerCode());

    UpdateData(false);
}

void Cpage2::showNoTag(const QString& message)
{
    // The box is emptied first, so no old UID stands behind the message.
    clearResult();
    MessageBox(message);
    // A zero first character marks that no tag is recorded; g_icMfgCode keeps its last value.
    g_uidText[0] = '\0';
}

void Cpage2::clearResult()
{
    m_result.clear();
    UpdateData(false);
}
