// Helpers for page tests: a page in a property sheet of its own on the real
// dialog layer, and the user's actions on its controls.
#pragma once

#include "platform/dialogs/Dialog.h"

#include <QString>
#include <QStringList>

#include <initializer_list>

// Puts `page` into a sheet, creates and shows it, and makes it the active
// page (so its initialisation has run).
class PageHarness {
public:
    explicit PageHarness(CPropertyPage& page);
    // For pages that are tested together: each becomes a tab, the first active.
    explicit PageHarness(std::initializer_list<CPropertyPage*> pages);

    CPropertySheet& sheet() { return m_sheet; }

private:
    CPropertySheet m_sheet;
};

QWidget* control(const CDialog& dialog, int id);
QString textOf(const CDialog& dialog, int id);
void setTextOf(CDialog& dialog, int id, const QString& text);
bool isEnabled(const CDialog& dialog, int id);
// Clicks as the user does: nothing happens on a disabled button.
void click(CDialog& dialog, int id);
// Types `text` into an edit box or a combo box's edit field, key by key.
void typeInto(CDialog& dialog, int id, const QString& text);
// Replaces the text as the user does: selects it all, deletes it and types
// `text` (which may be empty) key by key.
void retypeInto(CDialog& dialog, int id, const QString& text);
// The items of a combo box's list, and the index of its selected item.
QStringList itemsOf(const CDialog& dialog, int id);
int selectionOf(const CDialog& dialog, int id);
// Selects item `index` of a combo box as the user does with the list.
void choose(CDialog& dialog, int id, int index);
// Whether radio button `id` is checked.
bool isChecked(const CDialog& dialog, int id);
