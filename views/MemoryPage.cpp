#include "views/MemoryPage.h"

#include "views/BlockGridAccessible.h"

#include "platform/dialogs/ModalUi.h"
#include "platform/dialogs/Window.h"
#include "reader/TagModel.h"
#include "reader/Uid.h"
#include "tagops/AnyImageFile.h"
#include "tagops/Change.h"
#include "tagops/Compare.h"
#include "tagops/ImageFile.h"
#include "tagops/ImageOnTag.h"
#include "tagops/NdefMessage.h"
#include "tagops/NdefPlan.h"
#include "tagops/NdefTag.h"
#include "tagops/RestorePlan.h"
#include "tagops/TagNames.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QShortcut>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <set>
#include <utility>

namespace views {

const QString MemoryPage::kPortGoneText =
    QStringLiteral("The reader's port is gone! Please open the port again.");

namespace {

QString fromUtf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString count(int number, const char* one, const char* many)
{
    return QStringLiteral("%1 %2").arg(number).arg(QLatin1String(number == 1 ? one : many));
}

QString writtenSummary(int verified)
{
    return count(verified, "block", "blocks") + QStringLiteral(" written and verified");
}

QString lockedSummary(int verified)
{
    return count(verified, "block", "blocks") + QStringLiteral(" locked and verified");
}

QString byteText(const std::optional<std::uint8_t>& value)
{
    return value ? QStringLiteral("%1").arg(*value, 2, 16, QLatin1Char('0')).toUpper()
                 : QStringLiteral("none");
}

// For people: "block 4", "blocks 4 to 7", "blocks 1, 3 to 5 and 9"; the
// numbers in ascending order, each once.
QString blocksText(const std::vector<int>& blocks)
{
    QStringList runs;
    for (std::size_t i = 0; i < blocks.size();) {
        std::size_t last = i;
        while (last + 1 < blocks.size() && blocks[last + 1] == blocks[last] + 1)
            ++last;
        runs << (last == i ? QString::number(blocks[i])
                           : QStringLiteral("%1 to %2").arg(blocks[i]).arg(blocks[last]));
        i = last + 1;
    }
    const QString prefix =
        blocks.size() == 1 ? QStringLiteral("block ") : QStringLiteral("blocks ");
    if (runs.size() == 1)
        return prefix + runs.front();
    const QString last = runs.takeLast();
    return prefix + runs.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

// The file formats "Save…" writes, each told by the end of its name.
enum class SaveFormat { Ondrik, Proxmark3, Flipper, Raw };

// The filters of "Save…", each with the format it writes.
const std::pair<const char*, SaveFormat> kSaveFilters[] = {
    {"Tag images (*.json)", SaveFormat::Ondrik},
    {"Proxmark3 dumps (*.json)", SaveFormat::Proxmark3},
    {"Flipper files (*.nfc)", SaveFormat::Flipper},
    {"Raw data (*.bin)", SaveFormat::Raw},
};
const QString kOpenFilters = QStringLiteral("Tag images and dumps (*.json *.nfc);;All files (*)");

QString saveFilters()
{
    QStringList filters;
    for (const auto& [filter, format] : kSaveFilters)
        filters << QLatin1String(filter);
    return filters.join(QStringLiteral(";;"));
}

// The format of the filter the user chose; without one, the format the
// file's name tells.
SaveFormat saveFormatOf(const QString& chosenFilter, const QString& name)
{
    for (const auto& [filter, format] : kSaveFilters)
        if (chosenFilter == QLatin1String(filter))
            return format;
    if (name.endsWith(QStringLiteral(".nfc"), Qt::CaseInsensitive))
        return SaveFormat::Flipper;
    if (name.endsWith(QStringLiteral(".bin"), Qt::CaseInsensitive))
        return SaveFormat::Raw;
    return SaveFormat::Ondrik;
}

std::optional<tagops::FileError> writeSaved(const std::filesystem::path& path,
                                            const tagops::TagImage& image, SaveFormat format)
{
    switch (format) {
    case SaveFormat::Proxmark3:
        return tagops::writeFormatFile(path, image, tagops::ImageFormat::Proxmark3);
    case SaveFormat::Flipper:
        return tagops::writeFormatFile(path, image, tagops::ImageFormat::Flipper);
    case SaveFormat::Raw:
        return tagops::writeRawFile(path, image);
    case SaveFormat::Ondrik:
        break;
    }
    return tagops::writeFormatFile(path, image, tagops::ImageFormat::Ondrik);
}

QString savedFormatName(SaveFormat format)
{
    switch (format) {
    case SaveFormat::Proxmark3:
        return fromUtf8(tagops::formatName(tagops::ImageFormat::Proxmark3));
    case SaveFormat::Flipper:
        return fromUtf8(tagops::formatName(tagops::ImageFormat::Flipper));
    case SaveFormat::Raw:
        return QStringLiteral("raw data");
    case SaveFormat::Ondrik:
        break;
    }
    return fromUtf8(tagops::formatName(tagops::ImageFormat::Ondrik));
}

// What a comparison finds, for the status line: "6 bytes in 2 blocks
// differ; block 27's lock differs; the AFI differs (file 07, tag 00)".
QString comparisonText(const tagops::Comparison& comparison)
{
    QStringList parts;
    if (comparison.uid)
        parts << QStringLiteral("the file is of %1")
                     .arg(fromUtf8(reader::isoText(comparison.uid->image)));
    if (comparison.blockSize || comparison.firstBlock || comparison.blockCount)
        parts << QStringLiteral("the file holds other blocks than the tag");
    int bytes = 0;
    std::vector<int> dataBlocks;
    std::vector<int> lockBlocks;
    for (const tagops::BlockDifference& block : comparison.blocks) {
        if (block.dataDiffers()) {
            dataBlocks.push_back(block.block);
            const protocol::Bytes& image = block.difference.image.data;
            const protocol::Bytes& tag = block.difference.tag.data;
            for (std::size_t at = 0; at < std::max(image.size(), tag.size()); ++at)
                bytes += at >= image.size() || at >= tag.size() || image[at] != tag[at];
        }
        if (block.lockDiffers())
            lockBlocks.push_back(block.block);
    }
    if (!dataBlocks.empty())
        parts << QStringLiteral("%1 in %2 %3")
                     .arg(count(bytes, "byte", "bytes"),
                          count(static_cast<int>(dataBlocks.size()), "block", "blocks"),
                          bytes == 1 ? QStringLiteral("differs") : QStringLiteral("differ"));
    if (!lockBlocks.empty())
        parts << (lockBlocks.size() == 1
                      ? blocksText(lockBlocks) + QStringLiteral("'s lock differs")
                      : QStringLiteral("the locks of %1 differ").arg(blocksText(lockBlocks)));
    const auto byteDifference = [&parts](const char* name, const auto& difference) {
        if (difference)
            parts << QStringLiteral("the %1 differs (file %2, tag %3)")
                         .arg(QLatin1String(name), byteText(difference->image),
                              byteText(difference->tag));
    };
    byteDifference("AFI", comparison.afi);
    byteDifference("DSFID", comparison.dsfid);
    if (comparison.icReference)
        parts << QStringLiteral("the IC reference differs");
    if (parts.isEmpty())
        return QStringLiteral("The file and the tag hold the same");
    QString text = parts.join(QStringLiteral("; "));
    text[0] = text[0].toUpper();
    return text;
}

// A restore passes over the locked blocks that differ: the question before
// it names them.
const tagops::RestoreOptions kRestoreOptions{.anyUid = false, .skipLocked = true};

// What a restore's plan will do, for the question before it: "It writes
// blocks 2 and 9 and the AFI (07). Block 27 differs and is locked: it is
// skipped."
QString planText(const tagops::RestorePlan& plan)
{
    QStringList written;
    if (!plan.write.empty())
        written << blocksText(plan.write);
    if (plan.afi)
        written << QStringLiteral("the AFI (%1)").arg(byteText(plan.afi));
    if (plan.dsfid)
        written << QStringLiteral("the DSFID (%1)").arg(byteText(plan.dsfid));
    QString text;
    if (written.isEmpty()) {
        text = QStringLiteral("The tag holds the file's image already: nothing is written.");
    } else {
        const QString last = written.takeLast();
        text = QStringLiteral("It writes %1.")
                   .arg(written.isEmpty()
                            ? last
                            : written.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last);
    }
    if (!plan.skipped.empty()) {
        QString skipped = blocksText(plan.skipped);
        skipped[0] = skipped[0].toUpper();
        text += plan.skipped.size() == 1
                    ? QStringLiteral(" %1 differs and is locked: it is skipped.").arg(skipped)
                    : QStringLiteral(" %1 differ and are locked: they are skipped.").arg(skipped);
    }
    return text;
}

// What a restore wrote, for the status line: "2 blocks and the AFI written
// and verified".
QString restoredText(const tagops::RestoreReport& report)
{
    QString text = count(static_cast<int>(report.written.size()), "block", "blocks");
    if (report.afiWritten)
        text += QStringLiteral(" and the AFI");
    if (report.dsfidWritten)
        text += QStringLiteral(" and the DSFID");
    return text + QStringLiteral(" written and verified");
}

// A byte cell's editor takes at most two hex digits, and only two are a byte.
class HexByteDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override
    {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            static const QRegularExpression hexDigits(QStringLiteral("[0-9A-Fa-f]{2}"));
            line->setMaxLength(2);
            line->setValidator(new QRegularExpressionValidator(hexDigits, line));
        }
        return editor;
    }
};

QLabel* valueLabel(const QString& name, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setAccessibleName(name);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

MemoryPage::MemoryPage(ProgramContext& context, QWidget* parent)
    : QWidget(parent), m_context(context), m_runner(context)
{
    m_scan = new QPushButton(QStringLiteral("Scan"), this);
    m_tags = new QComboBox(this);
    m_tags->setAccessibleName(QStringLiteral("Tags"));
    m_tags->setPlaceholderText(QStringLiteral("Scan for the tags in the field"));
    m_tags->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    auto* tagRow = new QHBoxLayout;
    tagRow->addWidget(m_scan);
    tagRow->addWidget(m_tags, 1);

    auto* header = new QWidget(this);
    buildHeader(header);

    m_grid = new QTableView(this);
    m_grid->setAccessibleName(QStringLiteral("Blocks"));
    m_grid->setModel(&m_model);
    makeGridAccessible(m_grid);
    m_grid->setItemDelegate(new HexByteDelegate(m_grid));
    m_grid->verticalHeader()->hide();
    m_grid->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().height() + 6);
    m_grid->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::AnyKeyPressed);

