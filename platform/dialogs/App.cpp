/*
 * Runs a Qt application behind MFC-style entry points. The CWinApp object registers itself when
 * constructed and must exist before AfxWinMain, which names it, calls InitInstance and enters the
 * event loop only if that returns true. The exit code travels through a global, so a quit request
 * counts even without that loop.
 */
#include "platform/dialogs/App.h"

#include "platform/dialogs/Internal.h"

#include <QApplication>
#include <QPixmap>
#include <QTimer>

namespace {
CWinApp* g_application = nullptr;
int g_exitCode = 0;
bool g_ownLoopRunning = false;
QString g_defaultTitle;
} // namespace

CWinApp::CWinApp(const char* appName) : m_requestedName(appName)
{
    g_application = this;
}

CWinApp::~CWinApp()
{
    // A later CWinApp may have taken the place, and its registration must survive.
    if (g_application == this)
        g_application = nullptr;
}

bool CWinApp::InitInstance()
{
    return true;
}

QIcon CWinApp::LoadIcon(const dlg::IconResource& icon) const
{
    return QIcon(QPixmap(icon.xpm));
}

CWinApp* AfxGetApp()
{
    return g_application;
}

QString applicationTitle()
{
    if (g_application && !g_application->appName().isEmpty())
        return g_application->appName();
    return g_defaultTitle;
}

int AfxWinMain(int argc, char** argv, const char* defaultAppTitle)
{
    QApplication application(argc, argv);
    g_defaultTitle = QString::fromUtf8(defaultAppTitle);
    CWinApp* app = AfxGetApp();
    if (!app)
        return 1;
    app->m_appName =
        app->m_requestedName ? QString::fromUtf8(app->m_requestedName) : g_defaultTitle;
    if (app->InitInstance()) {
        g_ownLoopRunning = true;
        QApplication::exec();
        g_ownLoopRunning = false;
    }
    return g_exitCode;
}

void PostQuitMessage(int exitCode)
{
    if (!QCoreApplication::instance())
        return;
    // Deferred until events are next processed, so the caller finishes first. Modal runs are ended
    // too, as they have loops of their own.
    QTimer::singleShot(0, QCoreApplication::instance(), [exitCode] {
        g_exitCode = exitCode;
        dlg::detail::endAllModalRuns();
        if (g_ownLoopRunning)
            QCoreApplication::exit(exitCode);
    });
}
