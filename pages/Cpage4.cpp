#include "pages/Cpage4.h"

#include "pages/AnswerJudgement.h"
#include "pages/PageText.h"
#include "reader/Answer.h"
#include "reader/Velmar_dll.h"
#include "resources/ControlIds.h"
#include "resources/Templates.h"
#include "shared/ReaderState.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace {

using namespace ids::others;

constexpr int kUnofferedButtons[] = {kSetOutputButton, kGetOutputButton, kGetAnfButton};
constexpr int kByteDigits = 2;

const char* const kAfiLocked = "AFI have been locked!";
const char* const kDsfidLocked = "DSFID have been locked!";

// The command flags for the selected tag: 0 for type "A", 8 for type "B".
int tagFlags()
{
    return g_tagType == 0 ? 0 : 8;
}

// The items that a system information answer's information flags say it carries.
constexpr unsigned char kHasDsfid = 0x01;
constexpr unsigned char kHasAfi = 0x02;

FailureTexts failureTexts(const QString& failed, const QString& locked)
{
    return {.noTag = failed, .refused = failed, .locked = locked};
}

// The DSFID or the AFI (`item`: kHasDsfid or kHasAfi) that the selected tag's
// system information carries; nothing when it cannot be read or carries no
// such item.
std::optional<std::uint8_t> systemInformationItem(unsigned char item)
{
    char ans[reader::kAnswerSize];
    GetSystemInformation(g_readerAddr, 0, g_uid, ans);
    const reader::Answer answer = reader::decodeAnswer(ans, reader::kAnswerSize);
    if (!answer.succeeded() || answer.data.empty() || !(answer.data[0] & item))
        return std::nullopt;
    // The information flags and the UID; the DSFID comes before the AFI.
    std::size_t at = 1 + reader::kUidSize;
    if (item == kHasAfi && (answer.data[0] & kHasDsfid))
        ++at;
    if (at >= answer.data.size())
        return std::nullopt;
    return answer.data[at];
}

// Whether the tag commands may go out: the card information has been read
// for the tag that the inventory found last, and a tag type is known.
bool cardInfoIsForLastTag()
{
    return g_tagType != -1 && IsCardInfoTag(g_uidText);
}

} // namespace

// What tells "Lock AFI" and "Lock DSFID" apart.
struct Cpage4::LockCommand {
    const char* noPortMessage;
    const char* question; // asked first, with OK and Cancel
    const char* questionCaption;
    void (*lock)(int address, int flags, const int* uid, char* ans); // LockAFI or LockDSFID
    const char* failedTypeA; // when the tag or reader refuses, for a tag of type "A"
    const char* failedTypeB; // and of type "B"
    const char* locked;
};

Cpage4::Cpage4() : CPropertyPage(resources::kOthersPage)
{
    BindClicked(kWriteAfiButton, &Cpage4::OnWriteAfi);
    BindClicked(kLockAfiButton, &Cpage4::OnLockAfi);
    BindClicked(kWriteDsfidButton, &Cpage4::OnWriteDsfid);
    BindClicked(kLockDsfidButton, &Cpage4::OnLockDsfid);
}

void Cpage4::DoDataExchange(CDataExchange* pDX)
{
    CPropertyPage::DoDataExchange(pDX);
    DDX_Text(pDX, kAfiBox, m_afi);
    DDV_MaxChars(pDX, m_afi, kByteDigits);
    DDX_Text(pDX, kDsfidBox, m_dsfid);
    DDV_MaxChars(pDX, m_dsfid, kByteDigits);
}

bool Cpage4::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    for (const int button : kUnofferedButtons)
        GetDlgItem(button)->EnableWindow(false);
    m_afi = "00";
    m_dsfid = "00";
    UpdateData(false);
    return true;
}

void Cpage4::OnWriteAfi()
{
    UpdateData(true); // a failed check is reported there; the command goes on
    if (g_hPort == -1) {
        MessageBox("Please Open port!");
        return;
    }
    if (!isHexDigits(m_afi, kByteDigits)) {
        MessageBox("Please input the right AFI");
        return;
    }
    // Kept even when no write follows: "Inventory" on the "Number" page asks
    // for tags of this family.
    g_afi = typedByte(m_afi);
    if (!cardInfoIsForLastTag()) {
        MessageBox(kNoCardInfo);
        return;
    }
    const int flags = tagFlags();
    char ans[reader::kAnswerSize];
    WriteAFI(g_readerAddr, flags, g_uid, g_afi, ans);
    reportWriteAnswer(ans, flags == 0 ? "Operate failed!" : "Operate failed", kAfiLocked, kHasAfi,
                      g_afi);
}

void Cpage4::OnLockAfi()
{
    lockItem({.noPortMessage = "Please Open port!",
              .question = "Are you sure to lock AFI?",
              .questionCaption = "Warning",
              .lock = LockAFI,
              .failedTypeA = "Operate failed!",
              .failedTypeB = "Operate failed",
              .locked = kAfiLocked});
}

void Cpage4::OnWriteDsfid()
{
    UpdateData(true); // a failed check is reported there; the command goes on
    if (g_hPort == -1) {
        MessageBox("Please open port!");
        return;
    }
    if (!isHexDigits(m_dsfid, kByteDigits)) {
        MessageBox("Please input the right DSFID");
        return;
    }
    const int dsfid = typedByte(m_dsfid);
    if (!cardInfoIsForLastTag()) {
        MessageBox(kNoCardInfo);
        return;
    }
    char ans[reader::kAnswerSize];
    WriteDSFID(g_readerAddr, tagFlags(), g_uid, dsfid, ans);
    reportWriteAnswer(ans, "Operate failed", kDsfidLocked, kHasDsfid, dsfid);
}

void Cpage4::OnLockDsfid()
{
    lockItem({.noPortMessage = "please open the port!",
              .question = "Are you sure to lock DSFID?",
              .questionCaption = "Waring",
              .lock = LockDSFID,
              .failedTypeA = "Operate failed!",
              .failedTypeB = "Operate failed!",
              .locked = kDsfidLocked});
}

void Cpage4::lockItem(const LockCommand& command)
{
    if (g_hPort == -1) {
        MessageBox(command.noPortMessage);
        return;
    }
    // A lock cannot be undone: only OK locks, Enter and Escape do not.
    if (MessageBox(command.question, command.questionCaption,
                   MB_OKCANCEL | MB_ICONEXCLAMATION | MB_DEFBUTTON2) != IDOK)
        return;
    if (!cardInfoIsForLastTag()) {
        MessageBox(kNoCardInfo);
        return;
    }
    const int flags = tagFlags();
    char ans[reader::kAnswerSize];
    command.lock(g_readerAddr, flags, g_uid, ans);
    reportAnswer(ans, flags == 0 ? command.failedTypeA : command.failedTypeB, command.locked);
}

void Cpage4::reportAnswer(const char* ans, const QString& failed, const QString& locked)
{
    const JudgedAnswer judged = judgeAnswer(ans, reader::kAnswerSize, failureTexts(failed, locked));
    if (!judged.succeeded())
        MessageBox(judged.failure);
}

void Cpage4::reportWriteAnswer(const char* ans, const QString& failed, const QString& locked,
                               unsigned char item, int written)
{
    const QString failure =
        writeFailure(ans, reader::kAnswerSize, failureTexts(failed, locked), [&] {
            return systemInformationItem(item) == static_cast<std::uint8_t>(written);
        });
    if (!failure.isEmpty())
        MessageBox(failure);
}