    m_undo = new QPushButton(QStringLiteral("Undo"), this);
    m_write = new QPushButton(QStringLiteral("Write"), this);
    m_lock = new QPushButton(QStringLiteral("Lock…"), this);
    m_save = new QPushButton(QStringLiteral("Save…"), this);
    m_compare = new QPushButton(QStringLiteral("Compare…"), this);
    m_restore = new QPushButton(QStringLiteral("Restore…"), this);
    m_progress = new QProgressBar(this);
    m_progress->setAccessibleName(QStringLiteral("Progress"));
    m_progress->hide();
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addWidget(m_undo);
    buttonRow->addWidget(m_write);
    buttonRow->addWidget(m_lock);
    buttonRow->addWidget(m_save);
    buttonRow->addWidget(m_compare);
    buttonRow->addWidget(m_restore);
    buttonRow->addWidget(m_progress, 1);
    buttonRow->addWidget(m_cancel);

    m_status = new QLabel(this);
    m_status->setAccessibleName(QStringLiteral("Status"));
    m_status->setWordWrap(true);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);

    m_ndef = new NdefPanel(this);
    auto* content = new QSplitter(Qt::Horizontal, this);
    content->setChildrenCollapsible(false);
    content->addWidget(m_grid);
    content->addWidget(m_ndef);
    // The grid is the main part: it takes the room the sheet gains.
    content->setStretchFactor(0, 1);
    content->setStretchFactor(1, 0);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(tagRow);
    layout->addWidget(header);
    layout->addWidget(content, 1);
    layout->addLayout(buttonRow);
    layout->addWidget(m_status);

    connect(m_scan, &QPushButton::clicked, this, [this] { scan(); });
    connect(m_tags, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0 && index < static_cast<int>(m_found.size()))
            read(m_found[static_cast<std::size_t>(index)]);
    });
    connect(m_write, &QPushButton::clicked, this, [this] { write(); });
    connect(m_lock, &QPushButton::clicked, this, [this] { lockSelected(); });
    connect(m_undo, &QPushButton::clicked, this, [this] { undo(); });
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
    connect(m_compare, &QPushButton::clicked, this, [this] { compareWithFile(); });
    connect(m_restore, &QPushButton::clicked, this, [this] { restoreFromFile(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_runner.requestStop(); });
    auto* undoKey = new QShortcut(QKeySequence::Undo, this);
    undoKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(undoKey, &QShortcut::activated, this, [this] { undo(); });
    auto* copyKey = new QShortcut(QKeySequence::Copy, m_grid);
    copyKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(copyKey, &QShortcut::activated, this, [this] { copyRows(); });
    // The panel decodes the tag as the grid holds it: as read, and as written since.
    connect(&m_model, &QAbstractItemModel::dataChanged, this, [this] {
        m_ndef->showTag(m_model.tag());
        updateButtons();
    });
    connect(&m_model, &QAbstractItemModel::modelReset, this, [this] {
        m_ndef->showTag(m_model.tag());
        updateButtons();
    });
    m_ndef->setEditsChanged([this] { updateButtons(); });
    m_ndef->setFormatAction([this] { formatForNdef(); });
    connect(m_grid->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { updateButtons(); });
    showHeader();
    updateButtons();
}

