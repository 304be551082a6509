// The application object: runs the host window modally as the main window.
#pragma once

#include "platform/dialogs/App.h"

class CReaderApp : public CWinApp {
public:
    CReaderApp() = default;

    bool InitInstance() override;
};
