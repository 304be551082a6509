// The records of a tag's NDEF message as a table, a row a record: its kind
// ("URI", "Text", "MIME", others by their TNF), a text record's language,
// and its value (the URI, the text, a type and its size). The model keeps
// the records as read beside the records as edited: a URI's value, a text
// and its language can be edited, and records added and removed; a record
// not among those read stands out until it is written or the edit is undone.
#pragma once

#include "tagops/NdefMessage.h"

#include <QAbstractTableModel>
#include <QModelIndex>
#include <QString>

#include <functional>
#include <vector>

namespace views {

class NdefRecordsModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    enum Column { KindColumn, LanguageColumn, ValueColumn, ColumnCount };

    // Shows `records` as read: no edits.
    void show(std::vector<tagops::Record> records);
    // The records as read are now `records`; the edits stay (a write that
    // stopped half-way changed what the tag holds, not what the user asked).
    // When the tag holds them all, nothing is left to undo.
    void rebase(std::vector<tagops::Record> records);
    // Whether the records can be edited: not while work on the tag runs,
    // nor when they cannot be written.
    void setEditable(bool editable);
    // Hears why an edit was not taken ("the language ... is not ...").
    void setRefusalSink(std::function<void(const QString&)> sink) { m_refused = std::move(sink); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // A URI's value, a text record's text or language: the record made anew
    // from it, or nothing taken when it makes no record.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    // Adds `record` at the end; its row.
    int add(tagops::Record record);
    void remove(int row);
    // Takes back the last edit; false when there is none.
    bool undo();
    bool canUndo() const { return !m_undo.empty(); }

    const std::vector<tagops::Record>& records() const { return m_records; }
    bool edited() const { return m_records != m_read; }

private:
    // Keeps the records as they are for undo(), then changes them.
    void remember();
    void markEdits();

    std::vector<tagops::Record> m_read;
    std::vector<tagops::Record> m_records; // as edited
    std::vector<bool> m_rowEdited;         // a row each: not one of the records read
    std::vector<std::vector<tagops::Record>> m_undo;
    bool m_editable = false;
    std::function<void(const QString&)> m_refused;
};

} // namespace views