void MemoryPage::buildHeader(QWidget* header)
{
    m_uid = valueLabel(QStringLiteral("UID"), header);
    m_tagName = valueLabel(QStringLiteral("Tag"), header);
    m_dsfid = valueLabel(QStringLiteral("DSFID"), header);
    m_afi = valueLabel(QStringLiteral("AFI"), header);
    m_geometry = valueLabel(QStringLiteral("Blocks"), header);
    m_memory = valueLabel(QStringLiteral("Memory"), header);
    auto* layout = new QGridLayout(header);
    layout->setContentsMargins(0, 0, 0, 0);
    const std::pair<const char*, QLabel*> fields[] = {
        {"UID:", m_uid}, {"Tag:", m_tagName},     {"DSFID:", m_dsfid},
        {"AFI:", m_afi}, {"Blocks:", m_geometry}, {"Memory:", m_memory},
    };
    int place = 0;
    for (const auto& [caption, value] : fields) {
        auto* label = new QLabel(QLatin1String(caption), header);
        label->setBuddy(value);
        layout->addWidget(label, place / 2, (place % 2) * 2);
        layout->addWidget(value, place / 2, (place % 2) * 2 + 1);
        ++place;
    }
    layout->setColumnStretch(1, 1);
    layout->setColumnStretch(3, 1);
}

