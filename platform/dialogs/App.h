// The application object, the main routine and the quit request.
#pragma once

#include "platform/dialogs/DialogTemplate.h"

#include <QIcon>
#include <QString>

class CWnd;

class CWinApp {
public:
    // `appName` null: the application takes the default title that
    // AfxWinMain is given.
    explicit CWinApp(const char* appName = nullptr);
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    // Runs once the platform is up. True runs the platform's own message loop
    // until the quit request; false ends the program at once.
    virtual bool InitInstance();

    QIcon LoadIcon(const dlg::IconResource& icon) const;
    QString appName() const { return m_appName; }

    CWnd* m_pMainWnd = nullptr;

private:
    friend int AfxWinMain(int argc, char** argv, const char* defaultAppTitle);
    const char* m_requestedName;
    QString m_appName;
};

// The single application object; null before it is constructed.
CWinApp* AfxGetApp();

// The platform's main routine: starts the window system, runs the
// application object's initialisation and returns the program's exit code,
// the one given with the last quit request (0 when there was none).
int AfxWinMain(int argc, char** argv, const char* defaultAppTitle);

// Queues a quit request: when it is handled, every running modal run ends
// and `exitCode` becomes the program's exit code.
void PostQuitMessage(int exitCode);

// The application's name for window and message box titles.
QString applicationTitle();
