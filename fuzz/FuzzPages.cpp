// The four pages as a user and a reader drive them: the input chooses a
// sequence of clicks, texts typed into boxes (any characters, sent as key
// events of their own), texts pasted, combo items and tabs chosen, the
// answers to message boxes and whether the port opens, and the answer text
// of every library call: a frame as the library writes it (built by the
// protocol code) or any text that fits the buffer. The sheet is built once;
// before each input the pages, their controls and the shared state go back
// to how the sheet started.
#include "ByteStream.h"
#include "FuzzCheck.h"
#include "PageInput.h"

#include "pages/Cpage1.h"
#include "pages/Cpage2.h"
#include "pages/Cpage3.h"
#include "pages/Cpage4.h"
#include "platform/dialogs/Dialog.h"
#include "platform/dialogs/ModalUi.h"
#include "reader/Velmar_dll.h"
#include "shared/ReaderState.h"
#include "tests/support/AnswerTexts.h"
#include "tests/support/ScriptedModalUi.h"
#include "tests/support/ScriptedReader.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// One control's state as the user sees it.
struct ControlState {
    int id = 0;
    QString text;
    bool enabled = true;
    bool checked = false;
    QStringList items;
    int selection = -1;
};

QStringList comboItems(const QComboBox& combo)
{
    QStringList items;
    for (int i = 0; i < combo.count(); ++i)
        items << combo.itemText(i);
    return items;
}

// Every numbered control of a page, taken and put back.
class PageSnapshot {
public:
    explicit PageSnapshot(CPropertyPage& page) : m_page(page)
    {
        for (const dlg::ControlTemplate& control : page.dialogTemplate().controls) {
            const CWnd* item = page.GetDlgItem(control.id);
            if (control.id == dlg::kNoId || !item)
                continue;
            ControlState state;
            state.id = control.id;
            state.text = item->GetWindowText();
            state.enabled = item->IsWindowEnabled();
            if (const auto* button = qobject_cast<const QAbstractButton*>(item->widget()))
                state.checked = button->isChecked();
            if (const auto* combo = qobject_cast<const QComboBox*>(item->widget())) {
                state.items = comboItems(*combo);
                state.selection = combo->currentIndex();
            }
            m_states.push_back(state);
        }
    }

    // Puts the controls back, then the page's fields from them.
    void restore()
    {
        for (const ControlState& state : m_states) {
            CWnd* item = m_page.GetDlgItem(state.id);
            QWidget* widget = item->widget();
            const QSignalBlocker blocker(widget);
            if (auto* combo = qobject_cast<QComboBox*>(widget)) {
                if (comboItems(*combo) != state.items) {
                    combo->clear();
                    combo->addItems(state.items);
                }
                combo->setCurrentIndex(state.selection);
                if (combo->isEditable())
                    combo->setEditText(state.text);
            } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
                // A button's caption can be state too: "Open" becomes "Close".
                item->SetWindowText(state.text);
                const bool exclusive = button->autoExclusive();
                button->setAutoExclusive(false);
                button->setChecked(state.checked);
                button->setAutoExclusive(exclusive);
            } else {
                item->SetWindowText(state.text);
            }
            item->EnableWindow(state.enabled);
        }
        FUZZ_CHECK(m_page.UpdateData(true));
    }

private:
    CPropertyPage& m_page;
    std::vector<ControlState> m_states;
};

// The sheet of the program's four pages, in the program's tab order.
struct Sheet {
    ScriptedModalUi ui;
    Cpage3 page3;
    Cpage2 page2;
    Cpage1 page1;
    Cpage4 page4;
    CPropertySheet sheet;
    std::vector<CPropertyPage*> pages{&page1, &page2, &page3, &page4};
    std::vector<PageSnapshot> snapshots;

    Sheet()
    {
        ResetReaderState();
        ScriptedReader::instance().reset();
        for (CPropertyPage* page : pages)
            sheet.AddPage(page);
        sheet.Create();
        sheet.ShowWindow(SW_SHOWNORMAL);
        // Every page gets its window now, so that each input finds them all.
        for (int i = static_cast<int>(pages.size()) - 1; i >= 0; --i)
            FUZZ_CHECK(sheet.SetActivePage(i));
        QCoreApplication::sendPostedEvents();
        for (CPropertyPage* page : pages)
            snapshots.emplace_back(*page);
        ScriptedReader::instance().reset();
        ui.clear();
    }

