// The "Memory" page's NDEF records on the emulator's core: what it lists
// beside the grid, the edits of the records and what Write then sends, the
// format of a blank tag, and what the tag holds after.
#include "MemoryPageFixture.h"

#include "protocol/HexText.h"
#include "protocol/Protocol.h"
#include "tagops/NdefMessage.h"
#include "tagops/NdefRecords.h"
#include "tagops/NdefTag.h"

#include <QApplication>

#include <future>
#include <optional>

namespace {

using namespace memory_page_tests;
using tagops::Record;

// The emulator's NDEF tag (80 blocks of 4: a capability container, then a
// URI record and a text record) and a blank one (28 blocks of 4, no
// capability container, block 27 locked).
const std::string kNdefUid = "E004010860A1B2C3";
// Block n of this tag starts out holding the bytes 4n to 4n + 3, so block 0 is 00010203. It does
// not begin with the E1 of a capability container.
const std::string kBlankUid = "E004015012345678";
const std::string kOldUri = "https://example.org/ondrik";
// 15 characters. With the status byte 02 and the language "en" they make a payload of 18 bytes,
// the 12 (hex) seen in the writes of the tear-safe update.
const std::string kOldText = "Ondrik test tag";

// Adds two views of the same records to the shared fixture: what the panel shows, and what decodes
// from the emulator's memory. The exchanges are put into words so that a failed comparison names
// commands and blocks instead of raw frames.
class MemoryPageNdefTest : public MemoryPageTest {
protected:
    QTableView* records() const
    {
        // The page holds more than one table, and grid() takes whichever findChild returns first.
        // The records table is told apart by its accessible name, so the tests depend on that
        // name.
        for (QTableView* found : m_page->findChildren<QTableView*>())
            if (found->accessibleName() == "Records")
                return found;
        ADD_FAILURE() << "no records table";
        return nullptr;
    }
    QAbstractItemModel* recordModel() const { return records()->model(); }
    // The rows of the records table: "kind | language | value".
    std::vector<std::string> recordRows() const
    {
        std::vector<std::string> rows;
        for (int row = 0; row < recordModel()->rowCount(); ++row) {
            std::string text;
            // The separator goes before the columns after the first, so an empty language keeps
            // its place: a URI row has two spaces between its two bars.
            for (int column = 0; column < recordModel()->columnCount(); ++column)
                text += (column ? " | " : "") +
                        recordModel()->index(row, column).data().toString().toStdString();
            rows.push_back(text);
        }
        return rows;
    }
    bool recordMarked(int row) const
    {
        // A record that stands out has a background colour on its kind cell; one without gives an
        // invalid variant. The other columns are not looked at.
        return recordModel()->index(row, 0).data(Qt::BackgroundRole).isValid();
    }
    bool editRecord(int row, int column, const QString& text)
    {
        // Goes through the model as an editor in the view would, and hands on whether the edit was
        // taken.
        return recordModel()->setData(recordModel()->index(row, column), text, Qt::EditRole);
    }
    std::string ndefLine() const { return label("NDEF")->text().toStdString(); }

    // The records the tag `uid` holds now, as the emulator shows its memory.
    std::vector<Record> recordsOnTag(const std::string& uid)
    {
        // The emulator lists the blocks with commas between them, as in "E1400E01,0300FE07".
        // Without the commas the text is one run of hex digits that parses into the memory from
        // byte 0.
        std::string hex = show(uid).at("blocks");
        std::erase(hex, ',');
        const std::optional<protocol::Bytes> memory = protocol::parseHex(hex);
        EXPECT_TRUE(memory);
        const auto ndef = tagops::decodeTag(*memory);
        // The part after << is evaluated when the check fails, so error() is asked of a failed
        // decode alone. The failure does not end the test, which is why the next line still has to
        // return a list.
        EXPECT_TRUE(ndef) << ndef.error().message;
        return ndef ? ndef->records : std::vector<Record>{};
    }

