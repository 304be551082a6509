// The "Memory" page on the emulator's core, offscreen, with scripted message
// boxes: what it lists, shows and sends, and what the tag holds after.
#include "MemoryPageFixture.h"

#include "protocol/AnswerText.h"
#include "protocol/Frame.h"
#include "protocol/Protocol.h"
#include "reader/ReaderPort.h"
#include "reader/Uid.h"
#include "reader/Velmar_dll.h"
#include "shared/ReaderState.h"
#include "tagops/AnyImageFile.h"
#include "tagops/ImageFile.h"
#include "tests/support/CoreTransport.h"
#include "tests/support/ScriptedModalUi.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace memory_page_tests;

// The emulator's tags used here, and their UIDs.
const std::string kSlixUid = "E004015012345678";
// Written with the most significant byte first. The frames below carry a UID the other way round,
// so E004015012345678 appears there as 78563412500104E0.
const std::string kTagitUid = "E007801234ABCDEF";

// One tag of the emulator and the texts its labels must show. The blocks themselves are not
// listed, since the test takes them from the emulator.
struct TagCase {
    const char* name;
    const char* title;
    const char* geometry;
    const char* memory;
};

class MemoryPageShowsATag : public MemoryPageTest, public testing::WithParamInterface<TagCase> {};

TEST_P(MemoryPageShowsATag, ScanReadsTheOneTagInTheFieldAndTheGridHoldsEveryBlockAndLock)
{
    const TagCase& tag = GetParam();
    // The UID comes from the emulator's acknowledgement, so the table of cases needs none.
    const std::string uid = place(tag.name);

    clickAndWait("Scan");

    EXPECT_EQ(label("UID")->text().toStdString(), uid);
    EXPECT_EQ(label("Tag")->text().toStdString(), tag.title);
    EXPECT_EQ(label("DSFID")->text(), "00");
    EXPECT_EQ(label("AFI")->text(), "00");
    EXPECT_EQ(label("Blocks")->text().toStdString(), tag.geometry);
    EXPECT_EQ(label("Memory")->text().toStdString(), tag.memory);
    // The expected grid is built from the emulator's own account of the tag, which lets one test
    // body serve tags of different block counts and sizes.
    const std::map<std::string, std::string> onTag = show(uid);
    std::vector<std::string> blocks;
    std::istringstream in(onTag.at("blocks"));
    for (std::string block; std::getline(in, block, ',');)
        blocks.push_back(block);
    std::vector<std::string> locks;
    // A tag without locks lists the word "none". Kept, it would count as a block and match no row
    // of the grid.
    std::istringstream lockList(onTag.at("locks"));
    for (std::string lock; std::getline(lockList, lock, ',');)
        if (lock != "none")
            locks.push_back(lock);
    ASSERT_EQ(model()->rowCount(), static_cast<int>(blocks.size()));
    // Two hex digits make a byte, so "00010203" gives 4.
    const int size = static_cast<int>(blocks[0].size() / 2);
    // Three columns stand beside the bytes: the block number before them, the text and the lock
    // after them. The lock is thus in column 6 for blocks of 4 bytes and in column 10 for blocks
    // of 8.
    ASSERT_EQ(model()->columnCount(), size + 3);
    std::vector<std::string> lockedRows;
    for (int row = 0; row < model()->rowCount(); ++row) {
        EXPECT_EQ(cell(row, 0), QString::number(row));
        QString hex;
        for (int byte = 0; byte < size; ++byte)
            hex += cell(row, 1 + byte);
        // The row's bytes are joined to one string and compared with the emulator's block, so the
        // message of a failure shows the whole block.
        EXPECT_EQ(hex.toStdString(), blocks[static_cast<std::size_t>(row)]) << "block " << row;
        if (!cell(row, size + 2).isEmpty())
            lockedRows.push_back(std::to_string(row));
    }
    EXPECT_EQ(lockedRows, locks);
    EXPECT_EQ(status(), std::to_string(blocks.size()) + " blocks read");
}

