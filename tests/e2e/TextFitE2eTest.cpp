// Every text the program shows fits inside its control at the font the
// desktop gives (fontconfig's default face): after the road of one typical
// use with the real reader library against the emulator, with the longest
// texts the pages show (an 8-byte tag up to block 255, reader version
// 01.255), every control of every page and the block listing is walked.
#include "pages/Cpage1.h"
#include "pages/Cpage2.h"
#include "pages/Cpage3.h"
#include "pages/Cpage4.h"
#include "reader/Velmar_dll.h"
#include "resources/ControlIds.h"
#include "shared/ReaderState.h"
#include "tests/support/EmulatorProcess.h"
#include "tests/support/PageHarness.h"
#include "tests/support/ScriptedModalUi.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QTabBar>
#include <QTextBlock>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

constexpr int kNumberTab = 1;
constexpr int kReadTab = 2;
constexpr int kOthersTab = 3;

// What does not fit, one line per text, named by window and control.
class Misfits {
public:
    void add(const QString& where, const QString& text, int needed, int room)
    {
        m_lines << QStringLiteral("%1: \"%2\" needs %3 px, has %4")
                       .arg(where, text)
                       .arg(needed)
                       .arg(room);
    }
    void add(const QString& where, const QString& problem) { m_lines << where + ": " + problem; }
    QString report() const { return m_lines.join('\n'); }
    bool empty() const { return m_lines.isEmpty(); }

private:
    QStringList m_lines;
};

QString nameOf(const QWidget* control)
{
    return control->objectName().isEmpty() ? QStringLiteral("label") : control->objectName();
}

// A one-line edit field: Qt draws its text inside the style's contents
// rectangle less the text margins and a fixed inner margin of 2 px left and
// right, 1 px above and below.
QRect lineEditTextRect(const QLineEdit* edit)
{
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.rect = edit->rect();
    option.lineWidth = edit->hasFrame()
                           ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit)
                           : 0;
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    const QRect contents =
        edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
    return contents.marginsRemoved(edit->textMargins()).adjusted(2, 1, -2, -1);
}

void checkLine(Misfits& misfits, const QString& where, const QString& text, const QFont& font,
               const QRect& room)
{
    const QFontMetrics metrics(font);
    const int width = metrics.horizontalAdvance(text);
    if (width > room.width())
        misfits.add(where, text, width, room.width());
    if (!text.isEmpty() && metrics.height() > room.height())
        misfits.add(where, QStringLiteral("\"%1\" is %2 px high, has %3")
                               .arg(text)
                               .arg(metrics.height())
                               .arg(room.height()));
}

// A multi-line edit box: every line of its text is one line on the screen
// (none wraps) and all of them show without scrolling.
void checkMultiLine(Misfits& misfits, const QString& where, QPlainTextEdit* box)
{
    for (QTextBlock block = box->document()->begin(); block.isValid(); block = block.next())
        if (block.layout() && block.layout()->lineCount() > 1)
            misfits.add(where, QStringLiteral("\"%1\" wraps into %2 lines")
                                   .arg(block.text())
                                   .arg(block.layout()->lineCount()));
    if (box->verticalScrollBar()->maximum() > 0)
        misfits.add(
            where,
            QStringLiteral("its %1 lines do not all show").arg(box->document()->blockCount()));
}

void checkControl(Misfits& misfits, const QString& window, QWidget* control)
{
    const QString where = window + " " + nameOf(control);
    QStyle* style = control->style();
    if (auto* label = qobject_cast<QLabel*>(control)) {
        checkLine(misfits, where, label->text(), label->font(), label->contentsRect());
    } else if (auto* group = qobject_cast<QGroupBox*>(control)) {
        // The caption sits on the frame's top line, 6 px in, with 2 px either side.
        const QRect room = group->rect().adjusted(8, 0, -8, 0);
        checkLine(misfits, where, group->title(), group->font(), room);
    } else if (auto* button = qobject_cast<QPushButton*>(control)) {
        QStyleOptionButton option;
        option.initFrom(button);
        const QRect room = style->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        checkLine(misfits, where, button->text(), button->font(), room);
    } else if (auto* radio = qobject_cast<QRadioButton*>(control)) {
        QStyleOptionButton option;
        option.initFrom(radio);
        option.text = radio->text();
        const QRect room = style->subElementRect(QStyle::SE_RadioButtonContents, &option, radio);
        checkLine(misfits, where, radio->text(), radio->font(), room);
    } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        checkLine(misfits, where, edit->text(), edit->font(), lineEditTextRect(edit));
    } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
        // The edit field shows the text and, in turn, every item chosen.
        QRect room;
        if (combo->lineEdit()) {
            room = lineEditTextRect(combo->lineEdit());
        } else {
            QStyleOptionComboBox option;
            option.initFrom(combo);
            room = style->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField,
                                         combo);
        }
        checkLine(misfits, where, combo->currentText(), combo->font(), room);
        for (int i = 0; i < combo->count(); ++i)
            checkLine(misfits, where + " item", combo->itemText(i), combo->font(), room);
    } else if (auto* box = qobject_cast<QPlainTextEdit*>(control)) {
        checkMultiLine(misfits, where, box);
    }
}

