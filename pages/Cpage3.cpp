#include "pages/Cpage3.h"

#include "pages/AnswerJudgement.h"
#include "pages/CDisplayNumberDlg.h"
#include "pages/PageText.h"
#include "reader/TagModel.h"
#include "reader/Uid.h"
#include "reader/Velmar_dll.h"
#include "resources/ControlIds.h"
#include "resources/Templates.h"
#include "shared/HexPairs.h"
#include "shared/ReaderState.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

namespace {

constexpr int kUidDigits = 16;
constexpr int kWriteDigits = 16;
constexpr int kHeaderLength = 6;
constexpr int kMaxBlocks4 = 18;
constexpr int kMaxBlocks8 = 14;

using namespace ids::read;

// The length byte of a system information answer with DSFID and AFI, and of
// one that carries only one of them.
constexpr unsigned char kFullLayout = 0x12;
constexpr unsigned char kShortLayout = 0x11;
// Its data: the information flags, the UID, the identifier byte or bytes,
// the block count less one and the block size byte, which in the full layout
// stand one byte further on. Twelve data bytes hold every character and byte
// that the page reads from an answer that is not in the full layout, whose
// length byte gives it fourteen.
constexpr std::size_t kInfoFlagsData = 0;
constexpr std::size_t kShortCountData = 10;
constexpr std::size_t kSystemInfoData = 12;
// Information flags.
constexpr unsigned char kHasDsfid = 0x01;
constexpr unsigned char kHasAfi = 0x02;

const QString kTagGone = QStringLiteral("The Selected Card have leaved magnetic field!");
const FailureTexts kTagGoneTexts = FailureTexts::same(kTagGone);
// A tag that answers, but not with its system information, is still there.
const FailureTexts kCardInfoTexts{.noTag = kTagGone,
                                  .refused =
                                      QStringLiteral("The card gives no system information!"),
                                  .locked = {}};
const FailureTexts kWriteFailedTexts{.noTag = kTagGone,
                                     .refused = QStringLiteral("Write failed!"),
                                     .locked = QStringLiteral("The block is locked!")};
const QString kOpenThePort = QStringLiteral("Please Open the port!");
const QString kUnknownSize = QStringLiteral("Unknow the size of card!");
const QString kThreeBlanks = QStringLiteral("   ");

// Characters `from` to `from + count - 1` of an answer text as wide text.
QString answerPiece(const char* answer, int from, int count)
{
    return toWide(answer + from, static_cast<std::size_t>(count));
}

// A UID text in the reader's order, however it was typed (reader::parseUid);
// a text that names no UID as it is.
std::string inReaderOrder(const QString& uidText)
{
    const std::string text = toNarrow(uidText);
    const std::optional<reader::Uid> uid = reader::parseUid(text);
    return uid ? reader::readerText(*uid) : text;
}

// The flags argument that names the block size.
int blockSizeFlags()
{
    return g_blockSize == 4 ? 0 : 4;
}

} // namespace

Cpage3::Cpage3() : CPropertyPage(resources::kReadPage)
{
    BindClicked(kCardInfoButton, &Cpage3::OnCardInfo);
    BindClicked(kReadButton, &Cpage3::OnReadBlock);
    BindClicked(kWriteButton, &Cpage3::OnWriteBlock);
    BindClicked(kReadMultipleButton, &Cpage3::OnReadMultiple);
}

void Cpage3::DoDataExchange(CDataExchange* pDX)
{
    DDX_CBString(pDX, kUidBox, m_uid);
    DDX_Text(pDX, kCardInfoBox, m_cardInfo);
    DDX_CBString(pDX, kTagTypeBox, m_tagType);
    DDX_CBString(pDX, kMaxBlockBox, m_maxBlock);
    DDX_CBString(pDX, kBlockBox, m_block);
    DDX_CBString(pDX, kFromBlockBox, m_fromBlock);
    DDX_CBString(pDX, kToBlockBox, m_toBlock);
    DDX_CBString(pDX, kBlockSizeBox, m_blockSize);
    DDX_Text(pDX, kReadResultBox, m_readResult);
    DDX_Text(pDX, kWriteDataBox, m_writeData);
    DDV_MaxChars(pDX, m_writeData, kWriteDigits);
}

bool Cpage3::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    CComboBox* tagTypes = GetComboBox(kTagTypeBox);
    tagTypes->AddString(QStringLiteral("A"));
    tagTypes->AddString(QStringLiteral("B"));
    m_tagType = QStringLiteral("A");
    CComboBox* blockSizes = GetComboBox(kBlockSizeBox);
    blockSizes->AddString(QStringLiteral("4"));
    blockSizes->AddString(QStringLiteral("8"));
    m_blockSize = QStringLiteral("4");
    enableBlockButtons(false);
    // These two only display what Card Info learnt.
    GetDlgItem(kMaxBlockBox)->EnableWindow(false);
    GetDlgItem(kBlockSizeBox)->EnableWindow(false);
    UpdateData(false);
    return true;
}