// The memory is the product of the geometry: 28 x 4 = 112, 64 x 4 = 256 and 256 x 8 = 2048 bytes.
INSTANTIATE_TEST_SUITE_P(
    Tags, MemoryPageShowsATag,
    testing::Values(TagCase{"slix", "NXP ICODE SLIX", "28 blocks of 4 bytes", "112 bytes"},
                    TagCase{"tagit", "Texas Instruments Tag-it HF-I Plus inlay",
                            "64 blocks of 4 bytes", "256 bytes"},
                    TagCase{"mb89r118", "Fujitsu MB89R118", "256 blocks of 8 bytes", "2048 bytes"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MemoryPageTest, ScanListsEveryTagInTheFieldAndReadsTheOneChosen)
{
    place("slix");
    place("tagit");

    clickAndWait("Scan");

    ASSERT_EQ(tags()->count(), 2);
    EXPECT_EQ(tags()->itemText(0).toStdString(), kSlixUid + "  NXP ICODE SLIX");
    EXPECT_EQ(tags()->itemText(1).toStdString(),
              kTagitUid + "  Texas Instruments Tag-it HF-I Plus inlay");
    // Nothing is chosen beforehand. From -1 even picking the first entry is a change that the box
    // reports, so either tag can be read by choosing it.
    EXPECT_EQ(tags()->currentIndex(), -1);
    EXPECT_EQ(status(), "2 tags in the field: choose one");
    EXPECT_EQ(model()->rowCount(), 0);
    EXPECT_EQ(m_transport->commands().size(), 1u); // the inventory alone

    // The choice itself starts the read. No button is clicked, so the wait that clickAndWait does
    // is written out here.
    tags()->setCurrentIndex(1);
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return !m_context.jobRunning() && button("Scan")->isEnabled(); }, 60'000));
    EXPECT_EQ(label("UID")->text().toStdString(), kTagitUid);
    EXPECT_EQ(model()->rowCount(), 64);
}

TEST_F(MemoryPageTest, AnEditThenWriteSendsTheWritesOfTheEditedBlocksAndTheirVerification)
{
    place("slix");
    clickAndWait("Scan");
    EXPECT_FALSE(button("Write")->isEnabled());

    ASSERT_TRUE(edit(2, 0, "AB"));
    // Byte 3 of block 5 holds 17. Lower-case digits are taken and shown in capitals, as checked
    // below.
    ASSERT_TRUE(edit(5, 3, "cd"));
    ASSERT_TRUE(edit(9, 1, "25")); // as it was: no edit
    // The mark sits on the byte and not on the row: column 1 is the edited byte 0, and column 2
    // beside it stays plain.
    EXPECT_TRUE(model()->data(model()->index(2, 1), Qt::BackgroundRole).isValid());
    EXPECT_FALSE(model()->data(model()->index(2, 2), Qt::BackgroundRole).isValid());
    EXPECT_EQ(cell(5, 4), "CD");
    EXPECT_TRUE(button("Write")->isEnabled());
    const std::size_t before = m_transport->commands().size();

    clickAndWait("Write");

    // Flags 08 (a type "B" tag with 4-byte blocks), the UID in the reader's
    // order, the block and its bytes; each block read back before the next.
    EXPECT_EQ(framesFrom(before), (std::vector<std::string>{
                                      "21 0878563412500104E002AB090A0B",
                                      "20 0878563412500104E002",
                                      "21 0878563412500104E005141516CD",
                                      "20 0878563412500104E005",
                                  }));
    EXPECT_EQ(status(), "2 blocks written and verified");
    const std::map<std::string, std::string> onTag = show(kSlixUid);
    // Seven blocks of eight digits with six commas between them: 7 x 9 - 1 = 62 characters.
    EXPECT_EQ(onTag.at("blocks").substr(0, 7 * 9 - 1),
              "00010203,04050607,AB090A0B,0C0D0E0F,10111213,141516CD,18191A1B");
    // Once verified, the byte is the tag's own content and no edit any more, so the mark and the
    // Write button go.
    EXPECT_FALSE(model()->data(model()->index(2, 1), Qt::BackgroundRole).isValid());
    EXPECT_FALSE(button("Write")->isEnabled());
}

struct TypedByte {
    const char* name;
    int row;
    // Typed into byte 0 of the row, whose old value the test reads first so that a refusal can be
    // checked against it.
    const char* typed;
    bool taken;
};

class MemoryPageTakesAByte : public MemoryPageTest,
                             public testing::WithParamInterface<TypedByte> {};

TEST_P(MemoryPageTakesAByte, OnlyTwoHexDigitsInAnUnlockedBlock)
{
    const TypedByte& typed = GetParam();
    place("slix"); // block 27 locked
    clickAndWait("Scan");
    const QString before = cell(typed.row, 1);

    // The return value, the cell and the Write button have to agree: a refused text must not leave
    // an edit behind.
    EXPECT_EQ(edit(typed.row, 0, QString::fromLatin1(typed.typed)), typed.taken);

    EXPECT_EQ(cell(typed.row, 1),
              typed.taken ? QString::fromLatin1(typed.typed).toUpper() : before);
    EXPECT_EQ(button("Write")->isEnabled(), typed.taken);
    // Whether the cell can be edited follows from the lock alone. The refused texts in block 3
    // leave it editable.
    EXPECT_EQ(model()->flags(model()->index(typed.row, 1)).testFlag(Qt::ItemIsEditable),
              typed.row != 27);
}

INSTANTIATE_TEST_SUITE_P(Typed, MemoryPageTakesAByte,
                         testing::Values(TypedByte{"TwoDigits", 3, "5a", true},
                                         TypedByte{"OneDigit", 3, "5", false},
                                         TypedByte{"ThreeDigits", 3, "5A0", false},
                                         TypedByte{"NotHex", 3, "G1", false},
                                         TypedByte{"LockedBlock", 27, "5A", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MemoryPageTest, TypingTwoHexDigitsIntoACellEditsItsByte)
{
    place("slix");
    clickAndWait("Scan");
    m_page->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_page.get()));
    grid()->setFocus();
    // Column 2 is byte 1 of the block, which holds 05; column 0 is the block number.
    grid()->setCurrentIndex(model()->index(1, 2));

    QTest::keyClick(grid(), 'c'); // the first key opens the cell's editor
    // The view gives its new editor the focus and passes the opening key on to it, so the editor
    // already holds "c" when the next keys arrive.
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, "3g7"); // neither 'g' nor a third digit is taken
    EXPECT_EQ(editor->text(), "c3");
    QTest::keyClick(editor, Qt::Key_Return);

    // Qt commits the editor's text after Return through its event loop, so the cell is waited for
    // instead of read at once. The editor keeps "c3" as typed; the capitals come with the commit.
    ASSERT_TRUE(QTest::qWaitFor([this] { return cell(1, 2) == "C3"; }, 60'000));
    EXPECT_TRUE(button("Write")->isEnabled());
}

TEST_F(MemoryPageTest,
       TheGridIsAnAccessibleTableWhoseCellsTellTheirTextNumberedAsTheViewNumbersThem)
{
    place("slix");
    clickAndWait("Scan");

    // The local name hides the fixture's grid(), hence this-> for the call.
    QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(this->grid());
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->role(), QAccessible::Table);
    EXPECT_EQ(grid->text(QAccessible::Name), "Blocks");
    QAccessibleTableInterface* table = grid->tableInterface();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->rowCount(), 28);
    EXPECT_EQ(table->columnCount(), 7);
    // cellAt may give null. The text "(none)" then shows up in the comparison, where using the
    // pointer would end the whole test run.
    const auto textAt = [table](int row, int column) {
        QAccessibleInterface* cell = table->cellAt(row, column);
        return cell ? cell->text(QAccessible::Name) : QStringLiteral("(none)");
    };
    // Block 16 holds 40 to 43, the characters @ABC. The lock column says a word here, where the
    // grid itself shows a padlock or nothing.
    EXPECT_EQ((QStringList{textAt(16, 0), textAt(16, 1), textAt(16, 4), textAt(16, 5),
                           textAt(16, 6), textAt(27, 6)}),
              (QStringList{"16", "40", "43", "@ABC", "unlocked", "locked"}));
    QAccessibleInterface* cell = table->cellAt(1, 2);
    EXPECT_EQ(cell->role(), QAccessible::Cell);
    EXPECT_EQ(cell->textInterface()->text(0, cell->textInterface()->characterCount()), "05");
    EXPECT_EQ(cell->tableCellInterface()->rowIndex(), 1);
    EXPECT_EQ(cell->tableCellInterface()->columnIndex(), 2);
    // The header over column 2 reads "1": the byte columns are numbered from 0, one less than
    // their place in the table.
    EXPECT_EQ(cell->tableCellInterface()->columnHeaderCells().at(0)->text(QAccessible::Name), "1");
    EXPECT_TRUE(cell->state().editable);
    EXPECT_TRUE(table->cellAt(27, 1)->state().readOnly);
    // A row is its (hidden) row header and its cells, after the corner and
    // the column headers: child (1 + 1) x (7 + 1) + 2 + 1 is the cell of
    // row 1, column 2, as the view numbers it in its focus events.
    EXPECT_EQ(grid->childCount(), 29 * 8);
    EXPECT_EQ(grid->child(19), cell);
    EXPECT_EQ(grid->indexOfChild(cell), 19);
    EXPECT_EQ(cell->parent(), grid);
    EXPECT_EQ(grid->child(0)->role(), QAccessible::Pane);
    EXPECT_EQ(grid->child(3)->role(), QAccessible::ColumnHeader);
    // Child 3 lies in the header row: after the corner (0) come the headers of columns 0, 1 and 2,
    // and that of column 2 names byte 1.
    EXPECT_EQ(grid->child(3)->text(QAccessible::Name), "1");
    // Child 8 opens the second line of eight, the header of row 0. It is hidden in the view but
    // still counts; left out, it would shift the numbers of the cells behind it.
    EXPECT_EQ(grid->child(8)->role(), QAccessible::RowHeader);
    EXPECT_TRUE(grid->child(8)->state().invisible);
}

struct AccessibleEdit {
    const char* name;
    int row;
    int column;
    // The end is not part of the range: 1 to 2 is the second digit, and 2 to 2 puts the text in
    // behind both.
    int start, end; // the part of the cell's text replaced
    const char* text;
    const char* shown; // the cell's text after
    bool taken;
};