template <class Work, class Done> void MemoryPage::run(Work work, Done done)
{
    const bool started = m_runner.start(
        std::move(work),
        [this](tagops::Step step, int units, int total) { progress(step, units, total); },
        [this, done = std::move(done)](const auto& result) {
            m_working = false;
            m_progress->hide();
            updateButtons(); // as idle already under a box that the outcome shows
            done(result);
            updateButtons();
        });
    if (!started) {
        say(QStringLiteral("Busy: another piece of work is running on the reader"));
        return;
    }
    m_working = true;
    m_progressDone = 0;
    m_progressTotal = 0;
    m_progress->setRange(0, 0);
    m_progress->setFormat(QString());
    m_progress->show();
    updateButtons();
}

void MemoryPage::progress(tagops::Step step, int done, int total)
{
    m_progressDone = done;
    m_progressTotal = total;
    m_progress->setRange(0, total);
    m_progress->setValue(done);
    m_progress->setFormat(step == tagops::Step::ReadInformation
                              ? QStringLiteral("system information")
                              : QStringLiteral("block %1 of %2").arg(done).arg(total));
}

void MemoryPage::updateButtons()
{
    const bool idle = !m_working;
    const bool shown = m_model.tag().has_value();
    m_scan->setEnabled(idle);
    m_tags->setEnabled(idle && !m_found.empty());
    m_undo->setEnabled(idle && m_model.edited());
    m_write->setEnabled(idle && (m_model.edited() || m_ndef->edited()));
    m_lock->setEnabled(idle && shown && !selectedRows().isEmpty());
    m_save->setEnabled(idle && shown);
    m_compare->setEnabled(idle && shown);
    m_restore->setEnabled(idle && shown);
    m_cancel->setEnabled(m_working);
    m_model.setEditable(idle);
    m_ndef->setWorking(m_working);
}

void MemoryPage::showHeader()
{
    const std::optional<tagops::TagImage>& tag = m_model.tag();
    if (!tag) {
        for (QLabel* label : {m_uid, m_tagName, m_dsfid, m_afi, m_geometry, m_memory})
            label->clear();
        return;
    }
    m_uid->setText(fromUtf8(reader::isoText(tag->uid)));
    m_tagName->setText(fromUtf8(tagops::tagTitle(tagops::tagNames(tag->uid, tag->icReference))));
    m_dsfid->setText(byteText(tag->dsfid));
    m_afi->setText(byteText(tag->afi));
    m_geometry->setText(count(tag->blockCount(), "block", "blocks") +
                        QStringLiteral(" of %1 bytes").arg(tag->blockSize));
    m_memory->setText(count(tag->blockCount() * tag->blockSize, "byte", "bytes"));
}

void MemoryPage::say(const QString& status)
{
    m_status->setText(status);
    // Its name says what the line is; assistive technology reads the text here.
    m_status->setAccessibleDescription(status);
}

