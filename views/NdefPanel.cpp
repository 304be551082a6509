/*
 * Shows a tag's NDEF message as an editable list of records, with one status line and a set of
 * buttons that follow it. showTag joins the tag's blocks into one run of bytes, and decode turns
 * those into a state and a list of records for the model. The model's signals come back through
 * modelChanged to updateControls, which works out the line and the buttons afresh. Edits stay in
 * the model and nothing here writes to the tag; m_state and m_working decide whether editing is
 * allowed, so a change to either must be followed by updateControls.
 */
#include "views/NdefPanel.h"

#include "tagops/NdefRecords.h"
#include "tagops/NdefTag.h"

#include <QAbstractItemView>
#include <QGridLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <string>
#include <utility>

namespace views {

namespace {

QString recordsText(std::size_t records)
{
    return records == 1 ? QStringLiteral("1 record") : QStringLiteral("%1 records").arg(records);
}

} // namespace

// Joins the blocks in list order, so an offset in the result is a tag address only when the image
// starts at block 0: with 4-byte blocks, block 2 then begins at byte 8. No block numbers are
// looked at here; showTag checks the start.
protocol::Bytes memoryOf(const tagops::TagImage& image)
{
    protocol::Bytes memory;
    for (const tagops::Block& block : image.blocks)
        memory.insert(memory.end(), block.data.begin(), block.data.end());
    return memory;
}

NdefPanel::NdefPanel(QWidget* parent) : QWidget(parent)
{
    m_line = new QLabel(this);
    m_line->setAccessibleName(QStringLiteral("NDEF"));
    m_line->setWordWrap(true);
    m_line->setTextInteractionFlags(Qt::TextSelectableByMouse);

    m_table = new QTableView(this);
    m_table->setAccessibleName(QStringLiteral("Records"));
    m_table->setModel(&m_model);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 6);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setWordWrap(false);
    m_table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                             QAbstractItemView::AnyKeyPressed);

    m_addUri = new QPushButton(QStringLiteral("Add URI"), this);
    m_addText = new QPushButton(QStringLiteral("Add Text"), this);
    m_remove = new QPushButton(QStringLiteral("Remove"), this);
    m_undo = new QPushButton(QStringLiteral("Undo Record"), this);
    m_formatButton = new QPushButton(QStringLiteral("Format for NDEF…"), this);
    for (QPushButton* button : {m_addUri, m_addText, m_remove, m_undo, m_formatButton})
        button->setAccessibleName(button->text());
    auto* buttons = new QGridLayout;
    buttons->addWidget(m_addUri, 0, 0);
    buttons->addWidget(m_addText, 0, 1);
    buttons->addWidget(m_remove, 1, 0);
    buttons->addWidget(m_undo, 1, 1);
    buttons->addWidget(m_formatButton, 2, 0, 1, 2);

    auto* title = new QLabel(QStringLiteral("NDEF message"), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(title);
    layout->addWidget(m_line);
    layout->addWidget(m_table, 1);
    layout->addLayout(buttons);

    // A refused edit replaces the status line until the model next changes, when modelChanged
    // clears it. A mere change of selection leaves it standing.
    m_model.setRefusalSink([this](const QString& why) {
        m_refusal = why;
        updateControls();
    });
    connect(m_addUri, &QPushButton::clicked, this,
            [this] { addRecord(*tagops::uriRecord("https://")); });
    connect(m_addText, &QPushButton::clicked, this,
            [this] { addRecord(*tagops::textRecord("en", "")); });
    connect(m_remove, &QPushButton::clicked, this, [this] { removeSelected(); });
    connect(m_undo, &QPushButton::clicked, this, [this] { undo(); });
    connect(m_formatButton, &QPushButton::clicked, this, [this] {
        if (m_format)
            m_format();
    });
    connect(&m_model, &QAbstractItemModel::modelReset, this, [this] { modelChanged(); });
    connect(&m_model, &QAbstractItemModel::rowsInserted, this, [this] { modelChanged(); });
    connect(&m_model, &QAbstractItemModel::rowsRemoved, this, [this] { modelChanged(); });
    connect(&m_model, &QAbstractItemModel::dataChanged, this, [this] { modelChanged(); });
    // Must come after setModel, which gives the table a new selection model; a connection made
    // earlier would miss this one.
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { updateControls(); });
    updateControls();
}

void NdefPanel::showTag(const std::optional<tagops::TagImage>& tag)
{
    std::optional<protocol::Bytes> memory;
    // The capability container lies at the start of memory, so an image that begins at a later
    // block cannot be decoded and counts as no tag.
    if (tag && tag->firstBlock == 0)
        memory = memoryOf(*tag);
    // The same bytes read again change nothing: edits, undo steps and a refusal on show all stay.
    if (memory == m_memory)
        return;
    m_memory = std::move(memory);
    decode(true);
}