void Cpage3::ClearResults()
{
    m_readResult.clear();
    m_writeData.clear();
    m_cardInfo.clear();
    g_readData[kHeaderLength] = '\0';
}

void Cpage3::enableBlockButtons(bool enable)
{
    GetDlgItem(kReadButton)->EnableWindow(enable);
    GetDlgItem(kWriteButton)->EnableWindow(enable);
    GetDlgItem(kReadMultipleButton)->EnableWindow(enable);
}

void Cpage3::OnPaint()
{
    UpdateData(true);
    CComboBox* uids = GetComboBox(kUidBox);
    uids->ResetContent();
    m_uid = toWide(g_uidText, strnlen(g_uidText, kUidTextSize));
    uids->AddString(m_uid);
    forgetCardInfoUnlessShown();
    UpdateData(false);
}

bool Cpage3::forgetCardInfoUnlessShown()
{
    if (IsCardInfoTag(inReaderOrder(m_uid).c_str()))
        return true;
    m_cardInfo.clear();
    enableBlockButtons(false);
    return false;
}

bool Cpage3::shownTagIsSelected()
{
    if (forgetCardInfoUnlessShown())
        return true;
    MessageBox(kNoCardInfo);
    UpdateData(false);
    return false;
}

void Cpage3::OnCardInfo()
{
    UpdateData(true);
    if (g_hPort == -1) {
        enableBlockButtons(false);
        ClearResults();
        MessageBox(QStringLiteral("Please Open port"));
        UpdateData(false);
        return;
    }
    const std::optional<reader::Uid> uid = reader::parseUid(toNarrow(m_uid));
    if (!uid) {
        MessageBox(QStringLiteral("Please Select Card!"));
        m_cardInfo.clear();
        UpdateData(false);
        return;
    }
    // A UID typed as printed on the tag (E0 first) is shown as the inventory
    // shows UIDs, in the reader's order.
    m_uid = QString::fromStdString(reader::readerText(*uid));
    for (int i = 0; i < reader::kUidSize; ++i)
        g_uid[i] = SignedByte(uid->bytes[static_cast<std::size_t>(i)]);
    // The maker of the tag asked, whichever tag the inventory found.
    g_icMfgCode = SignedByte(uid->manufacturerCode());
    // From here on g_uid may name another tag than the one whose information
    // was read; it is that tag again only once its information is read, and
    // nothing read from or typed for the other stays beside it.
    if (!IsCardInfoTag(toNarrow(m_uid).c_str())) {
        g_cardInfoUid[0] = '\0';
        ClearResults();
        enableBlockButtons(false);
        UpdateData(false);
    }

    char answer[reader::kAnswerSize];
    GetSystemInformation(g_readerAddr, 0, g_uid, answer);
    const JudgedAnswer judged =
        judgeAnswer(answer, reader::kAnswerSize, kCardInfoTexts, kSystemInfoData);
    if (!judged.succeeded()) {
        enableBlockButtons(false);
        MessageBox(judged.failure);
        ClearResults();
        UpdateData(false);
        return;
    }
    // The text comes from the answer's characters, the numbers from its
    // decoded bytes.
    const reader::Answer& info = judged.answer;
    showCardInfo(answer, info.data[kInfoFlagsData]);
    if (!chooseTagType())
        return;

    const std::size_t countAt = kShortCountData + (info.length == kFullLayout ? 1 : 0);
    const int count = info.data[countAt] + 1;
    const unsigned char sizeByte = info.data[countAt + 1];
    GetComboBox(kMaxBlockBox)->ResetContent();
    GetComboBox(kBlockBox)->ResetContent();
    GetComboBox(kFromBlockBox)->ResetContent();
    GetComboBox(kToBlockBox)->ResetContent();
    const bool sizeKnown = takeBlockSize(sizeByte);
    fillBlockLists(count);
    toNarrow(m_uid).copy(g_cardInfoUid, kUidDigits);
    g_cardInfoUid[kUidDigits] = '\0';
    // The block commands name 4- and 8-byte blocks only.
    enableBlockButtons(sizeKnown);
    if (info.length == kShortLayout)
        GetDlgItem(kReadButton)->EnableWindow(false);
    UpdateData(false);
}

