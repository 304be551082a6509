// The dialog layer's data exchange, message-box seam, combo boxes, radio
// groups and paint requests, on a small test page.
#include "platform/dialogs/App.h"
#include "platform/dialogs/Dialog.h"
#include "platform/dialogs/Internal.h"
#include "platform/dialogs/ModalUi.h"
#include "tests/support/PageHarness.h"
#include "tests/support/ScriptedModalUi.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QIcon>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

using enum dlg::ControlKind;

const dlg::DialogTemplate kTestPage = {
    900,
    "Test",
    150,
    120,
    "System",
    8,
    {
        {100, Edit, "", 10, 10, 60, 12, dlg::kBorder | dlg::kTabStop},
        {101, Edit, "", 10, 25, 60, 12, dlg::kBorder | dlg::kTabStop},
        {102, Edit, "", 10, 40, 100, 12, dlg::kBorder | dlg::kTabStop},
        {103, ComboBox, "", 10, 55, 60, 60, dlg::kDropDownEdit | dlg::kTabStop},
        {104, RadioButton, "One", 10, 70, 30, 10, dlg::kGroupStart | dlg::kTabStop},
        {105, RadioButton, "Two", 45, 70, 30, 10, dlg::kTabStop},
        {106, RadioButton, "Three", 80, 70, 30, 10, dlg::kTabStop},
        {107, PushButton, "Go", 10, 90, 40, 12, dlg::kTabStop},
    },
};

class TestPage : public CPropertyPage {
public:
    TestPage() : CPropertyPage(kTestPage) { BindClicked(107, &TestPage::OnGo); }

    QString m_name;
    int m_count = 0;
    QString m_data;
    QString m_choice;
    int m_mode = -1;
    int m_paints = 0;
    std::vector<int> m_paintsSeenByHandler;

    void DoDataExchange(CDataExchange* pDX) override
    {
        DDX_Text(pDX, 100, m_name);
        DDX_Text(pDX, 101, m_count);
        DDV_MinMaxInt(pDX, m_count, 3, 255);
        DDX_Text(pDX, 102, m_data);
        DDV_MaxChars(pDX, m_data, 16);
        DDX_CBString(pDX, 103, m_choice);
        DDX_Radio(pDX, 104, m_mode);
    }

    void OnPaint() override { ++m_paints; }

    void OnGo()
    {
        MessageBox("first");
        m_paintsSeenByHandler.push_back(m_paints);
        MessageBox("second");
        m_paintsSeenByHandler.push_back(m_paints);
    }
};

class DialogLayerTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_page.m_count = 30;
        m_harness = std::make_unique<PageHarness>(m_page);
        CComboBox* combo = m_page.GetComboBox(103);
        for (const char* item : {"Alpha", "Beta", "Bravo"})
            combo->AddString(item);
    }

    ScriptedModalUi m_ui;
    TestPage m_page;
    std::unique_ptr<PageHarness> m_harness;
};

TEST_F(DialogLayerTest, FailedCheckStopsTheExchangeAfterStoringTheValue)
{
    m_page.m_data = "before";
    setTextOf(m_page, 100, "name");
    setTextOf(m_page, 101, "2");
    setTextOf(m_page, 102, "after");

    EXPECT_FALSE(m_page.UpdateData(true));

    EXPECT_EQ(m_ui.messageTexts(), QStringList{"Enter an integer between 3 and 255."});
    EXPECT_EQ(m_ui.messages()[0].type, MB_OK | MB_ICONEXCLAMATION);
    EXPECT_EQ(m_page.m_name, "name");   // earlier field transferred
    EXPECT_EQ(m_page.m_count, 2);       // stored, then checked
    EXPECT_EQ(m_page.m_data, "before"); // the exchange stopped before it
    EXPECT_TRUE(control(m_page, 101)->hasFocus() || !m_page.widget()->isActiveWindow());
}

TEST_F(DialogLayerTest, TextThatIsNoIntegerKeepsTheFieldAndSaysSo)
{
    setTextOf(m_page, 101, "12a");
    EXPECT_FALSE(m_page.UpdateData(true));
    EXPECT_EQ(m_ui.messageTexts(), QStringList{"Enter an integer."});
    EXPECT_EQ(m_page.m_count, 30);

    m_ui.clear();
    setTextOf(m_page, 101, " 200 ");
    EXPECT_TRUE(m_page.UpdateData(true));
    EXPECT_TRUE(m_ui.messages().empty());
    EXPECT_EQ(m_page.m_count, 200);
}