    void reset()
    {
        ResetReaderState();
        ScriptedReader::instance().reset();
        for (PageSnapshot& snapshot : snapshots)
            snapshot.restore();
        FUZZ_CHECK(sheet.SetActivePage(0));
        QCoreApplication::sendPostedEvents();
        ScriptedReader::instance().reset();
        ui.clear();
    }
};

// One of `ids`, as the input chooses; 0 (no control) when there is none.
int pick(fuzz::ByteReader& in, const std::vector<int>& ids)
{
    const std::uint8_t index = in.byte();
    return ids.empty() ? 0 : ids[index % ids.size()];
}

// The widget that takes typed text: an edit box or a combo box's edit field.
QWidget* typingTarget(const CPropertyPage& page, int id)
{
    QWidget* widget = page.GetDlgItem(id)->widget();
    if (auto* combo = qobject_cast<QComboBox*>(widget))
        return combo->lineEdit();
    return widget;
}

// Types `text` as key events carrying it, a character (or a surrogate pair)
// a key, as an input method delivers any character.
void typeText(QWidget* target, const QString& text)
{
    if (!target || !target->isEnabled())
        return;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype units =
            text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2
                                                                                             : 1;
        const QString key = text.mid(i, units);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, key);
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, key);
        QApplication::sendEvent(target, &release);
        i += units;
    }
}

void act(Sheet& sheet, fuzz::ByteReader& in)
{
    CPropertyPage& page = *sheet.sheet.GetActivePage();
    switch (static_cast<page_input::Action>(in.inRange(0, page_input::kActionCount - 1))) {
    case page_input::Action::Click:
        if (const int id =
                pick(in, page_input::controlsOf(page.dialogTemplate(), page_input::kClickable)))
            if (auto* button = qobject_cast<QAbstractButton*>(page.GetDlgItem(id)->widget()))
                button->click();
        break;
    case page_input::Action::Type: {
        const int id =
            pick(in, page_input::controlsOf(page.dialogTemplate(), page_input::kTypeable));
        const QString text = page_input::readText(in);
        if (id)
            typeText(typingTarget(page, id), text);
        break;
    }
    case page_input::Action::Paste: {
        const int id =
            pick(in, page_input::controlsOf(page.dialogTemplate(), page_input::kTypeable));
        const QString text = page_input::readText(in);
        if (id && page.GetDlgItem(id)->IsWindowEnabled())
            page.GetDlgItem(id)->SetWindowText(text);
        break;
    }
    case page_input::Action::Choose: {
        const int id = pick(in, page_input::controlsOf(page.dialogTemplate(), page_input::kCombo));
        const int index = in.byte();
        if (!id)
            break;
        auto* combo = qobject_cast<QComboBox*>(page.GetDlgItem(id)->widget());
        if (combo && combo->isEnabled() && combo->count() > 0)
            combo->setCurrentIndex(index % combo->count());
        break;
    }
    case page_input::Action::Tab:
        sheet.sheet.SetActivePage(in.inRange(0, sheet.sheet.GetPageCount() - 1));
        break;
    case page_input::Action::BoxAnswer: {
        sheet.ui.queueAnswer(in.flag() ? IDCANCEL : IDOK);
        break;
    }
    case page_input::Action::PortOpens:
        ScriptedReader::instance().setOpenComResult(in.flag() ? 3 : -1);
        break;
    }
    QCoreApplication::sendPostedEvents();
}

// Calls outside an input (while the sheet is built) find nothing to read:
// the reader does not answer them.
fuzz::ByteReader g_noInput({});
fuzz::ByteReader* g_input = &g_noInput;

// The answer text of a library call, from the input.
std::string answerFor(const ReaderCall& call, int size)
{
    const auto address = static_cast<std::uint8_t>(call.args.empty() ? 0 : call.args[0] & 0xFF);
    std::string text = page_input::readAnswer(*g_input, address, static_cast<std::size_t>(size));
    // The library's contract: the text and its NUL fit the buffer.
    FUZZ_CHECK(text.size() < static_cast<std::size_t>(size));
    return text;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Lives as long as the process: the sheet's windows are never destroyed,
    // and tearing the application down under them at exit would crash.
    new QApplication(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ScriptedReader::instance().setAnswerSource(answerFor);
    static Sheet* sheet = new Sheet;
    sheet->reset();
    fuzz::ByteReader in({data, size});
    g_input = &in;
    for (int actions = 0; !in.empty() && actions < page_input::kMostActions; ++actions)
        act(*sheet, in);
    g_input = &g_noInput;
    return 0;
}