class MemoryPageAccessibleEdit : public MemoryPageTest,
                                 public testing::WithParamInterface<AccessibleEdit> {};

TEST_P(MemoryPageAccessibleEdit, AByteCellTakesTwoHexDigitsOfAnUnlockedBlockAsTyped)
{
    // Hides the fixture's edit() on purpose of the name alone; the change below goes through the
    // accessibility interface and not through setData.
    const AccessibleEdit& edit = GetParam();
    place("slix"); // block 3 holds 0C 0D 0E 0F; block 27 is locked
    clickAndWait("Scan");
    QAccessibleInterface* edited =
        QAccessible::queryAccessibleInterface(grid())->tableInterface()->cellAt(edit.row,
                                                                                edit.column);
    ASSERT_NE(edited->editableTextInterface(), nullptr);

    // replaceText returns nothing, so whether the edit was taken shows in the cell and in the
    // Write button.
    edited->editableTextInterface()->replaceText(edit.start, edit.end,
                                                 QString::fromLatin1(edit.text));

    EXPECT_EQ(edited->text(QAccessible::Name), edit.shown);
    EXPECT_EQ(cell(edit.row, edit.column), edit.shown);
    EXPECT_EQ(button("Write")->isEnabled(), edit.taken);
}

// What counts is the cell's text after the replacement, not the piece typed: "f" over the second
// digit of "0D" gives "0F" and is taken, while "5" put in behind "0C" gives three digits and is
// refused.
INSTANTIATE_TEST_SUITE_P(
    Edits, MemoryPageAccessibleEdit,
    testing::Values(AccessibleEdit{"WholeText", 3, 1, 0, 2, "5a", "5A", true},
                    AccessibleEdit{"OneDigitReplaced", 3, 2, 1, 2, "f", "0F", true},
                    AccessibleEdit{"OneDigit", 3, 1, 0, 2, "5", "0C", false},
                    AccessibleEdit{"ThreeDigits", 3, 1, 2, 2, "5", "0C", false},
                    AccessibleEdit{"NotHex", 3, 1, 0, 2, "G1", "0C", false},
                    AccessibleEdit{"LockedBlock", 27, 1, 0, 2, "5A", "6C", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MemoryPageTest, TheGridsCellsTellTheTagShownAfterAnotherIsRead)
{
    place("slix");
    place("tagit");
    clickAndWait("Scan");
    tags()->setCurrentIndex(0);
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return !m_context.jobRunning() && button("Scan")->isEnabled(); }, 60'000));
    // This interface is kept across the second read, as a screen reader would keep it, and must
    // then tell of the new tag.
    QAccessibleTableInterface* table =
        QAccessible::queryAccessibleInterface(grid())->tableInterface();
    EXPECT_EQ(table->cellAt(27, 6)->text(QAccessible::Name), "locked");

    tags()->setCurrentIndex(1);
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return !m_context.jobRunning() && button("Scan")->isEnabled(); }, 60'000));

    // The table grows from 28 to 64 rows under the interface. Cells cached by row and column would
    // still say "locked" for block 27.
    EXPECT_EQ(table->rowCount(), 64);
    EXPECT_EQ(table->cellAt(27, 6)->text(QAccessible::Name), "unlocked");
    EXPECT_EQ(table->cellAt(27, 1)->text(QAccessible::Name), cell(27, 1));
}

TEST_F(MemoryPageTest, OnlyTheByteCellsOfferTheirTextForEditing)
{
    place("slix");
    clickAndWait("Scan");
    QAccessibleTableInterface* table =
        QAccessible::queryAccessibleInterface(grid())->tableInterface();

    // A cell that takes no typing gives no editable text interface. For blocks of 4 bytes that
    // leaves columns 1 to 4, without the block number (0), the text (5) and the lock (6).
    std::vector<int> editable;
    for (int column = 0; column < table->columnCount(); ++column)
        if (table->cellAt(3, column)->editableTextInterface())
            editable.push_back(column);

    EXPECT_EQ(editable, (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(MemoryPageTest, UndoAndCtrlZTakeTheEditsBackLastFirst)
{
    place("slix");
    clickAndWait("Scan");
    m_page->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_page.get()));
    grid()->setFocus();

    // edit() counts bytes and cell() counts columns, so bytes 1 and 3 are read back from columns 2
    // and 4. They held 05 and 07.
    ASSERT_TRUE(edit(1, 1, "c3"));
    ASSERT_TRUE(edit(1, 3, "D4"));
    EXPECT_EQ(cell(1, 2), "C3");
    EXPECT_EQ(cell(1, 4), "D4");

    QTest::keyClick(grid(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(cell(1, 4), "07");
    EXPECT_EQ(cell(1, 2), "C3");
    // The button goes on where Ctrl+Z stopped: both work on the same history.
    button("Undo")->click();
    EXPECT_EQ(cell(1, 2), "05");
    // With the first edit gone too, the block is as read, which turns off Write and Undo together.
    EXPECT_FALSE(button("Write")->isEnabled());
    EXPECT_FALSE(button("Undo")->isEnabled());
}

TEST_F(MemoryPageTest, CtrlCCopiesTheSelectedRowsAsText)
{
    place("slix");
    clickAndWait("Scan");
    m_page->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_page.get()));
    grid()->setFocus();
    // Block 27 is selected first, and single cells instead of rows. The copy still holds whole
    // rows, in the order of the blocks.
    grid()->selectionModel()->select(model()->index(27, 2), QItemSelectionModel::Select);
    grid()->selectionModel()->select(model()->index(16, 1), QItemSelectionModel::Select);

    QTest::keyClick(grid(), Qt::Key_C, Qt::ControlModifier);

    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(),
              "16  40 41 42 43  @ABC  unlocked\n27  6C 6D 6E 6F  lmno  locked");
}

