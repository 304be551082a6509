// Pieces of the dialog layer that its units share; not for the pages.
#pragma once

#include "platform/dialogs/DialogTemplate.h"
#include "platform/dialogs/ModalUi.h"

#include <QFont>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class CDialog;
class QMessageBox;

namespace dlg::detail {

// Dialog units to pixels through the dialog font's average character width
// and height: x units are quarters of the width, y units eighths of the height.
class DialogUnits {
public:
    explicit DialogUnits(const QFont& font);
    QRect toPixels(int x, int y, int cx, int cy) const;
    QSize toPixels(int cx, int cy) const;

private:
    int m_baseX;
    int m_baseY;
};

// The font a template names; a face this system lacks becomes the
// application's default face at the template's size.
QFont dialogFont(const DialogTemplate& dialogTemplate);

// The top-level window of a dialog or a sheet: it tells its owner when the
// window system exposes it or the user closes it, and lets a dialog take the
// accept and cancel keys.
class TopLevelWindow : public QWidget {
public:
    // A sheet's frame can be minimised; a dialog's cannot.
    enum class Frame { Dialog, Sheet };
    explicit TopLevelWindow(QWidget* owner, Frame frame = Frame::Dialog);

    std::function<void()> onExposed;       // the window system asks for a paint
    std::function<void()> onCloseBox;      // the user closes the window
    std::function<void(bool)> onDialogKey; // Enter (true) or Escape (false)

    // Starts watching the native window for exposures.
    void watchExposures();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

// Builds the Qt widget for one control of a template.
QWidget* createControl(QWidget* parent, const ControlTemplate& control,
                       const DialogTemplate& dialogTemplate, const DialogUnits& units);

// The text of a control or window as the platform reports it: multi-line
// texts use CR LF line ends; a combo box gives its edit field's text.
QString widgetText(const QWidget* widget);
// Sets it; the text ends at its first NUL character.
void setWidgetText(QWidget* widget, const QString& text);
// Scrolls a one-line edit field (or a combo box's) back to its first
// character, as a text set by the program is shown until the user moves in it.
void showTextFromStart(QWidget* widget);

// The window whose handler runs innermost, null when none runs.
CDialog* runningHandlerWindow();
void pushRunningHandler(CDialog* window);
void popRunningHandler();

// Moves `window` so that its centre is the centre of `area`.
void centreOver(QWidget* window, const QRect& area);

// The real message box for `request`, owned by `owner` (may be null), ready
// to run: its buttons, default and escape buttons as the request's type says.
std::unique_ptr<QMessageBox> buildMessageBox(const MessageBoxRequest& request, QWidget* owner);

// Shows a message box through the seam, then tells `owner` it was exposed.
int showMessageBox(const QString& text, const QString& caption, unsigned type, QWidget* owner);
// Tells a window of ours that a modal window over it went away.
void exposeAfterModal(QWidget* owner);

// Registers a running modal run so that the quit request can end it.
class ModalRunRegistration {
public:
    explicit ModalRunRegistration(std::function<void()> end);
    ~ModalRunRegistration();
    ModalRunRegistration(const ModalRunRegistration&) = delete;
    ModalRunRegistration& operator=(const ModalRunRegistration&) = delete;

private:
    std::function<void()> m_end;
};
// Ends every running modal run.
void endAllModalRuns();

} // namespace dlg::detail