void MemoryPage::fail(const QString& status, const tagops::EngineFailure& failure)
{
    say(status);
    using Kind = tagops::EngineFailure::Kind;
    const QString detail = fromUtf8(failure.message);
    if (failure.kind == Kind::DeviceGone)
        CWnd(this).MessageBox(kPortGoneText, QString(), MB_OK | MB_ICONEXCLAMATION);
    else if (failure.kind == Kind::TagGone)
        CWnd(this).MessageBox(
            QStringLiteral("The tag has left the reader's field (%1).").arg(detail), QString(),
            MB_OK | MB_ICONEXCLAMATION);
}

QList<int> MemoryPage::selectedRows() const
{
    std::set<int> rows;
    for (const QModelIndex& index : m_grid->selectionModel()->selectedIndexes())
        rows.insert(index.row());
    return QList<int>(rows.begin(), rows.end());
}

void MemoryPage::scan()
{
    say(QStringLiteral("Scanning…"));
    run([](reader::ReaderClient& client,
           const tagops::EngineControl&) { return client.inventoryAll(); },
        [this](const reader::Expected<std::vector<reader::TagSighting>>& found) {
            scanned(found);
        });
}

void MemoryPage::scanned(const reader::Expected<std::vector<reader::TagSighting>>& found)
{
    m_found.clear();
    {
        const QSignalBlocker quiet(m_tags);
        m_tags->clear();
        if (found)
            for (const reader::TagSighting& sighting : *found) {
                m_found.push_back(sighting.uid);
                m_tags->addItem(fromUtf8(reader::isoText(sighting.uid)) + QStringLiteral("  ") +
                                fromUtf8(tagops::tagTitle(tagops::tagNames(sighting.uid))));
            }
        m_tags->setCurrentIndex(-1);
    }
    if (!found) {
        const tagops::EngineFailure failure = tagops::failureOf(found.error(), "scanning");
        fail(fromUtf8(failure.message), failure);
        return;
    }
    if (m_found.empty()) {
        m_tags->setPlaceholderText(QStringLiteral("No tag in the field"));
        say(QStringLiteral("No tag in the field"));
    } else if (m_found.size() == 1) {
        m_tags->setCurrentIndex(0); // the one tag is read at once
    } else {
        m_tags->setPlaceholderText(QStringLiteral("Choose a tag"));
        say(count(static_cast<int>(m_found.size()), "tag", "tags") +
            QStringLiteral(" in the field: choose one"));
    }
}

bool MemoryPage::editsDropped()
{
    std::vector<int> edited;
    for (const tagops::Change& change : m_model.edits())
        edited.push_back(change.item.block);
    const bool records = m_ndef->edited();
    if (edited.empty() && !records)
        return true;
    QString held = edited.empty() ? QStringLiteral("the records") : blocksText(edited);
    if (!edited.empty() && records)
        held += QStringLiteral(" and the records");
    held[0] = held[0].toUpper();
    const bool one = edited.size() == 1 && !records;
    const QString question = QStringLiteral("%1 %2 edits not written. Read a tag and drop them?")
                                 .arg(held, one ? QStringLiteral("holds") : QStringLiteral("hold"));
    if (CWnd(this).MessageBox(question, QString(),
                              MB_OKCANCEL | MB_DEFBUTTON2 | MB_ICONEXCLAMATION) != IDOK)
        return false;
    m_ndef->dropEdits();
    return true;
}

void MemoryPage::read(const reader::Uid& uid)
{
    if (!editsDropped()) {
        const QSignalBlocker quiet(m_tags);
        const auto shown = std::find(m_found.begin(), m_found.end(), m_model.tag()->uid);
        m_tags->setCurrentIndex(shown == m_found.end() ? -1
                                                       : static_cast<int>(shown - m_found.begin()));
        say(QStringLiteral("The edits are kept; nothing read"));
        return;
    }
    m_model.show(std::nullopt);
    showHeader();
    say(QStringLiteral("Reading %1…").arg(fromUtf8(reader::isoText(uid))));
    run(
        [uid](reader::ReaderClient& client, const tagops::EngineControl& control) {
            return tagops::readTag(client, uid, control);
        },
        [this](const tagops::TagReading& reading) { readDone(reading); });
}

