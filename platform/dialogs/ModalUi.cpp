#include "platform/dialogs/ModalUi.h"

#include "platform/dialogs/Dialog.h"
#include "platform/dialogs/Internal.h"

#include <QEventLoop>
#include <QMessageBox>

#include <memory>

namespace dlg {
namespace {

bool hasCancel(unsigned type)
{
    return (type & 0x0F) == MB_OKCANCEL;
}

QMessageBox::StandardButton buttonFor(int answer)
{
    return answer == IDOK ? QMessageBox::Ok : QMessageBox::Cancel;
}

// Real message boxes and modal runs. A run with an owner blocks input to
// that owner only; a run without one blocks nothing else.
class RealModalUi : public ModalUi {
public:
    int messageBox(const MessageBoxRequest& request, QWidget* owner) override
    {
        const std::unique_ptr<QMessageBox> box = detail::buildMessageBox(request, owner);
        const detail::ModalRunRegistration running([&box] { box->done(QMessageBox::Cancel); });
        return box->exec() == QMessageBox::Ok ? IDOK : IDCANCEL;
    }

    int runModal(CDialog& dialog, QWidget* owner) override
    {
        QWidget* window = dialog.widget();
        window->setWindowModality(owner ? Qt::WindowModal : Qt::NonModal);
        if (owner)
            detail::centreOver(window, owner->frameGeometry());
        QEventLoop loop;
        int result = IDCANCEL;
        dialog.setEndModal([&](int dialogResult) {
            result = dialogResult;
            loop.quit();
        });
        const detail::ModalRunRegistration running([&loop] { loop.quit(); });
        window->show();
        // Showing the window is its first paint request, whenever the window
        // manager gets round to exposing it.
        dialog.requestPaint();
        loop.exec(QEventLoop::DialogExec);
        dialog.setEndModal(nullptr);
        window->hide();
        return result;
    }
};

ModalUi* g_installed = nullptr;

} // namespace

int enterAnswer(unsigned type)
{
    return hasCancel(type) && (type & MB_DEFBUTTON2) ? IDCANCEL : IDOK;
}

int escapeAnswer(unsigned type)
{
    return hasCancel(type) ? IDCANCEL : IDOK;
}

namespace detail {

std::unique_ptr<QMessageBox> buildMessageBox(const MessageBoxRequest& request, QWidget* owner)
{
    auto box = std::make_unique<QMessageBox>(owner);
    box->setWindowTitle(request.caption);
    box->setText(request.text);
    if ((request.type & MB_ICONEXCLAMATION) == MB_ICONEXCLAMATION)
        box->setIcon(QMessageBox::Warning);
    box->setStandardButtons(hasCancel(request.type) ? QMessageBox::Ok | QMessageBox::Cancel
                                                    : QMessageBox::Ok);
    box->setDefaultButton(buttonFor(enterAnswer(request.type)));
    box->setEscapeButton(buttonFor(escapeAnswer(request.type)));
    box->setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
    return box;
}

} // namespace detail

ModalUi& modalUi()
{
    static RealModalUi real;
    return g_installed ? *g_installed : real;
}

void setModalUi(ModalUi* ui)
{
    g_installed = ui;
}

} // namespace dlg