    // The exchanges the core received from the `from`th frame on, as
    // "information", "read 2", "read 2 count 10" (a Read Multiple) and
    // "write 2 0E550465".
    std::vector<std::string> exchangesFrom(std::size_t from) const
    {
        namespace command = protocol::command;
        std::vector<std::string> exchanges;
        const std::vector<protocol::Frame>& frames = m_transport->commands();
        for (std::size_t i = from; i < frames.size(); ++i) {
            const protocol::Frame& frame = frames[i];
            // One byte of flags and eight of UID stand before the block number, which puts it at
            // index 9. The lambda is not called for the information command, which names no block.
            const auto block = [&frame] { return std::to_string(frame.data.at(9)); };
            if (frame.code == command::kGetSystemInformation)
                exchanges.push_back("information");
            else if (frame.code == command::kReadMultipleBlocks)
                exchanges.push_back("read " + block() + " count " +
                                    std::to_string(frame.data.at(10)));
            else if (frame.code == command::kReadSingleBlock)
                exchanges.push_back("read " + block());
            else if (frame.code == command::kWriteSingleBlock)
                exchanges.push_back("write " + block() + " " +
                                    protocol::hexText(std::span(frame.data).subspan(10)));
            else
                exchanges.push_back(frameText(frame));
        }
        return exchanges;
    }
};

TEST_F(MemoryPageNdefTest, TheNdefTagsRecordsAreListedFromTheMemoryThePageRead)
{
    place("slix2-ndef");

    clickAndWait("Scan");

    EXPECT_EQ(recordRows(),
              (std::vector<std::string>{"URI |  | " + kOldUri, "Text | en | " + kOldText}));
    EXPECT_EQ(ndefLine(), "2 records");
    EXPECT_FALSE(recordMarked(0));
    // The inventory, the system information and the blocks: no read of its own.
    std::vector<std::string> codes;
    for (const protocol::Frame& frame : m_transport->commands())
        codes.push_back(frameText(frame).substr(0, 2));
    // 01 is the inventory, 2B the system information and 23 a Read Multiple. 80 blocks take two of
    // these, 50 and then 30; a third would mean that the panel reads the tag for itself.
    EXPECT_EQ(codes, (std::vector<std::string>{"01", "2B", "23", "23"}));
    EXPECT_TRUE(button("Add URI")->isEnabled());
    EXPECT_TRUE(button("Add Text")->isEnabled());
    // Remove needs a selected record and Undo Record an edit, and a fresh scan gives neither.
    // Format stays off because the tag has its capability container already.
    EXPECT_FALSE(button("Remove")->isEnabled());
    EXPECT_FALSE(button("Undo Record")->isEnabled());
    EXPECT_FALSE(button("Format for NDEF…")->isEnabled());
    EXPECT_FALSE(button("Write")->isEnabled());
    for (const char* name : {"Add URI", "Add Text", "Remove", "Format for NDEF…"})
        EXPECT_EQ(button(name)->accessibleName(), name);
}

TEST_F(MemoryPageNdefTest, ABlankTagListsNoRecordsAndOffersFormat)
{
    place("slix");

    clickAndWait("Scan");

    // With no container there is no area to put a message in, so Format is the one way on and both
    // Add buttons stay off until it has run.
    EXPECT_EQ(recordModel()->rowCount(), 0);
    EXPECT_EQ(ndefLine(), "No capability container: the tag holds no NDEF message. Format it for "
                          "NDEF to add records.");
    EXPECT_TRUE(button("Format for NDEF…")->isEnabled());
    EXPECT_FALSE(button("Add URI")->isEnabled());
    EXPECT_FALSE(button("Add Text")->isEnabled());
}

// Built from kBlankUid, which must stay defined above it: the constants of one source file are
// initialised in the order they stand. The 112 bytes are the tag's 28 blocks times 4.
const std::string kFormatQuestion = "Format " + kBlankUid +
                                    " for NDEF? It writes a capability container for 112 bytes "
                                    "and an empty NDEF message in blocks 0 to 1.";

struct FormatAnswer {
    // Becomes the end of the test's name, so it may hold letters, digits and underscores alone.
    const char* name;
    bool escape; // else the user presses Cancel
};

class MemoryPageFormatQuestion : public MemoryPageNdefTest,
                                 public testing::WithParamInterface<FormatAnswer> {};

TEST_P(MemoryPageFormatQuestion, NamesWhatItWritesWithCancelTheDefaultAndCancellingSendsNothing)
{
    place("slix");
    clickAndWait("Scan");
    // The scan has sent frames already. What counts is that the number does not grow past this
    // point.
    const std::size_t before = m_transport->commands().size();
    if (GetParam().escape)
        m_ui.queueEscape();
    else
        m_ui.queueAnswer(IDCANCEL);

    // Clicked directly and not through clickAndWait: the box is answered within the click, and a
    // declined question starts no job to wait for.
    button("Format for NDEF…")->click();

    ASSERT_EQ(m_ui.messages().size(), 1u);
    EXPECT_EQ(m_ui.messages()[0].text.toStdString(), kFormatQuestion);
    // MB_DEFBUTTON2 makes Cancel the default, so pressing Enter without reading declines.
    EXPECT_EQ(m_ui.messages()[0].type, MB_OKCANCEL | MB_DEFBUTTON2 | MB_ICONEXCLAMATION);
    EXPECT_EQ(m_transport->commands().size(), before);
    EXPECT_EQ(status(), "Nothing formatted");
    // Two blocks of eight digits and the comma between them are 17 characters: the two blocks that
    // Format would have written, still as they were.
    EXPECT_EQ(show(kBlankUid).at("blocks").substr(0, 17), "00010203,04050607");
}

INSTANTIATE_TEST_SUITE_P(Answers, MemoryPageFormatQuestion,
                         testing::Values(FormatAnswer{"Cancel", false},
                                         FormatAnswer{"Escape", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MemoryPageNdefTest, FormatOnOkWritesTheFormatPlanVerifiedAndShowsAnEmptyMessage)
{
    place("slix");
    clickAndWait("Scan");
    const std::size_t before = m_transport->commands().size();
    m_ui.queueAnswer(IDOK);

    clickAndWait("Format for NDEF…");

    ASSERT_EQ(m_ui.messages().size(), 1u);
    EXPECT_EQ(m_ui.messages()[0].text.toStdString(), kFormatQuestion);
    // The tag's first blocks, then the empty message and its terminator, then
    // the capability container (112 bytes: 14 units of 8), each read back;
    // then the tag read again.
    EXPECT_EQ(
        exchangesFrom(before),
        (std::vector<std::string>{"information", "read 0 count 3", "write 1 0300FE07", "read 1",
                                  "write 0 E1400E01", "read 0", "information", "read 0 count 28"}));
    EXPECT_EQ(status(), "A capability container and an empty NDEF message written and verified "
                        "in blocks 0 to 1");
    // Decoded from the emulator's memory, not from what the page shows. recordsOnTag also checks
    // that the decoding succeeds, so an empty list here stands for an empty message.
    EXPECT_EQ(recordsOnTag(kBlankUid), std::vector<Record>{});
    EXPECT_EQ(cell(0, 1), "E1"); // the tag read again
    EXPECT_EQ(recordModel()->rowCount(), 0);
    EXPECT_EQ(ndefLine(), "The NDEF message is empty: add records, then Write");
    EXPECT_FALSE(button("Format for NDEF…")->isEnabled());
    EXPECT_TRUE(button("Add URI")->isEnabled());
}

TEST_F(MemoryPageNdefTest, AnEditedUriIsWrittenWithTheTearSafeUpdateAndTheTagReadAgain)
{
    place("slix2-ndef");
    clickAndWait("Scan");
    ASSERT_TRUE(editRecord(0, 2, "https://example.org/x"));
    EXPECT_TRUE(recordMarked(0));
    EXPECT_FALSE(recordMarked(1));
    EXPECT_EQ(ndefLine(), "2 records, edited: Write puts them on the tag");
    EXPECT_TRUE(button("Write")->isEnabled());
    // Counted from here, the list leaves out the scan. Its first two reads cover blocks 0 to 12:
    // the old message of 45 bytes starts at byte 6, and the byte after it, 51, lies in block 12.
    const std::size_t before = m_transport->commands().size();

    clickAndWait("Write");

    // The tag's NDEF read as it is now; the message's length to 0, the blocks
    // of the new records and the terminator that change, then the new length
    // (40 bytes), each step read back before the next; then the tag read again.
    EXPECT_EQ(exchangesFrom(before),
              (std::vector<std::string>{
                  "information", "read 0 count 3", "read 3 count 10", "write 1 03009101", "read 1",
                  "write 2 0E550465", "write 5 72672F78", "write 6 51011254", "write 7 02656E4F",
                  "write 8 6E647269", "write 9 6B207465", "write 10 73742074", "write 11 6167FE20",
                  "read 2 count 10", "write 1 03289101", "read 1", "information", "read 0 count 50",
                  "read 50 count 30"}));
    // Compared as records and not as bytes, since the end of the longer old message may stay in
    // memory behind the new terminator.
    EXPECT_EQ(recordsOnTag(kNdefUid),
              (std::vector<Record>{*tagops::uriRecord("https://example.org/x"),
                                   *tagops::textRecord("en", kOldText)}));
    // Block 1 is written twice, for the length 0 and for the length 40, but named once. Blocks 3
    // and 4 are missing from the ranges because they were left alone.
    EXPECT_EQ(status(), "2 records written and verified in blocks 1 to 2 and 5 to 11");
    EXPECT_EQ(cell(2, 1), "0E"); // the grid shows the tag as read again
    EXPECT_EQ(recordRows(), (std::vector<std::string>{"URI |  | https://example.org/x",
                                                      "Text | en | " + kOldText}));
    EXPECT_FALSE(recordMarked(0));
    EXPECT_EQ(ndefLine(), "2 records");
    EXPECT_FALSE(button("Write")->isEnabled());
    EXPECT_FALSE(button("Undo Record")->isEnabled());
}

TEST_F(MemoryPageNdefTest, RecordsAddedAndRemovedStandOutUntilWrittenAndUndoRecordTakesThemBack)
{
    place("slix2-ndef");
    clickAndWait("Scan");
    // Once the URI in row 0 is removed, the text record moves up to row 0, and the two records
    // added below become rows 1 and 2.
    records()->selectRow(0);
    ASSERT_TRUE(button("Remove")->isEnabled());

    button("Remove")->click();
    button("Add Text")->click();
    ASSERT_TRUE(editRecord(1, 1, "de"));
    ASSERT_TRUE(editRecord(1, 2, "Hallo"));
    button("Add URI")->click();
    ASSERT_TRUE(editRecord(2, 2, "tel:+4930123"));

    EXPECT_EQ(recordRows(),
              (std::vector<std::string>{"Text | en | " + kOldText, "Text | de | Hallo",
                                        "URI |  | tel:+4930123"}));
    // The text record that moved up is not marked although its row changed: the mark belongs to
    // the record's content, not to its place in the list.
    EXPECT_EQ((std::vector<bool>{recordMarked(0), recordMarked(1), recordMarked(2)}),
              (std::vector<bool>{false, true, true}));
    EXPECT_EQ(recordModel()->index(2, 0).data(Qt::AccessibleDescriptionRole).toString(),
              "edited, not written");
    EXPECT_EQ(ndefLine(), "3 records, edited: Write puts them on the tag");
    // The last edit taken back: the URI as added.
    button("Undo Record")->click();
    EXPECT_EQ(recordRows().back(), "URI |  | https://");
    ASSERT_TRUE(editRecord(2, 2, "tel:+4930123"));
    const std::size_t before = m_transport->commands().size();

    clickAndWait("Write");

    EXPECT_EQ(recordsOnTag(kNdefUid), (std::vector<Record>{*tagops::textRecord("en", kOldText),
                                                           *tagops::textRecord("de", "Hallo"),
                                                           *tagops::uriRecord("tel:+4930123")}));
    // The status is compared up to the block ranges, which follow from how three records fall into
    // blocks. The records on the tag are checked in full above.
    EXPECT_EQ(status().rfind("3 records written and verified in blocks ", 0), 0u) << status();
    EXPECT_GT(m_transport->commands().size(), before);
    EXPECT_EQ((std::vector<bool>{recordMarked(0), recordMarked(1), recordMarked(2)}),
              (std::vector<bool>{false, false, false}));
    EXPECT_FALSE(button("Undo Record")->isEnabled());
}

TEST_F(MemoryPageNdefTest, CtrlZInTheRecordsTakesBackARecordEditAndInTheGridAByteEdit)
{
    place("slix2-ndef");
    clickAndWait("Scan");
    // Key clicks reach a table's shortcut through the focus, and a widget holds it only in an
    // active window.
    m_page->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_page.get()));
    // Block 20 covers bytes 80 to 83, behind the message that ends at byte 50, so this edit leaves
    // the listed records as they are.
    ASSERT_TRUE(edit(20, 0, "AB"));
    ASSERT_TRUE(editRecord(1, 2, "Changed"));

    // The focus decides which edit the keys take back: the record's goes while the byte in the
    // grid stays, so each table keeps a history of its own.
    records()->setFocus();
    QTest::keyClick(records(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(recordRows().back(), "Text | en | " + kOldText);
    EXPECT_EQ(cell(20, 1), "AB");

    grid()->setFocus();
    QTest::keyClick(grid(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(cell(20, 1), "00");
    // Write is off once neither history holds an edit; one left in either would keep it on.
    EXPECT_FALSE(button("Write")->isEnabled());
}

struct RecordEdit {
    const char* name;
    int row;
    int column; // 0 kind, 1 language, 2 value
    const char* typed;
    // What setData must return. The row's change, its mark and the Write button are held against
    // the same flag.
    bool taken;
    const char* line; // the panel's line after it
};

class MemoryPageEditsARecord : public MemoryPageNdefTest,
                               public testing::WithParamInterface<RecordEdit> {};

TEST_P(MemoryPageEditsARecord, AUriATextOrItsLanguageAndSaysWhyAnEditIsNotTaken)
{
    const RecordEdit& typed = GetParam();
    place("slix2-ndef");
    clickAndWait("Scan");
    const std::string before = recordRows()[static_cast<std::size_t>(typed.row)];

    EXPECT_EQ(editRecord(typed.row, typed.column, QString::fromUtf8(typed.typed)), typed.taken);

    EXPECT_EQ(ndefLine(), typed.line);
    // Works in both directions: an edit that is taken must alter the row, and one that is refused
    // must leave it exactly as it was.
    EXPECT_EQ(recordRows()[static_cast<std::size_t>(typed.row)] != before, typed.taken);
    EXPECT_EQ(recordMarked(typed.row), typed.taken);
    EXPECT_EQ(button("Write")->isEnabled(), typed.taken);
}

// There are two kinds of refusal. A language outside the limits gets its reason in the line; 63 is
// the most that the six length bits of a text record can count. The language of a URI and the kind
// of a record leave the line at "2 records".
INSTANTIATE_TEST_SUITE_P(
    Edits, MemoryPageEditsARecord,
    testing::Values(
        RecordEdit{"Uri", 0, 2, "mailto:ondrik@example.org", true,
                   "2 records, edited: Write puts them on the tag"},
        RecordEdit{"Text", 1, 2, "Grüße", true, "2 records, edited: Write puts them on the tag"},
        RecordEdit{"Language", 1, 1, "de-CH", true,
                   "2 records, edited: Write puts them on the tag"},
        RecordEdit{"NoLanguage", 1, 1, "", false,
                   "Not taken: the language '' is not 1 to 63 printable ASCII characters"},
        RecordEdit{"LanguageNotAscii", 1, 1, "dä", false,
                   "Not taken: the language 'dä' is not 1 to 63 printable ASCII characters"},
        RecordEdit{"UriLanguage", 0, 1, "en", false, "2 records"},
        RecordEdit{"Kind", 1, 0, "URI", false, "2 records"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MemoryPageNdefTest, AMessageTooLargeForTheAreaIsRefusedWithTheBytesFreeAndNothingSent)
{
    place("slix2-ndef");
    clickAndWait("Scan");
    button("Add Text")->click();
    // A payload over 255 bytes needs the long record header of 7 bytes. With 1 status byte, 2 of
    // language and 300 of text the record takes 310, and the 45 bytes already there bring the
    // message to 355.
    ASSERT_TRUE(editRecord(2, 2, QString(300, QLatin1Char('x'))));
    const std::size_t before = m_transport->commands().size();

    button("Write")->click();

    // A message over 254 bytes has the long TLV form: the type, FF and two length bytes, so 355 +
    // 4 = 359. The area runs from byte 4 to byte 316, which leaves 312.
    EXPECT_EQ(status(), "Nothing written: the message of 355 bytes takes 359 with its TLV; the "
                        "area has 312 bytes free from byte 4");
    EXPECT_EQ(m_transport->commands().size(), before);
    EXPECT_FALSE(m_context.jobRunning());
    EXPECT_EQ(recordRows().size(), 3u); // the edits kept
}

TEST_F(MemoryPageNdefTest, BlockEditsAndRecordEditsAreNotWrittenTogether)
{
    place("slix2-ndef");
    clickAndWait("Scan");
    // Block 20 is clear of the blocks that the new URI changes, and Write refuses all the same:
    // what counts is that both tables hold edits, not that they overlap.
    ASSERT_TRUE(edit(20, 0, "AB"));
    ASSERT_TRUE(editRecord(0, 2, "https://example.org/x"));
    const std::size_t before = m_transport->commands().size();

    button("Write")->click();

    EXPECT_EQ(status(), "Nothing written: the blocks and the records both hold edits, which are "
                        "not written together; undo the one or the other first");
    EXPECT_EQ(m_transport->commands().size(), before);
    EXPECT_FALSE(m_context.jobRunning());
}

struct HeldEdits {
    // The end of the test's name; the question differs by what would be lost, so each case brings
    // its own.
    const char* name;
    bool byteEdit; // block 20 edited beside the URI
    const char* question;
};

class MemoryPageAsksBeforeDropping : public MemoryPageNdefTest,
                                     public testing::WithParamInterface<HeldEdits> {};

TEST_P(MemoryPageAsksBeforeDropping, RecordEditsNotWrittenWhenATagIsRead)
{
    const HeldEdits& held = GetParam();
    place("slix2-ndef");
    clickAndWait("Scan");
    ASSERT_TRUE(editRecord(0, 2, "https://example.org/x"));
    if (held.byteEdit) {
        ASSERT_TRUE(edit(20, 0, "AB"));
    }
    // Answers are queued before the click, because the box comes up while the scan is still being
    // handled.
    m_ui.queueEscape();

    clickAndWait("Scan");

    ASSERT_EQ(m_ui.messages().size(), 1u);
    EXPECT_EQ(m_ui.messages()[0].text.toStdString(), held.question);
    EXPECT_EQ(recordRows().front(), "URI |  | https://example.org/x");

    m_ui.queueAnswer(IDOK);
    clickAndWait("Scan");
    // The old URI comes back from the tag itself, which was not written to at any point.
    EXPECT_EQ(recordRows().front(), "URI |  | " + kOldUri);
    EXPECT_FALSE(button("Write")->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(
    Edits, MemoryPageAsksBeforeDropping,
    testing::Values(
        HeldEdits{"Records", false,
                  "The records hold edits not written. Read a tag and drop them?"},
        HeldEdits{"BlockAndRecords", true,
                  "Block 20 and the records hold edits not written. Read a tag and drop them?"}),
    [](const auto& info) { return std::string(info.param.name); });

// A damage done to slix2-ndef through the grid: a byte of a block, and the
// panel's line after it.
struct Damage {
    const char* name;
    // Block and byte give the place in memory as 4 x block + byte: block 1, byte 2 is byte 6, the
    // header of the first record.
    int block;
    int byte;
    const char* value;
    const char* line;
};

class MemoryPageShowsADamagedArea : public MemoryPageNdefTest,
                                    public testing::WithParamInterface<Damage> {};

TEST_P(MemoryPageShowsADamagedArea, SaysWhyListsNothingAndOffersNoWrite)
{
    const Damage& damage = GetParam();
    place("slix2-ndef");
    clickAndWait("Scan");
    // The damage is an ordinary byte edit, written like any other. The panel must then decode the
    // tag's memory anew, or it would go on listing the two old records.
    ASSERT_TRUE(edit(damage.block, damage.byte, QString::fromLatin1(damage.value)));

    clickAndWait("Write");

    EXPECT_EQ(status(), "1 block written and verified");
    EXPECT_EQ(ndefLine(), damage.line);
    EXPECT_EQ(recordModel()->rowCount(), 0);
    // Format is off as well: this area is unreadable but not blank, and formatting would write
    // over what it holds.
    for (const char* name : {"Add URI", "Add Text", "Remove", "Format for NDEF…"})
        EXPECT_FALSE(button(name)->isEnabled()) << name;
    EXPECT_FALSE(button("Write")->isEnabled());
}

// 11 in place of 91 lacks the bit 80, the message-begin flag. FF as the length makes the next two
// bytes, 91 01, the real one: 9101 hex is 37121, far past byte 316. 80 has 2 in its top two bits,
// the major version.
INSTANTIATE_TEST_SUITE_P(
    Damages, MemoryPageShowsADamagedArea,
    testing::Values(Damage{"NoFirstRecord", 1, 2, "11",
                           "The NDEF area cannot be read: the first record, at byte 6, lacks the "
                           "message-begin flag (MB). Nothing is listed or written over it here."},
                    Damage{
                        "LengthPastTheArea", 1, 1, "FF",
                        "The NDEF area cannot be read: the NDEF message TLV at byte 4 runs past "
                        "the area's end at byte 316. Nothing is listed or written over it here."},
                    Damage{"OtherVersion", 0, 1, "80",
                           "The NDEF area cannot be read: the capability container is of version "
                           "2.0 (byte 1 holds 80); version 1 is read. Nothing is listed or written "
                           "over it here."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MemoryPageNdefTest,
       CancelMidRecordWriteStopsBetweenStepsWithThePanelDisabledAndKeepsTheEdits)
{
    place("slix2-ndef");
    clickAndWait("Scan");
    ASSERT_TRUE(editRecord(0, 2, "https://example.org/x"));
    std::atomic<bool> reached{false};
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // The hook holds the thread that does the page's work, while the test's own thread keeps
    // serving the page. On one single thread wait() would block the very code that is to release
    // it.
    m_transport->setCommandHook([&](protocol::Frame& command, int) {
        // data[9] is the block number. Block 2 is the second block written, after block 1 has set
        // the message's length to 0.
        if (command.code == protocol::command::kWriteSingleBlock && command.data[9] == 2) {
            reached = true;
            released.wait();
        }
    });
    button("Write")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return reached.load(); }, 60'000));

    for (const char* name :
         {"Add URI", "Add Text", "Remove", "Undo Record", "Format for NDEF…", "Write", "Scan"})
        EXPECT_FALSE(button(name)->isEnabled()) << name;
    EXPECT_FALSE(recordModel()->flags(recordModel()->index(1, 2)).testFlag(Qt::ItemIsEditable));
    // Pressed while block 2 is held, so it takes effect at the next step: that write is still
    // finished and read back before the job ends.
    button("Cancel")->click();
    release.set_value();
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return !m_context.jobRunning() && button("Scan")->isEnabled(); }, 60'000));

    // Block 5 is the next one, since blocks 3 and 4 are the same in the old and the new message.
    EXPECT_EQ(status(), "2 blocks written and verified; stopped before writing block 5");
    // The tag holds an empty message now; the edited records wait to be written.
    EXPECT_EQ(recordsOnTag(kNdefUid), std::vector<Record>{});
    EXPECT_EQ(recordRows().front(), "URI |  | https://example.org/x");
    EXPECT_TRUE(recordMarked(0));
    // This record was not edited, yet it stands out now as well: with the length at 0 the tag no
    // longer holds it.
    EXPECT_TRUE(recordMarked(1));
    EXPECT_TRUE(button("Write")->isEnabled());

    m_transport->setCommandHook({});
    // The second attempt starts from a tag with an empty message and must bring back both records,
    // not just the edited one.
    clickAndWait("Write");
    EXPECT_EQ(recordsOnTag(kNdefUid),
              (std::vector<Record>{*tagops::uriRecord("https://example.org/x"),
                                   *tagops::textRecord("en", kOldText)}));
}

TEST_F(MemoryPageNdefTest, AReaderGoneMidRecordWriteSaysSoInABoxAndKeepsTheEdits)
{
    place("slix2-ndef");
    clickAndWait("Scan");
    ASSERT_TRUE(editRecord(0, 2, "https://example.org/x"));
    // The write itself still gets through. The transport refuses from the next frame on, which is
    // the reading back of block 1.
    m_transport->setCommandHook([this](protocol::Frame& command, int) {
        if (command.code == protocol::command::kWriteSingleBlock)
            m_transport->gone = true;
    });

    clickAndWait("Write");

    EXPECT_EQ(m_ui.messageTexts(), QStringList{views::MemoryPage::kPortGoneText});
    // A write was sent, yet the count is 0: a block counts once reading it back has confirmed it.
    EXPECT_EQ(status(),
              "0 blocks written and verified; reading block 1 back: the reader's port is gone");
    EXPECT_FALSE(m_context.session().isOpen());
    EXPECT_EQ(recordRows().front(), "URI |  | https://example.org/x");
    EXPECT_TRUE(button("Write")->isEnabled());
}

} // namespace