TEST_F(DialogLayerTest, ComboTextSelectsTheFirstItemThatBeginsWithIt)
{
    struct Case {
        QString field;
        int selected;
        QString shown;
    };
    for (const Case& c : {Case{"b", 1, "Beta"}, Case{"BR", 2, "Bravo"}, Case{"Alpha", 0, "Alpha"},
                          Case{"Gamma", -1, "Gamma"}, Case{"", -1, ""}}) {
        m_page.m_choice = c.field;
        m_page.UpdateData(false);
        EXPECT_EQ(selectionOf(m_page, 103), c.selected) << c.field.toStdString();
        EXPECT_EQ(textOf(m_page, 103), c.shown) << c.field.toStdString();
    }
}

TEST_F(DialogLayerTest, TypingIntoAComboEditFieldSelectsNothingAndAddsNothing)
{
    choose(m_page, 103, 1);
    ASSERT_EQ(m_page.GetComboBox(103)->GetCurSel(), 1);

    typeInto(m_page, 103, "x");
    QTest::keyClick(static_cast<QComboBox*>(control(m_page, 103))->lineEdit(), Qt::Key_Return);

    EXPECT_EQ(m_page.GetComboBox(103)->GetCurSel(), -1);
    EXPECT_EQ(textOf(m_page, 103), "Betax");
    EXPECT_EQ(itemsOf(m_page, 103), (QStringList{"Alpha", "Beta", "Bravo"}));
}

// The combo box's edit field as assistive technology reaches it: the
// editable text below the box's own accessible.
QAccessibleInterface* accessibleEditField(const CDialog& dialog, int id)
{
    QAccessibleInterface* box = QAccessible::queryAccessibleInterface(control(dialog, id));
    for (int i = 0; i < box->childCount(); ++i)
        if (box->child(i)->role() == QAccessible::EditableText)
            return box->child(i);
    return nullptr;
}

// However a new text comes into the edit field, the item it names is
// selected, and a text that names no item (a beginning, another case)
// selects none; the text stays as it came.
TEST_F(DialogLayerTest, TheSelectionFollowsTheEditTextHoweverItChanged)
{
    struct Way {
        const char* name;
        std::function<void(CDialog&, const QString&)> replaceText;
    };
    const Way ways[] = {
        {"typed", [](CDialog& page, const QString& text) { retypeInto(page, 103, text); }},
        {"pasted",
         [](CDialog& page, const QString& text) {
             QApplication::clipboard()->setText(text);
             QLineEdit* edit = static_cast<QComboBox*>(control(page, 103))->lineEdit();
             edit->selectAll();
             QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
         }},
        {"set by the program",
         [](CDialog& page, const QString& text) { page.GetDlgItem(103)->SetWindowText(text); }},
        {"accessible editable text",
         [](CDialog& page, const QString& text) {
             QAccessibleInterface* field = accessibleEditField(page, 103);
             ASSERT_NE(field, nullptr);
             const int length = field->textInterface()->characterCount();
             field->editableTextInterface()->replaceText(0, length, text);
         }},
        {"accessible value",
         [](CDialog& page, const QString& text) {
             QAccessibleInterface* field = accessibleEditField(page, 103);
             ASSERT_NE(field, nullptr);
             field->setText(QAccessible::Value, text);
         }},
    };
    struct Case {
        QString text;
        int selected;
    };
    const Case cases[] = {{"Bravo", 2},  {"Alpha", 0},  {"Beta", 1}, {"Bra", -1},
                          {"bravo", -1}, {"Gamma", -1}, {"", -1}};
    for (const Way& way : ways) {
        for (const int before : {1, -1}) {
            for (const Case& c : cases) {
                SCOPED_TRACE(testing::Message() << way.name << ", from item " << before << ": \""
                                                << c.text.toStdString() << '"');
                m_page.GetComboBox(103)->SetCurSel(before);

                way.replaceText(m_page, c.text);

                EXPECT_EQ(textOf(m_page, 103), c.text);
                EXPECT_EQ(m_page.GetComboBox(103)->GetCurSel(), c.selected);
                EXPECT_EQ(itemsOf(m_page, 103), (QStringList{"Alpha", "Beta", "Bravo"}));
            }
        }
    }
}

// An empty item is named by the empty text alone, as any other item by its own.
TEST_F(DialogLayerTest, AnEmptyItemIsSelectedByAnEmptyTextOnly)
{
    CComboBox* combo = m_page.GetComboBox(103);
    combo->AddString("");
    combo->SetCurSel(3);

    typeInto(m_page, 103, "x");
    EXPECT_EQ(combo->GetCurSel(), -1);
    EXPECT_EQ(textOf(m_page, 103), "x");

    QTest::keyClick(static_cast<QComboBox*>(control(m_page, 103))->lineEdit(), Qt::Key_Backspace);
    EXPECT_EQ(combo->GetCurSel(), 3);
    EXPECT_EQ(textOf(m_page, 103), "");
}