void Cpage3::showCardInfo(const char* answer, unsigned char infoFlags)
{
    const char layout = answer[1];
    if (layout == '2') {
        m_cardInfo = QStringLiteral("DSFID=") + answerPiece(answer, 24, 2) + kThreeBlanks +
                     QStringLiteral("AFI=") + answerPiece(answer, 26, 2) +
                     QStringLiteral("\r\nMemorySize=") + answerPiece(answer, 28, 4) + kThreeBlanks +
                     QStringLiteral("ICReference=") + answerPiece(answer, 32, 2);
    } else if (layout == '1') {
        // The short layout carries one identifier byte where the full one has
        // DSFID and AFI. Its information flags tell which it is: the digits
        // follow "AFI=" for a tag with an AFI and no DSFID, else "DSFID=".
        const bool afiOnly = (infoFlags & kHasAfi) && !(infoFlags & kHasDsfid);
        const QString identifier = answerPiece(answer, 24, 2);
        m_cardInfo = QStringLiteral("DSFID=") + (afiOnly ? QString() : identifier) + kThreeBlanks +
                     QStringLiteral("AFI=") + (afiOnly ? identifier : QString()) +
                     QStringLiteral("\r\nMemorySize=") + answerPiece(answer, 26, 4) + kThreeBlanks +
                     QStringLiteral("ICReference=") + answerPiece(answer, 30, 2);
    }
}

bool Cpage3::chooseTagType()
{
    const std::optional<reader::TagType> type =
        reader::tagTypeOf(static_cast<std::uint8_t>(g_icMfgCode));
    if (!type) {
        MessageBox(QStringLiteral("Unknow CardFirm!"));
        return false;
    }
    const bool typeB = *type == reader::TagType::B;
    m_tagType = typeB ? QStringLiteral("B") : QStringLiteral("A");
    g_tagType = typeB ? 1 : 0;
    return true;
}

bool Cpage3::takeBlockSize(unsigned char sizeByte)
{
    if (const std::optional<int> size = reader::blockSizeOf(sizeByte)) {
        g_blockSize = *size;
        m_blockSize = QString::number(*size);
        return true;
    }
    // No size of another tag stays on show.
    g_blockSize = sizeByte + 1;
    m_blockSize.clear();
    MessageBox(kUnknownSize);
    return false;
}

void Cpage3::fillBlockLists(int count)
{
    QStringList numbers;
    numbers.reserve(count);
    for (int n = 0; n < count; ++n)
        numbers << QString::number(n);
    for (const int list : {kMaxBlockBox, kBlockBox, kFromBlockBox, kToBlockBox})
        GetComboBox(list)->AddStrings(numbers);
    m_blockCount = count;
    m_maxBlock = QString::number(count - 1);
    m_block = QStringLiteral("0");
    m_fromBlock = QStringLiteral("0");
    m_toBlock = QStringLiteral("0");
}

std::optional<int> Cpage3::chosenBlock(int comboId, const QString& boxText)
{
    // Typing into the box leaves no item selected; a typed text that names
    // an item is that item. The items are the block numbers in order.
    const int selected = GetComboBox(comboId)->GetCurSel();
    if (selected >= 0)
        return selected;
    bool isNumber = false;
    const int typed = boxText.toInt(&isNumber);
    if (isNumber && typed >= 0 && typed < m_blockCount && QString::number(typed) == boxText)
        return typed;
    MessageBox(QStringLiteral("Please select a block!"));
    return std::nullopt;
}

bool Cpage3::portIsOpen()
{
    if (g_hPort != -1)
        return true;
    MessageBox(kOpenThePort);
    ClearResults();
    UpdateData(false);
    return false;
}

bool Cpage3::blockSizeIsUsable()
{
    // The commands name 4- and 8-byte blocks only.
    if (g_blockSize == 4 || g_blockSize == 8)
        return true;
    MessageBox(kUnknownSize);
    return false;
}

void Cpage3::OnReadBlock()
{
    UpdateData(true);
    if (!portIsOpen() || !shownTagIsSelected())
        return;
    const std::optional<int> block = chosenBlock(kBlockBox, m_block);
    if (!block || !blockSizeIsUsable())
        return;
    m_readResult.clear();

    char answer[reader::kAnswerSize];
    ReadSingleBlock(g_readerAddr, blockSizeFlags(), g_uid, *block, answer);
    // The security status at characters 6-7, then two digits per data byte.
    const int dataStart = 8;
    const JudgedAnswer judged = judgeAnswer(answer, reader::kAnswerSize, kTagGoneTexts,
                                            static_cast<std::size_t>(1 + g_blockSize));
    if (!judged.succeeded()) {
        ClearResults();
        MessageBox(judged.failure);
        UpdateData(false);
        return;
    }
    m_readResult =
        answerPiece(answer, 6, 2) + kThreeBlanks + answerPiece(answer, dataStart, 2 * g_blockSize);
    UpdateData(false);
}