void MemoryPage::readDone(const tagops::TagReading& reading)
{
    if (!reading.image) {
        const tagops::EngineFailure& failure = reading.image.error();
        if (failure.kind == tagops::EngineFailure::Kind::Stopped)
            say(QStringLiteral("Reading stopped: %1 of %2 blocks read, none shown")
                    .arg(m_progressTotal > 0 ? m_progressDone : 0)
                    .arg(m_progressTotal));
        else
            fail(fromUtf8(failure.message), failure);
        return;
    }
    m_model.show(*reading.image);
    showHeader();
    say(count(reading.image->blockCount(), "block", "blocks") + QStringLiteral(" read"));
}

void MemoryPage::write()
{
    if (m_ndef->edited()) {
        if (m_model.edited()) {
            say(QStringLiteral("Nothing written: the blocks and the records both hold edits, "
                               "which are not written together; undo the one or the other "
                               "first"));
            return;
        }
        writeRecords();
        return;
    }
    tagops::Plan plan;
    for (tagops::Change& change : m_model.edits())
        plan.groups.push_back({std::move(change)});
    apply(std::move(plan), writtenSummary);
}

void MemoryPage::lockSelected()
{
    std::vector<int> blocks;
    for (int row : selectedRows())
        if (!m_model.tag()->blocks[static_cast<std::size_t>(row)].locked)
            blocks.push_back(m_model.blockOf(row));
    if (blocks.empty()) {
        say(QStringLiteral("The selected blocks are locked already"));
        return;
    }
    // A lock keeps what the tag holds: an edit of a block locked would never
    // reach it.
    std::vector<int> edited;
    for (const tagops::Change& change : m_model.edits())
        if (std::find(blocks.begin(), blocks.end(), change.item.block) != blocks.end())
            edited.push_back(change.item.block);
    if (!edited.empty()) {
        say(QStringLiteral("Nothing locked: write or undo the edits of %1 first")
                .arg(blocksText(edited)));
        return;
    }
    const QString question =
        QStringLiteral("Lock %1 for good? This cannot be undone.").arg(blocksText(blocks));
    if (CWnd(this).MessageBox(question, QString(),
                              MB_OKCANCEL | MB_DEFBUTTON2 | MB_ICONEXCLAMATION) != IDOK) {
        say(QStringLiteral("Nothing locked"));
        return;
    }
    tagops::Plan plan;
    plan.lockedBeforeCounts = true;
    for (int block : blocks)
        plan.groups.push_back({tagops::Change::lockOf(tagops::Item::blockAt(block))});
    apply(std::move(plan), lockedSummary);
}

void MemoryPage::apply(tagops::Plan plan, Summary summary)
{
    const tagops::TagImage& tag = *m_model.tag();
    const tagops::Target target{tag.uid, *reader::tagTypeOf(tag.icManufacturer()), tag.blockSize};
    say(QStringLiteral("Working on %1…").arg(fromUtf8(reader::isoText(tag.uid))));
    run(
        [target, plan = std::move(plan)](reader::ReaderClient& client,
                                         const tagops::EngineControl& control) {
            return tagops::applyChanges(client, target, plan, control);
        },
        [this, summary](const tagops::Applied& result) { applied(result, summary); });
}

void MemoryPage::applied(const tagops::Applied& result, Summary summary)
{
    for (const tagops::Change& change : result.verified)
        m_model.applied(change);
    for (const tagops::Change& change : result.lockedBefore)
        m_model.applied(change);
    const int verified = static_cast<int>(result.verified.size() + result.lockedBefore.size());
    QString status = summary(verified);
    if (!result.stop) {
        say(status);
        return;
    }
    status += QStringLiteral("; ") + fromUtf8(result.stop->message);
    if (result.stop->kind == tagops::EngineFailure::Kind::Stopped)
        say(status);
    else
        fail(status, *result.stop);
}

void MemoryPage::undo()
{
    if (m_working)
        return;
    // Ctrl+Z takes back the edits of the part that has the focus.
    if (m_ndef->isAncestorOf(QApplication::focusWidget()))
        m_ndef->undo();
    else
        m_model.undo();
}

void MemoryPage::writeRecords()
{
    const tagops::TagImage& tag = *m_model.tag();
    const std::vector<tagops::Record>& records = m_ndef->records();
    const protocol::Bytes message = tagops::encodeMessage(records);
    // Refused on the memory shown, before anything is sent; planned again on
    // the tag as it is when the work runs.
    if (const auto planned = tagops::planNdefUpdate(memoryOf(tag), tag.blockSize, message);
        !planned) {
        say(QStringLiteral("Nothing written: %1").arg(fromUtf8(planned.error().message)));
        return;
    }
    const QString written = records.empty()
                                ? QStringLiteral("An empty NDEF message")
                                : count(static_cast<int>(records.size()), "record", "records");
    runNdef(
        [message](reader::ReaderClient& client, const reader::Uid& uid,
                  const tagops::EngineControl& control) {
            return tagops::planNdefWriteOnTag(client, uid, message, control);
        },
        written, QStringLiteral("Nothing written"));
}