// Adding items keeps the edit field's text: an item chosen stays chosen,
// and an added item that the text names becomes the selected one.
TEST_F(DialogLayerTest, AddingItemsKeepsTheTextAndSelectsTheItemItNames)
{
    CComboBox* combo = m_page.GetComboBox(103);
    combo->SetCurSel(1);
    combo->AddString("Beta");
    EXPECT_EQ(combo->GetCurSel(), 1);

    setTextOf(m_page, 103, "Delta");
    combo->AddStrings({"Charlie", "Delta"});
    EXPECT_EQ(combo->GetCurSel(), 5);
    EXPECT_EQ(textOf(m_page, 103), "Delta");
}

TEST_F(DialogLayerTest, RadioGroupGivesMinusOneWhenNoneIsCheckedAndStaysExclusive)
{
    m_page.m_mode = 5;
    EXPECT_TRUE(m_page.UpdateData(true));
    EXPECT_EQ(m_page.m_mode, -1);

    m_page.m_mode = 2;
    m_page.UpdateData(false);
    EXPECT_TRUE(isChecked(m_page, 106));

    click(m_page, 104);
    EXPECT_TRUE(isChecked(m_page, 104));
    EXPECT_FALSE(isChecked(m_page, 106));
    m_page.UpdateData(true);
    EXPECT_EQ(m_page.m_mode, 0);
}

TEST_F(DialogLayerTest, LimitedEditBoxRefusesTheSeventeenthCharacter)
{
    setTextOf(m_page, 102, "");
    typeInto(m_page, 102, "0123456789ABCDEFG");
    EXPECT_EQ(textOf(m_page, 102), "0123456789ABCDEF");
}

TEST_F(DialogLayerTest, PaintWaitsUntilTheRunningHandlerReturns)
{
    const int before = m_page.m_paints;
    click(m_page, 107);

    // Each closed message box exposed the page, but no paint ran inside the handler.
    EXPECT_EQ(m_page.m_paintsSeenByHandler, (std::vector<int>{before, before}));
    EXPECT_EQ(m_page.m_paints, before + 1);
}

TEST_F(DialogLayerTest, LeavingAPageWithAFailedCheckKeepsItSelected)
{
    TestPage other;
    ScriptedModalUi ui;
    PageHarness harness({&m_page, &other});
    setTextOf(m_page, 101, "1");

    EXPECT_FALSE(harness.sheet().SetActivePage(1));
    EXPECT_EQ(harness.sheet().GetActiveIndex(), 0);
    EXPECT_EQ(ui.messageTexts(), QStringList{"Enter an integer between 3 and 255."});

    setTextOf(m_page, 101, "3");
    EXPECT_TRUE(harness.sheet().SetActivePage(1));
    EXPECT_EQ(harness.sheet().GetActiveIndex(), 1);
}

// The page keys of the sheet, from a control of the first of three pages:
// with a failed check the page stays and the layer says why; with a good
// one the sheet moves on, wrapping around at either end.
TEST(DialogLayerSheetKeysTest, PageKeysLeaveThePageAsATabClickDoes)
{
    struct Case {
        const char* keys;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int to;
    };
    const Case cases[] = {
        {"Ctrl+Tab", Qt::Key_Tab, Qt::ControlModifier, 1},
        {"Ctrl+PgDn", Qt::Key_PageDown, Qt::ControlModifier, 1},
        {"Ctrl+PgUp", Qt::Key_PageUp, Qt::ControlModifier, 2},
        // X11 sends Ctrl+Shift+Tab as Backtab with both modifiers.
        {"Ctrl+Shift+Tab", Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, 2},
    };
    ScriptedModalUi ui;
    TestPage first, second, third;
    for (TestPage* page : {&first, &second, &third})
        page->m_count = 30;
    PageHarness harness({&first, &second, &third});
    QWidget* window = harness.sheet().widget();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));

    for (const Case& c : cases) {
        ui.clear();
        ASSERT_TRUE(harness.sheet().SetActivePage(0));
        setTextOf(first, 101, "1");

        QTest::keyClick(control(first, 100), c.key, c.modifiers);
        EXPECT_EQ(harness.sheet().GetActiveIndex(), 0) << c.keys;
        EXPECT_EQ(ui.messageTexts(), QStringList{"Enter an integer between 3 and 255."}) << c.keys;
        EXPECT_TRUE(control(first, 101)->hasFocus()) << c.keys; // where the check failed

        setTextOf(first, 101, "3");
        QTest::keyClick(control(first, 101), c.key, c.modifiers);
        EXPECT_EQ(harness.sheet().GetActiveIndex(), c.to) << c.keys;
        EXPECT_EQ(ui.messages().size(), 1u) << c.keys;
        EXPECT_EQ(first.m_count, 3) << c.keys;
        TestPage* shown = c.to == 1 ? &second : &third;
        EXPECT_TRUE(control(*shown, 100)->hasFocus()) << c.keys; // the new page's first control
    }
}