// Selects the rows of blocks `first` to `last`.
void selectBlocks(QTableView* grid, int first, int last)
{
    // Select without a clear adds to what is selected already, so two calls in a row choose two
    // separate ranges.
    grid->selectionModel()->select(
        QItemSelection(grid->model()->index(first, 0), grid->model()->index(last, 0)),
        QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

struct LockAnswer {
    const char* name;
    bool escape; // else the user presses Cancel
};

class MemoryPageLockQuestion : public MemoryPageTest,
                               public testing::WithParamInterface<LockAnswer> {};

TEST_P(MemoryPageLockQuestion, NamesTheBlocksWithCancelTheDefaultAndCancellingLocksNothing)
{
    place("slix");
    clickAndWait("Scan");
    selectBlocks(grid(), 4, 7);
    const std::size_t before = m_transport->commands().size();
    if (GetParam().escape)
        m_ui.queueEscape();
    else
        m_ui.queueAnswer(IDCANCEL);

    // A declined question starts no job, so the outcome is there as soon as the click returns.
    button("Lock…")->click();

    ASSERT_EQ(m_ui.messages().size(), 1u);
    EXPECT_EQ(m_ui.messages()[0].text, "Lock blocks 4 to 7 for good? This cannot be undone.");
    EXPECT_EQ(m_ui.messages()[0].type, MB_OKCANCEL | MB_DEFBUTTON2 | MB_ICONEXCLAMATION);
    EXPECT_EQ(m_transport->commands().size(), before);
    // Block 27 is locked on this tag from the start. The emulator is asked because the grid could
    // show a lock that the tag does not have, or miss one.
    EXPECT_EQ(show(kSlixUid).at("locks"), "27");
    EXPECT_EQ(status(), "Nothing locked");
}

INSTANTIATE_TEST_SUITE_P(Answers, MemoryPageLockQuestion,
                         testing::Values(LockAnswer{"Cancel", false}, LockAnswer{"Escape", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MemoryPageTest, LockOnOkLocksTheSelectedBlocksEachVerified)
{
    place("slix");
    clickAndWait("Scan");
    selectBlocks(grid(), 4, 5);
    selectBlocks(grid(), 27, 27); // locked already: not asked again
    const std::size_t before = m_transport->commands().size();
    m_ui.queueAnswer(IDOK);

    clickAndWait("Lock…");

    // The question leaves out block 27 although it is selected: it names what will be locked anew.
    EXPECT_EQ(m_ui.messageTexts(),
              QStringList{"Lock blocks 4 to 5 for good? This cannot be undone."});
    // 22 locks a block and 20 reads it back. Block 4 is confirmed before block 5 is locked, so a
    // failure between them leaves one block locked, and a known one.
    EXPECT_EQ(framesFrom(before), (std::vector<std::string>{
                                      "22 0878563412500104E004",
                                      "20 0878563412500104E004",
                                      "22 0878563412500104E005",
                                      "20 0878563412500104E005",
                                  }));
    EXPECT_EQ(show(kSlixUid).at("locks"), "4,5,27");
    EXPECT_EQ(status(), "2 blocks locked and verified");
    EXPECT_EQ(cell(4, 6), QString::fromUtf8("\U0001F512"));
    // The lock reaches the grid without another scan: the cells of block 4 can no longer be
    // edited.
    EXPECT_FALSE(model()->flags(model()->index(4, 1)).testFlag(Qt::ItemIsEditable));
}

TEST_F(MemoryPageTest, CancelMidReadStopsBetweenExchangesWhileThePagesSendNothing)
{
    place("mb89r118"); // 256 blocks of 8 bytes: 27 to a Read Multiple
    std::atomic<bool> reached{false};
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // The hook counts the commands from 0: the inventory is 0, the information 1, and the Read
    // Multiples start at 2.
    m_transport->setCommandHook([&](protocol::Frame&, int number) {
        if (number == 3) { // the second Read Multiple, after the inventory and the information
            reached = true;
            released.wait();
        }
    });
    button("Scan")->click(); // the one tag is read at once
    ASSERT_TRUE(QTest::qWaitFor([&] { return reached.load(); }, 60'000));
    auto* progress = m_page->findChild<QProgressBar*>();
    // The first Read Multiple brought 27 blocks. The wait is needed because the progress shows
    // once the page's event loop has run.
    ASSERT_TRUE(QTest::qWaitFor([&] { return progress->text() == "block 27 of 256"; }, 60'000));

    for (const char* text : {"Scan", "Write", "Lock…", "Undo"})
        EXPECT_FALSE(button(text)->isEnabled()) << text;
    EXPECT_FALSE(tags()->isEnabled());
    EXPECT_TRUE(button("Cancel")->isEnabled());
    char answer[reader::kAnswerSize] = {};
    Inventory(0, 0, 0, answer); // the "Number" page's inventory
    char noAnswer[reader::kAnswerSize] = {};
    // The text that the library gives when no tag answers, made with the same function, so the
    // comparison does not depend on its wording.
    protocol::writeStatusText(0x00, protocol::status::kNoAnswer, noAnswer, sizeof noAnswer);
    EXPECT_STREQ(answer, noAnswer);
    // The held command is not in the list yet, so these are the inventory, the information and the
    // first Read Multiple. The other page's inventory would have been a fourth.
    EXPECT_EQ(m_transport->commands().size(), 3u);

    button("Cancel")->click();
    release.set_value();
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return !m_context.jobRunning() && button("Scan")->isEnabled(); }, 60'000));

    // The held Read Multiple still runs to its end after the release. No further one follows,
    // although most of the blocks are unread.
    EXPECT_EQ(m_transport->commands().size(), 4u);
    // Two answers of 27 blocks make 54. They are dropped, because a grid with part of the memory
    // would pass for the whole tag.
    EXPECT_EQ(status(), "Reading stopped: 54 of 256 blocks read, none shown");
    EXPECT_EQ(model()->rowCount(), 0);
    EXPECT_FALSE(button("Cancel")->isEnabled());
}

TEST_F(MemoryPageTest, AReaderGoneMidWriteSaysSoInABoxAndThePortIsClosed)
{
    place("slix");
    clickAndWait("Scan");
    ASSERT_TRUE(edit(2, 0, "AB"));
    // Set before the click, so the very first write fails: the status says "writing block 2" and
    // not "reading block 2 back".
    m_transport->gone = true;

    clickAndWait("Write");

    EXPECT_EQ(m_ui.messageTexts(), QStringList{views::MemoryPage::kPortGoneText});
    EXPECT_EQ(m_ui.messages()[0].text, "The reader's port is gone! Please open the port again.");
    EXPECT_EQ(status(),
              "0 blocks written and verified; writing block 2: the reader's port is gone");
    // The library's global handle is reset along with the session, so the other pages' calls see a
    // closed port as well.
    EXPECT_EQ(g_hPort, -1);
    EXPECT_TRUE(ReaderPortGone());
    EXPECT_FALSE(m_context.session().isOpen());
    // The block was not confirmed, so the edit stays and can be written once the port is open
    // again.
    EXPECT_EQ(cell(2, 1), "AB"); // still an edit
    EXPECT_TRUE(button("Write")->isEnabled());
}

TEST_F(MemoryPageTest, WhileTheBoxOfAFailureShowsThePageNoLongerShowsItsWorkRunning)
{
    place("slix");
    clickAndWait("Scan");
    ASSERT_TRUE(edit(2, 0, "AB"));
    m_transport->gone = true;
    std::map<std::string, bool> enabledUnderTheBox;
    // Runs while the box is up. The states are collected here and compared after it has closed; an
    // empty map would also tell that no box was shown.
    m_ui.whileShown = [&](const ShownMessage&) {
        for (const char* text : {"Cancel", "Scan", "Write"})
            enabledUnderTheBox[text] = button(text)->isEnabled();
        enabledUnderTheBox["progress shown"] = m_page->findChild<QProgressBar*>()->isVisible();
    };

    clickAndWait("Write");

    ASSERT_EQ(m_ui.messageTexts(), QStringList{views::MemoryPage::kPortGoneText});
    // Write is on because the edit of block 2 is still waiting. Cancel is off and the progress is
    // hidden, since the job had ended before the box came up.
    EXPECT_EQ(enabledUnderTheBox,
              (std::map<std::string, bool>{
                  {"Cancel", false}, {"Scan", true}, {"Write", true}, {"progress shown", false}}));
}

TEST_F(MemoryPageTest, ATagGoneMidWriteNamesTheBlockInTheStatusAndInABox)
{
    place("slix");
    clickAndWait("Scan");
    ASSERT_TRUE(edit(2, 0, "AB"));
    ASSERT_TRUE(edit(3, 0, "CD"));
    // The hook runs before the core handles the command, so the write of block 3 finds an empty
    // field. Block 2 has been written and verified by then.
    m_transport->setCommandHook([this](protocol::Frame& command, int) {
        if (command.code == protocol::command::kWriteSingleBlock && command.data[9] == 3)
            m_transport->control("remove slix");
    });

    clickAndWait("Write");

    EXPECT_EQ(status(), "1 block written and verified; writing block 3: no tag answered");
    EXPECT_EQ(
        m_ui.messageTexts(),
        QStringList{"The tag has left the reader's field (writing block 3: no tag answered)."});
    // Block 2 keeps its new value without a mark, and block 3 keeps its mark: what reached the tag
    // and what did not can be told apart in the grid.
    EXPECT_EQ(cell(2, 1), "AB");
    EXPECT_FALSE(model()->data(model()->index(2, 1), Qt::BackgroundRole).isValid());
    EXPECT_TRUE(model()->data(model()->index(3, 1), Qt::BackgroundRole).isValid());
}

TEST_F(MemoryPageTest, CancelMidWriteStopsBetweenBlocksAndSaysWhatWasWritten)
{
    place("slix");
    clickAndWait("Scan");
    // Three edits, so that one block is done, one is held and one is still waiting when Cancel is
    // pressed.
    for (int row : {2, 3, 4})
        ASSERT_TRUE(edit(row, 0, "EE"));
    std::atomic<bool> reached{false};
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    m_transport->setCommandHook([&](protocol::Frame& command, int) {
        if (command.code == protocol::command::kWriteSingleBlock && command.data[9] == 3) {
            reached = true;
            released.wait();
        }
    });
    button("Write")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return reached.load(); }, 60'000));

    button("Cancel")->click();
    release.set_value();
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return !m_context.jobRunning() && button("Scan")->isEnabled(); }, 60'000));

    // Block 3 counts as written: Cancel came while its write was held, and the block was finished
    // and read back before the job stopped.
    EXPECT_EQ(status(), "2 blocks written and verified; stopped before writing block 4");
    // Stopping is what the user asked for, so the status tells it and no box comes up.
    EXPECT_TRUE(m_ui.messages().empty());
    // A block and its comma take 9 characters, so this skips blocks 0 and 1 and takes blocks 2 to
    // 4. Block 4 still holds 10111213.
    EXPECT_EQ(show(kSlixUid).at("blocks").substr(9 * 2, 9 * 3 - 1), "EE090A0B,EE0D0E0F,10111213");
    EXPECT_FALSE(model()->data(model()->index(3, 1), Qt::BackgroundRole).isValid());
    EXPECT_TRUE(model()->data(model()->index(4, 1), Qt::BackgroundRole).isValid());
}

TEST_F(MemoryPageTest, LockRefusesBlocksWithEditsNotWrittenAndAsksNothing)
{
    place("slix");
    clickAndWait("Scan");
    ASSERT_TRUE(edit(5, 0, "AB"));
    ASSERT_TRUE(edit(7, 0, "CD"));
    // Blocks 4 to 7 are selected and 5 and 7 hold edits. The status names just these two, and
    // nothing is locked, not even the two blocks without edits.
    selectBlocks(grid(), 4, 7);
    const std::size_t before = m_transport->commands().size();

    button("Lock…")->click();

    EXPECT_TRUE(m_ui.messages().empty());
    EXPECT_EQ(status(), "Nothing locked: write or undo the edits of blocks 5 and 7 first");
    EXPECT_EQ(m_transport->commands().size(), before);
}

TEST_F(MemoryPageTest, ReadingATagAsksBeforeItDropsEditsNotWritten)
{
    place("slix");
    clickAndWait("Scan");
    ASSERT_TRUE(edit(2, 0, "AB"));
    ASSERT_TRUE(edit(5, 0, "CD"));
    const std::size_t before = m_transport->commands().size();
    m_ui.queueEscape();

    // The inventory comes before the question, because only its answer shows that there is one tag
    // to read at once.
    button("Scan")->click(); // the one tag in the field would be read again
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return !m_context.jobRunning() && button("Scan")->isEnabled(); }, 60'000));

    EXPECT_EQ(m_ui.messageTexts(),
              QStringList{"Blocks 2 and 5 hold edits not written. Read a tag and drop them?"});
    EXPECT_EQ(m_ui.messages()[0].type, MB_OKCANCEL | MB_DEFBUTTON2 | MB_ICONEXCLAMATION);
    // The frame after an inventory would be the system information; it is held back until the
    // question is answered.
    EXPECT_EQ(m_transport->commands().size(), before + 1); // the inventory alone
    EXPECT_EQ(status(), "The edits are kept; nothing read");
    EXPECT_EQ(cell(2, 1), "AB");
    // The chosen tag stays chosen after the refusal, so the edits still belong to the tag named in
    // the box.
    EXPECT_EQ(tags()->currentIndex(), 0);

    m_ui.queueAnswer(IDOK);
    clickAndWait("Scan");
    EXPECT_EQ(cell(2, 1), "08");
    EXPECT_FALSE(button("Write")->isEnabled());
}

// The tag as the emulator holds it: its blocks as "hex,hex,...".
std::string blockList(const tagops::TagImage& image)
{
    std::string list;
    for (const tagops::Block& block : image.blocks) {
        // The comma goes before the blocks after the first, which leaves none at the end and
        // matches the emulator's list.
        if (!list.empty())
            list += ',';
        for (std::uint8_t byte : block.data) {
            static const char digits[] = "0123456789ABCDEF";
            // The high half of the byte comes first: 2B gives digits[2] and then digits[11], "2B".
            list += digits[byte >> 4];
            list += digits[byte & 0x0F];
        }
    }
    return list;
}

struct SaveCase {
    const char* name;
    const char* fileName;
    // Where a filter is given it decides over the name, as with raw data saved as "tag.dat".
    const char* filter;                        // chosen in the dialog; none: its name tells
    std::optional<tagops::ImageFormat> format; // none: raw data
    const char* formatText;
};

class MemoryPageSaves : public MemoryPageTest, public testing::WithParamInterface<SaveCase> {};

TEST_P(MemoryPageSaves, TheTagAsReadInTheFormatOfTheFilterChosenAndItReadsBackEqual)
{
    const SaveCase& saved = GetParam();
    place("slix");
    clickAndWait("Scan");
    // The edit separates the tag as read from the grid as shown. Were the shown bytes saved, block
    // 2 would differ from the emulator's list below.
    ASSERT_TRUE(edit(2, 0, "AB")); // not written: not in the file
    QTemporaryDir folder;
    const QString name = folder.filePath(QLatin1String(saved.fileName));
    m_ui.queueSaveName(name, QLatin1String(saved.filter));

    button("Save…")->click();

    ASSERT_EQ(m_ui.saveRequests().size(), 1u);
    EXPECT_EQ(m_ui.saveRequests()[0].suggestedName.toStdString(), kSlixUid + ".json");
    EXPECT_EQ(m_ui.saveRequests()[0].filter,
              "Tag images (*.json);;Proxmark3 dumps (*.json);;Flipper files (*.nfc);;Raw data "
              "(*.bin)");
    EXPECT_EQ(status(), "28 blocks saved to " + name.toStdString() + " (" + saved.formatText + ")");
    const std::map<std::string, std::string> onTag = show(kSlixUid);
    // Raw data is nothing but the blocks, with no UID, AFI or locks to read back. Its length, 28 x
    // 4, and byte 8, the first of block 2, are checked instead.
    if (!saved.format) {
        std::ifstream in(name.toStdString(), std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), {}};
        ASSERT_EQ(bytes.size(), 28u * 4u);
        EXPECT_EQ(static_cast<std::uint8_t>(bytes[8]), 0x08);
        return;
    }
    const auto read = tagops::readAnyImageFile(name.toStdString());
    ASSERT_TRUE(read) << read.error().message;
    // The reader works out the format from the file itself. Two of the cases share the name
    // "tag.json", so a filter that was ignored would show here.
    EXPECT_EQ(read->format, *saved.format);
    const tagops::TagImage& image = read->imported.image;
    EXPECT_EQ(reader::isoText(image.uid), kSlixUid);
    // Both sides have the same "hex,hex" form, so one comparison covers every block of the tag.
    EXPECT_EQ(blockList(image), onTag.at("blocks"));
    EXPECT_TRUE(image.blocks[27].locked);
    EXPECT_FALSE(image.blocks[26].locked);
    EXPECT_EQ(image.afi, std::optional<std::uint8_t>(0));
}

// The first two cases differ in the filter alone. The last two leave it empty, and there the
// extension .nfc or .bin picks the format.
INSTANTIATE_TEST_SUITE_P(
    Formats, MemoryPageSaves,
    testing::Values(SaveCase{"Ondrik", "tag.json", "Tag images (*.json)",
                             tagops::ImageFormat::Ondrik, "tag image file"},
                    SaveCase{"Proxmark3", "tag.json", "Proxmark3 dumps (*.json)",
                             tagops::ImageFormat::Proxmark3, "Proxmark3 dump"},
                    SaveCase{"Flipper", "tag.nfc", "Flipper files (*.nfc)",
                             tagops::ImageFormat::Flipper, "Flipper file"},
                    SaveCase{"Raw", "tag.dat", "Raw data (*.bin)", std::nullopt, "raw data"},
                    SaveCase{"NoFilterFlipperByName", "tag.nfc", "", tagops::ImageFormat::Flipper,
                             "Flipper file"},
                    SaveCase{"NoFilterRawByName", "tag.bin", "", std::nullopt, "raw data"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MemoryPageTest, SaveCancelledWritesNothingAndAFileThatCannotBeWrittenSaysWhy)
{
    place("slix");
    clickAndWait("Scan");
    button("Save…")->click(); // the user cancels the file dialog
    EXPECT_EQ(status(), "28 blocks read");

    QTemporaryDir folder;
    // The folder "missing" does not exist, so the file cannot be created. The status is compared
    // up to the reason, whose words are left open.
    const QString name = folder.filePath(QStringLiteral("missing/tag.json"));
    m_ui.queueSaveName(name);
    button("Save…")->click();
    EXPECT_EQ(status().rfind("Nothing saved: " + name.toStdString() + ": ", 0), 0u) << status();
}

// A change to the file's image before it is compared.
struct CompareCase {
    const char* name;
    // In rising order of block and byte, because the test collects the marks row by row and
    // compares the lists as they stand.
    std::vector<std::pair<int, int>> bytes; // (block, byte) changed in the file
    std::vector<int> locks;                 // blocks whose lock the file turns over
    std::optional<std::uint8_t> afi;        // the file's AFI
    const char* status;
};

class MemoryPageCompares : public MemoryPageTest,
                           public testing::WithParamInterface<CompareCase> {};

TEST_P(MemoryPageCompares, MarksExactlyTheBytesAndLocksThatDifferAndCountsThem)
{
    const CompareCase& changed = GetParam();
    place("slix");
    clickAndWait("Scan");
    // The file starts out as the page's own save of the tag, so the changes made here are the only
    // differences. XOR with FF turns over all eight bits, which makes the byte differ whatever the
    // tag holds.
    m_ui.queueOpenName(savedFile([&changed](tagops::TagImage& image) {
        for (const auto& [block, byte] : changed.bytes)
            image.blocks[static_cast<std::size_t>(block)].data[static_cast<std::size_t>(byte)] ^=
                0xFF;
        // Turned over and not set, so block 27, locked on the tag, is open in the file and block 3
        // the other way round.
        for (int block : changed.locks)
            image.blocks[static_cast<std::size_t>(block)].locked ^= true;
        if (changed.afi)
            image.afi = changed.afi;
    }));
    const std::size_t before = m_transport->commands().size();

    button("Compare…")->click();

    EXPECT_EQ(status(), changed.status);
    std::vector<std::pair<int, int>> markedBytes;
    std::vector<int> markedLocks;
    for (int row = 0; row < model()->rowCount(); ++row) {
        // The tag is slix with 4 bytes to a block, which puts the bytes in columns 1 to 4 and the
        // lock in column 6.
        for (int byte = 0; byte < 4; ++byte)
            if (model()
                    ->data(model()->index(row, 1 + byte), Qt::AccessibleDescriptionRole)
                    .isValid())
                markedBytes.emplace_back(row, byte);
        if (model()->data(model()->index(row, 6), Qt::AccessibleDescriptionRole).isValid())
            markedLocks.push_back(row);
    }
    EXPECT_EQ(markedBytes, changed.bytes);
    EXPECT_EQ(markedLocks, changed.locks);
    EXPECT_EQ(m_transport->commands().size(), before); // the tag as read, nothing sent
    if (!changed.bytes.empty()) {
        const auto [block, byte] = changed.bytes.front();
        const QModelIndex marked = model()->index(block, 1 + byte);
        // The file's byte is worked out from the cell: 08 in the grid gives F7 in the file, just
        // as the change above made it.
        const unsigned inFile = cell(block, 1 + byte).toUInt(nullptr, 16) ^ 0xFF;
        // Only the two digits are put in capitals. Calling toUpper() on the finished text would
        // change the words as well.
        EXPECT_EQ(model()->data(marked, Qt::AccessibleDescriptionRole).toString(),
                  QStringLiteral("differs: %1 in the file")
                      .arg(QStringLiteral("%1").arg(inFile, 2, 16, QLatin1Char('0')).toUpper()));
        EXPECT_TRUE(model()->data(marked, Qt::BackgroundRole).isValid());
    }
}

// The first case guards against false marks. The AFI case marks nothing in the grid, since the AFI
// belongs to no block, and shows in the status alone.
INSTANTIATE_TEST_SUITE_P(
    Changes, MemoryPageCompares,
    testing::Values(
        CompareCase{"None", {}, {}, std::nullopt, "The file and the tag hold the same"},
        CompareCase{"BytesAndALock",
                    {{2, 0}, {2, 1}, {2, 3}, {9, 0}, {9, 1}, {9, 2}},
                    {27},
                    std::nullopt,
                    "6 bytes in 2 blocks differ; block 27's lock differs"},
        CompareCase{"OneByte", {{4, 2}}, {}, std::nullopt, "1 byte in 1 block differs"},
        CompareCase{"LocksOnly", {}, {3, 27}, std::nullopt, "The locks of blocks 3 and 27 differ"},
        CompareCase{"Afi", {}, {}, std::uint8_t{0x07}, "The AFI differs (file 07, tag 00)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MemoryPageTest, CompareWithAFileOfNoFormatSaysWhyAndMarksNothing)
{
    place("slix");
    clickAndWait("Scan");
    QTemporaryDir folder;
    const QString name = folder.filePath(QStringLiteral("notes.txt"));
    // The stream is a temporary that closes at the end of this line, so the text is in the file
    // before the page opens it.
    std::ofstream(name.toStdString()) << "hello\n";
    m_ui.queueOpenName(name);

    button("Compare…")->click();

    EXPECT_EQ(status().rfind("Nothing compared: " + name.toStdString() + ": ", 0), 0u) << status();
    EXPECT_FALSE(model()->data(model()->index(0, 1), Qt::AccessibleDescriptionRole).isValid());
}

// The file restored in the tests below: blocks 2 and 9 and the AFI differ,
// and block 27, which is locked.
void restoredChanges(tagops::TagImage& image)
{
    // Block 2 changes in all its bytes and block 9 in one, so both a full and a partial difference
    // must lead to a write of the whole block.
    image.blocks[2].data = {0xA0, 0xA1, 0xA2, 0xA3};
    image.blocks[9].data[0] = 0x99;
    image.blocks[27].data[0] = 0x77;
    image.afi = 0x07;
}

TEST_F(MemoryPageTest, RestoreShowsItsPlanThenWritesOnlyWhatDiffersAndReadsTheTagAgain)
{
    place("slix");
    clickAndWait("Scan");
    // Saved before the frames are counted. The file holds the tag as read plus the four changes,
    // so the plan has nothing else to name.
    const QString name = savedFile(restoredChanges);
    m_ui.queueOpenName(name);
    m_ui.queueAnswer(IDOK);
    const std::size_t before = m_transport->commands().size();

    clickAndWait("Restore…");

    EXPECT_EQ(m_ui.messageTexts(),
              QStringList{"Restore " + name +
                          " to E004015012345678? It writes blocks 2 and 9 "
                          "and the AFI (07). Block 27 differs and is locked: it is skipped."});
    EXPECT_EQ(m_ui.messages()[0].type, MB_OKCANCEL | MB_DEFBUTTON2 | MB_ICONEXCLAMATION);
    std::vector<std::string> changes;
    const std::vector<std::string> frames = framesFrom(before);
    // Keeps the block writes (21) and the AFI write (27), each with the frame right after it. The
    // reads around them are left out, so the test does not fix how the tag is read before and
    // after.
    for (std::size_t i = 0; i < frames.size(); ++i)
        if (frames[i].rfind("21 ", 0) == 0 || frames[i].rfind("27 ", 0) == 0) {
            changes.push_back(frames[i]);
            changes.push_back(i + 1 < frames.size() ? frames[i + 1] : "none");
        }
    // Block 9 goes out as 99252627, the file's byte with the three it shares with the tag. The AFI
    // is confirmed by the system information (2B), as it is not part of any block. No write names
    // block 27 (1B).
    EXPECT_EQ(changes, (std::vector<std::string>{
                           "21 0878563412500104E002A0A1A2A3",
                           "20 0878563412500104E002",
                           "21 0878563412500104E00999252627",
                           "20 0878563412500104E009",
                           "27 0878563412500104E007",
                           "2B 0878563412500104E0",
                       }));
    EXPECT_EQ(status(), "2 blocks and the AFI written and verified, block 27 skipped (locked)");
    EXPECT_EQ(show(kSlixUid).at("blocks").substr(9 * 2, 8), "A0A1A2A3");
    // The grid and the AFI label show the restored values, taken from the tag read again after the
    // writes.
    EXPECT_EQ(cell(2, 1), "A0");
    EXPECT_EQ(cell(9, 1), "99");
    EXPECT_EQ(label("AFI")->text(), "07");
}

TEST_F(MemoryPageTest, RestoreCancelledAtTheQuestionWritesNothing)
{
    place("slix");
    clickAndWait("Scan");
    m_ui.queueOpenName(savedFile(restoredChanges));
    m_ui.queueEscape();
    // The count stays at this value through the question, so the plan is made from the tag as
    // already read.
    const std::size_t before = m_transport->commands().size();

    button("Restore…")->click();

    EXPECT_EQ(m_ui.messages().size(), 1u);
    EXPECT_EQ(m_transport->commands().size(), before);
    EXPECT_EQ(status(), "Nothing restored");
    EXPECT_EQ(cell(2, 1), "08");
}

TEST_F(MemoryPageTest, CancelMidRestoreStopsBetweenExchangesAndSaysWhatWasWritten)
{
    place("slix");
    clickAndWait("Scan");
    m_ui.queueOpenName(savedFile(restoredChanges));
    m_ui.queueAnswer(IDOK);
    std::atomic<bool> reached{false};
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    m_transport->setCommandHook([&](protocol::Frame& command, int) {
        // Block 2 is the first of the two blocks to restore, so the hold leaves block 9 and the
        // AFI still to come.
        if (command.code == protocol::command::kWriteSingleBlock && command.data[9] == 2) {
            reached = true;
            released.wait();
        }
    });
    button("Restore…")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return reached.load(); }, 60'000));

    button("Cancel")->click();
    release.set_value();
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return !m_context.jobRunning() && button("Scan")->isEnabled(); }, 60'000));

    // The held write is finished and verified first, then the job stops before the next block.
    EXPECT_EQ(status(), "Restore stopped: 1 block written and verified; stopped before writing "
                        "block 9");
    const std::string blocks = show(kSlixUid).at("blocks");
    EXPECT_EQ(blocks.substr(9 * 2, 8), "A0A1A2A3");
    // Nine blocks of 9 characters lie before block 9. It holds its first content, and so does the
    // AFI, which would have been written after the blocks.
    EXPECT_EQ(blocks.substr(9 * 9, 8), "24252627");
    EXPECT_EQ(show(kSlixUid).at("afi"), "00");
    // The grid follows what was written even though the restore stopped: block 2 is new and block
    // 9 old.
    EXPECT_EQ(cell(2, 1), "A0");
    EXPECT_EQ(cell(9, 1), "24");
}

TEST_F(MemoryPageTest, RestoreOfAnotherTagsImageSaysWhyAndAsksAndSendsNothing)
{
    place("slix");
    clickAndWait("Scan");
    m_ui.queueOpenName(savedFile([](tagops::TagImage& image) {
        // The image also differs in its blocks, so there would be something to write. The UID, one
        // digit off, is what stops it.
        restoredChanges(image);
        image.uid = *reader::parseUid("E004015012345679");
    }));
    const std::size_t before = m_transport->commands().size();

    button("Restore…")->click();

    // The refusal comes before the question: the user is not asked about a restore that will not
    // take place.
    EXPECT_TRUE(m_ui.messages().empty());
    EXPECT_EQ(m_transport->commands().size(), before);
    EXPECT_EQ(status().rfind("Nothing restored: ", 0), 0u) << status();
    EXPECT_NE(status().find("E004015012345679"), std::string::npos) << status();
}

TEST_F(MemoryPageTest, ABlockWrittenAsTheFileHoldsItIsNoLongerMarked)
{
    place("slix");
    clickAndWait("Scan");
    // Block 2 begins with 08 09 on the tag. Two bytes differ, so that one can be brought in line
    // while the other stays marked.
    m_ui.queueOpenName(savedFile([](tagops::TagImage& image) {
        image.blocks[2].data[0] = 0xF7;
        image.blocks[2].data[1] = 0xF9;
    }));
    button("Compare…")->click();
    EXPECT_EQ(status(), "2 bytes in 1 block differ");

    ASSERT_TRUE(edit(2, 0, "F7"));
    clickAndWait("Write");

    const auto description = [this](int byte) {
        return model()->data(model()->index(2, 1 + byte), Qt::AccessibleDescriptionRole);
    };
    // The marks follow each write against the file compared earlier, without another Compare: byte
    // 0 now agrees with it, byte 1 still does not.
    EXPECT_FALSE(description(0).isValid());
    EXPECT_EQ(description(1).toString(), "differs: F9 in the file");

    ASSERT_TRUE(edit(2, 1, "F9"));
    clickAndWait("Write");
    EXPECT_FALSE(description(1).isValid());
}

// Each piece of work the page runs on the reader, and the command it is held
// at while the other pages try to send.
enum class Job { Scan, Read, Write, Lock, Restore };

struct RunningJob {
    const char* name;
    Job job;
    // Scan and Read start with the same click and differ in this alone: held at the inventory, the
    // job is still looking for tags; held at the system information, it is reading one.
    std::uint8_t heldAt;
};

class MemoryPageWorks : public MemoryPageTest, public testing::WithParamInterface<RunningJob> {
protected:
    // Starts the job on slix, read and shown.
    void start(Job job)
    {
        switch (job) {
        case Job::Scan:
        case Job::Read: // the one tag is read once the scan has listed it
            button("Scan")->click();
            return;
        case Job::Write:
            // In a helper ASSERT_TRUE leaves the helper alone. If the edit failed, the test would
            // go on and then fail waiting for the held command.
            ASSERT_TRUE(edit(2, 0, "AB"));
            button("Write")->click();
            return;
        case Job::Lock:
            // A single block, free of edits and not locked, so Lock asks its question and the
            // queued OK starts the job.
            selectBlocks(grid(), 4, 4);
            m_ui.queueAnswer(IDOK);
            button("Lock…")->click();
            return;
        case Job::Restore:
            // Saving happens with the hook already in place, which is harmless to the hold: Save
            // sends no command to the reader.
            m_ui.queueOpenName(savedFile(restoredChanges));
            m_ui.queueAnswer(IDOK);
            button("Restore…")->click();
            return;
        }
    }
};

// What the pages' library operations answer, each on its own buffer.
std::vector<std::string> pagesOperations()
{
    // The library takes the UID as the frames carry it, with the lowest byte first: this is
    // E004015012345678.
    const int uid[reader::kUidSize] = {0x78, 0x56, 0x34, 0x12, 0x50, 0x01, 0x04, 0xE0};
    const int data[4] = {1, 2, 3, 4};
    const std::vector<std::function<void(char*)>> operations = {
        [](char* answer) { GetReaderInformation(0, answer); },
        [](char* answer) { Inventory(0, 0, 0, answer); },
        [&uid](char* answer) { ReadSingleBlock(0, 0x08, uid, 2, answer); },
        [&uid, &data](char* answer) { WriteSingleBlock(0, 0x08, uid, 2, data, answer); },
        [&uid](char* answer) { WriteAFI(0, 0x08, uid, 7, answer); },
    };
    std::vector<std::string> answers;
    for (const auto& operation : operations) {
        // Zeroed anew for each operation, so an answer left over from the one before cannot pass
        // for its own.
        char answer[reader::kAnswerSize] = {};
        operation(answer);
        answers.emplace_back(answer);
    }
    return answers;
}

TEST_P(MemoryPageWorks, TheOtherPagesSendNothingWhileItRunsAndSendAgainAfter)
{
    const RunningJob& running = GetParam();
    place("slix");
    // slix is read before the hook is set, so this first scan is not held and each job starts from
    // a tag that is shown.
    clickAndWait("Scan");
    std::atomic<bool> reached{false};
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    m_transport->setCommandHook([&](protocol::Frame& command, int) {
        // Holds the first match and lets later ones pass. If another page's inventory did get
        // through, the hook would otherwise block the test's own thread, and the test would hang
        // instead of failing.
        if (command.code == running.heldAt && !reached) {
            reached = true;
            released.wait();
        }
    });

    start(running.job);
    ASSERT_TRUE(QTest::qWaitFor([&] { return reached.load(); }, 60'000));
    // The job is held, so this number can grow only through what the other pages send.
    const std::size_t sent = m_transport->commands().size();

    char noAnswer[reader::kAnswerSize] = {};
    protocol::writeStatusText(0x00, protocol::status::kNoAnswer, noAnswer, sizeof noAnswer);
    // Five operations, five times the same text: to the other pages the busy reader looks like one
    // whose field holds no tag.
    EXPECT_EQ(pagesOperations(), std::vector<std::string>(5, noAnswer));
    EXPECT_EQ(m_transport->commands().size(), sent);
    for (const char* text : {"Scan", "Undo", "Write", "Lock…", "Save…", "Compare…", "Restore…"})
        EXPECT_FALSE(button(text)->isEnabled()) << text;
    EXPECT_TRUE(button("Cancel")->isEnabled());

    release.set_value();
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return !m_context.jobRunning() && button("Scan")->isEnabled(); }, 60'000));
    // Removed before the next inventory, so the library's call runs with no hook between it and
    // the core.
    m_transport->setCommandHook({});
    const std::size_t ended = m_transport->commands().size();
    char answer[reader::kAnswerSize] = {};
    Inventory(0, 0, 0, answer);
    // The same call that got "no answer" during the job now gets another one and adds exactly one
    // command, which shows that the reader was given back.
    EXPECT_STRNE(answer, noAnswer);
    EXPECT_EQ(m_transport->commands().size(), ended + 1);
}

// Restore is held at its first block write, so its question has been answered and the file read by
// then.
INSTANTIATE_TEST_SUITE_P(
    Jobs, MemoryPageWorks,
    testing::Values(RunningJob{"Scan", Job::Scan, protocol::command::kInventory},
                    RunningJob{"Read", Job::Read, protocol::command::kGetSystemInformation},
                    RunningJob{"Write", Job::Write, protocol::command::kWriteSingleBlock},
                    RunningJob{"Lock", Job::Lock, protocol::command::kLockBlock},
                    RunningJob{"Restore", Job::Restore, protocol::command::kWriteSingleBlock}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
