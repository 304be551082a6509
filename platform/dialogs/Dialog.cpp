#include "platform/dialogs/Dialog.h"

#include "platform/dialogs/App.h"
#include "platform/dialogs/Internal.h"
#include "platform/dialogs/ModalUi.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QRadioButton>
#include <QTimer>

// Only a reference to the template is kept, so the template must outlive the dialog.
CDialog::CDialog(const dlg::DialogTemplate& dialogTemplate, CWnd* parent)
    : m_template(dialogTemplate), m_parent(parent)
{
}

CDialog::~CDialog()
{
    destroyWindow();
}

void CDialog::createWindow(QWidget* parentWidget, bool asChild)
{
    QWidget* window;
    if (asChild) {
        window = new QWidget(parentWidget);
    } else {
        auto* topLevel = new dlg::detail::TopLevelWindow(parentWidget);
        topLevel->onExposed = [this] { requestPaint(); };
        topLevel->onCloseBox = [this] { runHandler([this] { OnCancel(); }); };
        topLevel->onDialogKey = [this](bool accept) {
            runHandler([this, accept] { accept ? OnOK() : OnCancel(); });
        };
        // The application's main window is the host that the program's sheet
        // opens over. It runs, is painted and ends the program as a window
        // does, but never goes on screen: the sheet is the program's one
        // window on the desktop, which nothing can uncover, raise or close.
        // As no one sees it, Qt draws nothing for it either (no image of it
        // is kept); the windows it owns draw as ever.
        if (AfxGetApp() && AfxGetApp()->m_pMainWnd == this) {
            topLevel->setAttribute(Qt::WA_DontShowOnScreen);
            topLevel->setUpdatesEnabled(false);
        }
        window = topLevel;
    }
    const QFont font = dlg::detail::dialogFont(m_template);
    window->setFont(font);
    window->setFixedSize(dlg::detail::DialogUnits(font).toPixels(m_template.cx, m_template.cy));
    const QString caption = QString::fromUtf8(m_template.caption);
    window->setWindowTitle(caption);
    // Assistive technology knows a window by its title, as Qt names it; a
    // page, which has no title bar, is named after its caption. (A name given
    // to the host would start the accessibility bridge before the host's
    // initialisation rather than when its modal run shows it.)
    if (asChild)
        window->setAccessibleName(caption);
    attach(window);
    createControls();
    // The window system exposes what is on screen; the host's native window
    // is made when it is first shown, in its modal run.
    auto* topLevel = dynamic_cast<dlg::detail::TopLevelWindow*>(window);
    if (topLevel && !topLevel->testAttribute(Qt::WA_DontShowOnScreen))
        topLevel->watchExposures();
}

void CDialog::destroyWindow()
{
    // This object owns the timers, not the window, so they would go on firing without it. The
    // control wrappers go before the window, whose deletion also deletes the widgets they refer
    // to.
    m_timers.clear();
    m_controls.clear();
    if (QWidget* window = widget())
        delete window;
    attach(nullptr);
}

void CDialog::createControls()
{
    const dlg::detail::DialogUnits units(widget()->font());
    for (const dlg::ControlTemplate& control : m_template.controls) {
        QWidget* created = dlg::detail::createControl(widget(), control, m_template, units);
        if (control.kind == dlg::ControlKind::PushButton ||
            control.kind == dlg::ControlKind::RadioButton) {
            const int id = control.id;
            // setChecked does not emit `clicked`, so filling radio buttons from the fields runs no
            // click handler.
            QObject::connect(static_cast<QAbstractButton*>(created), &QAbstractButton::clicked,
                             created, [this, id] { onButtonClicked(id); });
        }
        if (control.id == dlg::kNoId)
            continue;
        if (control.kind == dlg::ControlKind::ComboBox)
            m_controls[control.id] = std::make_unique<CComboBox>(created);
        else
            m_controls[control.id] = std::make_unique<CWnd>(created);
    }
}

// Collects radio buttons in template order and, where a new group starts, returns the collected
// one if it holds `memberId`. With buttons 10 (group start), 11, 12 (group start) and 13, a search
// for 11 ends at 12 with {10, 11}; a search for 13 runs to the end and gives {12, 13}. A number in
// no group gives an empty list.
std::vector<int> CDialog::radioGroup(int memberId) const
{
    std::vector<int> group;
    const auto& controls = m_template.controls;
    for (std::size_t i = 0; i < controls.size(); ++i) {
        if (controls[i].kind != dlg::ControlKind::RadioButton)
            continue;
        // `group` is still empty at the first radio button, so controls[i - 1] is not read for i =
        // 0.
        if (controls[i].style & dlg::kGroupStart || group.empty() ||
            controls[i - 1].kind != dlg::ControlKind::RadioButton) {
            if (std::find(group.begin(), group.end(), memberId) != group.end())
                return group;
            group.clear();
        }
        group.push_back(controls[i].id);
    }
    return std::find(group.begin(), group.end(), memberId) != group.end() ? group
                                                                          : std::vector<int>{};
}