void MemoryPage::formatForNdef()
{
    const tagops::TagImage& tag = *m_model.tag();
    // What the format plan of the tag writes over the memory shown: the
    // feature it sets is the one that plan sets.
    std::vector<int> blocks;
    for (const tagops::BlockWrite& write :
         tagops::planNdefFormat(memoryOf(tag), tag.blockSize, tagops::kCcReadMultiple))
        blocks.push_back(write.block);
    std::sort(blocks.begin(), blocks.end());
    const QString question =
        QStringLiteral("Format %1 for NDEF? It writes a capability container for %2 and an empty "
                       "NDEF message in %3.")
            .arg(fromUtf8(reader::isoText(tag.uid)),
                 count(tag.blockCount() * tag.blockSize, "byte", "bytes"), blocksText(blocks));
    if (CWnd(this).MessageBox(question, QString(),
                              MB_OKCANCEL | MB_DEFBUTTON2 | MB_ICONEXCLAMATION) != IDOK) {
        say(QStringLiteral("Nothing formatted"));
        return;
    }
    if (!editsDropped()) {
        say(QStringLiteral("The edits are kept; nothing formatted"));
        return;
    }
    runNdef(
        [](reader::ReaderClient& client, const reader::Uid& uid,
           const tagops::EngineControl& control) {
            return tagops::planNdefFormatOnTag(client, uid, false, control);
        },
        QStringLiteral("A capability container and an empty NDEF message"),
        QStringLiteral("Nothing formatted"));
}

template <class Planner>
void MemoryPage::runNdef(Planner plan, const QString& written, const QString& nothing)
{
    const reader::Uid uid = m_model.tag()->uid;
    say(QStringLiteral("Working on %1…").arg(fromUtf8(reader::isoText(uid))));
    run(
        [uid, plan = std::move(plan)](reader::ReaderClient& client,
                                      const tagops::EngineControl& control) {
            NdefWork work{plan(client, uid, control), {}, {}};
            if (!work.change)
                return work;
            work.applied =
                tagops::applyChanges(client, work.change->target, work.change->plan, control);
            if (work.applied.ok())
                work.reading = tagops::readTag(client, uid, control);
            return work;
        },
        [this, written, nothing](const NdefWork& work) { ndefDone(work, written, nothing); });
}

void MemoryPage::ndefDone(const NdefWork& work, const QString& written, const QString& nothing)
{
    if (!work.change) {
        const tagops::EngineFailure& failure = work.change.error().failure;
        fail(QStringLiteral("%1: %2").arg(nothing, fromUtf8(failure.message)), failure);
        return;
    }
    if (work.reading && work.reading->image) {
        m_model.show(*work.reading->image);
        showHeader();
    } else {
        // The grid keeps the tag as read before, with what was written since.
        for (const tagops::Change& change : work.applied.verified)
            m_model.applied(change);
    }
    if (!work.applied.ok()) {
        std::set<int> blocks;
        for (const tagops::Change& change : work.applied.verified)
            blocks.insert(change.item.block);
        const QString status = writtenSummary(static_cast<int>(blocks.size())) +
                               QStringLiteral("; ") + fromUtf8(work.applied.stop->message);
        if (work.applied.stop->kind == tagops::EngineFailure::Kind::Stopped)
            say(status);
        else
            fail(status, *work.applied.stop);
        return;
    }
    QString status = work.change->written.empty()
                         ? QStringLiteral("The tag holds it already: nothing written")
                         : QStringLiteral("%1 written and verified in %2")
                               .arg(written, blocksText(work.change->written));
    if (work.reading && !work.reading->image)
        status += QStringLiteral("; the tag could not be read again: ") +
                  fromUtf8(work.reading->image.error().message);
    say(status);
}

void MemoryPage::save()
{
    const tagops::TagImage& tag = *m_model.tag();
    QString chosenFilter;
    const QString name = dlg::modalUi().saveFileName(
        {QStringLiteral("Save"), fromUtf8(reader::isoText(tag.uid)) + QStringLiteral(".json"),
         saveFilters(), &chosenFilter},
        topLevelWidget());
    if (name.isEmpty())
        return;
    const SaveFormat format = saveFormatOf(chosenFilter, name);
    if (const std::optional<tagops::FileError> error =
            writeSaved(name.toStdString(), tag, format)) {
        say(QStringLiteral("Nothing saved: %1").arg(fromUtf8(error->message)));
        return;
    }
    say(count(tag.blockCount(), "block", "blocks") +
        QStringLiteral(" saved to %1 (%2)").arg(name, savedFormatName(format)));
}