// Every control of a dialog's window; a combo box's own edit field is part of it.
void checkWindow(Misfits& misfits, const QString& window, QWidget* widget)
{
    for (QWidget* control : widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        checkControl(misfits, window, control);
}

// Records what the listing window shows and checks its texts while it is
// open and shown.
class ListingUi : public ScriptedModalUi {
public:
    Misfits* misfits = nullptr;

    int runModal(CDialog& dialog, QWidget* owner) override
    {
        dialog.widget()->show();
        QCoreApplication::sendPostedEvents(); // lay it out as the user would see it
        checkWindow(*misfits, dialog.GetWindowText(), dialog.widget());
        return ScriptedModalUi::runModal(dialog, owner);
    }
};

class TextFitE2eTest : public testing::Test {
protected:
    void TearDown() override
    {
        m_harness.reset();
        if (g_hPort != -1)
            CloseCom();
    }

    Misfits m_misfits;
    ListingUi m_ui;
    Cpage1 m_setting;
    Cpage2 m_number;
    Cpage3 m_read;
    Cpage4 m_others;
    std::unique_ptr<PageHarness> m_harness;
};

TEST_F(TextFitE2eTest, EveryTextFitsInsideItsControlAfterTheRoad)
{
    // An 8-byte tag with 256 blocks, and a reader whose version reads 01.255.
    EmulatorProcess emulator(
        EmulatorProcess::Options().withScript("tag mb89r118\nversion 01 FF\n"));
    ASSERT_TRUE(emulator.running());
    ResetReaderState();
    m_ui.misfits = &m_misfits;
    m_harness = std::make_unique<PageHarness>(
        std::initializer_list<CPropertyPage*>{&m_setting, &m_number, &m_read, &m_others});

    const QFontInfo font(m_setting.widget()->font());
    std::printf("[ font     ] the pages' font: %s %d pt\n", qPrintable(font.family()),
                font.pointSize());
    RecordProperty("font",
                   (font.family() + " " + QString::number(font.pointSize()) + " pt").toStdString());

    using namespace ids;
    click(m_setting, setting::kOpenCloseButton);
    ASSERT_NE(g_hPort, -1);
    EXPECT_EQ(textOf(m_setting, setting::kVersionBox), "01.255");
    EXPECT_EQ(textOf(m_setting, setting::kProtocolBox), "ISO/IEC 15693");
    EXPECT_TRUE(itemsOf(m_setting, setting::kPortList).contains("COM9"));

    ASSERT_TRUE(m_harness->sheet().SetActivePage(kNumberTab));
    click(m_number, number::kInventoryButton);

    ASSERT_TRUE(m_harness->sheet().SetActivePage(kReadTab));
    click(m_read, read::kCardInfoButton);
    EXPECT_EQ(textOf(m_read, read::kBlockSizeBox), "8");
    choose(m_read, read::kBlockBox, 255);
    click(m_read, read::kReadButton);
    EXPECT_EQ(textOf(m_read, read::kReadResultBox).size(), 21); // "00   " and 16 digits
    typeInto(m_read, read::kWriteDataBox, "0123456789ABCDEF");
    choose(m_read, read::kFromBlockBox, 242);
    choose(m_read, read::kToBlockBox, 255);
    click(m_read, read::kReadMultipleButton);
    ASSERT_EQ(m_ui.dialogs().size(), 1u);
    EXPECT_TRUE(m_ui.dialogs()[0].controlTexts.at(listing::kListBox).contains("Blk255  sec=00"));

    ASSERT_TRUE(m_harness->sheet().SetActivePage(kOthersTab));
    EXPECT_TRUE(m_ui.messages().empty()) << m_ui.messageTexts().join('\n').toStdString();

    for (CPropertyPage* page :
         {static_cast<CPropertyPage*>(&m_setting), static_cast<CPropertyPage*>(&m_number),
          static_cast<CPropertyPage*>(&m_read), static_cast<CPropertyPage*>(&m_others)})
        checkWindow(m_misfits, page->title(), page->widget());

    // The tabs show whole, without scroll buttons.
    auto* tabs = m_harness->sheet().widget()->findChild<QTabBar*>();
    ASSERT_NE(tabs, nullptr);
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->tabRect(i).right() >= tabs->width())
            m_misfits.add("tab " + tabs->tabText(i), "lies past the tab bar");

    EXPECT_TRUE(m_misfits.empty()) << m_misfits.report().toStdString();
}

} // namespace