// Sets m_state and m_fault before touching the model, because the model's signals lead to
// updateControls, which reads both. The line and buttons are not refreshed directly here.
void NdefPanel::decode(bool keepEdits)
{
    std::vector<tagops::Record> records;
    m_fault.clear();
    if (!m_memory) {
        m_state = State::NoTag;
    } else if (const auto ndef = tagops::decodeTag(*m_memory)) {
        // Any write access other than 0 makes the message read-only in this panel.
        m_state = ndef->area.cc.writeAccess == 0 ? State::Message : State::ReadOnly;
        records = ndef->records;
    } else {
        using Kind = tagops::NdefError::Kind;
        switch (ndef.error().kind) {
        case Kind::NoCapabilityContainer:
            m_state = State::NoContainer;
            break;
        case Kind::NoMessage:
            m_state = State::NoMessage;
            break;
        default:
            m_state = State::Damaged;
            m_fault = QString::fromStdString(ndef.error().message);
            break;
        }
    }
    const bool writable = m_state == State::Message || m_state == State::NoMessage;
    // Edits are carried over only to a tag that can take them. If the new bytes are read-only,
    // damaged or without a container, the records just decoded replace the list, even when
    // keepEdits is true.
    if (keepEdits && writable && m_model.edited())
        m_model.rebase(std::move(records));
    else
        m_model.show(std::move(records));
}

void NdefPanel::dropEdits()
{
    // Decodes the bytes already held, so the list returns to what was last read without another
    // read of the tag.
    decode(false);
}

void NdefPanel::setWorking(bool working)
{
    m_working = working;
    updateControls();
}

bool NdefPanel::undo()
{
    // While work is running the model is not touched and the answer is false.
    return !m_working && m_model.undo();
}

void NdefPanel::addRecord(tagops::Record record)
{
    const QModelIndex value =
        m_model.index(m_model.add(std::move(record)), NdefRecordsModel::ValueColumn);
    // The new row becomes current and its value cell opens at once, so the user can type straight
    // over the starting text.
    m_table->setCurrentIndex(value);
    m_table->edit(value);
}

void NdefPanel::removeSelected()
{
    const QModelIndexList rows = m_table->selectionModel()->selectedRows();
    if (!rows.isEmpty())
        m_model.remove(rows.front().row());
}

void NdefPanel::modelChanged()
{
    m_refusal.clear();
    updateControls();
    if (m_editsChanged)
        m_editsChanged();
}

void NdefPanel::updateControls()
{
    const bool editable = !m_working && (m_state == State::Message || m_state == State::NoMessage);
    m_model.setEditable(editable);
    m_addUri->setEnabled(editable);
    m_addText->setEnabled(editable);
    m_remove->setEnabled(editable && m_table->selectionModel()->hasSelection());
    m_undo->setEnabled(!m_working && m_model.canUndo());
    // Formatting is offered only where no container was found; a damaged area does not enable it.
    m_formatButton->setEnabled(!m_working && m_state == State::NoContainer);
    const QString line = m_refusal.isEmpty() ? stateText() : m_refusal;
    m_line->setText(line);
    // Its name says what the line is; assistive technology reads the text here.
    m_line->setAccessibleDescription(line);
}

QString NdefPanel::stateText() const
{
    const std::size_t records = m_model.records().size();
    // Edits come before the state, so the count is that of the edited list: one record read and
    // two added gives "3 records, edited: …".
    if (m_model.edited())
        return recordsText(records) + QStringLiteral(", edited: Write puts them on the tag");
    switch (m_state) {
    case State::NoTag:
        return QStringLiteral("No tag read");
    case State::NoContainer:
        return QStringLiteral("No capability container: the tag holds no NDEF message. Format it "
                              "for NDEF to add records.");
    case State::Damaged:
        return QStringLiteral("The NDEF area cannot be read: %1. Nothing is listed or written "
                              "over it here.")
            .arg(m_fault);
    case State::NoMessage:
        return QStringLiteral("The NDEF area holds no message: add records, then Write");
    case State::ReadOnly:
        return recordsText(records) + QStringLiteral("; the NDEF message is read-only");
    case State::Message:
        break;
    }
    // A message that decodes to zero records is worded differently from NoMessage, where the area
    // has no message at all.
    return records == 0 ? QStringLiteral("The NDEF message is empty: add records, then Write")
                        : recordsText(records);
}

} // namespace views
