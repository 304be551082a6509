/*
 * Presents NDEF records as an editable Qt table and keeps track of which rows differ from the tag.
 * Two lists are held side by side, the records as last read and the records as edited, with a
 * stack of earlier edited lists for undo. An edit, an addition or a removal first pushes the
 * current list onto that stack, then changes it and recomputes the row marks before the views are
 * told the change is complete. Display text is derived from the records on each request, so
 * nothing shown is cached except the marks.
 */
#include "views/NdefRecordsModel.h"

#include "tagops/NdefRecords.h"

#include <QBrush>
#include <QColor>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

namespace views {

namespace {

const QColor kEditedMark(0xFF, 0xE0, 0x80);

// A record's type for people: as text when it is printable ASCII, else in hex.
QString typeText(const protocol::Bytes& type)
{
    // An empty type passes this test and yields an empty string. A type of bytes 01 AB fails it
    // and becomes "0x01AB".
    const bool printable = std::all_of(
        type.begin(), type.end(), [](std::uint8_t byte) { return byte >= 0x20 && byte < 0x7F; });
    if (printable)
        return QString::fromLatin1(reinterpret_cast<const char*>(type.data()),
                                   static_cast<qsizetype>(type.size()));
    QString hex;
    for (std::uint8_t byte : type)
        hex += QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
    return QStringLiteral("0x") + hex;
}

QString sizeText(std::size_t bytes)
{
    return QStringLiteral("%1 %2").arg(bytes).arg(bytes == 1 ? QStringLiteral("byte")
                                                             : QStringLiteral("bytes"));
}

// What a record is, and what it holds, for people.
struct Shown {
    QString kind;
    QString language;
    QString value;
};

// The decoders are tried from the most specific result down: URI, text, Smart Poster, then the
// bare TNF. A Smart Poster has to be caught before the switch, or it would be listed under its TNF
// with its type and size instead.
Shown shownOf(const tagops::Record& record)
{
    using tagops::Tnf;
    if (const std::optional<std::string> uri = tagops::uriOf(record))
        return {QStringLiteral("URI"), {}, QString::fromStdString(*uri)};
    if (const std::optional<tagops::Text> text = tagops::textOf(record))
        return {QStringLiteral("Text"), QString::fromStdString(text->language),
                QString::fromStdString(text->text)};
    const QString typed =
        typeText(record.type) + QStringLiteral(", ") + sizeText(record.payload.size());
    if (tagops::isSmartPoster(record))
        return {QStringLiteral("Smart Poster"), {}, sizeText(record.payload.size())};
    switch (record.tnf) {
    case Tnf::Empty:
        return {QStringLiteral("Empty"), {}, {}};
    case Tnf::WellKnown:
        return {QStringLiteral("Well-known"), {}, typed};
    case Tnf::Mime:
        return {QStringLiteral("MIME"), {}, typed};
    case Tnf::AbsoluteUri:
        return {QStringLiteral("Absolute URI"), {}, typed};
    case Tnf::External:
        return {QStringLiteral("External"), {}, typed};
    case Tnf::Unknown:
    case Tnf::Unchanged:
    case Tnf::Reserved:
        break;
    }
    // Only the TNF number and the payload size are given here; the type is left out.
    return {QStringLiteral("TNF %1").arg(static_cast<int>(record.tnf)),
            {},
            sizeText(record.payload.size())};
}

// `record`, a URI or a text, with the value of `column` as typed.
protocol::Expected<tagops::Record, std::string> remade(const tagops::Record& record, int column,
                                                       const std::string& typed)
{
    // The record must be a URI or a text, which setData() ensures through flags(). The field not
    // being edited is taken from the present record: typing "de" in the language column of a text
    // "Hi" builds textRecord("de", "Hi").
    if (const std::optional<tagops::Text> text = tagops::textOf(record))
        return column == NdefRecordsModel::LanguageColumn
                   ? tagops::textRecord(typed, text->text)
                   : tagops::textRecord(text->language, typed);
    return tagops::uriRecord(typed);
}

} // namespace

void NdefRecordsModel::show(std::vector<tagops::Record> records)
{
    beginResetModel();
    m_read = std::move(records);
    // A copy, so that later edits leave the list as read untouched for comparison.
    m_records = m_read;
    m_undo.clear();
    markEdits();
    endResetModel();
}

void NdefRecordsModel::rebase(std::vector<tagops::Record> records)
{
    beginResetModel();
    m_read = std::move(records);
    // Edits the tag now holds are written: they are no longer undone.
    if (m_records == m_read)
        m_undo.clear();
    markEdits();
    endResetModel();
}

void NdefRecordsModel::setEditable(bool editable)
{
    // This gates flags(), and through it setData(). add(), remove() and undo() do not look at it,
    // so the caller has to hold those back itself.
    m_editable = editable;
}

int NdefRecordsModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and cells of a table have no children.
    return parent.isValid() ? 0 : static_cast<int>(m_records.size());
}

int NdefRecordsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant NdefRecordsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const auto row = static_cast<std::size_t>(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: {
        const Shown shown = shownOf(m_records[row]);
        switch (index.column()) {
        case KindColumn:
            return shown.kind;
        case LanguageColumn:
            return shown.language;
        case ValueColumn:
            return shown.value;
        default:
            return {};
        }
    }
    case Qt::ToolTipRole: // a value longer than its column
        return index.column() == ValueColumn ? QVariant(shownOf(m_records[row]).value) : QVariant();
    case Qt::BackgroundRole:
        return m_rowEdited[row] ? QVariant(QBrush(kEditedMark)) : QVariant();
    case Qt::AccessibleDescriptionRole:
        return m_rowEdited[row] ? QVariant(QStringLiteral("edited, not written")) : QVariant();
    default:
        return {};
    }
}

QVariant NdefRecordsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return {};
    switch (section) {
    case KindColumn:
        return QStringLiteral("Kind");
    case LanguageColumn:
        return QStringLiteral("Language");
    case ValueColumn:
        return QStringLiteral("Value");
    default:
        return {};
    }
}

Qt::ItemFlags NdefRecordsModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (!m_editable || !index.isValid() || index.row() >= rowCount())
        return flags;
    const tagops::Record& record = m_records[static_cast<std::size_t>(index.row())];
    // Editability follows from whether the payload decodes as a URI or a text, not from the TNF
    // alone.
    const bool uri = tagops::uriOf(record).has_value();
    const bool text = tagops::textOf(record).has_value();
    if ((index.column() == ValueColumn && (uri || text)) ||
        (index.column() == LanguageColumn && text))
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool NdefRecordsModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // The flags check also rejects an invalid index or a row past the end, so the row can be used
    // unchecked below.
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    const auto row = static_cast<std::size_t>(index.row());
    const tagops::Record& record = m_records[row];
    auto made = remade(record, index.column(), value.toString().toStdString());
    if (!made) {
        if (m_refused)
            m_refused(QStringLiteral("Not taken: %1").arg(QString::fromStdString(made.error())));
        return false;
    }
    // The remade record is built from the value, text and language only, so the id is carried
    // over, and before the comparison, or an unchanged record with an id would count as an edit.
    made->id = record.id;
    // Confirming a cell without changing it succeeds but adds no undo step.
    if (*made == record)
        return true;
    remember();
    m_records[row] = std::move(*made);
    markEdits();
    // The whole row is announced, since the mark colours each of its cells, not just the one
    // edited.
    emit dataChanged(this->index(index.row(), 0), this->index(index.row(), ColumnCount - 1));
    return true;
}

int NdefRecordsModel::add(tagops::Record record)
{
    const int row = rowCount();
    remember();
    beginInsertRows({}, row, row);
    m_records.push_back(std::move(record));
    // The marks must have an entry for the new row before endInsertRows(), because views may then
    // ask data() for it.
    markEdits();
    endInsertRows();
    return row;
}

void NdefRecordsModel::remove(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    remember();
    beginRemoveRows({}, row, row);
    m_records.erase(m_records.begin() + row);
    markEdits();
    endRemoveRows();
    // What stands out behind the row may have changed with it.
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1));
}

bool NdefRecordsModel::undo()
{
    if (m_undo.empty())
        return false;
    // A reset is used because the earlier list may have a different number of rows.
    beginResetModel();
    m_records = std::move(m_undo.back());
    m_undo.pop_back();
    markEdits();
    endResetModel();
    return true;
}

void NdefRecordsModel::remember()
{
    // Keeps a full copy of the list, so it has to run before the change; each call makes one undo
    // step.
    m_undo.push_back(m_records);
}

// A row stands out unless it is one of the records read, in their order: a
// record removed leaves those behind it as they were.
void NdefRecordsModel::markEdits()
{
    m_rowEdited.assign(m_records.size(), true);
    auto next = m_read.begin();
    for (std::size_t row = 0; row < m_records.size(); ++row) {
        // The search starts behind the last match, so each record read accounts for one row at
        // most. With A, B, C read and A, X, C edited, A matches, X is not found and leaves the
        // position at B, and C still matches: only X stands out.
        const auto same = std::find(next, m_read.end(), m_records[row]);
        if (same != m_read.end()) {
            m_rowEdited[row] = false;
            next = same + 1;
        }
    }
}

} // namespace views