std::optional<MemoryPage::ChosenImage> MemoryPage::chooseImageFile(const QString& title,
                                                                   const QString& nothing)
{
    const QString name = dlg::modalUi().openFileName({title, kOpenFilters}, topLevelWidget());
    if (name.isEmpty())
        return std::nullopt;
    auto read = tagops::readAnyImageFile(name.toStdString());
    if (!read) {
        say(QStringLiteral("%1: %2").arg(nothing, fromUtf8(read.error().message)));
        return std::nullopt;
    }
    return ChosenImage{name, std::move(read->imported.image)};
}

void MemoryPage::compareWithFile()
{
    const std::optional<ChosenImage> chosen =
        chooseImageFile(QStringLiteral("Compare with a file"), QStringLiteral("Nothing compared"));
    if (!chosen)
        return;
    const tagops::Comparison comparison = tagops::compare(chosen->image, *m_model.tag());
    m_model.markDifferences(comparison.blocks);
    say(comparisonText(comparison));
}

void MemoryPage::restoreFromFile()
{
    const std::optional<ChosenImage> chosen =
        chooseImageFile(QStringLiteral("Restore from a file"), QStringLiteral("Nothing restored"));
    if (!chosen)
        return;
    const QString& name = chosen->name;
    const tagops::TagImage& image = chosen->image;
    const tagops::TagImage& tag = *m_model.tag();
    const auto plan = tagops::planRestore(image, tag, kRestoreOptions);
    if (!plan) {
        say(QStringLiteral("Nothing restored: %1").arg(fromUtf8(plan.error().message)));
        return;
    }
    const QString question = QStringLiteral("Restore %1 to %2? %3")
                                 .arg(name, fromUtf8(reader::isoText(tag.uid)), planText(*plan));
    if (CWnd(this).MessageBox(question, QString(),
                              MB_OKCANCEL | MB_DEFBUTTON2 | MB_ICONEXCLAMATION) != IDOK) {
        say(QStringLiteral("Nothing restored"));
        return;
    }
    if (!editsDropped()) {
        say(QStringLiteral("The edits are kept; nothing restored"));
        return;
    }
    const reader::Uid uid = tag.uid;
    say(QStringLiteral("Restoring %1…").arg(fromUtf8(reader::isoText(uid))));
    run(
        [uid, image](reader::ReaderClient& client, const tagops::EngineControl& control) {
            Restored result{tagops::restore(client, uid, image, kRestoreOptions, control), {}};
            if (result.outcome.ok())
                result.reading = tagops::readTag(client, uid, control);
            return result;
        },
        [this, image](const Restored& result) { restored(result, image); });
}

void MemoryPage::restored(const Restored& result, const tagops::TagImage& image)
{
    const tagops::RestoreReport& report = result.outcome.report;
    if (result.reading && result.reading->image) {
        m_model.show(*result.reading->image);
        showHeader();
    } else {
        // The grid keeps the tag as read before, with what was written since.
        const tagops::RestorePlan done{
            report.written, {}, {}, report.afiWritten, report.dsfidWritten};
        for (const tagops::Change& change : tagops::changesOf(done, image))
            if (change.item.kind == tagops::Item::Kind::Block)
                m_model.applied(change);
    }
    QString status = restoredText(report);
    if (result.outcome.ok()) {
        if (!report.skipped.empty())
            status += QStringLiteral(", %1 skipped (locked)").arg(blocksText(report.skipped));
        if (result.reading && !result.reading->image)
            say(status + QStringLiteral("; the tag could not be read again: ") +
                fromUtf8(result.reading->image.error().message));
        else
            say(status);
        return;
    }
    const tagops::EngineFailure& failure = *result.outcome.failure;
    const QString stopped =
        QStringLiteral("Restore stopped: %1; %2").arg(status, fromUtf8(failure.message));
    if (failure.kind == tagops::EngineFailure::Kind::Stopped)
        say(stopped);
    else
        fail(stopped, failure);
}

void MemoryPage::copyRows()
{
    const QList<int> rows = selectedRows();
    if (!rows.isEmpty())
        QGuiApplication::clipboard()->setText(m_model.rowsText(rows));
}

} // namespace views