void Cpage3::OnWriteBlock()
{
    UpdateData(true);
    if (!portIsOpen() || !shownTagIsSelected())
        return;
    const std::optional<int> block = chosenBlock(kBlockBox, m_block);
    if (!block)
        return;
    if (!blockSizeIsUsable())
        return;
    // Exactly one block's digits: a longer text would lose what does not fit.
    const qsizetype length = m_writeData.length();
    if (length != 2 * g_blockSize) {
        MessageBox(g_blockSize == 4
                       ? QStringLiteral("Please input the data in right length(4 bytes)!")
                       : QStringLiteral("Please input the data in right length(8 bytes)!"));
        return;
    }
    if (!isHexDigits(m_writeData, length)) {
        MessageBox(QStringLiteral("Please input the data in hex digits!"));
        return;
    }

    char digits[kWriteDigits] = {};
    std::memcpy(digits, toNarrow(m_writeData).data(), static_cast<std::size_t>(length));
    HexPairsToBytes(digits, static_cast<int>(length));
    int data[8] = {};
    for (int i = 0; i < g_blockSize; ++i)
        data[i] = SignedByte(static_cast<unsigned char>(digits[i]));

    const int tagType = GetComboBox(kTagTypeBox)->GetCurSel();
    g_tagType = tagType;
    const int flags = (tagType != 0 ? 8 : 0) + blockSizeFlags();
    char answer[reader::kAnswerSize];
    WriteSingleBlock(g_readerAddr, flags, g_uid, *block, data, answer);
    // A write that worked shows nothing; one that did not says why, and the
    // typed data stays in its box to try again.
    const QString failure = writeFailure(answer, reader::kAnswerSize, kWriteFailedTexts,
                                         [&] { return blockHolds(*block, data); });
    if (!failure.isEmpty())
        MessageBox(failure);
    UpdateData(false);
}

bool Cpage3::blockHolds(int block, const int* data)
{
    char answer[reader::kAnswerSize];
    ReadSingleBlock(g_readerAddr, blockSizeFlags(), g_uid, block, answer);
    const JudgedAnswer judged = judgeAnswer(answer, reader::kAnswerSize, kTagGoneTexts,
                                            static_cast<std::size_t>(1 + g_blockSize));
    if (!judged.succeeded())
        return false;
    // The security status, then the block's data.
    for (int i = 0; i < g_blockSize; ++i)
        if (judged.answer.data[static_cast<std::size_t>(1 + i)] !=
            static_cast<std::uint8_t>(data[i]))
            return false;
    return true;
}

bool Cpage3::checkReadRange()
{
    QString refusal;
    if (g_readCount <= 0)
        refusal = QStringLiteral("Origination of block must be less than end of block!");
    else if (g_readCount > kMaxBlocks4 && g_blockSize == 4)
        refusal = QStringLiteral("Over 18 Blocks at once!");
    else if (g_readCount > kMaxBlocks8 && g_blockSize == 8)
        refusal = QStringLiteral("Over 14 Blocks at once!");
    if (refusal.isEmpty())
        return true;
    MessageBox(refusal);
    g_readData[kHeaderLength] = '\0';
    return false;
}

void Cpage3::OnReadMultiple()
{
    UpdateData(true);
    if (g_hPort == -1) {
        MessageBox(kOpenThePort);
        return;
    }
    if (!shownTagIsSelected())
        return;
    const std::optional<int> first = chosenBlock(kFromBlockBox, m_fromBlock);
    if (!first)
        return;
    const std::optional<int> last = chosenBlock(kToBlockBox, m_toBlock);
    if (!last)
        return;
    g_readFirst = *first;
    g_readCount = *last - g_readFirst + 1;
    if (!blockSizeIsUsable() || !checkReadRange())
        return;

    char answer[reader::kMultipleAnswerSize];
    ReadMultipeBlock(g_readerAddr, blockSizeFlags(), g_uid, g_readFirst, g_readCount, answer);
    const int recordLength = 2 * (g_blockSize + 1);
    const JudgedAnswer judged =
        judgeAnswer(answer, reader::kMultipleAnswerSize, kTagGoneTexts,
                    static_cast<std::size_t>((g_blockSize + 1) * g_readCount));
    if (!judged.succeeded()) {
        MessageBox(judged.failure);
        ClearResults();
        UpdateData(false);
        return;
    }
    // The header, the records and the characters after them (at most 270 of
    // the 400; the library fills the buffer's rest with zeros).
    std::memcpy(g_readData, answer, static_cast<std::size_t>(recordLength * (g_readCount + 1)));

    CDisplayNumberDlg listing;
    listing.DoModal();
    UpdateData(false);
}
