// Beside the Memory page's grid: the tag's NDEF message, decoded from the
// memory the page read. Its records are listed, a row each; a URI or a text
// can be edited, and URI and text records added or removed, the edits kept
// until the page writes them ("Write") or they are undone ("Undo Record",
// or Ctrl+Z within the panel). A tag without a capability container offers
// "Format for NDEF…"; a damaged area says why and lists nothing. What goes
// to the tag is the page's work: the panel says what the user asked.
#pragma once

#include "views/NdefRecordsModel.h"

#include "protocol/Frame.h"
#include "tagops/TagImage.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QTableView;

namespace views {

// The bytes of a tag's memory from block 0 on, as the image holds them.
protocol::Bytes memoryOf(const tagops::TagImage& image);

class NdefPanel : public QWidget {
public:
    explicit NdefPanel(QWidget* parent = nullptr);

    // Shows the NDEF in `tag`'s memory (none: no tag). The same memory shown
    // again keeps the edits; another one drops them, unless it still holds
    // a message the edited records can go over.
    void showTag(const std::optional<tagops::TagImage>& tag);
    // The records as read, the edits gone.
    void dropEdits();
    // While work on the tag runs, nothing can be edited or asked.
    void setWorking(bool working);

    bool edited() const { return m_model.edited(); }
    // The records as edited.
    const std::vector<tagops::Record>& records() const { return m_model.records(); }
    // Takes back the last edit of the records; false when there is none.
    bool undo();

    // What "Format for NDEF…" asks of the page.
    void setFormatAction(std::function<void()> format) { m_format = std::move(format); }
    // Called whenever the records as edited change.
    void setEditsChanged(std::function<void()> changed) { m_editsChanged = std::move(changed); }

private:
    // What the memory shown holds.
    enum class State { NoTag, NoContainer, Damaged, NoMessage, Message, ReadOnly };

    // Decodes the memory shown; the edits kept, when asked, over a memory
    // they can be written to.
    void decode(bool keepEdits);
    void addRecord(tagops::Record record);
    void removeSelected();
    void modelChanged();
    void updateControls();
    QString stateText() const;

    NdefRecordsModel m_model;
    std::optional<protocol::Bytes> m_memory; // as decoded last
    State m_state = State::NoTag;
    QString m_fault;   // why a damaged area cannot be read
    QString m_refusal; // why the last edit was not taken, until the records change
    bool m_working = false;
    std::function<void()> m_format;
    std::function<void()> m_editsChanged;

    QLabel* m_line;
    QTableView* m_table;
    QPushButton* m_addUri;
    QPushButton* m_addText;
    QPushButton* m_remove;
    QPushButton* m_undo;
    QPushButton* m_formatButton;
};

} // namespace views
