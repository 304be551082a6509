/*
 * Moves values between a dialog's fields and its controls, one call per control, in the direction
 * m_bSaveAndValidate sets. The DDX functions reach their widget through PrepareCtrl, which also
 * remembers it for Fail and DDV_MaxChars, so a check belongs right after the exchange of its own
 * field. Once Fail has run, PrepareCtrl returns null and the DDV functions see failed(), so the
 * rest of the pass changes nothing.
 */
#include "platform/dialogs/Dialog.h"

#include "platform/dialogs/Internal.h"

#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>

QWidget* CDataExchange::PrepareCtrl(int id)
{
    if (m_failed)
        return nullptr;
    CWnd* control = m_pDlgWnd->GetDlgItem(id);
    m_lastControl = control ? control->widget() : nullptr;
    return m_lastControl;
}

void CDataExchange::Fail(const QString& message)
{
    m_pDlgWnd->MessageBox(message, QString(), MB_OK | MB_ICONEXCLAMATION);
    if (m_lastControl) {
        m_lastControl->setFocus();
        if (auto* edit = qobject_cast<QLineEdit*>(m_lastControl))
            edit->selectAll();
    }
    m_failed = true;
}

void DDX_Control(CDataExchange* pDX, int id, CComboBox& control)
{
    if (QWidget* widget = pDX->PrepareCtrl(id))
        control.Attach(widget);
}

void DDX_Text(CDataExchange* pDX, int id, QString& value)
{
    QWidget* widget = pDX->PrepareCtrl(id);
    if (!widget)
        return;
    if (pDX->m_bSaveAndValidate)
        value = dlg::detail::widgetText(widget);
    else
        dlg::detail::setWidgetText(widget, value);
}

void DDX_Text(CDataExchange* pDX, int id, int& value)
{
    QWidget* widget = pDX->PrepareCtrl(id);
    if (!widget)
        return;
    if (!pDX->m_bSaveAndValidate) {
        dlg::detail::setWidgetText(widget, QString::number(value));
        return;
    }
    bool isInteger = false;
    // Blanks around the number are allowed: " 42 " gives 42. An empty text, "4x" or 3000000000,
    // which overflows int, fails and leaves `value` as it was.
    const int parsed = dlg::detail::widgetText(widget).trimmed().toInt(&isInteger);
    if (!isInteger) {
        pDX->Fail(QStringLiteral("Enter an integer."));
        return;
    }
    value = parsed;
}

void DDX_CBString(CDataExchange* pDX, int id, QString& value)
{
    auto* combo = qobject_cast<QComboBox*>(pDX->PrepareCtrl(id));
    if (!combo)
        return;
    if (pDX->m_bSaveAndValidate) {
        value = combo->currentText();
        return;
    }
    // An empty text names no item: the box shows nothing.
    for (int i = 0; i < combo->count() && !value.isEmpty(); ++i) {
        // The first match in list order wins, even over a later exact one: with the items "10" and
        // "1", a `value` of "1" selects "10".
        if (combo->itemText(i).startsWith(value, Qt::CaseInsensitive)) {
            combo->setCurrentIndex(i);
            dlg::detail::showTextFromStart(combo);
            return;
        }
    }
    // Deselecting empties the edit field, so it has to come before the text is put in.
    combo->setCurrentIndex(-1);
    dlg::detail::setWidgetText(combo, value);
}

void DDX_Radio(CDataExchange* pDX, int firstId, int& value)
{
    if (!pDX->PrepareCtrl(firstId))
        return;
    const std::vector<int> group = pDX->m_pDlgWnd->radioGroup(firstId);
    if (pDX->m_bSaveAndValidate)
        value = -1;
    // Into the controls, a `value` of 2 with button 0 checked unchecks button 0 at i = 0 and
    // checks button 2 at i = 2.
    for (std::size_t i = 0; i < group.size(); ++i) {
        auto* radio = qobject_cast<QRadioButton*>(pDX->m_pDlgWnd->GetDlgItem(group[i])->widget());
        if (pDX->m_bSaveAndValidate) {
            if (radio->isChecked() && value < 0)
                value = static_cast<int>(i);
        } else if (static_cast<int>(i) == value) {
            radio->setChecked(true);
        } else if (radio->isChecked()) {
            // An exclusive button cannot be unchecked directly; -1 checks none.
            radio->setAutoExclusive(false);
            radio->setChecked(false);
            radio->setAutoExclusive(true);
        }
    }
}

void DDV_MinMaxInt(CDataExchange* pDX, int value, int minValue, int maxValue)
{
    // After a failed DDX_Text `value` still holds the old number; testing failed() avoids a second
    // message about it.
    if (pDX->m_bSaveAndValidate && !pDX->failed() && (value < minValue || value > maxValue))
        pDX->Fail(
            QStringLiteral("Enter an integer between %1 and %2.").arg(minValue).arg(maxValue));
}

void DDV_MaxChars(CDataExchange* pDX, const QString& value, int maxChars)
{
    if (pDX->failed())
        return;
    if (!pDX->m_bSaveAndValidate) {
        if (auto* edit = qobject_cast<QLineEdit*>(pDX->lastControl()))
            edit->setMaxLength(maxChars);
        return;
    }
    // A line break from a multi-line box arrives as \r\n and counts as two: "ab", a break and "cd"
    // make 6.
    if (value.length() > maxChars)
        pDX->Fail(QStringLiteral("Enter no more than %1 characters.").arg(maxChars));
}