// A host window that counts its paints, and a sheet opened over it.
const dlg::DialogTemplate kHostTemplate = {903, "Host", 130, 90, "System", 8, {}};

class HostWindow : public CDialog {
public:
    HostWindow() : CDialog(kHostTemplate) {}
    void create() { createWindow(nullptr, false); }
    void OnPaint() override { ++m_paints; }
    int m_paints = 0;
};

class DialogLayerHostTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_app.m_pMainWnd = &m_host;
        m_host.create();
        m_host.ShowWindow(SW_SHOWNORMAL);
        m_sheet.AddPage(&m_page);
    }
    void TearDown() override { QApplication::setWindowIcon(QIcon()); }

    ScriptedModalUi m_ui;
    CWinApp m_app;
    HostWindow m_host;
    TestPage m_page;
    CPropertySheet m_sheet;
};

// The application's main window, the host that the sheet opens over, runs as
// a shown window but never goes on screen: nothing can uncover, raise or
// close it. The sheet's going away is its paint.
TEST_F(DialogLayerHostTest, TheHostNeverGoesOnScreenAndIsPaintedWhenTheSheetGoesAway)
{
    m_sheet.Create();
    m_sheet.ShowWindow(SW_SHOWNORMAL);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_sheet.widget()));

    EXPECT_TRUE(m_host.widget()->isVisible());
    EXPECT_FALSE(m_host.widget()->windowHandle()->isVisible());
    EXPECT_FALSE(m_host.widget()->windowHandle()->isExposed());
    const QPoint offCentre =
        m_sheet.widget()->frameGeometry().center() - m_host.widget()->frameGeometry().center();
    EXPECT_LE(offCentre.manhattanLength(), 4); // opened where the host would be
    EXPECT_EQ(m_host.m_paints, 0);

    m_sheet.DestroyWindow();
    EXPECT_EQ(m_host.m_paints, 1);
}

TEST_F(DialogLayerHostTest, TheMainWindowsIconIsEveryWindowsIcon)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::red);
    m_host.SetIcon(QIcon(pixmap), true);
    m_sheet.Create();

    const QImage expected = pixmap.toImage();
    EXPECT_EQ(m_sheet.widget()->windowIcon().pixmap(16).toImage(), expected);
    EXPECT_EQ(QApplication::windowIcon().pixmap(16).toImage(), expected); // message boxes
}

// A label and a combo box whose template height, which includes its list,
// reaches down to a second row of the same; and a button.
const dlg::DialogTemplate kLabelledPage = {
    902,
    "Labelled",
    150,
    80,
    "System",
    8,
    {
        {300, Label, "Upper", 10, 11, 30, 8, 0},
        {301, ComboBox, "", 42, 9, 30, 40, dlg::kDropDownEdit | dlg::kTabStop},
        {302, Label, "Lower", 12, 25, 28, 8, 0},
        {303, ComboBox, "", 42, 23, 30, 40, dlg::kDropDownEdit | dlg::kTabStop},
        {304, PushButton, "Open", 80, 9, 30, 12, dlg::kTabStop},
    },
};

class LabelledPage : public CPropertyPage {
public:
    LabelledPage() : CPropertyPage(kLabelledPage) {}
};

QString accessibleName(const CDialog& dialog, int id)
{
    return QAccessible::queryAccessibleInterface(control(dialog, id))->text(QAccessible::Name);
}

TEST(DialogLayerAccessibilityTest, AButtonsAccessibleNameFollowsItsCaption)
{
    ScriptedModalUi ui;
    LabelledPage page;
    PageHarness harness(page);
    EXPECT_EQ(accessibleName(page, 304), "Open");

    page.GetDlgItem(304)->SetWindowText("Close");

    EXPECT_EQ(accessibleName(page, 304), "Close");
}

TEST(DialogLayerAccessibilityTest, AComboBoxIsNamedAfterTheLabelOnItsOwnRow)
{
    ScriptedModalUi ui;
    LabelledPage page;
    PageHarness harness(page);

    EXPECT_EQ(accessibleName(page, 301), "Upper");
    EXPECT_EQ(accessibleName(page, 303), "Lower");
}