void CDialog::onButtonClicked(int id)
{
    if (m_template.control(id) && m_template.control(id)->kind == dlg::ControlKind::RadioButton)
        for (int member : radioGroup(id))
            if (auto* radio = qobject_cast<QRadioButton*>(GetDlgItem(member)->widget()))
                radio->setChecked(member == id);
    // The radio group is settled by now, so a handler that calls UpdateData reads the new choice.
    if (auto handler = m_clickHandlers.find(id); handler != m_clickHandlers.end())
        runHandler(handler->second);
}

void CDialog::bindClicked(int id, std::function<void()> handler)
{
    m_clickHandlers[id] = std::move(handler);
}

CWnd* CDialog::GetDlgItem(int id) const
{
    const auto control = m_controls.find(id);
    return control == m_controls.end() ? nullptr : control->second.get();
}

CComboBox* CDialog::GetComboBox(int id) const
{
    return dynamic_cast<CComboBox*>(GetDlgItem(id));
}

bool CDialog::UpdateData(bool saveAndValidate)
{
    if (!widget())
        return false;
    CDataExchange exchange(this, saveAndValidate);
    DoDataExchange(&exchange);
    // A failed check undoes nothing: fields stored earlier in the pass, even a number just found
    // out of range, keep their new values.
    return !exchange.failed();
}

void CDialog::DoDataExchange(CDataExchange*) {}

bool CDialog::OnInitDialog()
{
    UpdateData(false);
    return true;
}

void CDialog::OnOK()
{
    if (UpdateData(true))
        EndDialog(IDOK);
}

void CDialog::OnCancel()
{
    EndDialog(IDCANCEL);
}

void CDialog::OnTimer(int) {}

void CDialog::OnPaint() {}

int CDialog::DoModal()
{
    CDialog* running = dlg::detail::runningHandlerWindow();
    QWidget* owner =
        m_parent ? m_parent->topLevelWidget() : (running ? running->topLevelWidget() : nullptr);
    createWindow(owner, false);
    // Reset before the initialisation, because OnInitDialog may call EndDialog; m_ended then skips
    // the modal run and that result is returned.
    m_result = IDCANCEL;
    m_ended = false;
    runHandler([this] { OnInitDialog(); });
    const int result = m_ended ? m_result : dlg::modalUi().runModal(*this, owner);
    destroyWindow();
    dlg::detail::exposeAfterModal(owner);
    return result;
}

void CDialog::EndDialog(int result)
{
    m_result = result;
    m_ended = true;
    if (m_endModal)
        m_endModal(result);
}

int CDialog::SetTimer(int id, int milliseconds)
{
    // A new id gets an empty entry here. A known one keeps its QTimer and its single connection,
    // so restarting it does not make OnTimer run twice per expiry.
    auto& timer = m_timers[id];
    if (!timer) {
        timer = std::make_unique<QTimer>();
        QObject::connect(timer.get(), &QTimer::timeout, timer.get(),
                         [this, id] { runHandler([this, id] { OnTimer(id); }); });
    }
    timer->start(milliseconds);
    return id;
}

bool CDialog::KillTimer(int id)
{
    const auto timer = m_timers.find(id);
    if (timer == m_timers.end())
        return false;
    // The timer may be the sender of the expiry being handled: delete it later.
    timer->second->stop();
    timer->second.release()->deleteLater();
    m_timers.erase(timer);
    return true;
}

void CDialog::requestPaint()
{
    if (m_painting || !widget())
        return;
    if (m_handlerDepth > 0) {
        // A flag, not a count: several requests during one handler lead to a single paint.
        m_paintPending = true;
        return;
    }
    deliverPaint();
}

void CDialog::deliverPaint()
{
    m_painting = true;
    runHandler([this] { OnPaint(); });
    m_painting = false;
}

// The dialog must outlive the call, since its members are used after `handler` returns.
void CDialog::runHandler(const std::function<void()>& handler)
{
    ++m_handlerDepth;
    dlg::detail::pushRunningHandler(this);
    handler();
    dlg::detail::popRunningHandler();
    --m_handlerDepth;
    if (m_handlerDepth == 0 && m_paintPending) {
        // Cleared before the paint: deliverPaint comes back through runHandler, which would
        // otherwise find the flag set at depth 0 and paint again.
        m_paintPending = false;
        deliverPaint();
    }
}
