// The "Memory" page: a whole tag as a grid. "Scan" lists every tag in the
// field (with one, it is read at once); choosing one reads it whole. Its
// header tells the tag, the grid its blocks and locks. Bytes are edited in
// the grid; "Write" writes the edited blocks, "Lock…" locks the selected
// ones, each verified, through the one change engine. Reading, writing and
// locking run on a worker thread on the context's session, with a progress
// bar and "Cancel"; meanwhile the page's own buttons are disabled and the
// other pages send nothing. "Save…" writes the tag to a file, "Compare…"
// marks in the grid what differs in one, "Restore…" writes one to the tag.
// Beside the grid, the tag's NDEF records (views/NdefPanel): "Write" writes
// the records as edited there with the tear-safe update, and a tag without a
// capability container can be formatted for NDEF.
#pragma once

#include "views/BlockGridModel.h"
#include "views/EngineRunner.h"
#include "views/NdefPanel.h"

#include "app/context/ProgramContext.h"
#include "reader/ReaderClient.h"
#include "tagops/ChangeEngine.h"
#include "tagops/EngineFailure.h"
#include "tagops/NdefOnTag.h"
#include "tagops/ReadTag.h"
#include "tagops/Restore.h"
#include "tagops/TagImage.h"

#include <QWidget>

#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableView;

namespace views {

class MemoryPage : public QWidget {
public:
    explicit MemoryPage(ProgramContext& context, QWidget* parent = nullptr);

    // The text every failure of a reader gone shows in its box, as the other
    // pages say it.
    static const QString kPortGoneText;

private:
    void buildHeader(QWidget* header);
    void scan();
    void scanned(const reader::Expected<std::vector<reader::TagSighting>>& found);
    // True when no edit is waiting to be written, or the user drops them.
    bool editsDropped();
    void read(const reader::Uid& uid);
    void readDone(const tagops::TagReading& reading);
    void write();
    void lockSelected();
    // What a number of changes verified is for people: "3 blocks written
    // and verified".
    using Summary = QString (*)(int verified);
    // Applies `plan` to the tag shown, on the worker.
    void apply(tagops::Plan plan, Summary summary);
    void applied(const tagops::Applied& result, Summary summary);
    void copyRows();
    // Writes the tag as read (not its edits) to a file the user names, in
    // the format of the filter chosen.
    void save();
    // A file the user chooses under `title`, and its image, read in any of
    // the formats the tool reads; nothing when the user cancels or the file
    // cannot be read, which the status line then says ("<nothing>: why").
    struct ChosenImage {
        QString name;
        tagops::TagImage image;
    };
    std::optional<ChosenImage> chooseImageFile(const QString& title, const QString& nothing);
    // Marks in the grid what differs in a file the user chooses.
    void compareWithFile();
    // Restores a file's image to the tag shown, after it has shown what it
    // will do and the user agrees; then reads the tag again.
    void restoreFromFile();
    // A restore's outcome, and the tag as read after it when it finished.
    struct Restored {
        tagops::RestoreOutcome outcome;
        std::optional<tagops::TagReading> reading;
    };
    void restored(const Restored& result, const tagops::TagImage& image);
    // Writes the records as edited in the NDEF panel as the tag's message,
    // then reads the tag again.
    void writeRecords();
    // After a question that names what it writes, a capability container and
    // an empty message; then reads the tag again.
    void formatForNdef();
    // What NDEF work did: the change planned on the tag as it was (or why
    // none), what of it was applied, and the tag as read after all of it.
    struct NdefWork {
        tagops::OrNdefRefused<tagops::NdefChange> change;
        tagops::Applied applied;
        std::optional<tagops::TagReading> reading;
    };
    // Runs `plan(client, uid, control)` for the tag shown, applies the change
    // it makes, then reads the tag again. `written` names what it writes
    // ("2 records"), `nothing` what the page says when it plans nothing
    // ("Nothing written").
    template <class Planner>
    void runNdef(Planner plan, const QString& written, const QString& nothing);
    void ndefDone(const NdefWork& work, const QString& written, const QString& nothing);
    void undo();

    // Starts `work` on the runner, the page's buttons disabled until `done`.
    template <class Work, class Done> void run(Work work, Done done);
    void progress(tagops::Step step, int done, int total);
    void updateButtons();
    void showHeader();
    void say(const QString& status);
    // Says a failure in the status line, and in a box when the user must
    // act: a tag gone, a reader gone.
    void fail(const QString& status, const tagops::EngineFailure& failure);
    QList<int> selectedRows() const;

    ProgramContext& m_context;
    EngineRunner m_runner;
    BlockGridModel m_model;
    NdefPanel* m_ndef;
    std::vector<reader::Uid> m_found; // the tags the last scan listed
    bool m_working = false;
    int m_progressDone = 0;
    int m_progressTotal = 0;

    QPushButton* m_scan;
    QComboBox* m_tags;
    QLabel* m_uid;
    QLabel* m_tagName;
    QLabel* m_dsfid;
    QLabel* m_afi;
    QLabel* m_geometry;
    QLabel* m_memory;
    QTableView* m_grid;
    QPushButton* m_undo;
    QPushButton* m_write;
    QPushButton* m_lock;
    QPushButton* m_save;
    QPushButton* m_compare;
    QPushButton* m_restore;
    QProgressBar* m_progress;
    QPushButton* m_cancel;
    QLabel* m_status;
};

} // namespace views