// A dialog whose only control is a multi-line edit box without buttons, like
// a listing window; it presses Enter in the box as soon as it is initialised.
const dlg::DialogTemplate kListingDialog = {
    901,
    "Listing",
    100,
    80,
    "System",
    10,
    {{200, Edit, "", 0, 0, 80, 80, dlg::kMultiLine | dlg::kBorder | dlg::kTabStop}},
};

class EnterInListing : public CDialog {
public:
    EnterInListing() : CDialog(kListingDialog) {}

protected:
    bool OnInitDialog() override
    {
        CDialog::OnInitDialog();
        GetDlgItem(200)->SetWindowText("line");
        QTest::keyClick(GetDlgItem(200)->widget(), Qt::Key_Return);
        m_textAfterEnter = GetDlgItem(200)->GetWindowText();
        return true;
    }

public:
    QString m_textAfterEnter;
};

TEST(DialogLayerModalTest, EnterInAMultiLineEditBoxIsTheDialogsAcceptKey)
{
    ScriptedModalUi ui;
    EnterInListing dialog;

    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.m_textAfterEnter, "line"); // no line break typed
    EXPECT_TRUE(ui.dialogs().empty());          // it ended before its modal run
}

// What assistive technology hears a dialog's window and a page called: the
// caption of their template.
class NameInListing : public CDialog {
public:
    NameInListing() : CDialog(kListingDialog) {}

    bool OnInitDialog() override
    {
        CDialog::OnInitDialog();
        m_name = QAccessible::queryAccessibleInterface(widget())->text(QAccessible::Name);
        EndDialog(IDOK);
        return true;
    }

    QString m_name;
};

TEST(DialogLayerAccessibilityTest, ADialogAndAPageAreNamedAfterTheirCaptions)
{
    ScriptedModalUi ui;
    NameInListing dialog;
    dialog.DoModal();
    EXPECT_EQ(dialog.m_name, "Listing");

    LabelledPage page;
    PageHarness harness(page);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(page.widget())->text(QAccessible::Name),
              "Labelled");
}

// The real message box as the layer builds it, shown without a modal run:
// Enter presses the default button and Escape the cancel button that its
// type names, and the scripted boxes of the page tests answer the same.
TEST(DialogLayerMessageBoxTest, EnterAndEscapePressTheButtonsItsTypeNames)
{
    struct Case {
        unsigned type;
        int key;
        int answer;
    };
    const unsigned question = MB_OKCANCEL | MB_ICONEXCLAMATION;
    const Case cases[] = {
        {MB_OK, Qt::Key_Return, IDOK},
        {MB_OK, Qt::Key_Escape, IDOK},
        {question, Qt::Key_Return, IDOK},
        {question, Qt::Key_Escape, IDCANCEL},
        {question | MB_DEFBUTTON2, Qt::Key_Return, IDCANCEL},
        {question | MB_DEFBUTTON2, Qt::Key_Enter, IDCANCEL},
        {question | MB_DEFBUTTON2, Qt::Key_Escape, IDCANCEL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.key);
        const std::unique_ptr<QMessageBox> box =
            dlg::detail::buildMessageBox({"Are you sure?", "Warning", c.type}, nullptr);
        box->show();

        QTest::keyClick(box.get(), static_cast<Qt::Key>(c.key));

        ASSERT_NE(box->clickedButton(), nullptr);
        EXPECT_EQ(box->standardButton(box->clickedButton()),
                  c.answer == IDOK ? QMessageBox::Ok : QMessageBox::Cancel);
        const bool escape = c.key == Qt::Key_Escape;
        EXPECT_EQ(escape ? dlg::escapeAnswer(c.type) : dlg::enterAnswer(c.type), c.answer);
    }
}

// A message box is a dialog window with a close box and no minimise or
// maximise button, at least as wide as its title bar needs: the title in the
// title font, and room beside it for the window's icon and its buttons.
TEST(DialogLayerMessageBoxTest, IsADialogWindowWideEnoughForItsTitle)
{
    const QFontMetrics title(QFontDatabase::systemFont(QFontDatabase::TitleFont));
    for (const QString caption : {"Ondrik", "A caption far longer than the message in the box"}) {
        SCOPED_TRACE(caption.toStdString());
        const std::unique_ptr<QMessageBox> box =
            dlg::detail::buildMessageBox({"OK", caption, MB_OK}, nullptr);
        box->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));

        const Qt::WindowFlags flags = box->windowFlags();
        EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Dialog);
        EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
        EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
        EXPECT_GE(box->width(), title.horizontalAdvance(caption) + 4 * title.height());
    }
}

} // namespace
