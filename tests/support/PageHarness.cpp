/*
 * Shows the pages in a real sheet and drives their controls by number, so a page's own handlers
 * run as they do in the program. The helpers that act through a widget go through control(), which
 * fails the running test for an unknown number; textOf, setTextOf and isEnabled look the item up
 * themselves and quietly give an empty text, no change or false.
 */
#include "tests/support/PageHarness.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

PageHarness::PageHarness(CPropertyPage& page) : PageHarness({&page}) {}

PageHarness::PageHarness(std::initializer_list<CPropertyPage*> pages)
{
    for (CPropertyPage* page : pages)
        m_sheet.AddPage(page);
    m_sheet.Create();
    m_sheet.ShowWindow(SW_SHOWNORMAL);
}

// The expectation is not fatal, so a missing control still comes back as null; the callers'
// qobject_cast turns that null into no action.
QWidget* control(const CDialog& dialog, int id)
{
    CWnd* item = dialog.GetDlgItem(id);
    EXPECT_NE(item, nullptr) << "no control " << id;
    return item ? item->widget() : nullptr;
}

QString textOf(const CDialog& dialog, int id)
{
    const CWnd* item = dialog.GetDlgItem(id);
    return item ? item->GetWindowText() : QString();
}

void setTextOf(CDialog& dialog, int id, const QString& text)
{
    if (CWnd* item = dialog.GetDlgItem(id))
        item->SetWindowText(text);
}

bool isEnabled(const CDialog& dialog, int id)
{
    const CWnd* item = dialog.GetDlgItem(id);
    return item && item->IsWindowEnabled();
}

void click(CDialog& dialog, int id)
{
    if (auto* button = qobject_cast<QAbstractButton*>(control(dialog, id)))
        button->click();
}

// Keys for a combo box must go to its inner line edit. A combo box that is not editable has none,
// and then nothing is typed.
void typeInto(CDialog& dialog, int id, const QString& text)
{
    QWidget* target = control(dialog, id);
    if (auto* combo = qobject_cast<QComboBox*>(target))
        target = combo->lineEdit();
    if (target)
        QTest::keyClicks(target, text);
}

void retypeInto(CDialog& dialog, int id, const QString& text)
{
    QWidget* target = control(dialog, id);
    if (auto* combo = qobject_cast<QComboBox*>(target))
        target = combo->lineEdit();
    auto* edit = qobject_cast<QLineEdit*>(target);
    if (!edit)
        return;
    edit->selectAll();
    // Deleting first makes an empty `text` leave the field empty, as keyClicks then sends no key.
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

QStringList itemsOf(const CDialog& dialog, int id)
{
    QStringList items;
    if (auto* combo = qobject_cast<QComboBox*>(control(dialog, id)))
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
    return items;
}

// -1 stands both for no selection and for a control that is no combo box.
int selectionOf(const CDialog& dialog, int id)
{
    auto* combo = qobject_cast<QComboBox*>(control(dialog, id));
    return combo ? combo->currentIndex() : -1;
}

void choose(CDialog& dialog, int id, int index)
{
    if (auto* combo = qobject_cast<QComboBox*>(control(dialog, id)))
        combo->setCurrentIndex(index);
}

bool isChecked(const CDialog& dialog, int id)
{
    auto* button = qobject_cast<QAbstractButton*>(control(dialog, id));
    return button && button->isChecked();
}
